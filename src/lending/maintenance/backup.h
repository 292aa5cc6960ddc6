#pragma once

#include "core/notice.h"
#include "db/database.h"

#include <QDate>
#include <QString>

#include <functional>

namespace lendora::maintenance {

// "LendoraBackUp" + yyyymmdd + ".dat".
QString backupFileName(const QDate& day);
// The backup of `day` in `folder`.
QString backupTarget(const QString& folder, const QDate& day);

// Whether two paths name the same file, compared without regard to case (as the desk always did),
// after making them absolute.
bool sameFile(const QString& a, const QString& b);

// The outcome of a file operation: empty error on success.
struct FileResult {
    QString error;                 // the reason, in the operator's words
    bool permissionDenied = false; // the file or folder is locked or read-only
    bool ok() const { return error.isEmpty(); }
};

// Copies the open embedded database into `target` with the engine's online backup: a consistent
// snapshot of one moment, while other desks on the same file go on working. The copy is written
// under a temporary name in the target's folder and renamed over `target` only when complete, so
// `target` is either the old file or the whole new copy, never a part.
FileResult onlineBackup(db::Database& source, const QString& target);
// The same from a database file that no connection of ours holds open.
FileResult backupFile(const QString& sourceFile, const QString& target);

// Checks that `file` is a library database: it opens as a database, passes the engine's integrity
// check and has the tables every library database has. The reason when not.
FileResult checkLibraryFile(const QString& file);

// The safety copy a restore keeps of the file it replaces: beside it, the same name with
// "-before-restore-" + yyyyMMddhhmmss before the extension.
QString safetyCopyName(const QString& databaseFile, const QDateTime& when);

struct RestoreResult {
    Notice notice;
    QString safetyCopy; // where the replaced file was kept (empty when there was none)
    bool restored = false;
};

// Restores the backup `source` over the database file `databaseFile`, which no connection of this
// desk may hold: refuses the database file itself ("当前账套数据与备份数据存放目录相同!") and a file
// that is not a library database; keeps the replaced file as a safety copy beside it; writes the
// backup through the engine's backup into the database file, so no journal of the old file
// survives. The notice is "从:" + source + "恢复数据成功!请重新启动系统！" on success.
RestoreResult restoreDatabase(const QString& databaseFile, const QString& source, const QDateTime& now);

// The desk's backup window and the headless tool: the backup of today into `folder`.
struct BackupRequest {
    QString folder;
    QString databaseFile;
    QDate today;
    // Asked when the day's backup is already there; false stops.
    std::function<bool(const QString& question)> overwrite;
};
struct BackupResult {
    Notice notice; // empty when the operator stopped at the question
    QString target;
    bool done = false;
};
// On the server the day's backup is a pg_dump into "LendoraBackUp" + yyyymmdd + ".dump" (ServerBackup).
BackupResult backupDatabase(db::Database& db, const BackupRequest& request);

// The notice of a failed backup or restore ("如有问题，请与程序供应商联系。" + the reason).
Notice fileFailureNotice(const FileResult& result);

} // namespace lendora::maintenance
