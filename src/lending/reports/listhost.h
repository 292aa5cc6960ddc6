#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QAbstractItemView;
class QWidget;

namespace lendora::reports {

// What the main window offers the list window and the list output. The main window implements it;
// tests use a recording host.
class ListHost {
public:
    virtual ~ListHost() = default;

    // Places the list window (or the record-set preview) as a child window of the main window. Called
    // once per window, before it is first shown.
    virtual void addSubWindow(QWidget* window) = 0;
    // The list the list context menu acts on, tagged with the title its output carries.
    virtual void setActiveList(QAbstractItemView* list, const QString& title) = 0;
    // Status bar text: "正在加载数据..." while a list fills, "就绪" afterwards.
    virtual void setStatusText(const QString& text) = 0;
    // The progress bar: shown with done/total while a list fills; total < 0 hides it.
    virtual void setProgress(qint64 done, qint64 total) = 0;
    // While a long output runs: a cancel button beside the progress bar that calls `cancel`; an
    // empty function takes it away.
    virtual void setCancelHandler(std::function<void()> cancel) { (void)cancel; }
    // The logged-in operator (printed on lists).
    virtual QString operatorName() const = 0;

protected:
    ListHost() = default;
    ListHost(const ListHost&) = default;
    ListHost& operator=(const ListHost&) = default;
};

} // namespace lendora::reports
