#pragma once

#include "db/database.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace lendora::db {

// The desk's per-user settings store (organisation and application "Lendora"). Sections "System"
// and "App" as the desk has always used them; "system" in any case is the same section as "System".
// Values are strings; a key never written reads as its default.
class SettingsStore {
public:
    SettingsStore();                                // the user's own store
    explicit SettingsStore(const QString& iniPath); // a store in a file of its own (tests, lendoractl)

    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);
    bool contains(const QString& section, const QString& key) const;
    void sync();

    // The connection settings with their defaults.
    bool isSqlServer() const; // System/issqlserver
    // System/Server as saved, trimmed; empty when nobody saved one (then nothing is connected to).
    QString server() const;
    bool hasServer() const;
    QString serverForDisplay() const; // the connection window shows "192.168.1.2" when absent
    QString serverData() const;       // System/ServerData, "bookdata"
    QString serverUser() const;       // System/ServerUser, "sa"; empty counts as "sa"
    bool rememberServerLogin() const; // System/ServerCek, 1
    int linkData() const;             // System/LinkData, 1
    QString server2() const;          // System/Server2, "192.168.1.2"
    QString sharedFolder() const;     // System/txtShared, "book"
    QString serverData2() const;      // System/ServerData2, "bookdata.dat"
    // App/DataPath, program folder + db/bookdata.dat. A file inside the program folder is kept
    // relative to it, so a copied or moved folder opens its own file.
    QString dataPath() const;
    void setDataPath(const QString& path);
    QString picturePath() const; // System/PicPath, program folder + 1.jpg
    QString backupPath() const;  // System/BackUpPath, empty = program folder

    // The initial administrator's password of a new database (System/InitialPassword). It is what
    // the login caption's hint shows; its default is written in the README.
    QString initialPassword() const;
    static QString defaultInitialPassword();

    // The database password of the old embedded file format (App/DatabasePassword), kept for an engine
    // that takes one; the embedded engine of this desk has none.
    QString databasePassword() const;

    // The connection the settings name: the embedded file (LinkData 1 or 2) or the server (an empty
    // host when no server was saved).
    ConnectionConfig connectionConfig() const;

    QSettings& raw() { return *m_settings; }
    QString fileName() const; // where the store lives

private:
    static QString normalisedSection(const QString& section);
    std::unique_ptr<QSettings> m_settings;
};

// The server password lives where PostgreSQL's own tools keep it: the password file (PGPASSFILE, or
// ~/.pgpass), mode 0600, which libpq reads by itself when no password is given.
class PgPassFile {
public:
    explicit PgPassFile(QString path = defaultPath());
    static QString defaultPath();

    QString lookup(const QString& host, int port, const QString& database, const QString& user) const;
    bool store(const QString& host, int port, const QString& database, const QString& user, const QString& password);
    bool remove(const QString& host, int port, const QString& database, const QString& user);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The keys linkdata.ini carries for the cataloguing desk; never a password.
class LinkDataFile {
public:
    static QString defaultPath(); // program folder + linkdata.ini
    // What the connection window writes on OK: issqlserver always; ServerIp and ServerData while the
    // login is remembered; DataPath when the embedded option is chosen, relative to the file's
    // folder when it lies inside it.
    static bool writeConnection(const QString& path, bool sqlServer, bool remember, const QString& server,
                                const QString& serverData, bool embeddedChosen, const QString& dataPath);
    // What the server login window writes on OK.
    static bool writeServerLogin(const QString& path, const QString& user);
    // The connection the cataloguing desk takes from the file: the server when issqlserver is true
    // (an empty host when the file names none), else DataPath (a relative one from the file's own
    // folder), else the program folder's db/bookdata.dat. A missing file means the default.
    static ConnectionConfig readConnection(const QString& path);
};

// What the connection window saves on OK.
struct ConnectionChoice {
    int linkData = 1;     // 0 server, 1 this computer or any path, 2 a shared folder
    QString server;       // txtIP
    QString serverData;   // txtDataName
    QString server2;      // txtIP2
    QString sharedFolder; // txtShared
    QString serverData2;  // txtDataName2
    QString cekLinkDate;  // the hidden box that mirrors System/cekLinkDate
};
// Saves the choice in the settings store and writes linkdata.ini for the cataloguing desk.
bool saveConnectionChoice(SettingsStore& settings, const ConnectionChoice& choice, const QString& linkDataPath);

// Splits "host:port" as the Server setting may hold it; the default port otherwise.
void splitHostPort(const QString& server, QString* host, int* port);

} // namespace lendora::db
