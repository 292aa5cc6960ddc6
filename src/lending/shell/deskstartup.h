#pragma once

#include "lending/shell/mdimain.h"

#include <QHash>

namespace lendora::shell {

// The lending desk from start to end: the main window, the background picture, locating the
// database, the login, then the working desk until the operator leaves. `openers` are the windows
// of the other subsystems by menu key (see menutable.h).
class DeskStartup {
public:
    explicit DeskStartup(QHash<QString, WindowOpener> openers = {}, QHash<QString, ListOpener> listOpeners = {});

    // Runs the desk; the program's exit code.
    int run();

    // Gives `main` the subsystem windows and the list window of "list.sql".
    static void wire(MDIMain& main, const QHash<QString, WindowOpener>& openers,
                     const QHash<QString, ListOpener>& listOpeners);

private:
    QHash<QString, WindowOpener> m_openers;
    QHash<QString, ListOpener> m_listOpeners;
};

} // namespace lendora::shell
