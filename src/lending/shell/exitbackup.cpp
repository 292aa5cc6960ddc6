/*
 * Builds the exit backup's target path, decides whether leaving offers the backup, and makes the
 * snapshot, turning its result into the notice to show. runExitBackup takes the paths that
 * exitBackupPaths built.
 */
#include "lending/shell/exitbackup.h"

#include "core/paths.h"
#include "db/snapshot.h"
#include "lending/shell/desk.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

QString withTrailingSeparator(QString folder) {
    // Appends "/" unless the folder already ends in "/" or the native separator; e.g. "D:\Bak"
    // becomes "D:\Bak/", which toNativeSeparators later turns into "D:\Bak\".
    if (!folder.endsWith(u'/') && !folder.endsWith(QDir::separator())) {
        folder += u'/';
    }
    return folder;
}

} // namespace

ExitBackupPaths exitBackupPaths(const db::SettingsStore& settings, const QDate& today) {
    // Eight digits, year then month then day, so every backup made on the same day targets the
    // same file.
    const QString day = today.toString(u"yyyyMMdd"_s);
    QString folder = settings.backupPath().trimmed();
    if (folder.isEmpty()) {
        folder = programFolder();
    }
    ExitBackupPaths paths;
    paths.target = QDir::toNativeSeparators(withTrailingSeparator(folder) + u"LendoraBackUp"_s + day + u".dat"_s);
    return paths;
}

bool offersExitBackup(const Desk& desk) {
    return desk.autoBackup() && desk.isLoggedIn() && !desk.isSqlServer();
}

QString exitQuestion() {
    return u"退出系统吗?"_s;
}

QString exitBackupQuestion() {
    return u"备份数据吗？"_s;
}

Notice runExitBackup(db::Database& db, const ExitBackupPaths& paths) {
    // The snapshot writer gets forward slashes, while target keeps the native form for the notice
    // text.
    const db::SnapshotResult copied = db::writeDatabaseSnapshot(db, QDir::fromNativeSeparators(paths.target));
    if (!copied.ok()) {
        return {u"取消备份操作到"_s + paths.target, 3000, Sound::Warning};
    }
    return {u"备份数据至："_s + paths.target + u"完成。按确定后您可以退出了。"_s, 3000, Sound::Information};
}

} // namespace lendora::shell
