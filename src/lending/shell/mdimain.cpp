/*
 * The desk's main window: a QMdiArea of child windows, a menu bar and tool bar built from the menu
 * table, and a status bar with the status text, a progress bar and the database, operator, CAPS
 * and NUM panels. Each menu and tool action calls trigger with its key. trigger checks the entry's
 * right, then runs a built-in from m_builtIns or opens a window through the opener registered for
 * that key. Non-modal windows are kept in m_opened, so a second trigger brings the open one
 * forward. A child window opens at a size remembered in the settings or grown to show its lists,
 * and it records a size the operator gave it when it closes. A filter on the whole application
 * watches child windows close or hide, keeps the background picture fitted and follows Caps Lock
 * and Num Lock.
 */
#include "lending/shell/mdimain.h"

#include "core/paths.h"
#include "core/ui/application.h"
#include "lending/shell/helpsearchdialog.h"
#include "lending/shell/listcontextmenu.h"

#include "db/listfill.h"
#include "lending/shell/cmsg.h"
#include "lending/shell/exitbackup.h"
#include "lending/shell/menutable.h"
#include "lending/shell/onlineupgrade.h"
#include "lending/shell/operatoradmin.h"
#include "lending/shell/optionswindow.h"
#include "lending/shell/permissiondialog.h"
#include "lending/shell/shellicons.h"
#include "lending/shell/shellprompts.h"
#include "lending/shell/sqlresultwindow.h"
#include "lending/shell/sqlstatements.h"
#include "lending/shell/switchoperatordialog.h"
#include "lending/shell/windowsizes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#ifndef LENDORA_VERSION_TEXT
// The version aboutText shows when the build defines none.
#define LENDORA_VERSION_TEXT "0.0.0"
#endif

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// kKeyProperty holds each menu action's entry key; kHelpProperty holds the text watchMenu shows in
// the status bar on hover.
const char* const kKeyProperty = "lendoraKey";
const char* const kHelpProperty = "lendoraHelp";
// Set on a window whose frame is closing because the window closed itself: it closed already.
const char* const kClosedProperty = "lendoraClosed";
// The size a child window opened at: only a size the operator gave it is remembered.
const char* const kPlacedProperty = "lendoraPlacedSize";
// A list shows at least this many rows when its window opens, where the area has the room.
constexpr int kListRows = 10;

// The background picture: a frameless child window that fills the area and never takes a click.
class BackgroundWindow : public QMdiSubWindow {
public:
    explicit BackgroundWindow(const QPixmap& picture) {
        setObjectName(u"frmBackground"_s);
        setWindowTitle(u"背景图片"_s);
        setWindowFlags(Qt::FramelessWindowHint);
        // Transparent to the mouse and never focused, so clicks reach the area and the other
        // windows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        auto* label = new QLabel;
        label->setObjectName(u"picBack"_s);
        label->setScaledContents(true);
        label->setPixmap(picture);
        label->setMinimumSize(1, 1);
        // The Ignored policy and the 1×1 minimum let the picture scale to the frame instead of
        // forcing the frame to the pixmap's size.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setWidget(label);
    }
};

} // namespace

MDIMain::MDIMain(Desk& desk, cMsg& messages, ShellPrompts& prompts, QWidget* parent)
    : QMainWindow(parent)
    , m_desk(desk)
    , m_messages(messages)
    , m_prompts(prompts) {
    setObjectName(u"MDIMain"_s);
    setWindowTitle(u"Lendora"_s);
    m_area = new QMdiArea(this);
    m_area->setObjectName(u"mdiArea"_s);
    // Activating a window does not maximise it, even when another window is maximised.
    m_area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    m_area->setBackground(QColor(0x8a, 0x9b, 0xb0));
    // Resizes of the viewport reach eventFilter, which refits the background picture.
    m_area->viewport()->installEventFilter(this);
    setCentralWidget(m_area);

    buildMenus();
    buildToolBar();
    buildStatusBar();
    buildListMenu();
    registerBuiltIns();

    // The default list opener; showSqlList calls whatever is stored here.
    m_listOpener = [](Desk& d, QWidget* owner, const QString& sql, const QString& title,
                      const QVariantList& params) -> QWidget* {
        return SqlResultWindow::open(d, owner, sql, title, params);
    };
    connect(&m_desk, &Desk::operatorChanged, this, [this](const QString& name) { m_operator->setText(name); });
    const auto showDatabase = [this] {
        const QString text = m_desk.databaseText();
        m_database->setToolTip(text);
        m_database->setText(m_database->fontMetrics().elidedText(text, Qt::ElideMiddle, 480));
        m_database->setVisible(!text.isEmpty());
    };
    connect(&m_desk, &Desk::connectionChanged, this, showDatabase);
    // Runs only after buildStatusBar, because it writes to m_database.
    showDatabase();
    // Application-wide, so the child windows' Close, Hide and key events pass through eventFilter;
    // the destructor removes the filter again.
    qApp->installEventFilter(this);
}

MDIMain::~MDIMain() {
    qApp->removeEventFilter(this);
}

void MDIMain::setOpener(const QString& key, WindowOpener opener) {
    // insert replaces an opener of the same key, so a later setOpener can replace the built-in
    // windows registered in the constructor; setOpeners merges in the same way.
    m_openers.insert(key, std::move(opener));
}

void MDIMain::setOpeners(const QHash<QString, WindowOpener>& openers) {
    for (auto it = openers.cbegin(); it != openers.cend(); ++it) {
        m_openers.insert(it.key(), it.value());
    }
}

// ---- menus, tool bar, status bar ----

void MDIMain::buildMenus() {
    QHash<QString, QMenu*> menus;
    for (const QString& title : mainMenuTitles()) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(u"mnu."_s + title);
        menus.insert(title, menu);
        watchMenu(menu);
    }
    QHash<QString, QMenu*> submenus;
    for (const MenuEntry& entry : mainMenuEntries()) {
        QMenu* menu = menus.value(entry.menu);
        if (!entry.submenu.isEmpty()) {
            // Submenus are keyed by "menu/submenu" and created at the first entry that names them,
            // in table order, so the same name under two menus makes two submenus.
            QMenu*& sub = submenus[entry.menu + u'/' + entry.submenu];
            if (sub == nullptr) {
                sub = menu->addMenu(entry.submenu);
                sub->setObjectName(u"mnu."_s + entry.submenu);
                sub->menuAction()->setProperty(kHelpProperty, entry.submenu);
                watchMenu(sub);
            }
            menu = sub;
        }
        if (entry.key == u"exit"_s || entry.key == u"help.about"_s) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(shellIcon(entry.key), entry.caption);
        action->setObjectName(u"mnu."_s + entry.key);
        action->setProperty(kKeyProperty, entry.key);
        action->setProperty(kHelpProperty, entry.help);
        if (!entry.shortcut.isEmpty()) {
            action->setShortcut(QKeySequence(entry.shortcut, QKeySequence::PortableText));
        }
        const QString key = entry.key;
        // The key is captured by value; trigger looks the entry up again on each click, so the
        // right is checked every time.
        connect(action, &QAction::triggered, this, [this, key] { trigger(key); });
        m_menuActions.insert(key, action);
    }
    m_windowMenu = menus.value(u"窗口(&W)"_s);
    // The separator marks where the window list starts; everything after it is rebuilt each time
    // the menu opens.
    m_windowListStart = m_windowMenu->addSeparator();
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MDIMain::fillWindowMenu);
}

void MDIMain::watchMenu(QMenu* menu) {
    connect(menu, &QMenu::hovered, this, [this](QAction* action) {
        if (action->isSeparator()) {
            return;
        }
        setStatusText(menuHelpText(action->text(), action->property(kHelpProperty).toString(), action->isEnabled()));
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // Another menu of the bar may open right after this one closes.
        QTimer::singleShot(0, this, [this] {
            if (QApplication::activePopupWidget() == nullptr) {
                setStatusText(readyText());
            }
        });
    });
}

void MDIMain::fillWindowMenu() {
    const QList<QAction*> actions = m_windowMenu->actions();
    const qsizetype start = actions.indexOf(m_windowListStart);
    for (qsizetype i = start + 1; i < actions.size(); ++i) {
        m_windowMenu->removeAction(actions.at(i));
        // Each removed action is deleted later, not at once.
        actions.at(i)->deleteLater();
    }
    int number = 1;
    for (QMdiSubWindow* sub : m_area->subWindowList()) {
        if (sub == m_background) {
            continue;
        }
        // Windows are numbered from 1 in subWindowList order, the background skipped; "&1 title"
        // makes 1 the mnemonic.
        QAction* action = m_windowMenu->addAction(u"&%1 %2"_s.arg(number++).arg(sub->windowTitle()));
        action->setCheckable(true);
        action->setChecked(sub == m_area->activeSubWindow());
        // The QPointer makes an entry for a window closed since then do nothing.
        connect(action, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) {
                m_area->setActiveSubWindow(sub);
            }
        });
    }
}

void MDIMain::buildToolBar() {
    QToolBar* bar = addToolBar(u"工具栏"_s);
    bar->setObjectName(u"tbrMain"_s);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    int group = -1;
    for (const ToolButton& button : toolBarButtons()) {
        // A separator goes between groups: buttons in groups 0, 0, 1 get one before the third.
        if (group >= 0 && button.group != group) {
            bar->addSeparator();
        }
        group = button.group;
        QAction* action = bar->addAction(shellIcon(button.key), button.caption);
        action->setObjectName(u"tbr."_s + button.key);
        const QString key = button.key;
        connect(action, &QAction::triggered, this, [this, key] { trigger(key); });
        m_toolActions.insert(key, action);
    }
}

void MDIMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"StatusBar1"_s);
    m_status = new QLabel(readyText());
    m_status->setObjectName(u"lblStatus"_s);
    m_status->setMinimumWidth(200);
    bar->addWidget(m_status, 1);
    m_progress = new QProgressBar;
    m_progress->setObjectName(u"ProgressBar1"_s);
    m_progress->setMaximumWidth(240);
    m_progress->setTextVisible(false);
    m_progress->hide();
    bar->addWidget(m_progress);
    m_database = new QLabel;
    m_database->setObjectName(u"lblDatabase"_s);
    m_database->setFrameShape(QFrame::StyledPanel);
    m_database->setFrameShadow(QFrame::Sunken);
    // Hidden until the desk reports a database text; showDatabase sets it.
    m_database->setVisible(false);
    bar->addPermanentWidget(m_database);
    auto* caption = new QLabel(u"当前操作员:"_s);
    caption->setObjectName(u"lblOperatorCaption"_s);
    bar->addPermanentWidget(caption);
    m_operator = new QLabel;
    m_operator->setObjectName(u"lblOperator"_s);
    m_operator->setMinimumWidth(100);
    m_operator->setFrameShape(QFrame::StyledPanel);
    m_operator->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(m_operator);
    m_caps = new QLabel(u"CAPS"_s);
    m_caps->setObjectName(u"lblCaps"_s);
    m_num = new QLabel(u"NUM"_s);
    m_num->setObjectName(u"lblNum"_s);
    for (QLabel* label : {m_caps, m_num}) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        // A disabled panel means the lock is off; eventFilter enables it.
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
}

void MDIMain::setStatusText(const QString& text) {
    m_status->setText(text);
}

QString MDIMain::statusText() const {
    return m_status->text();
}

QString MDIMain::operatorText() const {
    return m_operator->text();
}

QString MDIMain::databaseText() const {
    return m_database->toolTip();
}

void MDIMain::followFiller(db::ListFiller* filler) {
    connect(filler, &db::ListFiller::progress, this, [this](qint64 done, qint64 total) {
        // The scale is 0..1000 so a qint64 total fits an int bar: 3 done of 8 gives 375. A total
        // of 0 sets the range 0..0, which shows a busy bar.
        m_progress->setRange(0, total > 0 ? 1000 : 0);
        m_progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        m_progress->show();
    });
    connect(filler, &db::ListFiller::finished, this, [this] {
        m_progress->hide();
        setStatusText(readyText());
    });
}

// ---- the list context menu ----

void MDIMain::buildListMenu() {
    // The menu asks for the active list when it needs it, and opens registered windows by key.
    m_listMenu =
        new ListContextMenu([this] { return activeList(); }, [this](const QString& key) { openRegistered(key); }, this);
    watchMenu(m_listMenu);
}

QMenu* MDIMain::listMenu() const {
    return m_listMenu;
}

QAbstractItemView* MDIMain::activeList() const {
    return m_activeList.data();
}

void MDIMain::setActiveList(QAbstractItemView* list) {
    m_activeList = list;
    if (list == nullptr) {
        return;
    }
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // UniqueConnection keeps a second setActiveList on the same list from connecting the menu
    // twice.
    connect(list, &QWidget::customContextMenuRequested, this, &MDIMain::showListMenu, Qt::UniqueConnection);
}

void MDIMain::showListMenu(const QPoint& pos) {
    auto* list = qobject_cast<QAbstractItemView*>(sender());
    if (list == nullptr) {
        return;
    }
    // The list whose menu was requested becomes the active one before the menu shows.
    m_activeList = list;
    m_listMenu->popupFor(list, pos);
}

// ---- opening windows ----

void MDIMain::registerBuiltIns() {
    // The shell's own windows open like those of the other subsystems.
    setOpener(u"operators.rights"_s, [this](Desk& desk, QWidget* parent) -> QWidget* {
        return new PermissionDialog(
            desk, m_messages, m_prompts, [this](const QString& sql, const QString& title) { showSqlList(sql, title); },
            parent);
    });
    setOpener(u"operators.switch"_s, [this](Desk& desk, QWidget* parent) -> QWidget* {
        return new SwitchOperatorDialog(desk, m_messages, parent);
    });
    setOpener(u"options"_s, [this](Desk& desk, QWidget* parent) -> QWidget* {
        return new OptionsWindow(
            desk, m_messages, m_prompts, [this](const QString& path) { return showBackground(path); }, parent);
    });

    // The entries that open no window of their own.
    const auto done = [](std::function<void()> action) {
        return [action = std::move(action)] {
            action();
            return true;
        };
    };
    m_builtIns = {
        {u"maintenance.backup"_s,
         [this] {
             // Once the backup window was opened, leaving offers the exit backup whatever the option
             // says (a copy of the embedded file; the server's backups are the window's pg_dump).
             if (!m_desk.isSqlServer()) {
                 m_desk.setAutoBackup(true);
             }
             return openRegistered(u"maintenance.backup"_s);
         }},
        {u"password"_s, done([this] { changePassword(); })},
        {u"sql.update"_s, done([this] { sqlEntry(false); })},
        {u"sql.query"_s, done([this] { sqlEntry(true); })},
        {u"exit"_s, done([this] { close(); })},
        {u"window.cascade"_s, done([this] { arrange([this] { m_area->cascadeSubWindows(); }); })},
        {u"window.tileHorizontal"_s, done([this] { tile(true); })},
        {u"window.tileVertical"_s, done([this] { tile(false); })},
        {u"window.arrangeIcons"_s, done([this] { arrangeIcons(); })},
        {u"help.search"_s, done([this] { searchHelp(); })},
        {u"help.about"_s, done([this] { showAbout(); })},
        {u"help.upgrade"_s, done([this] { checkUpgrade(); })},
    };
}

bool MDIMain::trigger(const QString& key) {
    // Order: an unknown key gives false, a refused right gives false, a built-in runs, and
    // anything else opens the registered window.
    const MenuEntry* entry = findMenuEntry(key);
    if (entry == nullptr) {
        return false;
    }
    if (!entry->right.isEmpty() && !m_desk.demandRight(entry->right)) {
        return false;
    }
    if (const auto builtIn = m_builtIns.constFind(key); builtIn != m_builtIns.cend()) {
        return (*builtIn)();
    }
    return openRegistered(key);
}

bool MDIMain::openRegistered(const QString& key) {
    const MenuEntry* entry = findMenuEntry(key);
    // The modal flag comes from the menu table; a key not in the table opens non-modal.
    return openRegistered(key, entry != nullptr && entry->modal);
}

bool MDIMain::openWindow(const QString& key, bool modal) {
    return openRegistered(key, modal);
}

bool MDIMain::openRegistered(const QString& key, bool modal) {
    const auto it = m_openers.constFind(key);
    // A missing or empty opener gives the "later version" notice instead of a window.
    if (it == m_openers.cend() || !*it) {
        m_messages.DisplayAlert(this, laterVersionText(), 3000, Sound::Information);
        return false;
    }
    // Modal entries skip this check, so each modal open makes a new window.
    if (QWidget* open = modal ? nullptr : openedWindow(key)) {
        // One window per entry: a second click brings the open one to the front.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(open)) {
            if (frame->isMinimized()) {
                frame->showNormal();
            }
            m_area->setActiveSubWindow(frame);
        }
        open->raise();
        open->activateWindow();
        return true;
    }
    QWidget* window = (*it)(m_desk, this);
    if (window == nullptr) {
        return false;
    }
    // showOpened returns nullptr for a modal window, which has already run and been deleted, so
    // only non-modal windows enter m_opened. A framed window is stored as its frame, a floating
    // dialog as itself.
    QPointer<QWidget> shown = showOpened(window, modal);
    if (shown) {
        auto* frame = qobject_cast<QMdiSubWindow*>(shown->parentWidget());
        m_opened.insert(key, frame != nullptr ? static_cast<QWidget*>(frame) : shown.data());
    }
    return true;
}

QWidget* MDIMain::openedWindow(const QString& key) const {
    // A frame that closed waits for its deletion hidden: it no longer counts.
    QWidget* window = m_opened.value(key).data();
    // Visibility is checked because a closed frame can still exist until it is deleted.
    return window != nullptr && window->isVisible() ? window : nullptr;
}

QWidget* MDIMain::showOpened(QWidget* window, bool modal) {
    if (modal) {
        runModal(window);
        return nullptr;
    }
    // A non-modal dialog floats on its own, deleted when it closes, outside the area.
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    }
    addChildWindow(window);
    return window;
}

bool MDIMain::runModal(QWidget* window) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog == nullptr) {
        // A plain window of a modal entry runs inside a dialog of its own.
        dialog = new QDialog(this);
        dialog->setWindowTitle(window->windowTitle());
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window);
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    // Receivers of modalWindowOpened may close or delete the dialog; the guard then skips exec and
    // the delete.
    QPointer<QDialog> guard(dialog);
    Q_EMIT modalWindowOpened(dialog);
    if (guard) {
        dialog->exec();
    }
    if (guard) {
        delete guard.data();
    }
    return true;
}

QMdiSubWindow* MDIMain::addChildWindow(QWidget* widget) {
    QMdiSubWindow* sub = m_area->addSubWindow(widget);
    // Closing the frame deletes it together with its inner window.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    widget->show();
    sub->show();
    placeChildWindow(sub);
    m_area->setActiveSubWindow(sub);
    return sub;
}

void MDIMain::placeChildWindow(QMdiSubWindow* frame) {
    QWidget* inner = frame->widget();
    if (inner == nullptr) {
        return;
    }
    // Before the main window shows, the area has no size of its own to fit into.
    const QRect area = m_area->isVisible() ? m_area->viewport()->rect() : QRect();
    // A remembered size wins over the growth below.
    const std::optional<QSize> remembered = WindowSizes(m_desk.settings()).remembered(WindowSizes::nameOf(inner));
    if (remembered) {
        frame->resize(*remembered);
    } else {
        // Grow until the lists show their columns and rows; a layout may hand part of the growth
        // to other boxes, so measure again, a few times at most.
        for (int pass = 0; pass < 3; ++pass) {
            const QSize shortfall = listShortfall(inner, kListRows);
            if (shortfall.isNull()) {
                break;
            }
            const QSize before = frame->size();
            // Example: a 400×300 frame short of 120×80 grows to 520×380, capped at the area's
            // size; a resize that changes nothing ends the loop.
            QSize grown = before + shortfall;
            if (!area.isEmpty()) {
                grown = grown.boundedTo(area.size());
            }
            frame->resize(grown);
            if (frame->size() == before) {
                break;
            }
        }
    }
    frame->setGeometry(db::ui::fitInside(frame->geometry(), area));
    // The size it opened at is recorded, so rememberSize stores only a size the operator changed.
    frame->setProperty(kPlacedProperty, frame->size());
}

void MDIMain::rememberSize(QMdiSubWindow* frame) {
    // Minimised, maximised, hidden or unchanged frames and the background leave the stored size as
    // it is.
    if (frame == m_background || frame->widget() == nullptr || frame->isMinimized() || frame->isMaximized() ||
        !frame->isVisible() || frame->property(kPlacedProperty).toSize() == frame->size()) {
        return;
    }
    WindowSizes(m_desk.settings()).remember(WindowSizes::nameOf(frame->widget()), frame->size());
}

void MDIMain::closeEmptyFrame(QMdiSubWindow* frame, QWidget* inner) {
    if (frame == nullptr || !frame->isVisible() || frame->isMinimized() || frame->isShaded()) {
        return; // the frame itself is closing, or hid its window on purpose
    }
    // Acts only when the inner window is still in this frame and hidden.
    if (inner != nullptr && (inner->parentWidget() != frame || !inner->isHidden())) {
        return;
    }
    if (inner != nullptr) {
        // Marks the window so the frame's Close reaching it is accepted without asking it again.
        inner->setProperty(kClosedProperty, true);
    }
    frame->close();
}

bool MDIMain::filterChildWindowEvent(QObject* watched, QEvent* event) {
    auto* frame = qobject_cast<QMdiSubWindow*>(watched);
    // A frame's Close records its size and still goes through.
    if (frame != nullptr && event->type() == QEvent::Close && frame != m_background) {
        rememberSize(frame);
        return false;
    }
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* inner = static_cast<QWidget*>(watched);
    frame = qobject_cast<QMdiSubWindow*>(inner->parentWidget());
    // Only the inner windows of this area's frames are handled; every other widget passes.
    if (frame == nullptr || frame == m_background || frame->widget() != inner || frame->mdiArea() != m_area) {
        return false;
    }
    if (event->type() == QEvent::Close && inner->property(kClosedProperty).toBool()) {
        // The frame closes after its window closed itself: that window is not asked again.
        event->accept();
        return true;
    }
    // A window that closes or hides itself (退出, 关 闭, 取消) leaves no empty frame behind. Whether
    // it really closed is known only after its own handler ran.
    QTimer::singleShot(0, this, [this, f = QPointer<QMdiSubWindow>(frame), w = QPointer<QWidget>(inner)] {
        if (f) {
            closeEmptyFrame(f, w);
        }
    });
    return false;
}

QWidget* MDIMain::showSqlList(const QString& sql, const QString& title, const QVariantList& params) {
    if (!m_listOpener) {
        return nullptr;
    }
    QWidget* window = m_listOpener(m_desk, this, sql, title, params);
    // A window the opener already put under a parent is left there; a parentless one gets a frame
    // in the area.
    if (window != nullptr && window->parentWidget() == nullptr) {
        addChildWindow(window);
    }
    return window;
}

void MDIMain::arrange(const std::function<void()>& layout) {
    // The background is hidden during the layout so cascade and tile leave it out, then shown
    // again and refitted.
    if (m_background) {
        m_background->hide();
    }
    layout();
    if (m_background) {
        m_background->show();
        fitBackground();
    }
}

void MDIMain::tile(bool horizontal) {
    arrange([this, horizontal] {
        // Windows side by side or stacked: each gets an equal share of the area.
        QList<QMdiSubWindow*> windows;
        for (QMdiSubWindow* sub : m_area->subWindowList()) {
            if (sub != m_background && !sub->isMinimized() && sub->isVisible()) {
                windows << sub;
            }
        }
        const QRect area = m_area->viewport()->rect();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const auto n = static_cast<int>(windows.size());
            const auto k = static_cast<int>(i);
            windows.at(i)->showNormal();
            // Example: three windows tiled horizontally in a 600-high area get y 0, 200 and 400,
            // each 200 high.
            windows.at(i)->setGeometry(horizontal ? QRect(0, area.height() * k / n, area.width(), area.height() / n)
                                                  : QRect(area.width() * k / n, 0, area.width() / n, area.height()));
        }
    });
}

void MDIMain::arrangeIcons() {
    // Minimised windows in a row along the bottom of the area, left to right.
    const QRect area = m_area->viewport()->rect();
    int x = 0;
    int y = area.bottom();
    for (QMdiSubWindow* sub : m_area->subWindowList()) {
        if (sub == m_background || !sub->isMinimized()) {
            continue;
        }
        const QSize size = sub->size();
        // When the next window would pass the right edge, the row starts again at x 0, one window
        // height higher; the first window of a row is never wrapped.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        sub->move(x, y - size.height() + 1);
        x += size.width();
    }
}

// ---- background picture ----

bool MDIMain::showBackground(const QString& path) {
    const QPixmap picture(path);
    // An unreadable picture returns false and keeps the old background.
    if (picture.isNull()) {
        return false;
    }
    if (m_background) {
        m_area->removeSubWindow(m_background);
        // The old background is removed and deleted before the new one is added.
        delete m_background.data();
    }
    auto* window = new BackgroundWindow(picture);
    m_area->addSubWindow(window);
    m_background = window;
    window->show();
    fitBackground();
    return true;
}

void MDIMain::fitBackground() {
    if (m_background) {
        m_background->setGeometry(m_area->viewport()->rect());
        // Lowered so it stays beneath every child window.
        m_background->lower();
    }
}

// ---- built-in entries ----

void MDIMain::changePassword() {
    std::optional<QString> typed;
    for (;;) {
        typed = m_prompts.askText(this, u"请输入新口令:"_s, true);
        // A cancelled prompt counts like an empty one; the loop ends on a non-empty text or when
        // the operator declines to retype.
        if (typed && !typed->isEmpty()) {
            break;
        }
        if (!m_prompts.askYesNo(this, u"口令为空,没有改变口令，重输吗?"_s)) {
            return;
        }
    }
    // Typed twice, masked both times: one slip of the finger must not lock the operator out.
    const std::optional<QString> repeated = m_prompts.askText(this, OperatorAdmin::repeatPrompt(), true);
    if (!repeated) {
        return;
    }
    // The two texts are compared by OperatorAdmin, and its notice is shown.
    m_messages.DisplayAlert(this, OperatorAdmin(m_desk).changePassword(*typed, *repeated));
}

void MDIMain::sqlEntry(bool query) {
    const std::optional<QString> typed =
        m_prompts.askText(this, sqlPrompt(query ? SqlEntry::Query : SqlEntry::Update), false);
    // A blank or cancelled entry does nothing, and so does a missing database.
    if (!typed || typed->trimmed().isEmpty()) {
        return;
    }
    if (m_desk.database() == nullptr) {
        return;
    }
    if (!query) {
        m_messages.DisplayAlert(this, runUpdateStatement(*m_desk.database(), *typed));
        return;
    }
    // The query text serves as both the SQL and the window title; the success notice shows only
    // when a window was made.
    if (showSqlList(*typed, *typed) != nullptr) {
        m_messages.DisplayAlert(this, sqlSuccessNotice());
    }
}

void MDIMain::searchHelp() {
    // The help travels inside the program; a help file beside it (an updated one) wins.
    const QString beside = programFile(u"help/lendora.html"_s);
    HelpBook book = HelpBook::fromFile(QFileInfo::exists(beside) ? beside : u":/help/lendora.html"_s);
    if (book.topics().isEmpty()) {
        m_messages.DisplayAlert(this, u"找不到帮助文件！"_s, 3000, Sound::Warning);
        return;
    }
    HelpSearchDialog help(std::move(book), this);
    help.exec();
}

void MDIMain::checkUpgrade() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString message = checkOnlineUpgrade(m_desk.settings());
    // The wait cursor is restored before the message box appears.
    QApplication::restoreOverrideCursor();
    m_prompts.inform(this, message);
}

QString MDIMain::aboutText() {
    return u"版本:"_s + QString::fromLatin1(LENDORA_VERSION_TEXT);
}

void MDIMain::showAbout() {
    QMessageBox box(this);
    box.setObjectName(u"frmAbout"_s);
    box.setWindowTitle(u"关于 Lendora"_s);
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.setText(u"<h2>Lendora</h2>"_s);
    box.setInformativeText(aboutText() + u"\n图书馆借阅管理系统"_s);
    box.setStandardButtons(QMessageBox::Ok);
    m_messages.player().play(Sound::Information);
    // Emitted before exec, so receivers see the box while it is open.
    Q_EMIT modalWindowOpened(&box);
    box.exec();
}

void MDIMain::afterLogin() {
    m_operator->setText(m_desk.CurrentOperatorName());
    // The overdue list opens only when the option, the opener and the operator's right all hold.
    if (m_desk.options().showOverdue && hasOpener(u"search.overdue"_s) && m_desk.holdsRight(u"查询权限"_s)) {
        openRegistered(u"search.overdue"_s);
    }
}

// ---- events ----

void MDIMain::closeEvent(QCloseEvent* event) {
    // Before a login, or once closing has started, the window closes without the exit question.
    if (m_desk.isClosing() || !m_desk.isLoggedIn()) {
        event->accept();
        return;
    }
    if (!m_prompts.askYesNo(this, exitQuestion())) {
        event->ignore();
        return;
    }
    if (offersExitBackup(m_desk) && m_desk.database() != nullptr && m_prompts.askYesNo(this, exitBackupQuestion())) {
        // The program ends right after: the outcome is a box the operator confirms, not a notice
        // that would vanish with the program.
        const Notice done =
            runExitBackup(*m_desk.database(), exitBackupPaths(m_desk.settings(), m_desk.clock().today()));
        if (!done.isEmpty()) {
            m_messages.player().play(done.sound);
            m_prompts.inform(this, done.text);
        }
    }
    // The desk is marked closing before the sizes are stored and the connection is closed.
    m_desk.setClosing(true);
    // The windows still open go with the main window, without a close of their own.
    for (QMdiSubWindow* frame : m_area->subWindowList()) {
        rememberSize(frame);
    }
    if (m_closeConnection) {
        m_closeConnection();
    }
    event->accept();
}

bool MDIMain::event(QEvent* event) {
    // Menu help goes to the first panel, not over the whole status bar.
    if (event->type() == QEvent::StatusTip) {
        // Status tips are swallowed so QMainWindow does not write them over the bar; menu help
        // reaches the first panel through watchMenu.
        return true;
    }
    return QMainWindow::event(event);
}

bool MDIMain::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application: the child windows' events come by here too.
    if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && filterChildWindowEvent(watched, event)) {
        return true;
    }
    if (watched == m_area->viewport() && event->type() == QEvent::Resize) {
        fitBackground();
    } else if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        // Seen once, at the window, however far the key travels after.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Auto-repeat is ignored, so a held key toggles the panel once.
        if (key == Qt::Key_CapsLock && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            m_capsOn = !m_capsOn;
            m_caps->setEnabled(m_capsOn);
        } else if (key == Qt::Key_NumLock && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            m_numOn = !m_numOn;
            m_num->setEnabled(m_numOn);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace lendora::shell
