/*
 * Shows a repair window that starts the repair of the database file by itself once shown, and
 * closes when the repair is done. As the repair's observer it receives status text, each name the
 * repair walks and per-table progress. After each of these it lets the window paint while user
 * input waits.
 */
#include "lending/maintenance/ui/repairdialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

RepairDialog::RepairDialog(shell::Desk& desk, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk) {
    setObjectName(u"sRepair"_s);
    setWindowTitle(u"修复数据"_s);
    lblStatus = new QLabel(u"正在核实当前数据结构:..."_s);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblName = new QLabel;
    lblName->setObjectName(u"lblName"_s);
    lstNames = new QListWidget;
    lstNames->setObjectName(u"lstNames"_s);
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus);
    layout->addWidget(lblName);
    layout->addWidget(lstNames, 1);
    layout->addWidget(ProgressBar1);
    resize(480, 360);
}

void RepairDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Deferring to the event loop lets the window appear before the blocking repair starts.
        // m_started keeps a second show from running the repair again, and accept closes the
        // window when it ends.
        QTimer::singleShot(0, this, [this] {
            run();
            accept();
        });
    }
}

void RepairDialog::run() {
    // On a server database nothing is repaired: only the notice is shown, and m_result keeps its
    // default value.
    if (m_desk.isSqlServer()) {
        m_desk.notify(
            {u"您现在是采用SQLServer数据库,请使用SqlServer的数据库维护功能修复数据！"_s, 5000, Sound::Information});
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The dialog itself is the observer, through its private RepairObserver base.
    m_result = repairDatabase(m_desk.dataPath(), *this);
    QApplication::restoreOverrideCursor();
    m_desk.notify(m_result.notice);
}

void RepairDialog::status(const QString& text) {
    lblStatus->setText(text);
    // User input is excluded, so only the label's repaint and other non-input events run during
    // the repair.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RepairDialog::visited(const QString& name) {
    lblName->setText(name);
    lstNames->addItem(name);
}

void RepairDialog::tableDone(int done, int tables) {
    // The maximum is set on every call, so the bar follows the repair's own table count; 3 of 12
    // tables shows 25%.
    ProgressBar1->setMaximum(tables);
    ProgressBar1->setValue(done);
    lstNames->scrollToBottom();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace lendora::maintenance
