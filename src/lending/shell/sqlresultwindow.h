#pragma once

#include <QWidget>

class QTableView;

namespace lendora::db {
class RecordListModel;
}

namespace lendora::shell {

class Desk;

// The rows of one statement in a read-only table, titled by the statement: the shell's list window
// until the desk's own list window takes its place.
class SqlResultWindow : public QWidget {
    Q_OBJECT
public:
    // Runs `sql` and returns the window (no parent yet), or null after showing the error's notice.
    static SqlResultWindow* open(Desk& desk, QWidget* owner, const QString& sql, const QString& title,
                                 const QVariantList& params = {});

    QTableView* table() const { return m_table; }
    db::RecordListModel* model() const { return m_model; }

private:
    explicit SqlResultWindow(QWidget* parent = nullptr);

    QTableView* m_table = nullptr;
    db::RecordListModel* m_model = nullptr;
};

} // namespace lendora::shell
