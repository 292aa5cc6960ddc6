/*
 * Builds the table of menu keys to window openers for the reader windows. Each opener creates its
 * window only when the desk has a database and otherwise returns null. Prompts come from the
 * caller or, when none are given, from one shared widget-based instance. The list callable is
 * bound to the parent only when that parent is an MDIMain.
 */
#include "lending/readers/ui/readerwindows.h"

#include "lending/readers/ui/cardlosswindow.h"
#include "lending/readers/ui/readercamera.h"
#include "lending/readers/ui/readermoneywindow.h"
#include "lending/readers/ui/readertypesdialog.h"
#include "lending/readers/ui/readerwindow.h"
#include "lending/shell/shellprompts.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// A function-local static, built on first use and shared by every opener made without caller
// prompts; it lives until the program ends.
shell::ShellPrompts& defaultPrompts() {
    static shell::WidgetPrompts prompts;
    return prompts;
}

ListShower listShower(QWidget* parent) {
    // qobject_cast yields null for any other parent, and the QPointer turns null if the main
    // window is destroyed later, so the callable then does nothing.
    QPointer<shell::MDIMain> main = qobject_cast<shell::MDIMain*>(parent);
    return [main](const QString& sql, const QString& title, const QVariantList& params) {
        if (main) {
            main->showSqlList(sql, title, params);
        }
    };
}

} // namespace

QHash<QString, shell::WindowOpener> readerWindows(shell::ShellPrompts* prompts) {
    // Only the pointer is captured, so the prompts object must outlive every returned opener.
    shell::ShellPrompts* p = prompts ? prompts : &defaultPrompts();
    const auto account = [p](AccountOperation operation) -> shell::WindowOpener {
        return [p, operation](shell::Desk& desk, QWidget* parent) -> QWidget* {
            return desk.database() ? new ReaderMoneyWindow(operation, desk, *p, parent) : nullptr;
        };
    };
    return {
        {u"dictionary.readerTypes"_s,
         [p](shell::Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? new ReaderTypesDialog(desk, *p, listShower(parent), parent) : nullptr;
         }},
        {u"readers.records"_s,
         [p](shell::Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? new ReaderWindow(desk, *p, listShower(parent), parent) : nullptr;
         }},
        {u"readers.cardLoss"_s,
         [p](shell::Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? new CardLossWindow(desk, *p, parent) : nullptr;
         }},
        {u"readers.deposit"_s, account(AccountOperation::Recharge)},
        {u"readers.refund"_s, account(AccountOperation::Refund)},
        {u"readers.fine"_s, account(AccountOperation::Fine)},
    };
}

} // namespace lendora::readers
