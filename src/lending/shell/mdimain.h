#pragma once

#include "lending/shell/desk.h"

#include <QHash>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;

namespace lendora::db {
class ListFiller;
}

namespace lendora::shell {

class cMsg;
class ListContextMenu;
class ShellPrompts;

// Opens the window of a menu entry (keys in menutable.h) and returns it, or null when it did not
// open (it then showed why). A QDialog of a modal entry is run modally and deleted afterwards; any
// other widget becomes a child window of the main window and is deleted when it closes.
using WindowOpener = std::function<QWidget*(Desk& desk, QWidget* parent)>;

// Shows the rows of `sql` (with `params` bound to its placeholders, in order) in a list window
// titled `title` and returns it, or null when the statement failed (the opener then showed the
// error's notice). The shell's own read-only table window is the
// default until the desk's list window takes its place.
using ListOpener = std::function<QWidget*(Desk& desk, QWidget* parent, const QString& sql, const QString& title,
                                          const QVariantList& params)>;

// The main window of the lending desk: multi-document area, menus, tool bar, status bar with the
// progress bar, the background picture, the list context menu, and the exit.
class MDIMain : public QMainWindow {
    Q_OBJECT
public:
    MDIMain(Desk& desk, cMsg& messages, ShellPrompts& prompts, QWidget* parent = nullptr);
    ~MDIMain() override;
    Q_DISABLE_COPY_MOVE(MDIMain)

    void setOpener(const QString& key, WindowOpener opener);
    void setOpeners(const QHash<QString, WindowOpener>& openers);
    bool hasOpener(const QString& key) const { return m_openers.contains(key); }
    void setListOpener(ListOpener opener) { m_listOpener = std::move(opener); }
    // Closes the connection when the operator leaves (set by the start-up).
    void setConnectionCloser(std::function<void()> closer) { m_closeConnection = std::move(closer); }

    // What the menu entry or tool bar button `key` does: the rights check first, then its window.
    // Returns whether a window opened or the built-in function ran.
    bool trigger(const QString& key);
    // Opens the registered window of `key` without a rights check (the login's restore and repair
    // tools, the overdue search after login); the later-version notice when there is none.
    bool openWindow(const QString& key, bool modal);
    // The menu bar's action of `key` (objectName "mnu." + key) and the tool bar's ("tbr." + key).
    QAction* menuAction(const QString& key) const { return m_menuActions.value(key); }
    QAction* toolAction(const QString& key) const { return m_toolActions.value(key); }
    QMenu* listMenu() const;

    QMdiArea* mdiArea() const { return m_area; }
    // Opens `widget` as a child window; returns its frame. The frame opens at the size the operator
    // last gave that window, else at one that shows its lists whole, always inside the area; it
    // closes with its window, however that window closes itself.
    QMdiSubWindow* addChildWindow(QWidget* widget);
    // The open window of menu entry `key` (its frame, or a dialog of its own), null when none is.
    QWidget* openedWindow(const QString& key) const;
    // Shows `sql`'s rows in a list window (see ListOpener).
    QWidget* showSqlList(const QString& sql, const QString& title, const QVariantList& params = {});

    // Status bar.
    void setStatusText(const QString& text);
    QString statusText() const;
    QString operatorText() const;
    QString databaseText() const; // the open database as the status bar names it
    QProgressBar* progressBar() const { return m_progress; }
    // Shows the progress of a list being filled, and "就绪" when it is done.
    void followFiller(db::ListFiller* filler);

    // The background picture window: shown when `path` is a picture, removed otherwise.
    bool showBackground(const QString& path);
    QMdiSubWindow* backgroundWindow() const { return m_background; }

    // The list the list context menu acts on (a list view of a list or search window); a right click
    // on it opens the menu. Null when none is, or once it is gone.
    void setActiveList(QAbstractItemView* list);
    QAbstractItemView* activeList() const;

    // After the login: the operator panel, and the overdue search when the option asks for it.
    void afterLogin();

    static QString aboutText();

Q_SIGNALS:
    // A built-in window opened modally (for tests that answer it).
    void modalWindowOpened(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildListMenu();
    void registerBuiltIns();
    void watchMenu(QMenu* menu);
    void fillWindowMenu();
    bool openRegistered(const QString& key);
    bool openRegistered(const QString& key, bool modal);
    QWidget* showOpened(QWidget* window, bool modal);
    bool runModal(QWidget* window);
    void placeChildWindow(QMdiSubWindow* frame);
    void rememberSize(QMdiSubWindow* frame);
    void closeEmptyFrame(QMdiSubWindow* frame, QWidget* inner);
    bool filterChildWindowEvent(QObject* watched, QEvent* event);

    void backupEntry();
    void changePassword();
    void sqlEntry(bool query);
    void showAbout();
    void arrangeIcons();
    void tile(bool horizontal);
    void searchHelp();
    void checkUpgrade();
    void arrange(const std::function<void()>& layout);
    void fitBackground();
    void showListMenu(const QPoint& pos);

    Desk& m_desk;
    cMsg& m_messages;
    ShellPrompts& m_prompts;
    QHash<QString, WindowOpener> m_openers;
    // The entries the shell carries out itself, without a window of their own; true when it ran.
    QHash<QString, std::function<bool()>> m_builtIns;
    ListOpener m_listOpener;
    std::function<void()> m_closeConnection;
    QHash<QString, QAction*> m_menuActions;
    QHash<QString, QAction*> m_toolActions;
    QHash<QString, QPointer<QWidget>> m_opened;
    QMdiArea* m_area = nullptr;
    QPointer<QMdiSubWindow> m_background;
    QMenu* m_windowMenu = nullptr;
    QAction* m_windowListStart = nullptr;
    ListContextMenu* m_listMenu = nullptr;
    QPointer<QAbstractItemView> m_activeList;
    QLabel* m_status = nullptr;
    QLabel* m_operator = nullptr;
    QLabel* m_database = nullptr;
    QLabel* m_caps = nullptr;
    QLabel* m_num = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_capsOn = false;
    bool m_numOn = false;
};

} // namespace lendora::shell
