/*
 * Starts the lending desk program: sets up the Qt application with its name and icon, then runs a
 * DeskStartup built from the desk's two window tables.
 */
#include "core/ui/application.h"
#include "lending/shell/deskstartup.h"
#include "programs/lendora/deskwiring.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    lendora::db::ui::setUpDeskApplication(app, QStringLiteral("Lendora"), QStringLiteral(":/icons/lendora.svg"));
    lendora::shell::DeskStartup desk(lendora::programs::deskWindows(), lendora::programs::deskListWindows());
    return desk.run();
}
