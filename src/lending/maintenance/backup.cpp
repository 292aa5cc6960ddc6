/*
 * Backs up and restores the embedded library database through the SQLite C API. backupDatabase
 * names the day's target, hands server databases to ServerBackup, refuses the live file itself,
 * asks before overwriting and takes an online snapshot. restoreDatabase checks the backup with
 * checkLibraryFile, keeps a safety copy of the file it replaces, then copies the backup's pages
 * into the target with sqlite3_backup, recreating the target when that copy fails. RawFile is the
 * scoped raw connection both paths use, and failures travel as FileResult until fileFailureNotice
 * turns them into a Notice.
 */
#include "lending/maintenance/backup.h"

#include "db/schema.h"
#include "db/snapshot.h"
#include "lending/maintenance/serverbackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

// Shown whenever a FileResult has permissionDenied, in place of its own reason.
const QString kWriteProtected = u"数据已被写保护!确认没有其它用户打开原有数据!"_s;

// A raw connection of our own to a database file, closed when it goes.
class RawFile {
public:
    // The connection stays on one thread, hence no mutex; the 10-second busy timeout lets reads
    // wait out other desks' locks. The handle is closed in the destructor even when opening
    // failed, since SQLite usually returns a handle to report the error and closing a null one
    // does nothing.
    RawFile(const QString& path, int flags) {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (m_rc == SQLITE_OK) {
            sqlite3_busy_timeout(m_handle, 10000);
        }
    }
    ~RawFile() { sqlite3_close(m_handle); }
    Q_DISABLE_COPY_MOVE(RawFile)

    bool ok() const { return m_rc == SQLITE_OK; }
    sqlite3* handle() const { return m_handle; }
    QString message() const {
        return QString::fromUtf8(m_handle != nullptr ? sqlite3_errmsg(m_handle) : "out of memory");
    }

    // Every first column of a statement's rows; nothing with *error set when it failed.
    QStringList column(const char* sql, QString* error) const {
        // rc is set back to SQLITE_OK after each row so the loop steps again; it ends at
        // SQLITE_DONE on success, or with the prepare or step error, and finalizing the null
        // statement of a failed prepare does nothing.
        QStringList out;
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(m_handle, sql, -1, &statement, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            *error = message();
            return {};
        }
        return out;
    }

private:
    sqlite3* m_handle = nullptr;
    int m_rc = SQLITE_OK;
};

FileResult fromSnapshot(const db::SnapshotResult& r) {
    return {r.error, r.permissionDenied};
}

// Copies `from` into the open database `into` page by page through the engine.
FileResult copyPages(sqlite3* from, sqlite3* into) {
    // A step of -1 copies all pages at once; busy or locked results are retried every 50 ms for up
    // to 30 seconds (600 tries), any other result ends the loop.
    sqlite3_backup* backup = sqlite3_backup_init(into, "main", from, "main");
    if (backup == nullptr) {
        return {QString::fromUtf8(sqlite3_errmsg(into))};
    }
    int rc = SQLITE_OK;
    for (int waited = 0;; waited += 50) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < 30000) {
            QThread::msleep(50);
            continue;
        }
        break;
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        return {QString::fromUtf8(sqlite3_errstr(rc))};
    }
    return {};
}

// Removes the file with its WAL, shared-memory and rollback journal companions; missing ones are
// simply not removed.
void removeWithCompanions(const QString& file) {
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
        QFile::remove(file + suffix);
    }
}

} // namespace

QString backupFileName(const QDate& day) {
    return u"LendoraBackUp"_s + day.toString(u"yyyyMMdd"_s) + u".dat"_s;
}

// Separators are made '/' so exactly one slash joins folder and name, then turned back to native
// ones.
QString backupTarget(const QString& folder, const QDate& day) {
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.endsWith(u'/')) {
        f += u'/';
    }
    return QDir::toNativeSeparators(f + backupFileName(day));
}

// Absolute paths are compared first without case; canonical paths exist only for existing files,
// so an empty one means no link can make them equal.
bool sameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(QDir::fromNativeSeparators(a)).absoluteFilePath();
    const QString cb = QFileInfo(QDir::fromNativeSeparators(b)).absoluteFilePath();
    if (ca.compare(cb, Qt::CaseInsensitive) == 0) {
        return true;
    }
    // The same file reached through a link.
    const QString ra = QFileInfo(ca).canonicalFilePath();
    return !ra.isEmpty() && ra == QFileInfo(cb).canonicalFilePath();
}

FileResult onlineBackup(db::Database& source, const QString& target) {
    return fromSnapshot(db::writeDatabaseSnapshot(source, QDir::fromNativeSeparators(target)));
}

FileResult backupFile(const QString& sourceFile, const QString& target) {
    RawFile source(sourceFile, SQLITE_OPEN_READONLY);
    if (!source.ok()) {
        return {source.message()};
    }
    return fromSnapshot(db::writeSqliteSnapshot(source.handle(), QDir::fromNativeSeparators(target)));
}

// SQLite opens a file lazily, so a file that is no database opens without error here and only
// fails at the integrity check, which must return the single row "ok"; otherwise its first message
// is the reason. Only tables whose since is kFirstVersion are required, compared in lower case.
FileResult checkLibraryFile(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) {
        return {u"文件不存在："_s + QDir::toNativeSeparators(file)};
    }
    RawFile raw(file, SQLITE_OPEN_READONLY);
    if (!raw.ok()) {
        return {u"文件不能作为数据库打开："_s + raw.message()};
    }
    QString error;
    const QStringList check = raw.column("PRAGMA integrity_check", &error);
    if (!error.isEmpty()) {
        return {u"文件不是本系统的数据文件："_s + error};
    }
    if (check != QStringList{u"ok"_s}) {
        return {u"文件已损坏："_s + check.value(0)};
    }
    const QStringList names = raw.column("SELECT lower(name) FROM sqlite_master WHERE type = 'table'", &error);
    const QSet<QString> tables(names.cbegin(), names.cend());
    QStringList missing;
    for (const db::Table& table : db::libraryTables()) {
        if (table.since == db::kFirstVersion && !tables.contains(table.name.toLower())) {
            missing << table.name;
        }
    }
    if (!missing.isEmpty()) {
        return {u"文件不是本系统的数据文件：缺少数据表 "_s + missing.join(u"、"_s)};
    }
    return {};
}

// For lib.db this gives lib-before-restore- plus yyyyMMddhhmmss plus .db in the same folder;
// completeBaseName keeps a.b of a.b.db, and a name without extension gets no dot.
QString safetyCopyName(const QString& databaseFile, const QDateTime& when) {
    const QFileInfo info(QDir::fromNativeSeparators(databaseFile));
    const QString suffix = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
    return info.absoluteDir().absoluteFilePath(info.completeBaseName() + u"-before-restore-"_s +
                                               when.toString(u"yyyyMMddhhmmss"_s) + suffix);
}

RestoreResult restoreDatabase(const QString& databaseFile, const QString& source, const QDateTime& now) {
    RestoreResult out;
    const QString target = QDir::fromNativeSeparators(databaseFile);
    const QString from = QDir::fromNativeSeparators(source);
    // Used when the backup cannot be opened or its pages cannot be written into the target.
    const Notice cancelled{u"取消恢复数据操作到："_s + databaseFile, 3000, Sound::Warning};
    if (sameFile(target, from)) {
        out.notice = {u"当前账套数据与备份数据存放目录相同!"_s, 3000, Sound::Warning};
        return out;
    }
    if (const FileResult checked = checkLibraryFile(from); !checked.ok()) {
        out.notice = fileFailureNotice(checked);
        return out;
    }

    // Keep what is replaced. A damaged database may not copy through the engine; then its bytes
    // (and its journal) are kept as they are.
    if (QFileInfo::exists(target)) {
        // The engine copy is tried first; when it fails, its partial output is removed and only
        // the main file and its -wal are copied byte for byte.
        const QString safety = safetyCopyName(target, now);
        FileResult kept = backupFile(target, safety);
        if (!kept.ok()) {
            removeWithCompanions(safety);
            kept = {};
            for (const QString& suffix : {QString(), u"-wal"_s}) {
                if (QFileInfo::exists(target + suffix) && !QFile::copy(target + suffix, safety + suffix)) {
                    kept = {u"无法保留原数据文件："_s + QDir::toNativeSeparators(safety), true};
                }
            }
        }
        if (!kept.ok()) {
            // A part of a copy (a journal copied beside a main file that did not fit) is no safety copy.
            removeWithCompanions(safety);
            out.notice = fileFailureNotice(kept);
            return out;
        }
        out.safetyCopy = QDir::toNativeSeparators(safety);
    }

    const QFileInfo targetInfo(target);
    // The folder must be writable as well, since SQLite writes its journal files beside the
    // database.
    if ((targetInfo.exists() && !targetInfo.isWritable()) || !QFileInfo(targetInfo.absolutePath()).isWritable()) {
        out.notice = fileFailureNotice({kWriteProtected, true});
        return out;
    }
    RawFile backup(from, SQLITE_OPEN_READONLY);
    if (!backup.ok()) {
        out.notice = cancelled;
        return out;
    }
    FileResult written;
    {
        // Scoped so this connection is closed before the fallback below removes the file.
        RawFile live(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        written = live.ok() ? copyPages(backup.handle(), live.handle()) : FileResult{live.message()};
        if (written.ok()) {
            // The pages went through the old file's own journal; fold it in and empty it.
            sqlite3_exec(live.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        }
    }
    if (!written.ok()) {
        // The old file is beyond the engine (damaged, or another page size under WAL): start afresh.
        // Its safety copy is already kept.
        removeWithCompanions(target);
        RawFile fresh(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        written = fresh.ok() ? copyPages(backup.handle(), fresh.handle()) : FileResult{fresh.message()};
    }
    if (!written.ok()) {
        out.notice = cancelled;
        return out;
    }
    out.restored = true;
    out.notice = {u"从:"_s + source + u"恢复数据成功!请重新启动系统！"_s, 3000, Sound::Information};
    return out;
}

// Server databases go to ServerBackup before the same-file check. With no overwrite callback an
// existing target stops the backup with an empty notice, as when the operator declines.
BackupResult backupDatabase(db::Database& db, const BackupRequest& request) {
    BackupResult out;
    out.target = backupTarget(request.folder, request.today);
    if (db.engine() != db::Engine::Sqlite) {
        return ServerBackup(db.config(), PgTools::installed()).backup(request);
    }
    if (sameFile(out.target, request.databaseFile)) {
        out.notice = {u"当前账套数据与备份数据存放目录相同!"_s, 3000, Sound::Warning};
        return out;
    }
    if (QFileInfo::exists(QDir::fromNativeSeparators(out.target))) {
        const QString question = u"当前目录 ' "_s + request.folder + u" ' 已有目标数据!覆盖吗?"_s;
        if (!request.overwrite || !request.overwrite(question)) {
            return out;
        }
    }
    const FileResult copied = onlineBackup(db, out.target);
    if (!copied.ok()) {
        out.notice = fileFailureNotice(copied);
        return out;
    }
    out.done = true;
    out.notice = {u"备份数据："_s + out.target + u"成功!"_s, 3000, Sound::Information};
    return out;
}

Notice fileFailureNotice(const FileResult& result) {
    return {u"如有问题，请与程序供应商联系。"_s + (result.permissionDenied ? kWriteProtected : result.error), 3000,
            Sound::Information};
}

} // namespace lendora::maintenance
