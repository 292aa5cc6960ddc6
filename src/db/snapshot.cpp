/*
 * Copies the embedded SQLite database into a backup file with SQLite's online backup and reports
 * the outcome in a SnapshotResult. writeDatabaseSnapshot takes the raw sqlite3 handle out of the
 * desk's Qt connection and passes it to writeSqliteSnapshot. That function builds the copy in a
 * hidden per-process file beside the target, steps the backup, closes the copy, and only then
 * renames it over the target. Every failure after the open goes through one cleanup that closes
 * the copy, deletes the partial file and its journal, and turns permission problems into one
 * operator message.
 */
#include "db/snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QThread>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace lendora::db {

namespace {

// Uses the connection's own message when there is a handle, since it can be more specific than the
// code alone; without one, uses SQLite's generic text for the code.
QString sqliteText(sqlite3* handle, int rc) {
    const char* message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    return QString::fromUtf8(message);
}

// Masking to the low byte maps an extended result code onto its primary one, so extended
// can't-open and read-only codes also count as permission problems.
bool isPermissionCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM;
}

} // namespace

SnapshotResult writeSqliteSnapshot(sqlite3* source, const QString& target) {
    SnapshotResult result;
    if (source == nullptr) {
        result.error = u"没有打开的数据库。"_s;
        return result;
    }
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        result.error = u"备份目录不存在："_s + QDir::toNativeSeparators(folder.absolutePath());
        return result;
    }
    if (info.exists() && !info.isWritable()) {
        result.permissionDenied = true;
        result.error = u"数据已被写保护!确认没有其它用户打开原有数据!"_s;
        return result;
    }
    // Hidden, and unique per process, so two desks backing up at once never share a half-made file.
    const QString part = folder.absoluteFilePath(u"."_s + info.fileName() + u".part-"_s +
                                                 QString::number(QCoreApplication::applicationPid()));
    // Starts from no file, so nothing left under the same name by an earlier run is opened as an
    // existing database.
    QFile::remove(part);

    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(part).constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Also treats an unwritable folder as a permission problem, even when SQLite reported another
    // code. It closes the copy if it is open and removes the copy and its journal before
    // returning.
    const auto fail = [&](int code, const QString& text) {
        result.error = text;
        result.permissionDenied = isPermissionCode(code) || !QFileInfo(folder.absolutePath()).isWritable();
        if (result.permissionDenied) {
            result.error = u"数据已被写保护!确认没有其它用户打开原有数据!"_s;
        }
        if (dest != nullptr) {
            sqlite3_close(dest);
        }
        QFile::remove(part);
        QFile::remove(part + u"-journal"_s);
        return result;
    };
    if (rc != SQLITE_OK) {
        return fail(rc, sqliteText(dest, rc));
    }
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    if (backup == nullptr) {
        rc = sqlite3_errcode(dest);
        return fail(rc, sqliteText(dest, rc));
    }
    // All pages in one step: the source stays readable and (in WAL mode) writable for other
    // connections, and the copy is of one moment. A writer holding the lock only delays the start.
    for (int waited = 0;; waited += 50) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < 30000) {
            QThread::msleep(50);
            continue;
        }
        break;
    }
    // finish always runs, releasing the backup object. step's code is judged first, then finish's.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        return fail(rc, sqliteText(nullptr, rc));
    }
    if (finished != SQLITE_OK) {
        return fail(finished, sqliteText(dest, finished));
    }
    // The copy is closed, and the close checked, before the rename, so no open handle remains on
    // the file that becomes the target.
    rc = sqlite3_close(dest);
    dest = nullptr;
    if (rc != SQLITE_OK) {
        return fail(rc, sqliteText(nullptr, rc));
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(part).toStdString()),
                            std::filesystem::path(QFile::encodeName(info.absoluteFilePath()).toStdString()), ec);
    if (ec) {
        QFile::remove(part);
        // Only a permission-denied rename gets the write-protect message; any other error keeps
        // the system's own text.
        result.permissionDenied = ec == std::errc::permission_denied;
        result.error = result.permissionDenied ? u"数据已被写保护!确认没有其它用户打开原有数据!"_s
                                               : QString::fromLocal8Bit(ec.message().c_str());
    }
    return result;
}

SnapshotResult writeDatabaseSnapshot(Database& db, const QString& target) {
    if (db.engine() != Engine::Sqlite) {
        return {u"服务器数据库由服务器自己备份。"_s, false};
    }
    const QVariant handle = db.connection().driver()->handle();
    // Qt's SQLite driver hands out its handle as a QVariant holding a sqlite3*. Any other type
    // name means this is not that driver's handle.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return {u"无法取得数据库连接。"_s, false};
    }
    return writeSqliteSnapshot(*static_cast<sqlite3* const*>(handle.constData()), target);
}

} // namespace lendora::db
