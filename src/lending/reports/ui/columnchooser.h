// ColumnChooser is the form fToList.
#pragma once

#include "lending/reports/listsession.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

namespace lendora::reports {

// The column chooser "输出列表项" of the list window: ticked columns show; "输出 &T" rebuilds the
// list; "保存 &S"/"获取 &G" keep the ticks in section "ListOut".
class ColumnChooser : public QDialog {
    Q_OBJECT
public:
    explicit ColumnChooser(ListSession& session, QWidget* parent = nullptr);

    QListWidget* columns() const { return m_columns; }
    QCheckBox* serialBox() const { return m_serial; }
    QList<bool> ticks() const;
    void setTicks(const QList<bool>& ticks);

    void output(); // "输出 &T"

private:
    ListSession& m_session;
    QListWidget* m_columns = nullptr;
    QCheckBox* m_serial = nullptr;
};

} // namespace lendora::reports
