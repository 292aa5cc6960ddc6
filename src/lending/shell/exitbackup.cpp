#include "lending/shell/exitbackup.h"

#include "db/paths.h"
#include "lending/shell/desk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

QString withTrailingSeparator(QString folder) {
    if (!folder.endsWith(u'/') && !folder.endsWith(QDir::separator())) {
        folder += u'/';
    }
    return folder;
}

} // namespace

ExitBackupPaths exitBackupPaths(const db::SettingsStore& settings, const QDate& today) {
    const QString day = today.toString(u"yyyyMMdd"_s);
    QString folder = settings.backupPath().trimmed();
    if (folder.isEmpty()) {
        folder = programFolder();
    }
    ExitBackupPaths paths;
    paths.target = QDir::toNativeSeparators(withTrailingSeparator(folder) + u"LendoraBackUp"_s + day + u".dat"_s);
    paths.workCopy =
        QDir::toNativeSeparators(withTrailingSeparator(programFolder()) + u"Lendora_BackUp"_s + day + u".dat"_s);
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
    const Notice cancelled{u"取消备份操作到"_s + paths.target, 3000, Sound::Warning};
    if (db.engine() != db::Engine::Sqlite) {
        return cancelled;
    }
    if (QFileInfo::exists(paths.workCopy) && !QFile::remove(paths.workCopy)) {
        return cancelled;
    }
    // One consistent copy of the open database, whatever other desks on this file are writing.
    db::DbResult<int> copied = db.exec(u"VACUUM INTO ?"_s, {paths.workCopy});
    if (!copied) {
        QFile::remove(paths.workCopy);
        return cancelled;
    }
    if (QFileInfo::exists(paths.target) && !QFile::remove(paths.target)) {
        QFile::remove(paths.workCopy);
        return db::ReportError(
            db::DbError::make(db::DbError::Other, u"无法替换备份文件："_s + QDir::toNativeSeparators(paths.target)));
    }
    if (!QFile::rename(paths.workCopy, paths.target)) {
        QFile::remove(paths.workCopy);
        return cancelled;
    }
    QFile::remove(paths.workCopy);
    return {u"备份数据至："_s + paths.target + u"完成。按确定后您可以退出了。"_s, 3000, Sound::Information};
}

} // namespace lendora::shell
