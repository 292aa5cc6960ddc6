#pragma once

#include "core/notice.h"
#include "db/database.h"
#include "db/settings.h"

#include <QDate>

namespace lendora::shell {

class Desk;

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
