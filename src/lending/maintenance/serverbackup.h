#pragma once

#include "db/settings.h"
#include "lending/maintenance/backup.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace lendora::maintenance {

// PostgreSQL's own client tools, which write and read the server's backups.
struct PgTools {
    QString dump;    // pg_dump
    QString restore; // pg_restore
    // The newest installed client tools (/usr/lib/postgresql/N/bin, which dump every older server
    // too), else those on the PATH.
    static PgTools installed();
};

// "LendoraBackUp" + yyyymmdd + ".dump": the server's backup of `day` (custom format of pg_dump).
QString serverBackupFileName(const QDate& day);
QString serverBackupTarget(const QString& folder, const QDate& day);

// Backup and restore of the library database on the server with pg_dump and pg_restore. The
// connection is the one `config` names; a password it carries reaches the tools through a
// password file of their own (mode 0600, removed afterwards), never through their command line or
// environment. Without a password the tools look in the user's password file, as the desk does.
class ServerBackup {
public:
    ServerBackup(db::ConnectionConfig config, PgTools tools);

    // The day's backup into request.folder (request.databaseFile is not used): asks before it
    // replaces the day's backup; written under a temporary name and renamed when complete.
    BackupResult backup(const BackupRequest& request) const;

    // Whether `file` is a dump pg_restore reads that holds the tables every library database has.
    FileResult checkDump(const QString& file) const;

    // Restores the dump `file` into the library's database in one transaction: first checks the
    // file (checkDump), then keeps a safety dump of the database as it is beside `file`
    // (safetyDumpName), then replaces the dumped tables. Nothing is changed when any step fails.
    RestoreResult restore(const QString& file, const QDateTime& now) const;

    // `folder` + the database's name + "-before-restore-" + yyyyMMddhhmmss + ".dump".
    QString safetyDumpName(const QString& folder, const QDateTime& when) const;

private:
    struct ToolRun {
        bool started = false;
        int exitCode = -1;
        QByteArray out;
        QString err; // the tool's messages
    };
    ToolRun run(const QString& program, const QStringList& arguments) const;
    // The reason when the server is newer than the tool `program` ("备份" or "恢复" names what).
    FileResult checkVersions(const QString& program, const QString& what) const;
    // pg_dump of the database into `target`, through a temporary file beside it.
    FileResult dumpInto(const QString& target) const;
    QString connectionString() const;
    QString failure(const QString& program, const ToolRun& r) const;

    db::ConnectionConfig m_config;
    PgTools m_tools;
};

// The newest backups the headless tool keeps (System/BackUpKeep, default 30).
int backupsToKeep(const db::SettingsStore& settings);

struct RotationResult {
    QStringList removed; // file names, oldest first
    QString error;       // a file that could not be removed
};
// Keeps the newest `keep` of the backups of one kind in `folder` and removes the older ones: the
// kind of `newest` (".dat" embedded, ".dump" server). Only files the backup made count: the exact
// name "LendoraBackUp" + a real date + the extension, a plain file that starts as such a backup
// does. Anything else in the folder is never touched. `keep` below 1 keeps everything.
RotationResult rotateBackups(const QString& folder, const QString& newest, int keep);

} // namespace lendora::maintenance
