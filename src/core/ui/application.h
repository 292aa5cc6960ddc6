#pragma once

class QApplication;
class QRect;
class QString;
class QWidget;

namespace lendora::db::ui {

// What both desks set up before their first window: names for the settings store, the icon, a
// Simplified Chinese face for every text (the fallback would be the Japanese one) and the Chinese
// texts of Qt's own dialogs.
void setUpDeskApplication(QApplication& app, const QString& applicationName, const QString& iconPath);

// `wanted` moved and, where it must be, shrunk so that it lies inside `available` (unchanged when
// `available` is empty).
QRect fitInside(const QRect& wanted, const QRect& available);

// Sizes a top-level window that is about to be shown so that it and its title bar fit the
// available part of its screen (fitToArea: of `available`), never larger than it asked to be.
void fitToScreen(QWidget* window);
void fitToArea(QWidget* window, const QRect& available);
// The room a window manager's title bar takes above a window, as far as it can be known beforehand.
int titleBarAllowance(const QWidget* window);

} // namespace lendora::db::ui
