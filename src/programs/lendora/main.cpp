#include "lending/shell/deskstartup.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The windows of the desk's subsystems by menu key (the keys are listed in
// lending/shell/menutable.h). A subsystem that lands adds its windows here; entries without a
// window tell the operator that the function comes in a later version.
QHash<QString, lendora::shell::WindowOpener> subsystemWindows() {
    return {};
}

} // namespace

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

    lendora::shell::DeskStartup desk(subsystemWindows());
    return desk.run();
}
