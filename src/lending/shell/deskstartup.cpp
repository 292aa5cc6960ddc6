/*
 * Builds the desk's run state and main window, locates and opens the database, runs the login
 * dialog, then runs the Qt event loop until the operator leaves. Settings, clock, message sink,
 * Desk and MDIMain all live on run()'s stack, and every lambda given to the connection UI, the
 * login hooks and the main window captures them by reference. The Desk is kept in step with the
 * connection through bind and unbind: bind copies in the open database, lookups and paths, and
 * unbind clears them before the connection closes. Returning 0 before the event loop means the
 * user left while locating the database or at the login.
 */
#include "lending/shell/deskstartup.h"

#include "db/connection.h"
#include "db/settings.h"
#include "db/ui/widgetconnectionui.h"
#include "lending/shell/cmsg.h"
#include "lending/shell/logindialog.h"
#include "lending/shell/shellprompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace lendora::shell {

DeskStartup::DeskStartup(QHash<QString, WindowOpener> openers, QHash<QString, ListOpener> listOpeners)
    : m_openers(std::move(openers))
    , m_listOpeners(std::move(listOpeners)) {}

void DeskStartup::wire(MDIMain& main, const QHash<QString, WindowOpener>& openers,
                       const QHash<QString, ListOpener>& listOpeners) {
    main.setOpeners(openers);
    // Only the "list.sql" entry of listOpeners reaches the main window; any other list opener is
    // not passed on.
    if (const auto list = listOpeners.constFind(u"list.sql"_s); list != listOpeners.cend()) {
        main.setListOpener(*list);
    }
}

int DeskStartup::run() {
    db::SettingsStore settings;
    SystemClock clock;
    WidgetPrompts prompts;
    cMsg messages;
    Desk desk(settings, clock, messages);
    desk.setBeep([] { QApplication::beep(); });
    MDIMain main(desk, messages, prompts);
    // The message sink gets the main window before anything is shown through it.
    messages.setMainWindow(&main);
    wire(main, m_openers, m_listOpeners);
    main.showMaximized();

    const QString picture = settings.picturePath();
    if (QFileInfo::exists(picture)) {
        main.showBackground(picture);
    }

    QString connectionLabel;
    QPointer<LoginDialog> login;
    db::ui::WidgetConnectionUi ui(&main, settings, [&](const Notice& n) { messages.DisplayAlert(&main, n); });
    db::ConnectionService connection(settings, ui);
    ui.setService(&connection);
    // The label is kept in connectionLabel as well as sent to the dialog, because it can arrive
    // before the dialog exists; the QPointer turns null once the dialog is destroyed, so a later
    // label is not sent to it.
    ui.setLabelSink([&](const QString& text) {
        connectionLabel = text;
        if (login) {
            login->setConnectionLabel(text);
        }
    });
    const auto bind = [&] {
        desk.setConnection(connection.database(), connection.lookups(), connection.isSqlServer(),
                           connection.dataPath());
    };
    // The desk drops its database and lookups before the connection closes, so it never holds a
    // database that is being closed.
    const auto unbind = [&] {
        desk.setConnection(nullptr, nullptr, connection.isSqlServer(), connection.dataPath());
        connection.close();
    };

    // Locating may end with the user quitting or with no open database; either way the program
    // ends with 0 before any login. The sync writes whatever was chosen while locating.
    connection.LocateDatabase();
    settings.sync();
    if (connection.isClosing() || !connection.isOpen()) {
        return 0;
    }
    bind();
    // Closing from the main window goes through unbind, so the desk is emptied first.
    main.setConnectionCloser(unbind);

    LoginHooks hooks;
    hooks.hintInBackground = true;
    // Choosing another database at the login locates again and rebinds; the desk's closing flag
    // copies the connection's, so the login can end if the user quits there.
    hooks.relocate = [&] {
        connection.LocateDatabase();
        settings.sync();
        desk.setClosing(connection.isClosing());
        bind();
    };
    hooks.openConnectionWindow = [&] {
        ui.openConnectionWindow();
        desk.setClosing(connection.isClosing());
    };
    hooks.maintenance = [&](LoginChoice choice) {
        const QString key = choice == LoginChoice::Restore ? u"maintenance.restore"_s : u"maintenance.repair"_s;
        // Restore and repair need a registered opener; false tells the login that the tool is not
        // available.
        if (!main.hasOpener(key)) {
            return false;
        }
        // The tool replaces or mends the file: the connection is closed while it works.
        unbind();
        main.openWindow(key, true);
        // After the tool, the connection opens again from the same settings and the desk is bound
        // to it.
        connection.ConnectDatabase();
        bind();
        return true;
    };
    hooks.showMessages = [&](const QStringList& texts) {
        for (const QString& text : texts) {
            prompts.inform(login, text);
        }
    };

    {
        // The dialog lives in its own block, so it is destroyed and login turns null before the
        // event loop starts.
        LoginDialog window(desk, messages, hooks, &main);
        login = &window;
        window.setConnectionLabel(connectionLabel);
        window.exec();
    }
    // Quitting, no login, or no database left after a relocate or maintenance step all end with 0
    // without the main loop.
    if (desk.isClosing() || !desk.isLoggedIn() || desk.database() == nullptr) {
        return 0;
    }
    main.afterLogin();
    const int code = QApplication::exec();
    // Syncs again after the loop so that settings changed during the run are written.
    settings.sync();
    return code;
}

} // namespace lendora::shell
