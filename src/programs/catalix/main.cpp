#include "db/database.h"
#include "db/settings.h"
#include "db/ui/application.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    lendora::db::ui::setUpDeskApplication(app, QStringLiteral("Catalix"), QStringLiteral(":/icons/catalix.svg"));

    // The same database the lending desk uses, as its linkdata.ini names it.
    const lendora::db::ConnectionConfig config =
        lendora::db::LinkDataFile::readConnection(lendora::db::LinkDataFile::defaultPath());
    auto opened = lendora::db::Database::open(config);
    if (!opened) {
        QMessageBox::critical(nullptr, QStringLiteral("Catalix"), QStringLiteral("数据库连接失败"));
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Catalix"));
    window.statusBar()->addWidget(new QLabel(config.describe()), 1);
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
