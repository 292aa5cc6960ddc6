#pragma once

#include "lending/shell/mdimain.h"

#include <QHash>
#include <QString>

namespace lendora::maintenance {

// The window openers of the maintenance subsystem for the main window, by menu key:
//   "maintenance.backup"   the backup window BackupWindow (the server notice on a server database)
//   "maintenance.restore"  BackupWindow in its restore form (the login's restore choice; ends the program)
//   "maintenance.repair"   the repair window RepairDialog (the login's repair choice)
//   "maintenance.data"     the clearing window ClearingDialog
//   "maintenance.import"   the Excel import window ImportWindow (modeless)
QHash<QString, shell::WindowOpener> maintenanceWindows();

} // namespace lendora::maintenance
