/*
 * Shows the maintenance windows' questions, notices and file dialogs as modal Qt boxes titled
 * Lendora, with Chinese captions on the buttons, and returns the operator's answer as a bool or a
 * path.
 */
#include "lending/maintenance/ui/maintenanceprompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

QMessageBox::Icon boxIcon(MaintenancePrompts::Icon icon) {
    // Information, like any value outside the enum, falls through to the Information icon after
    // the switch.
    switch (icon) {
    case MaintenancePrompts::Icon::Warning:
        return QMessageBox::Warning;
    case MaintenancePrompts::Icon::Question:
        return QMessageBox::Question;
    case MaintenancePrompts::Icon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

bool WidgetMaintenancePrompts::askYesNo(QWidget* owner, const QString& text, Icon icon, bool noByDefault) {
    QMessageBox box(boxIcon(icon), u"Lendora"_s, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.button(QMessageBox::Yes)->setText(u"是(&Y)"_s);
    box.button(QMessageBox::No)->setText(u"否(&N)"_s);
    // The default button is what Enter presses. Closing the box any other way counts as No, since
    // only Yes returns true.
    box.setDefaultButton(noByDefault ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool WidgetMaintenancePrompts::askOkCancel(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, u"Lendora"_s, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.button(QMessageBox::Ok)->setText(u"确定"_s);
    box.button(QMessageBox::Cancel)->setText(u"取消"_s);
    // No default button is set; any result but OK, including closing the box, returns false.
    return box.exec() == QMessageBox::Ok;
}

void WidgetMaintenancePrompts::inform(QWidget* owner, const QString& text, Icon icon) {
    QMessageBox box(boxIcon(icon), u"Lendora"_s, text, QMessageBox::Ok, owner);
    box.button(QMessageBox::Ok)->setText(u"确定"_s);
    box.exec();
}

QString WidgetMaintenancePrompts::chooseOpenFile(QWidget* owner, const QString& title, const QString& filter) {
    QFileDialog dialog(owner, title, QString(), filter);
    // ExistingFile accepts only a file that exists. value(0) gives an empty string when nothing is
    // selected, the same as a cancel.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString WidgetMaintenancePrompts::chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                                 const QString& filter) {
    // The static dialog returns an empty string when cancelled, which callers treat as no choice.
    return QFileDialog::getSaveFileName(owner, title, suggested, filter);
}

} // namespace lendora::maintenance
