/*
 * Implements ConnectionUi with Qt widgets over one owner window. Warnings and questions use
 * message boxes, locating the database uses a file dialog, and the connection window opens on
 * request. Notices and the connection label go to callbacks that may be unset, in which case they
 * are dropped.
 */
#include "db/ui/widgetconnectionui.h"

#include "db/ui/connectiondialog.h"

#include <QFileDialog>
#include <QMessageBox>

namespace lendora::db::ui {

WidgetConnectionUi::WidgetConnectionUi(QWidget* owner, SettingsStore& settings,
                                       std::function<void(const Notice&)> showNotice)
    : m_owner(owner)
    , m_settings(settings)
    , m_showNotice(std::move(showNotice)) {}

void WidgetConnectionUi::warning(const QString& text) {
    QMessageBox::warning(m_owner, QStringLiteral("Lendora"), text);
}

// Only an explicit Yes counts; No or closing the box gives false.
bool WidgetConnectionUi::askYesNo(const QString& text) {
    return QMessageBox::warning(m_owner, QStringLiteral("Lendora"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void WidgetConnectionUi::notice(const Notice& n) {
    if (m_showNotice) {
        m_showNotice(n);
    }
}

QString WidgetConnectionUi::chooseDatabaseFile(const QString& startName) {
    QFileDialog dialog(m_owner, QStringLiteral("定位数据库"), startName,
                       QStringLiteral("数据文件 (*.dat);;所有文件 (*)"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(startName);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// When a service is set, it is told to close after the window in both cases; settingsSaved() then
// tells the caller which outcome it was.
void WidgetConnectionUi::openConnectionWindow() {
    ConnectionDialog window(m_settings, m_owner);
    const int result = window.exec();
    // Either way this start ends: saving takes effect at the next start, cancelling abandons it.
    m_saved = result == ConnectionDialog::Saved;
    if (m_service) {
        m_service->setClosing(true);
    }
}

void WidgetConnectionUi::setConnectionLabel(const QString& text) {
    if (m_label) {
        m_label(text);
    }
}

} // namespace lendora::db::ui
