/*
 * Reads and writes the desk's INI settings through a QSettings owned by SettingsStore and turns
 * the stored keys into connection settings. The System keys choose between a PostgreSQL server and
 * a SQLite file, which is either local or on a mounted share. saveConnectionChoice writes the
 * chosen keys and flushes them, then mirrors the choice into a separate link data file through
 * LinkDataFile. LinkDataFile edits that file with IniFile and can read it back into a
 * ConnectionConfig. PgPassFile keeps server passwords in a file of the libpq password format,
 * matched and rewritten line by line.
 */
#include "db/settings.h"

#include "core/inifile.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lendora::db {

namespace {
// Canonical section spellings; normalisedSection maps any casing to these, so one group is read
// and written whatever case a caller uses.
const QString kSystem = QStringLiteral("System");
const QString kApp = QStringLiteral("App");
} // namespace

// A user-scope INI file that QSettings places by the organisation and application names; the other
// constructor uses an explicit file path instead.
SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lendora"),
                                             QStringLiteral("Lendora"))) {}

SettingsStore::SettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

// "system" and "SYSTEM" both become "System"; any other section is passed through as given.
QString SettingsStore::normalisedSection(const QString& section) {
    if (section.compare(kSystem, Qt::CaseInsensitive) == 0) {
        return kSystem;
    }
    if (section.compare(kApp, Qt::CaseInsensitive) == 0) {
        return kApp;
    }
    return section;
}

// An absent key gives the fallback; a key present with an empty value returns the empty string,
// not the fallback.
QString SettingsStore::value(const QString& section, const QString& key, const QString& fallback) const {
    const QVariant v = m_settings->value(normalisedSection(section) + QLatin1Char('/') + key);
    return v.isValid() ? v.toString() : fallback;
}

void SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
    m_settings->setValue(normalisedSection(section) + QLatin1Char('/') + key, value);
}

void SettingsStore::remove(const QString& section, const QString& key) {
    m_settings->remove(normalisedSection(section) + QLatin1Char('/') + key);
}

bool SettingsStore::contains(const QString& section, const QString& key) const {
    return m_settings->contains(normalisedSection(section) + QLatin1Char('/') + key);
}

void SettingsStore::sync() {
    m_settings->sync();
}

// Only "true" in any letter case, or "1", selects the server; anything else, including the default
// "False", means a SQLite file. connectionConfig maps the server choice to the Postgres engine.
bool SettingsStore::isSqlServer() const {
    const QString v = value(kSystem, QStringLiteral("issqlserver"), QStringLiteral("False"));
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

QString SettingsStore::server() const {
    // No built-in address to connect to: a server is only ever one that somebody saved.
    return value(kSystem, QStringLiteral("Server")).trimmed();
}

// Blank or whitespace-only values count as no server, because server() trims.
bool SettingsStore::hasServer() const {
    return !server().isEmpty();
}

QString SettingsStore::serverForDisplay() const {
    return value(kSystem, QStringLiteral("Server"), QStringLiteral("192.168.1.2"));
}

QString SettingsStore::serverData() const {
    return value(kSystem, QStringLiteral("ServerData"), QStringLiteral("bookdata"));
}

// A blank user falls back to "sa", the same rule readConnection applies to the link file.
QString SettingsStore::serverUser() const {
    const QString user = value(kSystem, QStringLiteral("ServerUser")).trimmed();
    return user.isEmpty() ? QStringLiteral("sa") : user;
}

// Only the exact text "1" counts as yes; "true" does not.
bool SettingsStore::rememberServerLogin() const {
    return value(kSystem, QStringLiteral("ServerCek"), QStringLiteral("1")) == QLatin1String("1");
}

// Non-numeric text converts to 0. connectionConfig treats only 2 as the shared file, and
// saveConnectionChoice treats 0 as the server choice.
int SettingsStore::linkData() const {
    return value(kSystem, QStringLiteral("LinkData"), QStringLiteral("1")).toInt();
}

QString SettingsStore::server2() const {
    return value(kSystem, QStringLiteral("Server2"), QStringLiteral("192.168.1.2"));
}

QString SettingsStore::sharedFolder() const {
    return value(kSystem, QStringLiteral("txtShared"), QStringLiteral("book"));
}

QString SettingsStore::serverData2() const {
    return value(kSystem, QStringLiteral("ServerData2"), QStringLiteral("bookdata.dat"));
}

// An empty DataPath gives defaultDatabasePath(). Otherwise the stored text is resolved against the
// program folder by pathFromStored, the reverse of what setDataPath stores through pathForStoring.
QString SettingsStore::dataPath() const {
    const QString path = value(kApp, QStringLiteral("DataPath"));
    return path.isEmpty() ? defaultDatabasePath() : pathFromStored(path, programFolder());
}

void SettingsStore::setDataPath(const QString& path) {
    setValue(kApp, QStringLiteral("DataPath"), pathForStoring(path, programFolder()));
}

QString SettingsStore::fileName() const {
    return m_settings->fileName();
}

QString SettingsStore::picturePath() const {
    return value(kSystem, QStringLiteral("PicPath"), programFile(QStringLiteral("1.jpg")));
}

QString SettingsStore::backupPath() const {
    return value(kSystem, QStringLiteral("BackUpPath"));
}

QString SettingsStore::defaultInitialPassword() {
    return QStringLiteral("001");
}

QString SettingsStore::initialPassword() const {
    return value(kSystem, QStringLiteral("InitialPassword"), defaultInitialPassword());
}

QString SettingsStore::databasePassword() const {
    return value(kApp, QStringLiteral("DatabasePassword"), QStringLiteral("482093"));
}

// The server flag is checked first, so LinkData only decides between the file engines: 2 picks the
// shared file, and any other value picks the data path.
ConnectionConfig SettingsStore::connectionConfig() const {
    ConnectionConfig config;
    if (isSqlServer()) {
        config.engine = Engine::Postgres;
        splitHostPort(server(), &config.host, &config.port);
        config.databaseName = serverData();
        config.user = serverUser();
        return config;
    }
    config.engine = Engine::Sqlite;
    if (linkData() == 2) {
        // A file shared by another computer, reached through the mount of that share.
        config.filePath =
            QDir::cleanPath(QStringLiteral("/mnt/%1/%2/%3").arg(server2(), sharedFolder(), serverData2()));
    } else {
        config.filePath = dataPath();
    }
    return config;
}

// The port is 5432 unless the text carries a valid one.
void splitHostPort(const QString& server, QString* host, int* port) {
    *host = server.trimmed();
    *port = 5432;
    if (host->startsWith(QLatin1Char('/'))) {
        return; // a Unix socket folder
    }
    // Splits only on a single colon after the first character. "dbhost:6543" gives host "dbhost"
    // and port 6543. A value with several colons, one starting with a colon, or "dbhost:abc" with
    // a bad port stays whole as the host, with port 5432.
    const qsizetype colon = host->lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host->count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int p = host->mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            *port = p;
            host->truncate(colon);
        }
    }
}

// LinkData 0 means the server. The link file's remember flag is read back from settings, and the
// result reports only whether the link file was saved.
bool saveConnectionChoice(SettingsStore& settings, const ConnectionChoice& choice, const QString& linkDataPath) {
    const bool sqlServer = choice.linkData == 0;
    settings.setValue(kSystem, QStringLiteral("Server2"), choice.server2);
    settings.setValue(kSystem, QStringLiteral("ServerData2"), choice.serverData2);
    settings.setValue(kSystem, QStringLiteral("txtShared"), choice.sharedFolder);
    settings.setValue(kSystem, QStringLiteral("cekLinkDate"), choice.cekLinkDate);
    settings.setValue(kSystem, QStringLiteral("issqlserver"),
                      sqlServer ? QStringLiteral("True") : QStringLiteral("False"));
    settings.setValue(kSystem, QStringLiteral("Server"), choice.server);
    settings.setValue(kSystem, QStringLiteral("ServerData"), choice.serverData);
    settings.setValue(kSystem, QStringLiteral("LinkData"), QString::number(choice.linkData));
    // Flushes the settings to disk before the link file is written.
    settings.sync();
    return LinkDataFile::writeConnection(linkDataPath, sqlServer, settings.rememberServerLogin(), choice.server,
                                         choice.serverData, choice.linkData == 1, settings.dataPath());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Backslash-escapes ':' and '\', the two characters the pgpass format gives meaning to: "a:b"
// becomes "a\:b".
QString escapePgPass(const QString& field) {
    QString out;
    for (const QChar c : field) {
        if (c == QLatin1Char(':') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    return out;
}

// A backslash takes the next character literally, and a trailing lone backslash is kept. Only the
// first four unescaped colons split, so the fifth field, the password, keeps any later colon. A
// full entry yields five fields, and every line yields at least one.
QStringList splitPgPassLine(const QString& line) {
    QStringList fields;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            current += line.at(++i);
        } else if (c == QLatin1Char(':') && fields.size() < 4) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}

// "*" in the file matches any value, as in libpq; any other field must equal the value exactly.
bool fieldMatches(const QString& pattern, const QString& value) {
    return pattern == QLatin1String("*") || pattern == value;
}

// A missing or unreadable file reads as no lines, so store starts a new file.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Empty lines are dropped, including the one after the final newline. QSaveFile writes to a
// temporary file and replaces the real one only on commit. Owner-only permissions matter because
// libpq ignores a password file that others can read.
bool writeLines(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString text;
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            text += line + QLatin1Char('\n');
        }
    }
    file.write(text.toUtf8());
    // Succeeds only if both the commit and the final permission change succeed.
    return file.commit() && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

PgPassFile::PgPassFile(QString path)
    : m_path(std::move(path)) {}

// Same order as libpq: PGPASSFILE when it is set, otherwise .pgpass in the home folder.
QString PgPassFile::defaultPath() {
    const QString env = qEnvironmentVariable("PGPASSFILE");
    return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : env;
}

// Comment lines and lines without five fields are skipped. The first matching line wins, with the
// port compared as decimal text. No match gives an empty string, which looks the same as an empty
// stored password.
QString PgPassFile::lookup(const QString& host, int port, const QString& database, const QString& user) const {
    for (const QString& line : readLines(m_path)) {
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList f = splitPgPassLine(line);
        if (f.size() == 5 && fieldMatches(f[0], host) && fieldMatches(f[1], QString::number(port)) &&
            fieldMatches(f[2], database) && fieldMatches(f[3], user)) {
            return f[4];
        }
    }
    return {};
}

// First drops lines for the same host, port, database and user, compared literally so wildcard
// lines stay, then puts the new escaped line on top.
bool PgPassFile::store(const QString& host, int port, const QString& database, const QString& user,
                       const QString& password) {
    QStringList lines;
    for (const QString& line : readLines(m_path)) {
        const QStringList f = splitPgPassLine(line);
        if (f.size() == 5 && f[0] == host && f[1] == QString::number(port) && f[2] == database && f[3] == user) {
            continue;
        }
        lines << line;
    }
    // Exact entries go first: libpq takes the first line that matches.
    lines.prepend(QStringList{escapePgPass(host), QString::number(port), escapePgPass(database), escapePgPass(user),
                              escapePgPass(password)}
                      .join(QLatin1Char(':')));
    return writeLines(m_path, lines);
}

// Drops exact entries with the same filter as store, and rewrites the file even when nothing
// matched.
bool PgPassFile::remove(const QString& host, int port, const QString& database, const QString& user) {
    QStringList lines;
    for (const QString& line : readLines(m_path)) {
        const QStringList f = splitPgPassLine(line);
        if (!(f.size() == 5 && f[0] == host && f[1] == QString::number(port) && f[2] == database && f[3] == user)) {
            lines << line;
        }
    }
    return writeLines(m_path, lines);
}

// ---------------------------------------------------------------------------------------------

QString LinkDataFile::defaultPath() {
    // Resolved by programFile, so the link file sits with the program.
    return programFile(QStringLiteral("linkdata.ini"));
}

// Loads the existing file first, so keys not touched here survive the save.
bool LinkDataFile::writeConnection(const QString& path, bool sqlServer, bool remember, const QString& server,
                                   const QString& serverData, bool embeddedChosen, const QString& dataPath) {
    IniFile ini(path);
    ini.load();
    ini.setValue(kSystem, QStringLiteral("issqlserver"), sqlServer ? QStringLiteral("True") : QStringLiteral("False"));
    const QString folder = QFileInfo(path).absolutePath();
    // The server address and database are written only when the login is remembered; otherwise the
    // earlier values stay.
    if (remember) {
        ini.setValue(kSystem, QStringLiteral("ServerIp"), server);
        ini.setValue(kSystem, QStringLiteral("ServerData"), serverData);
    }
    // DataPath is stored relative to the link file's own folder, which readConnection uses again
    // to resolve it.
    if (embeddedChosen) {
        ini.setValue(kSystem, QStringLiteral("DataPath"), pathForStoring(dataPath, folder));
    }
    // A password written by an older desk must not stay lying about in the clear.
    ini.remove(kSystem, QStringLiteral("ServerPwd"));
    return ini.save();
}

// Rewrites only the user and drops any stored password key at the same time.
bool LinkDataFile::writeServerLogin(const QString& path, const QString& user) {
    IniFile ini(path);
    ini.load();
    ini.setValue(kSystem, QStringLiteral("ServerUser"), user);
    ini.remove(kSystem, QStringLiteral("ServerPwd"));
    return ini.save();
}

// Mirrors connectionConfig for the link file: the same true/1 test, "sa" for a blank user, and a
// file path resolved from the link file's folder, or defaultDatabasePath() when none is stored.
ConnectionConfig LinkDataFile::readConnection(const QString& path) {
    IniFile ini(path);
    ini.load();
    ConnectionConfig config;
    const QString sql = ini.value(kSystem, QStringLiteral("issqlserver"));
    if (sql.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || sql == QLatin1String("1")) {
        config.engine = Engine::Postgres;
        // An empty host is refused when connecting: no built-in address stands in for a missing one.
        splitHostPort(ini.value(kSystem, QStringLiteral("ServerIp")), &config.host, &config.port);
        config.databaseName = ini.value(kSystem, QStringLiteral("ServerData"), QStringLiteral("bookdata"));
        const QString user = ini.value(kSystem, QStringLiteral("ServerUser")).trimmed();
        config.user = user.isEmpty() ? QStringLiteral("sa") : user;
        return config;
    }
    config.engine = Engine::Sqlite;
    const QString dataPath = ini.value(kSystem, QStringLiteral("DataPath"));
    config.filePath =
        dataPath.isEmpty() ? defaultDatabasePath() : pathFromStored(dataPath, QFileInfo(path).absolutePath());
    return config;
}

} // namespace lendora::db
