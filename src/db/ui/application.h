#pragma once

class QApplication;
class QString;

namespace lendora::db::ui {

// What both desks set up before their first window: names for the settings store, the icon, a
// Simplified Chinese face for every text (the fallback would be the Japanese one) and the Chinese
// texts of Qt's own dialogs.
void setUpDeskApplication(QApplication& app, const QString& applicationName, const QString& iconPath);

} // namespace lendora::db::ui
