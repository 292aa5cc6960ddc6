#include "db/database.h"
#include "db/settings.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lendora"));
    QApplication::setApplicationName(QStringLiteral("Catalix"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/catalix.svg")));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Sans Serif")});
    font.setPointSize(10);
    QApplication::setFont(font);
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslations);
    }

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
