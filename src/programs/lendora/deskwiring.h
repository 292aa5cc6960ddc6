#pragma once

#include "lending/shell/mdimain.h"

#include <QHash>
#include <QString>

namespace lendora::programs {

// What the lending desk plugs into its main window: the windows of the subsystems by menu key (keys
// in lending/shell/menutable.h) and the list window that SQL results go to. The program and the
// tests that walk the menus build the desk from the same two tables.
QHash<QString, shell::WindowOpener> deskWindows();
QHash<QString, shell::ListOpener> deskListWindows();

// Registers both tables on `main`, as the start-up does.
void wireDesk(shell::MDIMain& main);

} // namespace lendora::programs
