#pragma once

#include "db/database.h"
#include "db/lookups.h"
#include "db/settings.h"

#include <memory>

namespace lendora::db {

// What locating and connecting need from the windows: message boxes, the file dialog, the
// connection window and the login window's connection label. The desk binds these to widgets;
// tests answer them.
class ConnectionUi {
public:
    virtual ~ConnectionUi() = default;
    virtual void warning(const QString& text) = 0;                    // message box with a warning icon
    virtual bool askYesNo(const QString& text) = 0;                   // question box, warning icon
    virtual void notice(const Notice& notice) = 0;                    // pop-up notice
    virtual QString chooseDatabaseFile(const QString& startName) = 0; // empty when cancelled
    virtual void openConnectionWindow() = 0;                          // ConnectionDialog, modal
    virtual void setConnectionLabel(const QString& text) = 0;
};

// The lending desk's one connection and its shared small tables, found and opened as the desk
// always did: the settings' file or server, a new database on the very first start, the connection
// window when it cannot be opened.
class ConnectionService {
public:
    ConnectionService(SettingsStore& settings, ConnectionUi& ui);
    ~ConnectionService();
    Q_DISABLE_COPY_MOVE(ConnectionService)

    void LocateDatabase();
    bool ConnectDatabase();
    void close();

    bool isOpen() const { return static_cast<bool>(m_db); }
    Database* database() { return m_db.get(); }
    LookupCache* lookups() { return m_lookups.get(); }
    bool isSqlServer() const { return m_sqlServer; }
    const QString& dataPath() const { return m_dataPath; }
    bool createdNewDatabase() const { return m_created; }

    // Set when the start-up must be abandoned (cancelled connection window, the operator chose to end).
    bool isClosing() const { return m_closing; }
    void setClosing(bool closing) { m_closing = closing; }

    // What the embedded path resolves to for the settings (LinkData 1: DataPath; 2: the share).
    QString embeddedPath() const;

private:
    bool locateOnce(QString* error);

    SettingsStore& m_settings;
    ConnectionUi& m_ui;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<LookupCache> m_lookups;
    QString m_dataPath;
    bool m_sqlServer = false;
    bool m_closing = false;
    bool m_created = false;
};

} // namespace lendora::db
