/*
 * Drives the shell's real widgets offscreen: MDIMain with its menus, tool bar, status bar and MDI
 * area, and the login, switch-operator, options and permission dialogs. init builds a fresh
 * ShellFixture, then a cMsg with zero timing and a silenced player. It adds a ScriptedPrompts that
 * answers yes/no and text boxes from queues, then the main window. cleanup tears these down in
 * reverse order after marking the desk as closing. Child windows come from QLabel or ProbeWindow
 * openers registered with setOpener, so the tests can watch how MDIMain frames, reuses, sizes and
 * closes them. Several tests save screenshots through grabForReview.
 */
#include "lending/shell/cmsg.h"
#include "lending/shell/exitbackup.h"
#include "lending/shell/logindialog.h"
#include "lending/shell/mdimain.h"
#include "lending/shell/menutable.h"
#include "lending/shell/operatoradmin.h"
#include "lending/shell/optionswindow.h"
#include "lending/shell/permissiondialog.h"
#include "lending/shell/shellprompts.h"
#include "lending/shell/switchoperatordialog.h"
#include "shellfixture.h"
#include "support/grab.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <deque>
#include <memory>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

namespace {

// Answers the shell's boxes from a script and keeps what was asked.
class ScriptedPrompts final : public ShellPrompts {
public:
    // Queued yes/no answers, taken from the front; an empty queue answers no.
    std::deque<bool> yesNo;
    // Queued text answers; std::nullopt acts as a cancelled box, and an empty queue cancels too.
    std::deque<std::optional<QString>> texts;
    // Every yes/no question and text prompt, in the order asked, so a test can assert that no box
    // was shown.
    QStringList questions;
    // Every text passed to inform, in order.
    QStringList informed;

    bool askYesNo(QWidget*, const QString& text) override {
        questions << text;
        if (yesNo.empty()) {
            return false;
        }
        const bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    std::optional<QString> askText(QWidget*, const QString& prompt, bool) override {
        questions << prompt;
        if (texts.empty()) {
            return std::nullopt;
        }
        auto answer = texts.front();
        texts.pop_front();
        return answer;
    }
    void inform(QWidget*, const QString& text) override { informed << text; }
    // The file and folder choosers always return an empty path.
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// A child window as the subsystems make them: a form, a list, and a 退出 button with which the
// window closes (or hides) itself. Its close events are counted where the test can read them after
// the window is gone.
class ProbeWindow final : public QWidget {
public:
    // How the 退出 button ends the window: a plain close, a hide only, a close with WA_DeleteOnClose
    // set, or a close whose event the window ignores.
    enum class Exit { Close, Hide, DeleteOnClose, Refuse };

    // closeEvents points at a counter owned by the test, which must outlive the window.
    ProbeWindow(const QString& name, Exit exitWay, int columns, int* closeEvents)
        : m_exit(exitWay)
        , m_closeEvents(closeEvents) {
        setObjectName(name);
        setWindowTitle(u"测试窗口"_s);
        auto* layout = new QVBoxLayout(this);
        auto* form = new QGridLayout;
        // Six label and edit pairs on a three-row grid: i/2 picks the row and (i%2)*2 the label
        // column. For example, i=3 puts its label at row 1, column 2 and its edit in column 3.
        for (int i = 0; i < 6; ++i) {
            form->addWidget(new QLabel(u"项目%1："_s.arg(i)), i / 2, (i % 2) * 2);
            form->addWidget(new QLineEdit, i / 2, (i % 2) * 2 + 1);
        }
        layout->addLayout(form);
        list = new QTreeWidget;
        list->setObjectName(u"LvwProbe"_s);
        QStringList captions;
        for (int i = 0; i < columns; ++i) {
            captions << u"第%1列"_s.arg(i + 1);
        }
        list->setHeaderLabels(captions);
        // Fixed 90-pixel columns with no stretch make the header exactly columns×90 wide, for
        // example 990 pixels for 11 columns. The fitting tests compare this width against the
        // viewport.
        list->header()->setStretchLastSection(false);
        for (int i = 0; i < columns; ++i) {
            list->setColumnWidth(i, 90);
        }
        layout->addWidget(list, 1);
        auto* exitButton = new QPushButton(u"退出"_s);
        exitButton->setObjectName(u"cmdExit"_s);
        layout->addWidget(exitButton);
        connect(exitButton, &QPushButton::clicked, this, [this] {
            switch (m_exit) {
            case Exit::Hide:
                // Hiding leaves the widget alive but invisible; the tests still expect its frame
                // to go.
                hide();
                break;
            case Exit::DeleteOnClose:
                // The attribute is set only on this path, so no other exit way deletes the widget
                // on close.
                setAttribute(Qt::WA_DeleteOnClose);
                close();
                break;
            default:
                close();
                break;
            }
        });
        // The 400×300 size the window asks for before MDIMain fits it into the area.
        resize(400, 300);
    }

    QTreeWidget* list = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Counted before the decision, so a refused close still counts one event.
        ++*m_closeEvents;
        if (m_exit == Exit::Refuse) {
            event->ignore();
        } else {
            event->accept();
        }
    }

private:
    Exit m_exit;
    int* m_closeEvents;
};

// Wraps the support grab in QVERIFY so a failed save fails the running test; QVERIFY needs a void
// function to return from.
void grabForReview(QWidget* widget, const QString& name) {
    QVERIFY(lendora::test::grabForReview(widget, name));
}

} // namespace

// The shell's windows end to end: real widgets found by name, offscreen.
class tst_ShellWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menusToolBarAndStatusBarAsTheDeskShowsThem();
    void guardedEntryAndToolButtonRefuseAlike();
    void entryWithoutWindowTellsItComesLater();
    void overdueSearchOpensAfterLoginWhenAsked();
    void loginWindow();
    void cancellingLoginEndsWithoutTheExitQuestion();
    void leavingAsksAndBacksUp();
    void lockedSwitchLeavesOnlyBySwitching();
    void optionsWindowSaves();
    void permissionWindow();
    void sqlQueryShowsItsRowsInAList();
    void listMenuChangesTheListsView();
    void childWindowTakesItsFrameWhenItCloses_data();
    void childWindowTakesItsFrameWhenItCloses();
    void sameEntryTwiceBringsTheOpenWindowForward();
    void childWindowsShowTheirListsInsideTheArea();
    void childWindowKeepsTheSizeTheOperatorGaveIt();
    void statusBarNamesTheOpenDatabase();
    void passwordChangeAsksTwice();
    void initialPasswordHintOnlyWhileItHolds();
    void initialPasswordHintInBackground();

private:
    QList<QMdiSubWindow*> visibleFrames() const;
    QMdiSubWindow* openProbe(const QString& key, const QString& name, ProbeWindow::Exit exitWay, int columns,
                             int* closeEvents, int* opened);

    std::unique_ptr<test::ShellFixture> m_f;
    std::unique_ptr<cMsg> m_msg;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<MDIMain> m_main;
};

void tst_ShellWindows::initTestCase() {
    // CJK font families in order of preference, so the Chinese captions have glyphs in the grabs
    // and in the width checks.
    QFont font(u"Noto Sans CJK SC"_s);
    font.setFamilies({u"Noto Sans CJK SC"_s, u"WenQuanYi Zen Hei"_s, u"Sans Serif"_s});
    font.setPointSize(10);
    QApplication::setFont(font);
}

void tst_ShellWindows::init() {
    m_f = std::make_unique<test::ShellFixture>();
    LENDORA_VERIFY_SHELL(*m_f);
    m_msg = std::make_unique<cMsg>();
    m_msg->setTiming({0, 0});
    // Zero timing and an output check that always reports false keep notices from delaying or
    // sounding during tests.
    m_msg->player().setOutputCheck([] { return false; });
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_main = std::make_unique<MDIMain>(m_f->desk(), *m_msg, *m_prompts);
    // cMsg gets the main window only after MDIMain, which already takes the cMsg, has been built.
    m_msg->setMainWindow(m_main.get());
    m_main->resize(1100, 720);
    m_main->show();
    // Visibility and geometry checks need the window exposed before they run.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void tst_ShellWindows::cleanup() {
    if (m_main) {
        // With the desk closing, close asks no exit question (see
        // cancellingLoginEndsWithoutTheExitQuestion), so cleanup needs no scripted answer.
        m_f->desk().setClosing(true);
        m_main->close();
    }
    // The main window goes first because it holds the cMsg, the prompts and the fixture's desk;
    // the fixture goes last.
    m_main.reset();
    m_msg.reset();
    m_prompts.reset();
    m_f.reset();
}

void tst_ShellWindows::menusToolBarAndStatusBarAsTheDeskShowsThem() {
    m_f->logIn(u"001"_s);
    // logIn then afterLogin is the order in which the main window picks up the logged-in state.
    m_main->afterLogin();
    QCOMPARE(m_main->windowTitle(), u"Lendora"_s);

    QStringList titles;
    for (QAction* menu : m_main->menuBar()->actions()) {
        titles << menu->text();
    }
    QCOMPARE(titles, mainMenuTitles());
    for (const MenuEntry& entry : mainMenuEntries()) {
        // Each table entry has an action named "mnu." plus its key, carrying the table's caption
        // and shortcut, and enabled for the administrator.
        QAction* action = m_main->findChild<QAction*>(u"mnu."_s + entry.key);
        QVERIFY2(action != nullptr, qPrintable(entry.key));
        QCOMPARE(action->text(), entry.caption);
        QCOMPARE(action->shortcut(), QKeySequence(entry.shortcut));
        QVERIFY(action->isEnabled());
    }
    auto* bar = m_main->findChild<QToolBar*>(u"tbrMain"_s);
    QVERIFY(bar != nullptr);
    QStringList captions;
    int gaps = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            ++gaps;
        } else {
            captions << action->text();
            QVERIFY(!action->icon().isNull());
        }
    }
    // Twelve buttons from 系统设置 to 退出系统, split by four separators.
    QCOMPARE(captions.size(), 12);
    QCOMPARE(captions.first(), u"系统设置"_s);
    QCOMPARE(captions.last(), u"退出系统"_s);
    QCOMPARE(gaps, 4);

    QCOMPARE(m_main->findChild<QLabel*>(u"lblStatus"_s)->text(), u"就绪"_s);
    QCOMPARE(m_main->findChild<QLabel*>(u"lblOperatorCaption"_s)->text(), u"当前操作员:"_s);
    QCOMPARE(m_main->operatorText(), u"系统管理员"_s);
    // The progress bar stays hidden while nothing is running.
    QVERIFY(!m_main->progressBar()->isVisible());

    // Menu help: the highlighted entry's text in the first panel, "就绪" when the menus close.
    QMenu* system = m_main->findChild<QMenu*>(u"mnu.系统维护(S)"_s);
    // The menu is popped up for real so that setActiveAction reports the hover that updates the
    // status text.
    QVERIFY(system != nullptr);
    system->popup(m_main->mapToGlobal(QPoint(10, 30)));
    QVERIFY(QTest::qWaitForWindowExposed(system));
    QAction* options = m_main->menuAction(u"options"_s);
    system->setActiveAction(options);
    QTRY_COMPARE(m_main->statusText(), findMenuEntry(u"options"_s)->help);
    grabForReview(system, u"menu-system"_s);
    options->setEnabled(false);
    system->setActiveAction(m_main->menuAction(u"password"_s));
    system->setActiveAction(options);
    options->setEnabled(true);
    system->hide();
    QTRY_COMPARE(m_main->statusText(), u"就绪"_s);

    // A child window over the background picture, for review.
    QImage picture(400, 300, QImage::Format_RGB32);
    // A plain-coloured picture is written to the fixture home so showBackground has a real file to
    // load.
    picture.fill(QColor(0xd8, 0xe4, 0xf0));
    const QString path = m_f->home() + u"/1.jpg"_s;
    QVERIFY(picture.save(path));
    QVERIFY(m_main->showBackground(path));
    QCOMPARE(m_main->backgroundWindow()->windowTitle(), u"背景图片"_s);
    // QTRY because the background window reaches the viewport's size only after the event loop has
    // run.
    QTRY_COMPARE(m_main->backgroundWindow()->size(), m_main->mdiArea()->viewport()->size());
    // A missing file is refused with false.
    QVERIFY(!m_main->showBackground(m_f->home() + u"/none.jpg"_s));
    grabForReview(m_main.get(), u"main-window"_s);
}

void tst_ShellWindows::guardedEntryAndToolButtonRefuseAlike() {
    // Operator 010 has an empty password and only 续借权限.
    QVERIFY(m_f->addOperator(u"010"_s, u"新操作员"_s, QString(), {u"续借权限"_s}));
    m_f->logIn(u"010"_s);
    int opened = 0;
    // The opener counts its calls and hands back a QLabel as the child window.
    const WindowOpener opener = [&opened](Desk&, QWidget*) -> QWidget* {
        ++opened;
        auto* window = new QLabel(u"窗口"_s);
        window->setWindowTitle(u"书籍期刊借阅"_s);
        return window;
    };
    m_main->setOpener(u"circulation.borrow"_s, opener);
    m_main->setOpener(u"circulation.renew"_s, opener);

    const QString refusal = u"对不起，您无'借阅权限'权限!请通过管理员为您设置该权限!"_s;
    // The menu entry and the tool button each refuse with the same notice and one beep, and
    // neither calls the opener.
    m_main->menuAction(u"circulation.borrow"_s)->trigger();
    QCOMPARE(m_f->notices().count(), 1);
    QCOMPARE(m_f->notices().last().text, refusal);
    m_main->toolAction(u"circulation.borrow"_s)->trigger();
    QCOMPARE(m_f->notices().count(), 2);
    QCOMPARE(m_f->notices().last().text, refusal);
    QCOMPARE(m_f->beeps(), 2);
    QCOMPARE(opened, 0);

    // The permitted entry opens exactly one window with no new notice.
    m_main->toolAction(u"circulation.renew"_s)->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(m_f->notices().count(), 2);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
}

void tst_ShellWindows::entryWithoutWindowTellsItComesLater() {
    m_f->logIn(u"001"_s);
    m_main->menuAction(u"catalogue.books"_s)->trigger();
    // An entry with no registered opener shows laterVersionText on the message board.
    QTRY_COMPARE(m_msg->board().lastText(), laterVersionText());
    QCOMPARE(m_msg->notices().size(), 1);

    // The backup entry sets the auto-backup flag before its window, on the embedded database.
    QVERIFY(!m_f->desk().autoBackup());
    m_main->trigger(u"maintenance.backup"_s);
    // On the embedded database the entry turns the flag on; on SQL Server it stays off.
    QCOMPARE(m_f->desk().autoBackup(), !m_f->desk().isSqlServer());
}

void tst_ShellWindows::overdueSearchOpensAfterLoginWhenAsked() {
    int opened = 0;
    m_main->setOpener(u"search.overdue"_s, [&opened](Desk&, QWidget*) -> QWidget* {
        ++opened;
        return new QLabel(u"逾期未还查询"_s);
    });
    m_f->logIn(u"001"_s);
    m_main->afterLogin();
    // 显示逾期未还 starts off, so the first afterLogin opens nothing.
    QCOMPARE(opened, 0);

    // With the flag on, the next login opens the overdue search once, as a child window.
    QVERIFY(m_f->db().exec(u"UPDATE system SET 显示逾期未还 = ?"_s, {true}).ok());
    m_f->logIn(u"001"_s);
    m_main->afterLogin();
    QCOMPARE(opened, 1);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
}

void tst_ShellWindows::loginWindow() {
    QString connection;
    LoginHooks hooks;
    LoginDialog login(m_f->desk(), *m_msg, hooks, m_main.get());
    login.setConnectionLabel(u"  已连接到数据库：/tmp/bookdata.dat"_s);
    login.open();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    // The caption carries the initial-ID hint because 001 still has its initial password.
    QCOMPARE(login.windowTitle(), u"系统登录（初始工号：001  密码：001）"_s);
    // The hint is whole inside the window, and the window is wide enough for the whole caption.
    QCOMPARE(login.findChild<QLabel*>(u"lblHint"_s)->text(), u"初始工号：001  密码：001"_s);
    QVERIFY(login.findChild<QLabel*>(u"lblHint"_s)->isVisible());
    // The dialog must be wider than its caption's text advance so the caption shows whole.
    QVERIFY(login.width() > login.fontMetrics().horizontalAdvance(login.windowTitle()));

    auto* id = login.findChild<QLineEdit*>(u"TxtGH"_s);
    auto* password = login.findChild<QLineEdit*>(u"TxtID"_s);
    auto* ok = login.findChild<QPushButton*>(u"cmdOK"_s);
    // TxtGH is the ID box and TxtID the password box, as the checks below use them.
    auto* tall = login.findChild<QPushButton*>(u"cmdWH"_s);
    QVERIFY(id && password && ok && tall);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // The dialog starts short. cmdWH toggles the tall layout with fraChoice and flips its arrow.
    // The second click restores exactly the short height.
    QVERIFY(!login.isTall());
    const int shortHeight = login.height();
    QTest::mouseClick(tall, Qt::LeftButton);
    QTRY_VERIFY(login.isTall());
    QCOMPARE(tall->text(), u"∧"_s);
    QTRY_VERIFY(login.height() > shortHeight);
    QCOMPARE(login.findChild<QGroupBox*>(u"fraChoice"_s)->title(), u"选择操作"_s);
    grabForReview(&login, u"login-tall"_s);
    QTest::mouseClick(tall, Qt::LeftButton);
    QCOMPARE(tall->text(), u"∨"_s);
    QCOMPARE(login.height(), shortHeight);
    grabForReview(&login, u"login"_s);

    // The ID's blanks are trimmed but the password's trailing blank is kept, so the login fails
    // and the typed password is left selected for retyping.
    QTest::keyClicks(id, u" 001 "_s);
    QTest::keyClicks(password, u"001 "_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_COMPARE(m_msg->board().lastText(), u"密码错误!"_s);
    QVERIFY(login.isVisible());
    QCOMPARE(password->selectedText(), u"001 "_s);

    // Backspace clears the selected text, then the right password and Return accept the dialog.
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::keyClicks(password, u"001"_s);
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_VERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QVERIFY(m_f->desk().isLoggedIn());
    QVERIFY(!m_f->desk().isClosing());
    m_main->afterLogin();
    QCOMPARE(m_main->operatorText(), u"系统管理员"_s);
}

void tst_ShellWindows::cancellingLoginEndsWithoutTheExitQuestion() {
    LoginDialog login(m_f->desk(), *m_msg, {}, m_main.get());
    login.open();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    // Cancel marks the desk as closing, so the main window then closes without asking the exit
    // question.
    QTest::mouseClick(login.findChild<QPushButton*>(u"cmdCancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!login.isVisible());
    QVERIFY(m_f->desk().isClosing());
    QVERIFY(m_main->close());
    QVERIFY(m_prompts->questions.isEmpty());
}

void tst_ShellWindows::leavingAsksAndBacksUp() {
    m_f->logIn(u"001"_s);
    // Auto backup is on, so on the embedded database a yes at exit leads to the backup question.
    m_f->desk().setAutoBackup(true);
    bool closed = false;
    m_main->setConnectionCloser([&closed] { closed = true; });

    m_prompts->yesNo = {false};
    // A no to the exit question keeps the window open and leaves the connection closer uncalled.
    QVERIFY(!m_main->close());
    QCOMPARE(m_prompts->questions, QStringList{u"退出系统吗?"_s});
    QVERIFY(!closed);

    m_prompts->questions.clear();
    // Two yeses: one to leave, one to back up.
    m_prompts->yesNo = {true, true};
    QVERIFY(m_main->close());
    QVERIFY(closed);
    // On SQL Server only the exit question is asked.
    if (m_f->desk().isSqlServer()) {
        QCOMPARE(m_prompts->questions, QStringList{u"退出系统吗?"_s});
        return;
    }
    QCOMPARE(m_prompts->questions, (QStringList{u"退出系统吗?"_s, u"备份数据吗？"_s}));
    // The target path comes from the settings and today's date; the backup file must exist there
    // and the inform text must name it.
    const ExitBackupPaths paths = exitBackupPaths(m_f->settings(), m_f->clock().today());
    QVERIFY(QFileInfo::exists(paths.target));
    QCOMPARE(m_prompts->informed, QStringList{u"备份数据至："_s + paths.target + u"完成。按确定后您可以退出了。"_s});
}

void tst_ShellWindows::lockedSwitchLeavesOnlyBySwitching() {
    m_f->logIn(u"001"_s);
    QVERIFY(m_f->addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s), {u"借阅权限"_s}));
    SwitchOperatorDialog window(m_f->desk(), *m_msg, m_main.get());
    window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The dialog has no title-bar close button, so only its own buttons end it.
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    auto* lock = window.findChild<QCheckBox*>(u"cekLock"_s);
    auto* cancel = window.findChild<QPushButton*>(u"cmdCancel"_s);
    QCOMPARE(lock->toolTip(), u"锁定系统后必须选中操作员输入密码后方可解开此系统"_s);
    // Clicked 8 pixels from the box's left edge, at its mid height.
    QTest::mouseClick(lock, Qt::LeftButton, {}, QPoint(8, lock->height() / 2));
    QVERIFY(window.isLocked());
    QVERIFY(!lock->isEnabled());
    QVERIFY(!cancel->isEnabled());
    grabForReview(&window, u"switch-operator"_s);

    // Neither Escape nor an explicit reject ends a locked dialog.
    QTest::keyClick(&window, Qt::Key_Escape);
    window.reject();
    QVERIFY(window.isVisible());

    QTest::keyClicks(window.findChild<QLineEdit*>(u"TxtGH"_s), u"002"_s);
    QTest::keyClicks(window.findChild<QLineEdit*>(u"TxtID"_s), u"wrong"_s);
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    // A wrong password keeps the dialog open and the administrator current.
    QTRY_COMPARE(m_msg->board().lastText(), u"口令不正确!"_s);
    QVERIFY(window.isVisible());
    QCOMPARE(m_f->desk().CurrentOperatorName(), u"系统管理员"_s);

    window.findChild<QLineEdit*>(u"TxtID"_s)->setText(u"pw"_s);
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(m_f->desk().CurrentOperatorName(), u"张三"_s);
    QCOMPARE(m_main->operatorText(), u"张三"_s);
    // Rights follow the new operator: 张三 lacks 参数设置.
    QVERIFY(!m_f->desk().holdsRight(u"参数设置"_s));
}

void tst_ShellWindows::optionsWindowSaves() {
    m_f->logIn(u"001"_s);
    OptionsWindow window(m_f->desk(), *m_msg, *m_prompts, {}, m_main.get());
    window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), u"系统设置"_s);
    grabForReview(&window, u"options"_s);
    const auto box = [&window](const QString& name) {
        return window.findChild<QLineEdit*>(name);
    };
    box(u"txtBookWidth"_s)->setText(u"8"_s);
    box(u"txtBookPrefix"_s)->setText(u"TS"_s);
    box(u"txtBookCurrent"_s)->setText(u"15"_s);
    box(u"txtReaderCurrent"_s)->clear(); // an empty box gives 0
    // OK saves, informs the restart message and closes the window.
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(m_prompts->informed, QStringList{u"保存成功！请您退出软件再进入系统！"_s});
    QCOMPARE(m_f->desk().options().books.next(), u"TS000015"_s);
    // The cleared reader box is stored as 0.
    QCOMPARE(m_f->db().scalar(u"SELECT 当前读者编号 FROM system"_s).value().toInt(), 0);

    // The menu entry and the tool bar button open the same window, modally.
    QStringList opened;
    // modalWindowOpened lets the test see each modal window and reject it from the event loop;
    // otherwise the modal run would block trigger.
    connect(m_main.get(), &MDIMain::modalWindowOpened, this, [&opened](QWidget* w) {
        opened << w->objectName();
        QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); });
    });
    m_main->toolAction(u"options"_s)->trigger();
    m_main->menuAction(u"options"_s)->trigger();
    // Both routes open a window named fXTSZ.
    QCOMPARE(opened, (QStringList{u"fXTSZ"_s, u"fXTSZ"_s}));
}

void tst_ShellWindows::permissionWindow() {
    m_f->logIn(u"001"_s);
    QVERIFY(m_f->addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s)));
    PermissionDialog window(m_f->desk(), *m_msg, *m_prompts, {}, m_main.get());
    window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), u"管理员设置"_s);
    auto* names = window.findChild<QComboBox*>(u"cboSysUser"_s);
    auto* save = window.findChild<QPushButton*>(u"cmdSave"_s);
    auto* remove = window.findChild<QPushButton*>(u"cmdDel"_s);
    // Two operators are listed, and save and delete stay disabled until one is chosen.
    QCOMPARE(names->count(), 2);
    QVERIFY(!save->isEnabled());
    QVERIFY(!remove->isEnabled());
    QVERIFY(window.rightBox(u"报表打印"_s)->isVisible());
    // Only some right boxes are shown: 报表打印 is visible, 财务统计 is not.
    QVERIFY(!window.rightBox(u"财务统计"_s)->isVisible());

    names->setCurrentIndex(names->findText(u"张三"_s));
    // Changing the index in code does not emit activated, so the test emits it the way a user
    // choice would.
    Q_EMIT names->activated(names->currentIndex());
    QVERIFY(save->isEnabled());
    QVERIFY(!window.rightBox(u"借阅权限"_s)->isChecked());
    window.rightBox(u"借阅权限"_s)->setChecked(true);
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(m_msg->board().lastText(), u"成功更新！"_s);
    QVERIFY(m_f->yesNo(u"SELECT 借阅权限 FROM sysuser WHERE name = ?"_s, {u"张三"_s}));
    grabForReview(&window, u"operators"_s);

    names->setCurrentIndex(names->findText(u"系统管理员"_s));
    Q_EMIT names->activated(names->currentIndex());
    // Deleting oneself is refused before any question is asked.
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_COMPARE(m_msg->board().lastText(), u"不能够删除自己!"_s);
    QVERIFY(m_prompts->questions.isEmpty());

    names->setCurrentIndex(names->findText(u"张三"_s));
    Q_EMIT names->activated(names->currentIndex());
    // For 张三 the question is asked and answered yes; the row goes, the list drops to one name, and
    // delete is disabled again.
    m_prompts->yesNo = {true};
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(m_prompts->questions, QStringList{u"是否真的删除 '张三'?"_s});
    QTRY_COMPARE(m_msg->board().lastText(), u"已经成功删除"_s);
    QCOMPARE(names->count(), 1);
    QVERIFY(!remove->isEnabled());
}

void tst_ShellWindows::sqlQueryShowsItsRowsInAList() {
    m_f->logIn(u"001"_s);
    const QString sql = u"SELECT 工作号码, name FROM sysuser"_s;
    // The text box is answered with the statement to run.
    m_prompts->texts = {sql};
    m_main->menuAction(u"sql.query"_s)->trigger();
    QTRY_COMPARE(m_msg->board().lastText(), u"成功执行SQL语句！"_s);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* list = m_main->mdiArea()->subWindowList().constFirst();
    // The frame takes the statement as its title. Its table, named "Lvw", becomes the active list
    // and has a custom context menu.
    QCOMPARE(list->windowTitle(), sql);
    auto* table = list->findChild<QTableView*>(u"Lvw"_s);
    QVERIFY(table != nullptr);
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(m_main->activeList(), table);
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
    grabForReview(m_main.get(), u"main-window-list"_s);

    // A failing statement shows the error's notice and no window.
    m_prompts->texts = {u"SELECT * FROM 没有这个表"_s};
    m_main->menuAction(u"sql.query"_s)->trigger();
    // Still one child window: the failing statement opened none.
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QVERIFY(!m_f->notices().isEmpty());
}

// 大图标, 小图标, 列表 and 报表 change the view of the active list, a table: the rows as an icon grid
// or a compact list over the same model and selection, the window's gestures still heard; 报表 brings
// the table back, and the menu ticks the view the list shows.
void tst_ShellWindows::listMenuChangesTheListsView() {
    m_f->logIn(u"001"_s);
    m_prompts->texts = {u"SELECT 工作号码, name FROM sysuser"_s};
    m_main->menuAction(u"sql.query"_s)->trigger();
    QTRY_COMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* frame = m_main->mdiArea()->subWindowList().constFirst();
    auto* table = frame->findChild<QTableView*>(u"Lvw"_s);
    QVERIFY(table != nullptr);
    QCOMPARE(m_main->activeList(), table);
    QMenu* menu = m_main->listMenu();
    const auto action = [menu](const QString& name) {
        return menu->findChild<QAction*>(name);
    };
    // The table view, 报表, is ticked at first.
    QVERIFY(action(u"mnuReport"_s)->isChecked());

    action(u"mnuIcon"_s)->trigger();
    // The icon view is a QListView inside the same frame, sharing the table's model and selection
    // model.
    auto* icons = frame->findChild<QListView*>();
    QVERIFY(icons != nullptr);
    QTRY_VERIFY(icons->isVisible());
    QVERIFY(!table->isVisible());
    QCOMPARE(icons->viewMode(), QListView::IconMode);
    QCOMPARE(icons->model(), table->model());
    QCOMPARE(icons->selectionModel(), table->selectionModel());
    QVERIFY(icons->height() > 100);
    grabForReview(m_main.get(), u"list-icons"_s);
    // A double click on an icon is the table's double click.
    QSignalSpy doubleClicks(table, &QAbstractItemView::doubleClicked);
    const QRect first = icons->visualRect(icons->model()->index(0, 0));
    QVERIFY(first.isValid());
    // A single click selects row 0 through the shared selection model.
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(table->selectionModel()->currentIndex().row(), 0);
    // A double click on the icon is reported as the table's doubleClicked.
    QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(doubleClicks.size(), 1);

    action(u"mnuListView"_s)->trigger();
    // 列表 reuses the same QListView in list mode, flowing top to bottom.
    QCOMPARE(icons->viewMode(), QListView::ListMode);
    QCOMPARE(icons->flow(), QListView::TopToBottom);
    // The menu opened over the list ticks the view it shows.
    action(u"mnuReport"_s)->setChecked(true);
    // The tick was moved to 报表 by hand; a context-menu request from the list must correct it to
    // the view it shows.
    Q_EMIT icons->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(action(u"mnuListView"_s)->isChecked());
    // The list menu opened by the context request is closed before the next step.
    menu->hide();

    action(u"mnuReport"_s)->trigger();
    // 报表 brings the table back and hides the icon view.
    QTRY_VERIFY(table->isVisible());
    QVERIFY(!icons->isVisible());
    QVERIFY(table->height() > 100);
}

// Child frames that are shown, leaving out the background picture frame, so counts reflect only
// windows opened from entries.
QList<QMdiSubWindow*> tst_ShellWindows::visibleFrames() const {
    QList<QMdiSubWindow*> frames;
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList()) {
        if (sub->isVisible() && sub != m_main->backgroundWindow()) {
            frames << sub;
        }
    }
    return frames;
}

QMdiSubWindow* tst_ShellWindows::openProbe(const QString& key, const QString& name, ProbeWindow::Exit exitWay,
                                           int columns, int* closeEvents, int* opened) {
    // The lambda copies its values so it outlives this call; each call bumps *opened and makes a
    // new ProbeWindow.
    m_main->setOpener(key, [=](Desk&, QWidget*) -> QWidget* {
        ++*opened;
        return new ProbeWindow(name, exitWay, columns, closeEvents);
    });
    m_main->menuAction(key)->trigger();
    // The active subwindow after the trigger is the frame just opened, or the one brought forward.
    return m_main->mdiArea()->activeSubWindow();
}

void tst_ShellWindows::childWindowTakesItsFrameWhenItCloses_data() {
    QTest::addColumn<int>("exitWay");
    QTest::addColumn<bool>("byFrame");
    QTest::addColumn<bool>("frameGoes");
    QTest::addColumn<int>("closeEvents");

    // clang-format off
    QTest::newRow("退出 closes the window")       << int(ProbeWindow::Exit::Close)         << false << true  << 1;
    // Columns are the exit way, whether the frame's own close is used instead of 退出, whether the
    // frame goes, and how many close events the window sees. Hide gives no event yet loses the
    // frame; Refuse sees one event and keeps everything.
    QTest::newRow("退出 hides the window")        << int(ProbeWindow::Exit::Hide)          << false << true  << 0;
    QTest::newRow("退出 deletes the window")      << int(ProbeWindow::Exit::DeleteOnClose) << false << true  << 1;
    QTest::newRow("the window refuses to close")  << int(ProbeWindow::Exit::Refuse)        << false << false << 1;
    QTest::newRow("the frame's own close button") << int(ProbeWindow::Exit::Close)         << true  << true  << 1;
    // clang-format on
}

// The sequence of a lending session: open from the menu, leave with 退出, open again. No empty
// frame stays behind, the window is asked once, and the next opening makes one new window.
void tst_ShellWindows::childWindowTakesItsFrameWhenItCloses() {
    QFETCH(int, exitWay);
    QFETCH(bool, byFrame);
    QFETCH(bool, frameGoes);
    QFETCH(int, closeEvents);
    m_f->logIn(u"001"_s);
    int closed = 0;
    int opened = 0;
    // QPointer turns null once the frame is deleted, which the QTRY below waits for.
    QPointer<QMdiSubWindow> frame =
        openProbe(u"circulation.borrow"_s, u"fProbe"_s, ProbeWindow::Exit(exitWay), 3, &closed, &opened);
    QVERIFY(frame);
    QCOMPARE(visibleFrames().size(), 1);

    if (byFrame) {
        frame->close();
    } else {
        QTest::mouseClick(frame->widget()->findChild<QPushButton*>(u"cmdExit"_s), Qt::LeftButton);
    }
    if (frameGoes) {
        QTRY_VERIFY(frame.isNull());
        QVERIFY(visibleFrames().isEmpty());
        m_main->menuAction(u"circulation.borrow"_s)->trigger();
        QCOMPARE(opened, 2);
        QCOMPARE(visibleFrames().size(), 1);
        QVERIFY(visibleFrames().constFirst()->widget()->isVisible());
    } else {
        // A short wait gives any deferred deletion time to happen before the frame is checked to
        // still be there.
        QTest::qWait(20);
        QVERIFY(frame);
        QVERIFY(frame->widget()->isVisible());
        QCOMPARE(visibleFrames().size(), 1);
    }
    QCOMPARE(closed, closeEvents);
}

void tst_ShellWindows::sameEntryTwiceBringsTheOpenWindowForward() {
    m_f->logIn(u"001"_s);
    int closed = 0;
    int borrowOpened = 0;
    int returnOpened = 0;
    QPointer<QMdiSubWindow> borrow =
        openProbe(u"circulation.borrow"_s, u"fProbeBorrow"_s, ProbeWindow::Exit::Close, 3, &closed, &borrowOpened);
    QPointer<QMdiSubWindow> giveBack =
        openProbe(u"circulation.return"_s, u"fProbeReturn"_s, ProbeWindow::Exit::Close, 3, &closed, &returnOpened);
    // The frame opened last is the active one.
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), giveBack.data());

    // The menu and the tool bar open the same one window.
    m_main->menuAction(u"circulation.borrow"_s)->trigger();
    m_main->toolAction(u"circulation.borrow"_s)->trigger();
    // Both triggers bring the open borrow frame forward; the opener still ran only once.
    QCOMPARE(borrowOpened, 1);
    QCOMPARE(visibleFrames().size(), 2);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), borrow.data());
    QCOMPARE(m_main->openedWindow(u"circulation.borrow"_s), borrow.data());

    // A minimised window comes back as it was.
    borrow->showMinimized();
    // The minimised frame is made inactive first, so the entry has to restore it as well as
    // activate it.
    m_main->mdiArea()->setActiveSubWindow(giveBack);
    m_main->menuAction(u"circulation.borrow"_s)->trigger();
    QVERIFY(!borrow->isMinimized());
    QVERIFY(borrow->widget()->isVisible());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), borrow.data());
    QCOMPARE(borrowOpened, 1);

    // Once closed, the entry opens a new one.
    QTest::mouseClick(borrow->widget()->findChild<QPushButton*>(u"cmdExit"_s), Qt::LeftButton);
    QTRY_VERIFY(borrow.isNull());
    // openedWindow forgets the key once its frame is gone, so the next trigger calls the opener
    // again.
    QCOMPARE(m_main->openedWindow(u"circulation.borrow"_s), nullptr);
    m_main->menuAction(u"circulation.borrow"_s)->trigger();
    QCOMPARE(borrowOpened, 2);
    QCOMPARE(visibleFrames().size(), 2);
    QCOMPARE(returnOpened, 1);
}

void tst_ShellWindows::childWindowsShowTheirListsInsideTheArea() {
    m_f->logIn(u"001"_s);
    int closed = 0;
    int opened = 0;
    const QRect area = m_main->mdiArea()->viewport()->rect();

    // A window that asked for 400×300 around a list of eleven columns shows them all and ten rows.
    QMdiSubWindow* frame =
        openProbe(u"circulation.return"_s, u"fProbe"_s, ProbeWindow::Exit::Close, 11, &closed, &opened);
    // 11 columns of 90 pixels make 990 pixels of header. This must fit inside the list's viewport,
    // so the frame grows past the 400 pixels the window asked for.
    QTreeWidget* list = static_cast<ProbeWindow*>(frame->widget())->list;
    QVERIFY2(list->header()->length() <= list->viewport()->width(),
             qPrintable(u"%1 > %2"_s.arg(list->header()->length()).arg(list->viewport()->width())));
    // Ten rows of the font height plus 4 pixels each must fit in the viewport.
    QVERIFY(list->viewport()->height() >= 10 * (list->fontMetrics().height() + 4));
    QVERIFY(area.contains(frame->geometry()));
    grabForReview(m_main.get(), u"child-window-fitted"_s);
    frame->close();

    // Columns wider than the area: the window takes the area's width and stays inside it.
    frame = openProbe(u"circulation.renew"_s, u"fWide"_s, ProbeWindow::Exit::Close, 30, &closed, &opened);
    QCOMPARE(frame->width(), area.width());
    QVERIFY(area.contains(frame->geometry()));
}

void tst_ShellWindows::childWindowKeepsTheSizeTheOperatorGaveIt() {
    m_f->logIn(u"001"_s);
    int closed = 0;
    int opened = 0;
    const QRect area = m_main->mdiArea()->viewport()->rect();
    QMdiSubWindow* frame =
        openProbe(u"circulation.borrow"_s, u"fProbe"_s, ProbeWindow::Exit::Close, 3, &closed, &opened);
    // The size first given to the frame, used as the base for the resizes below.
    const QSize placed = frame->size();

    // Opened and closed untouched: nothing is remembered.
    QPointer<QMdiSubWindow> guard(frame);
    QTest::mouseClick(frame->widget()->findChild<QPushButton*>(u"cmdExit"_s), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    // A frame closed untouched writes no Windows/fProbe key.
    QVERIFY(!m_f->settings().contains(u"Windows"_s, u"fProbe"_s));

    // The operator's size, after 退出 and after leaving the desk with the window open.
    frame = openProbe(u"circulation.borrow"_s, u"fProbe"_s, ProbeWindow::Exit::Close, 3, &closed, &opened);
    QCOMPARE(frame->size(), placed);
    // Shrunk by 37×23 pixels; after 退出 the next opening restores that size.
    frame->resize(placed - QSize(37, 23));
    guard = frame;
    QTest::mouseClick(frame->widget()->findChild<QPushButton*>(u"cmdExit"_s), Qt::LeftButton);
    QTRY_VERIFY(guard.isNull());
    frame = openProbe(u"circulation.borrow"_s, u"fProbe"_s, ProbeWindow::Exit::Close, 3, &closed, &opened);
    QCOMPARE(frame->size(), placed - QSize(37, 23));
    frame->resize(placed - QSize(11, 5));
    // Yes to the exit question, no to the backup question.
    m_prompts->yesNo = {true, false};
    QVERIFY(m_main->close());
    // Stored as "WIDTHxHEIGHT". For example, a placed size of 600×400 shrunk by 11×5 would store
    // "589x395".
    QCOMPARE(m_f->settings().value(u"Windows"_s, u"fProbe"_s),
             u"%1x%2"_s.arg(placed.width() - 11).arg(placed.height() - 5));

    // A size given on a larger screen is fitted to this area.
    m_f->desk().setClosing(false);
    m_main->show();
    // 4000x3000 exceeds the area, so the frame is clamped to the area's size at its top-left.
    m_f->settings().setValue(u"Windows"_s, u"fProbe"_s, u"4000x3000"_s);
    frame = openProbe(u"circulation.renew"_s, u"fProbe"_s, ProbeWindow::Exit::Close, 3, &closed, &opened);
    QCOMPARE(frame->size(), area.size());
    QCOMPARE(frame->pos(), area.topLeft());
}

void tst_ShellWindows::statusBarNamesTheOpenDatabase() {
    auto* label = m_main->findChild<QLabel*>(u"lblDatabase"_s);
    QVERIFY(label != nullptr);
    QVERIFY(label->isVisible());
    const db::ConnectionConfig& config = m_f->db().config();
    // SQLite shows the database file's absolute path with native separators; other engines show
    // the host and end with the database name.
    if (config.engine == db::Engine::Sqlite) {
        QCOMPARE(m_main->databaseText(),
                 u"数据库："_s + QDir::toNativeSeparators(QFileInfo(config.filePath).absoluteFilePath()));
    } else {
        QVERIFY(m_main->databaseText().contains(config.host));
        QVERIFY(m_main->databaseText().endsWith(u"数据库："_s + config.databaseName));
    }
    // Without a connection (after the exit closed it) nothing is named.
    m_f->desk().setConnection(nullptr, nullptr, false, {});
    QVERIFY(!label->isVisible());
    QVERIFY(m_main->databaseText().isEmpty());
}

void tst_ShellWindows::passwordChangeAsksTwice() {
    m_f->logIn(u"001"_s);
    // Checks a password straight against the database with authenticateOperator, without the desk.
    const auto logsIn = [this](const QString& password) {
        db::OperatorRecord record;
        const auto result = db::authenticateOperator(m_f->db(), u"001"_s, password, &record);
        return result.ok() && result.value() == db::LoginResult::Ok;
    };

    // One slip of the finger in the second entry: refused, the old password still opens the desk.
    m_prompts->texts = {u"新口令"_s, u"新口今"_s};
    // The second entry differs by a single character, so the change is refused and the old
    // password still works.
    m_main->menuAction(u"password"_s)->trigger();
    QCOMPARE(m_prompts->questions, (QStringList{u"请输入新口令:"_s, u"请再次输入新口令:"_s}));
    QTRY_COMPARE(m_msg->board().lastText(), OperatorAdmin::passwordMismatch().text);
    QVERIFY(logsIn(u"001"_s));

    // Cancelling the second entry changes nothing either.
    m_prompts->texts = {u"新口令"_s, std::nullopt};
    // std::nullopt cancels the second box.
    m_main->menuAction(u"password"_s)->trigger();
    QVERIFY(logsIn(u"001"_s));

    // Typed the same twice: changed.
    m_prompts->texts = {u"新口令"_s, u"新口令"_s};
    // Both entries are the same, so the password changes and the old one no longer logs in.
    m_main->menuAction(u"password"_s)->trigger();
    QTRY_COMPARE(m_msg->board().lastText(), u"成功改变口令!"_s);
    QVERIFY(logsIn(u"新口令"_s));
    QVERIFY(!logsIn(u"001"_s));
}

// The login caption's hint shows while operator 001 still has the initial password, and only then.
void tst_ShellWindows::initialPasswordHintOnlyWhileItHolds() {
    const auto hintOf = [this] {
        LoginDialog login(m_f->desk(), *m_msg, {}, m_main.get());
        // The dialog is built without being opened; its constructor already sets the caption and
        // the hint.
        return std::pair{login.windowTitle(), login.findChild<QLabel*>(u"lblHint"_s)->text()};
    };
    QCOMPARE(hintOf().first, u"系统登录（初始工号：001  密码：001）"_s);

    // Another initial password in the settings than the one 001 has: no hint to mislead.
    m_f->settings().setValue(u"System"_s, u"InitialPassword"_s, u"changeme"_s);
    // The hint shows only when the configured initial password is the one 001 still has; removing
    // the key brings the default back.
    QCOMPARE(hintOf(), (std::pair{u"系统登录"_s, QString()}));
    m_f->settings().remove(u"System"_s, u"InitialPassword"_s);

    m_f->logIn(u"001"_s);
    // Once 001's password has changed, the hint is gone even with the default initial password.
    QCOMPARE(OperatorAdmin(m_f->desk()).changePassword(u"x9"_s, u"x9"_s).text, u"成功改变口令!"_s);
    QCOMPARE(hintOf(), (std::pair{u"系统登录"_s, QString()}));
}

// The desk's login window shows before the slow password comparison is done; the hint follows, is
// checked again only for another database or password, and a window closed early waits for it.
void tst_ShellWindows::initialPasswordHintInBackground() {
    LoginHooks hooks;
    hooks.hintInBackground = true;
    const QString hinted = u"系统登录（初始工号：001  密码：001）"_s;
    {
        // The block scope destroys the dialog before the one below is built.
        LoginDialog login(m_f->desk(), *m_msg, hooks, m_main.get());
        // The caption starts without the hint and gains it when the background check finishes.
        QCOMPARE(login.windowTitle(), u"系统登录"_s);
        login.setConnectionLabel(u"  已连接到数据库：/tmp/bookdata.dat"_s);
        QTRY_COMPARE(login.windowTitle(), hinted);
        QCOMPARE(login.findChild<QLabel*>(u"lblHint"_s)->text(), u"初始工号：001  密码：001"_s);

        // The same database again keeps the hint without a new check.
        login.setConnectionLabel(u"  已连接到数据库：/tmp/bookdata.dat"_s);
        // The same label text again starts no new check, so the hint stays at once.
        QCOMPARE(login.windowTitle(), hinted);

        // Another initial password in the settings: checked again, and no hint.
        m_f->settings().setValue(u"System"_s, u"InitialPassword"_s, u"changeme"_s);
        // A changed initial password triggers a new check, and the caption drops the hint straight
        // away.
        login.setConnectionLabel(u"  已连接到数据库：/tmp/bookdata.dat"_s);
        QCOMPARE(login.windowTitle(), u"系统登录"_s);
        // Waits long enough for a late result from an earlier check to arrive; the caption must
        // still lack the hint.
        QTest::qWait(50);
        QTRY_COMPARE(login.windowTitle(), u"系统登录"_s);
        QVERIFY(login.findChild<QLabel*>(u"lblHint"_s)->text().isEmpty());

        // Back to the initial password: the hint returns.
        m_f->settings().remove(u"System"_s, u"InitialPassword"_s);
        // With the key removed, a new check brings the hint back.
        login.setConnectionLabel(u"  已连接到数据库：/tmp/bookdata.dat"_s);
        QTRY_COMPARE(login.windowTitle(), hinted);
    }
    // Closed while its check still runs.
    { LoginDialog login(m_f->desk(), *m_msg, hooks, m_main.get()); }
}

// QTEST_MAIN creates a QApplication, which these widget tests need, unlike the GUI-less mains of
// the other shell tests.
QTEST_MAIN(tst_ShellWindows)
#include "tst_shellwindows.moc"
