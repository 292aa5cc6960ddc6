#pragma once

#include "db/database.h"
#include "db/notice.h"
#include "db/settings.h"

#include <QDate>

namespace lendora::shell {

class Desk;

// Where the exit backup of the embedded database goes: System/BackUpPath (or the program folder
// when empty) + "LendoraBackUp" + yyyymmdd + ".dat". The copy is made first as a work copy in the
// program folder, "Lendora_BackUp" + yyyymmdd + ".dat", so the day's earlier backup is only
// replaced by a complete one.
struct ExitBackupPaths {
    QString target;
    QString workCopy;
};
ExitBackupPaths exitBackupPaths(const db::SettingsStore& settings, const QDate& today);

// Whether leaving offers the backup: an operator logged in, the auto-backup flag set (the option, or
// the backup entry used during the run), and the embedded database (a server keeps its own backups).
bool offersExitBackup(const Desk& desk);

// Makes the backup from the open embedded connection as one consistent copy (the engine's own
// VACUUM INTO, which also compacts it) and replaces a target of the same day. The notice to show:
// "备份数据至：…完成。按确定后您可以退出了。", or "取消备份操作到…" when the copy failed, or the
// ReportError notice of another failure.
Notice runExitBackup(db::Database& db, const ExitBackupPaths& paths);

QString exitQuestion();       // "退出系统吗?"
QString exitBackupQuestion(); // "备份数据吗？"

} // namespace lendora::shell
