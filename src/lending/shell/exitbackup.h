#pragma once

#include "core/notice.h"
#include "db/database.h"
#include "db/settings.h"

#include <QDate>

struct sqlite3;

namespace lendora::shell {

class Desk;

// The outcome of writing a copy of the embedded database: empty error on success.
struct SnapshotResult {
    QString error;                 // the reason, in the operator's words
    bool permissionDenied = false; // the target folder or file cannot be written
    bool ok() const { return error.isEmpty(); }
};

// Writes a copy of the database `source` (schema "main") into `target` with SQLite's online backup:
// the copy shows the database at one moment, and other connections on the same file go on reading
// and writing meanwhile. It is written as a hidden temporary file in the target's folder and
// renamed over `target` only when complete, so `target` is always either what it was before or the
// whole new copy, never a part of one. The copy is a single file (no journal beside it).
SnapshotResult writeSqliteSnapshot(sqlite3* source, const QString& target);
// The same from an open connection of the desk; an error on the server.
SnapshotResult writeDatabaseSnapshot(db::Database& db, const QString& target);

// Where the exit backup of the embedded database goes: System/BackUpPath (or the program folder
// when empty) + "LendoraBackUp" + yyyymmdd + ".dat".
struct ExitBackupPaths {
    QString target;
};
ExitBackupPaths exitBackupPaths(const db::SettingsStore& settings, const QDate& today);

// Whether leaving offers the backup: an operator logged in, the auto-backup flag set (the option, or
// the backup entry used during the run), and the embedded database (a server keeps its own backups).
bool offersExitBackup(const Desk& desk);

// Makes the backup from the open embedded connection with the online backup (other desks may go on
// working) and replaces a target of the same day without asking. The notice to show:
// "备份数据至：…完成。按确定后您可以退出了。", or "取消备份操作到" + target when the copy failed.
Notice runExitBackup(db::Database& db, const ExitBackupPaths& paths);

QString exitQuestion();       // "退出系统吗?"
QString exitBackupQuestion(); // "备份数据吗？"

} // namespace lendora::shell
