#include "db/connection.h"
#include "db/settings.h"
#include "db/ui/widgetconnectionui.h"
#include "lending/shell/cmsg.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lendora"));
    QApplication::setApplicationName(QStringLiteral("Lendora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lendora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lendora.svg")));
    // Simplified Chinese glyphs whatever the machine's locale (the Japanese face is the fallback otherwise).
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

    QMainWindow window;
    window.setObjectName(QStringLiteral("MDIMain"));
    window.setWindowTitle(QStringLiteral("Lendora"));
    auto* area = new QMdiArea(&window);
    window.setCentralWidget(area);
    auto* status = new QLabel(QStringLiteral("就绪"));
    window.statusBar()->addWidget(status, 1);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("当前操作员:")));

    lendora::shell::cMsg messages(&window);
    lendora::db::SettingsStore settings;
    lendora::db::ui::WidgetConnectionUi ui(&window, settings,
                                           [&](const lendora::Notice& n) { messages.DisplayAlert(&window, n); });
    lendora::db::ConnectionService connection(settings, ui);
    ui.setService(&connection);
    ui.setLabelSink([status](const QString& text) { status->setText(text); });
    connection.LocateDatabase();
    settings.sync();
    if (connection.isClosing() || !connection.isOpen()) {
        return 0;
    }
    window.showMaximized();
    return QApplication::exec();
}
