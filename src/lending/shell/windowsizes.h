#pragma once

#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace lendora::db {
class SettingsStore;
}

namespace lendora::shell {

// The sizes the operator gave the desk's windows, one per window (by its objectName) in the
// settings section "Windows", kept as "WIDTHxHEIGHT".
class WindowSizes {
public:
    explicit WindowSizes(db::SettingsStore& settings)
        : m_settings(settings) {}

    std::optional<QSize> remembered(const QString& window) const;
    void remember(const QString& window, const QSize& size);

    // The name a window is remembered under: its objectName, else its class name.
    static QString nameOf(const QWidget* window);

private:
    db::SettingsStore& m_settings;
};

// How much `window` must grow so that every list in it shows all its columns and at least `rows`
// rows; zero where it already does. Measured on the window as it is laid out now.
QSize listShortfall(const QWidget* window, int rows);

} // namespace lendora::shell
