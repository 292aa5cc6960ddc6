#include "cataloguing/desk/marcexchangewindows.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/desk/tfrm_main.h"
#include "cataloguing/opac/cataloguesettings.h"
#include "core/clock.h"
#include "core/ui/application.h"
#include "db/settings.h"
#include "db/upgrade.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    lendora::db::ui::setUpDeskApplication(app, QStringLiteral("Catalix"), QStringLiteral(":/icons/catalix.svg"));
    // Dates are written yyyy-MM-dd everywhere on this desk, whatever the machine's own locale says.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    // The same database the lending desk uses, as its linkdata.ini names it.
    auto opened = catalix::desk::TBasicDm::open(lendora::db::LinkDataFile::defaultPath());
    if (!opened) {
        QMessageBox::critical(nullptr, QStringLiteral("Catalix"), QStringLiteral("数据库连接失败"));
        return 1;
    }
    std::unique_ptr<catalix::desk::TBasicDm> dm = opened.take();
    // The tables of the system's own (the kept MARC records among them) are made when missing.
    if (!lendora::db::ensureOwnTables(dm->AC_Common())) {
        QMessageBox::critical(nullptr, QStringLiteral("Catalix"), QStringLiteral("数据库连接失败"));
        return 1;
    }

    lendora::db::SettingsStore settings;
    const lendora::SystemClock clock;
    catalix::desk::TFrm_main window(*dm, clock, catalix::opac::CatalogueSettings::load(settings.raw()));
    window.setZ3950Settings(catalix::marc::Z3950Settings::load(settings.raw()));
    catalix::desk::addExchangeTools(
        window, *dm, clock, &settings.raw(),
        [&window](const catalix::marc::Z3950Settings& z3950) { window.setZ3950Settings(z3950); });
    lendora::db::ui::fitToScreen(&window);
    window.show();
    return QApplication::exec();
}
