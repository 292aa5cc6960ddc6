#pragma once

#include "core/noticesink.h"

#include <QList>
#include <QStringList>

namespace lendora::shell {

// A notice sink that shows nothing and keeps every notice it is given, in order, for tests and for
// headless runs. It does not suppress repeats: a test sees exactly what a window asked for.
class NoticeRecorder : public NoticeSink {
public:
    void show(const Notice& notice) override { m_notices.append(notice); }

    const QList<Notice>& notices() const { return m_notices; }
    QStringList texts() const;
    // The last notice given, or an empty one.
    Notice last() const { return m_notices.isEmpty() ? Notice{} : m_notices.constLast(); }
    bool isEmpty() const { return m_notices.isEmpty(); }
    qsizetype count() const { return m_notices.size(); }
    void clear() { m_notices.clear(); }

private:
    QList<Notice> m_notices;
};

} // namespace lendora::shell
