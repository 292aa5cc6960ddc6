#include "db/ui/application.h"
#include "lending/circulation/ui/circulationwindows.h"
#include "lending/shell/deskstartup.h"

#include <QApplication>

namespace {

using lendora::shell::Desk;
using lendora::shell::WindowOpener;

// The windows of the desk's subsystems by menu key (the keys are listed in
// lending/shell/menutable.h). A subsystem that lands adds its windows here; entries without a
// window tell the operator that the function comes in a later version.
QHash<QString, WindowOpener> subsystemWindows() {
    namespace circulation = lendora::circulation;
    // The circulation windows take what they need of the run state when they open: the connection,
    // the clock, the notices, the operator and the holding mode as loaded at login.
    const auto circulationWindow = [](auto create) -> WindowOpener {
        return [create](Desk& desk, QWidget* parent) -> QWidget* {
            if (!desk.database()) {
                return nullptr;
            }
            return create(*desk.database(), desk.clock(), desk.notices(), desk.CurrentOperatorName(),
                          desk.options().holdingMode, parent);
        };
    };
    return {
        {QStringLiteral("circulation.borrow"), circulationWindow(&circulation::createBorrowWindow)},
        {QStringLiteral("circulation.return"), circulationWindow(&circulation::createReturnWindow)},
        {QStringLiteral("circulation.renew"), circulationWindow(&circulation::createRenewWindow)},
    };
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    lendora::db::ui::setUpDeskApplication(app, QStringLiteral("Lendora"), QStringLiteral(":/icons/lendora.svg"));
    lendora::shell::DeskStartup desk(subsystemWindows());
    return desk.run();
}
