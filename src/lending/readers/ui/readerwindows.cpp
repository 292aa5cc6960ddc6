#include "lending/readers/ui/readerwindows.h"

#include "lending/readers/ui/fdzcz.h"
#include "lending/readers/ui/fdzfl.h"
#include "lending/readers/ui/fdzgl.h"
#include "lending/readers/ui/fdzzx.h"
#include "lending/readers/ui/fzx.h"
#include "lending/shell/shellprompts.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

shell::ShellPrompts& defaultPrompts() {
    static shell::WidgetPrompts prompts;
    return prompts;
}

ListShower listShower(QWidget* parent) {
    QPointer<shell::MDIMain> main = qobject_cast<shell::MDIMain*>(parent);
    return [main](const QString& sql, const QString& title, const QVariantList& params) {
        if (main) {
            main->showSqlList(sql, title, params);
        }
    };
}

} // namespace

QHash<QString, shell::WindowOpener> readerWindows(shell::ShellPrompts* prompts) {
    shell::ShellPrompts* p = prompts ? prompts : &defaultPrompts();
    const auto account = [p](AccountOperation operation) -> shell::WindowOpener {
        return [p, operation](shell::Desk& desk, QWidget* parent) -> QWidget* {
            return desk.database() ? new fDZCZ(operation, desk, *p, parent) : nullptr;
        };
    };
    return {
        {u"dictionary.readerTypes"_s,
         [p](shell::Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? new fDZFL(desk, *p, listShower(parent), parent) : nullptr;
         }},
        {u"readers.records"_s,
         [p](shell::Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? new fDZGL(desk, *p, listShower(parent), parent) : nullptr;
         }},
        {u"readers.cardLoss"_s,
         [p](shell::Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? new fDZZX(desk, *p, parent) : nullptr;
         }},
        {u"readers.deposit"_s, account(AccountOperation::Recharge)},
        {u"readers.refund"_s, account(AccountOperation::Refund)},
        {u"readers.fine"_s, account(AccountOperation::Fine)},
    };
}

} // namespace lendora::readers
