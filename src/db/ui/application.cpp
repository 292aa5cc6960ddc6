/*
 * Sets the application-wide identity, font and Qt translations for a desk before its first window,
 * using the QApplication whose lifetime the translator shares.
 */
#include "db/ui/application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lendora::db::ui {

void setUpDeskApplication(QApplication& app, const QString& applicationName, const QString& iconPath) {
    QApplication::setOrganizationName(QStringLiteral("Lendora"));
    QApplication::setApplicationName(applicationName);
    QApplication::setApplicationDisplayName(applicationName);
    QApplication::setWindowIcon(QIcon(iconPath));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The families are tried in this order, so a system without the first face uses the next
    // before the generic sans serif.
    font.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Sans Serif")});
    font.setPointSize(10);
    QApplication::setFont(font);
    // Parented to app, so it lives as long as the application. It is installed only when Qt's own
    // Chinese translation is found; otherwise Qt's dialogs keep their built-in texts.
    auto* translations = new QTranslator(&app);
    if (translations->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translations);
    }
}

} // namespace lendora::db::ui
