/*
 * Implements ShellPrompts with standard Qt message boxes, an input dialog and file dialogs, all
 * titled Lendora. Each call is modal and returns the user's answer.
 */
#include "lending/shell/shellprompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace lendora::shell {

bool WidgetPrompts::askYesNo(QWidget* owner, const QString& text) {
    // No is the default button, so pressing Enter answers false.
    return QMessageBox::question(owner, u"Lendora"_s, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> WidgetPrompts::askText(QWidget* owner, const QString& prompt, bool secret) {
    QInputDialog dialog(owner);
    dialog.setWindowTitle(u"Lendora"_s);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText(u"确定"_s);
    dialog.setCancelButtonText(u"取消"_s);
    // Widens the box to at least 420 pixels and keeps its natural height.
    dialog.resize(qMax(dialog.sizeHint().width(), 420), dialog.sizeHint().height());
    // Cancel gives nullopt. OK with an empty field gives an empty string, which callers can tell
    // apart from a cancel.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

void WidgetPrompts::inform(QWidget* owner, const QString& text) {
    QMessageBox::information(owner, u"Lendora"_s, text);
}

void WidgetPrompts::alert(QWidget* owner, const QString& text) {
    QMessageBox::critical(owner, u"Lendora"_s, text);
}

QString WidgetPrompts::chooseFile(QWidget* owner, const QString& title, const QString& filter, const QString& start) {
    // QFileDialog takes the start folder before the filter, the reverse of this method's
    // parameters.
    return QFileDialog::getOpenFileName(owner, title, start, filter);
}

QString WidgetPrompts::chooseFolder(QWidget* owner, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

} // namespace lendora::shell
