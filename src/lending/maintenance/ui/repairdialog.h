// RepairDialog is the form sRepair.
#pragma once

#include "lending/maintenance/repair.h"
#include "lending/shell/desk.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;

namespace lendora::maintenance {

// The repair window: runs by itself once shown (the login closed the connection first), checks
// and rebuilds the database file, shows every table, column and index it walks, then shows the
// closing notice and closes.
class RepairDialog : public QDialog, private RepairObserver {
    Q_OBJECT
public:
    explicit RepairDialog(shell::Desk& desk, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RepairDialog)
    ~RepairDialog() override = default;

    // The repair itself (called once after the window is shown).
    void run();
    const RepairResult& result() const { return m_result; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void status(const QString& text) override;
    void visited(const QString& name) override;
    void tableDone(int done, int tables) override;

    shell::Desk& m_desk;
    RepairResult m_result;
    bool m_started = false;
    QLabel* lblStatus = nullptr;
    QLabel* lblName = nullptr;
    QListWidget* lstNames = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
};

} // namespace lendora::maintenance
