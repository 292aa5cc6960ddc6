/*
 * Sets the application-wide names, icon, font and Qt translations, and places top-level windows on
 * screen. fitToScreen hands the screen's available area to fitToArea, which shifts that area down
 * by titleBarAllowance, centres windows the program has not moved, and lets fitInside shrink and
 * clamp the frame. The window is then resized and moved back up by the same allowance.
 */
#include "core/ui/application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTranslator>
#include <QWidget>

#include <algorithm>

namespace lendora::db::ui {

void setUpDeskApplication(QApplication& app, const QString& applicationName, const QString& iconPath) {
    QApplication::setOrganizationName(QStringLiteral("Lendora"));
    QApplication::setApplicationName(applicationName);
    QApplication::setApplicationDisplayName(applicationName);
    QApplication::setWindowIcon(QIcon(iconPath));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Sans Serif")});
    font.setPointSize(10);
    QApplication::setFont(font);
    // Parented to app, so it lives as long as the application; it is installed only when a Chinese
    // qtbase translation was found.
    auto* translations = new QTranslator(&app);
    if (translations->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translations);
    }
}

QRect fitInside(const QRect& wanted, const QRect& available) {
    if (available.isEmpty()) {
        return wanted;
    }
    // Sizes only shrink, so the clamp's upper bound is never below its lower. With available
    // (0,0,1000,800) and wanted (900,100,300,200), x becomes 700.
    const QSize size = wanted.size().boundedTo(available.size());
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

void fitToScreen(QWidget* window) {
    if (const QScreen* screen = window->screen()) {
        fitToArea(window, screen->availableGeometry());
    }
}

int titleBarAllowance(const QWidget* window) {
    // Eight pixels are added to the style's title bar height as extra margin.
    return window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
}

void fitToArea(QWidget* window, const QRect& available) {
    // Before the first show the window manager's frame is unknown: leave room for a title bar.
    const int titleBar = titleBarAllowance(window);
    const QRect room = available.adjusted(0, titleBar, 0, 0);
    // The position is shifted by the allowance so it lives in the room's coordinates; the final
    // move takes it back off.
    QRect wanted(window->pos() + QPoint(0, titleBar), window->size());
    // Windows that were never explicitly moved are centred in the room.
    if (!window->testAttribute(Qt::WA_Moved)) {
        wanted.moveCenter(room.center());
    }
    const QRect fitted = fitInside(wanted, room);
    window->resize(fitted.size());
    window->move(fitted.topLeft() - QPoint(0, titleBar));
}

} // namespace lendora::db::ui
