/*
 * Builds the table of window openers for the maintenance windows, keyed by menu key. Each opener
 * makes a new window parented to the given widget. All of them except the repair window share one
 * prompts object that shows real message boxes.
 */
#include "lending/maintenance/ui/maintenancewindows.h"

#include "lending/maintenance/backup.h"
#include "lending/maintenance/ui/backupwindow.h"
#include "lending/maintenance/ui/clearingdialog.h"
#include "lending/maintenance/ui/importwindow.h"
#include "lending/maintenance/ui/maintenanceprompts.h"
#include "lending/maintenance/ui/repairdialog.h"

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

MaintenancePrompts& desktopPrompts() {
    // Made on first use and kept for the rest of the program, so the reference each window holds
    // stays valid for as long as the window exists.
    static WidgetMaintenancePrompts prompts;
    return prompts;
}

} // namespace

QHash<QString, shell::WindowOpener> maintenanceWindows() {
    QHash<QString, shell::WindowOpener> openers;
    openers.insert(u"maintenance.backup"_s, [](shell::Desk& desk, QWidget* parent) -> QWidget* {
        // Backup, clearing and import need an open database and return no window without one.
        // Restore and repair open regardless, since the login closes the connection before them.
        if (desk.database() == nullptr) {
            return nullptr;
        }
        return new BackupWindow(desk, desktopPrompts(), BackupWindow::Mode::Backup, parent);
    });
    openers.insert(u"maintenance.restore"_s, [](shell::Desk& desk, QWidget* parent) -> QWidget* {
        return new BackupWindow(desk, desktopPrompts(), BackupWindow::Mode::Restore, parent);
    });
    openers.insert(u"maintenance.repair"_s,
                   [](shell::Desk& desk, QWidget* parent) -> QWidget* { return new RepairDialog(desk, parent); });
    openers.insert(u"maintenance.data"_s, [](shell::Desk& desk, QWidget* parent) -> QWidget* {
        if (desk.database() == nullptr) {
            return nullptr;
        }
        return new ClearingDialog(desk, desktopPrompts(), parent);
    });
    openers.insert(u"maintenance.import"_s, [](shell::Desk& desk, QWidget* parent) -> QWidget* {
        if (desk.database() == nullptr) {
            return nullptr;
        }
        return new ImportWindow(desk, desktopPrompts(), parent);
    });
    return openers;
}

} // namespace lendora::maintenance
