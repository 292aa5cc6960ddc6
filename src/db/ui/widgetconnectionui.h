#pragma once

#include "db/connection.h"

#include <functional>

class QWidget;

namespace lendora::db::ui {

// Locating and connecting as the operator sees it: message boxes, the file dialog and the
// connection window over `owner`; pop-up notices through `showNotice`.
class WidgetConnectionUi final : public ConnectionUi {
public:
    WidgetConnectionUi(QWidget* owner, SettingsStore& settings, std::function<void(const Notice&)> showNotice);

    void setService(ConnectionService* service) { m_service = service; }
    void setLabelSink(std::function<void(const QString&)> sink) { m_label = std::move(sink); }

    void warning(const QString& text) override;
    bool askYesNo(const QString& text) override;
    void notice(const Notice& notice) override;
    QString chooseDatabaseFile(const QString& startName) override;
    void openConnectionWindow() override;
    void setConnectionLabel(const QString& text) override;

    // Set when the connection window saved new settings: the program ends and takes them at the next start.
    bool settingsSaved() const { return m_saved; }

private:
    QWidget* m_owner;
    SettingsStore& m_settings;
    std::function<void(const Notice&)> m_showNotice;
    std::function<void(const QString&)> m_label;
    ConnectionService* m_service = nullptr;
    bool m_saved = false;
};

} // namespace lendora::db::ui
