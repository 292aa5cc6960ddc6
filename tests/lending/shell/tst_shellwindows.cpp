#include "lending/shell/cmsg.h"
#include "lending/shell/exitbackup.h"
#include "lending/shell/flogin.h"
#include "lending/shell/fxtsz.h"
#include "lending/shell/mdimain.h"
#include "lending/shell/menutable.h"
#include "lending/shell/scngczy.h"
#include "lending/shell/setper.h"
#include "lending/shell/shellprompts.h"
#include "shellfixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <deque>
#include <memory>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

namespace {

// Answers the shell's boxes from a script and keeps what was asked.
class ScriptedPrompts final : public ShellPrompts {
public:
    std::deque<bool> yesNo;
    std::deque<std::optional<QString>> texts;
    QStringList questions;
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
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// Saves a picture of `widget` for review when LENDORA_GRAB_DIR names a folder.
void grabForReview(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("LENDORA_GRAB_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QVERIFY(widget->grab().save(folder + u'/' + name + u".png"_s));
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

private:
    std::unique_ptr<test::ShellFixture> m_f;
    std::unique_ptr<cMsg> m_msg;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<MDIMain> m_main;
};

void tst_ShellWindows::initTestCase() {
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
    m_msg->player().setOutputCheck([] { return false; });
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_main = std::make_unique<MDIMain>(m_f->desk(), *m_msg, *m_prompts);
    m_msg->setMainWindow(m_main.get());
    m_main->resize(1100, 720);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void tst_ShellWindows::cleanup() {
    if (m_main) {
        m_f->desk().setClosing(true);
        m_main->close();
    }
    m_main.reset();
    m_msg.reset();
    m_prompts.reset();
    m_f.reset();
}

void tst_ShellWindows::menusToolBarAndStatusBarAsTheDeskShowsThem() {
    m_f->logIn(u"001"_s);
    m_main->afterLogin();
    QCOMPARE(m_main->windowTitle(), u"Lendora"_s);

    QStringList titles;
    for (QAction* menu : m_main->menuBar()->actions()) {
        titles << menu->text();
    }
    QCOMPARE(titles, mainMenuTitles());
    for (const MenuEntry& entry : mainMenuEntries()) {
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
    QCOMPARE(captions.size(), 12);
    QCOMPARE(captions.first(), u"系统设置"_s);
    QCOMPARE(captions.last(), u"退出系统"_s);
    QCOMPARE(gaps, 4);

    QCOMPARE(m_main->findChild<QLabel*>(u"lblStatus"_s)->text(), u"就绪"_s);
    QCOMPARE(m_main->findChild<QLabel*>(u"lblOperatorCaption"_s)->text(), u"当前操作员:"_s);
    QCOMPARE(m_main->operatorText(), u"系统管理员"_s);
    QVERIFY(!m_main->progressBar()->isVisible());

    // Menu help: the highlighted entry's text in the first panel, "就绪" when the menus close.
    QMenu* system = m_main->findChild<QMenu*>(u"mnu.系统维护(S)"_s);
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
    picture.fill(QColor(0xd8, 0xe4, 0xf0));
    const QString path = m_f->home() + u"/1.jpg"_s;
    QVERIFY(picture.save(path));
    QVERIFY(m_main->showBackground(path));
    QCOMPARE(m_main->backgroundWindow()->windowTitle(), u"背景图片"_s);
    QTRY_COMPARE(m_main->backgroundWindow()->size(), m_main->mdiArea()->viewport()->size());
    QVERIFY(!m_main->showBackground(m_f->home() + u"/none.jpg"_s));
    grabForReview(m_main.get(), u"main-window"_s);
}

void tst_ShellWindows::guardedEntryAndToolButtonRefuseAlike() {
    QVERIFY(m_f->addOperator(u"010"_s, u"新操作员"_s, QString(), {u"续借权限"_s}));
    m_f->logIn(u"010"_s);
    int opened = 0;
    const WindowOpener opener = [&opened](Desk&, QWidget*) -> QWidget* {
        ++opened;
        auto* window = new QLabel(u"窗口"_s);
        window->setWindowTitle(u"书籍期刊借阅"_s);
        return window;
    };
    m_main->setOpener(u"circulation.borrow"_s, opener);
    m_main->setOpener(u"circulation.renew"_s, opener);

    const QString refusal = u"对不起，您无'借阅权限'权限!请通过管理员为您设置该权限!"_s;
    m_main->menuAction(u"circulation.borrow"_s)->trigger();
    QCOMPARE(m_f->notices().count(), 1);
    QCOMPARE(m_f->notices().last().text, refusal);
    m_main->toolAction(u"circulation.borrow"_s)->trigger();
    QCOMPARE(m_f->notices().count(), 2);
    QCOMPARE(m_f->notices().last().text, refusal);
    QCOMPARE(m_f->beeps(), 2);
    QCOMPARE(opened, 0);

    m_main->toolAction(u"circulation.renew"_s)->trigger();
    QCOMPARE(opened, 1);
    QCOMPARE(m_f->notices().count(), 2);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
}

void tst_ShellWindows::entryWithoutWindowTellsItComesLater() {
    m_f->logIn(u"001"_s);
    m_main->menuAction(u"catalogue.books"_s)->trigger();
    QTRY_COMPARE(m_msg->board().lastText(), laterVersionText());
    QCOMPARE(m_msg->notices().size(), 1);

    // The backup entry sets the auto-backup flag before its window, on the embedded database.
    QVERIFY(!m_f->desk().autoBackup());
    m_main->trigger(u"maintenance.backup"_s);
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
    QCOMPARE(opened, 0);

    QVERIFY(m_f->db().exec(u"UPDATE system SET 显示逾期未还 = ?"_s, {true}).ok());
    m_f->logIn(u"001"_s);
    m_main->afterLogin();
    QCOMPARE(opened, 1);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
}

void tst_ShellWindows::loginWindow() {
    QString connection;
    LoginHooks hooks;
    fLogin login(m_f->desk(), *m_msg, hooks, m_main.get());
    login.setConnectionLabel(u"  已连接到数据库：/tmp/bookdata.dat"_s);
    login.open();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.windowTitle(), u"系统登录（初始工号：001  密码：001）"_s);

    auto* id = login.findChild<QLineEdit*>(u"TxtGH"_s);
    auto* password = login.findChild<QLineEdit*>(u"TxtID"_s);
    auto* ok = login.findChild<QPushButton*>(u"cmdOK"_s);
    auto* tall = login.findChild<QPushButton*>(u"cmdWH"_s);
    QVERIFY(id && password && ok && tall);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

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

    QTest::keyClicks(id, u" 001 "_s);
    QTest::keyClicks(password, u"001 "_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_COMPARE(m_msg->board().lastText(), u"密码错误!"_s);
    QVERIFY(login.isVisible());
    QCOMPARE(password->selectedText(), u"001 "_s);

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
    fLogin login(m_f->desk(), *m_msg, {}, m_main.get());
    login.open();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QTest::mouseClick(login.findChild<QPushButton*>(u"cmdCancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!login.isVisible());
    QVERIFY(m_f->desk().isClosing());
    QVERIFY(m_main->close());
    QVERIFY(m_prompts->questions.isEmpty());
}

void tst_ShellWindows::leavingAsksAndBacksUp() {
    m_f->logIn(u"001"_s);
    m_f->desk().setAutoBackup(true);
    bool closed = false;
    m_main->setConnectionCloser([&closed] { closed = true; });

    m_prompts->yesNo = {false};
    QVERIFY(!m_main->close());
    QCOMPARE(m_prompts->questions, QStringList{u"退出系统吗?"_s});
    QVERIFY(!closed);

    m_prompts->questions.clear();
    m_prompts->yesNo = {true, true};
    QVERIFY(m_main->close());
    QVERIFY(closed);
    if (m_f->desk().isSqlServer()) {
        QCOMPARE(m_prompts->questions, QStringList{u"退出系统吗?"_s});
        return;
    }
    QCOMPARE(m_prompts->questions, (QStringList{u"退出系统吗?"_s, u"备份数据吗？"_s}));
    const ExitBackupPaths paths = exitBackupPaths(m_f->settings(), m_f->clock().today());
    QVERIFY(QFileInfo::exists(paths.target));
    QCOMPARE(m_prompts->informed, QStringList{u"备份数据至："_s + paths.target + u"完成。按确定后您可以退出了。"_s});
}

void tst_ShellWindows::lockedSwitchLeavesOnlyBySwitching() {
    m_f->logIn(u"001"_s);
    QVERIFY(m_f->addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s), {u"借阅权限"_s}));
    sCngCZY window(m_f->desk(), *m_msg, m_main.get());
    window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    auto* lock = window.findChild<QCheckBox*>(u"cekLock"_s);
    auto* cancel = window.findChild<QPushButton*>(u"cmdCancel"_s);
    QCOMPARE(lock->toolTip(), u"锁定系统后必须选中操作员输入密码后方可解开此系统"_s);
    QTest::mouseClick(lock, Qt::LeftButton, {}, QPoint(8, lock->height() / 2));
    QVERIFY(window.isLocked());
    QVERIFY(!lock->isEnabled());
    QVERIFY(!cancel->isEnabled());
    grabForReview(&window, u"switch-operator"_s);

    QTest::keyClick(&window, Qt::Key_Escape);
    window.reject();
    QVERIFY(window.isVisible());

    QTest::keyClicks(window.findChild<QLineEdit*>(u"TxtGH"_s), u"002"_s);
    QTest::keyClicks(window.findChild<QLineEdit*>(u"TxtID"_s), u"wrong"_s);
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    QTRY_COMPARE(m_msg->board().lastText(), u"口令不正确!"_s);
    QVERIFY(window.isVisible());
    QCOMPARE(m_f->desk().CurrentOperatorName(), u"系统管理员"_s);

    window.findChild<QLineEdit*>(u"TxtID"_s)->setText(u"pw"_s);
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(m_f->desk().CurrentOperatorName(), u"张三"_s);
    QCOMPARE(m_main->operatorText(), u"张三"_s);
    QVERIFY(!m_f->desk().holdsRight(u"参数设置"_s));
}

void tst_ShellWindows::optionsWindowSaves() {
    m_f->logIn(u"001"_s);
    fXTSZ window(m_f->desk(), *m_msg, *m_prompts, {}, m_main.get());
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
    QTest::mouseClick(window.findChild<QPushButton*>(u"cmdOK"_s), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(m_prompts->informed, QStringList{u"保存成功！请您退出软件再进入系统！"_s});
    QCOMPARE(m_f->desk().options().books.next(), u"TS000015"_s);
    QCOMPARE(m_f->db().scalar(u"SELECT 当前读者编号 FROM system"_s).value().toInt(), 0);

    // The menu entry and the tool bar button open the same window, modally.
    QStringList opened;
    connect(m_main.get(), &MDIMain::modalWindowOpened, this, [&opened](QWidget* w) {
        opened << w->objectName();
        QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); });
    });
    m_main->toolAction(u"options"_s)->trigger();
    m_main->menuAction(u"options"_s)->trigger();
    QCOMPARE(opened, (QStringList{u"fXTSZ"_s, u"fXTSZ"_s}));
}

void tst_ShellWindows::permissionWindow() {
    m_f->logIn(u"001"_s);
    QVERIFY(m_f->addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s)));
    SetPer window(m_f->desk(), *m_msg, *m_prompts, {}, m_main.get());
    window.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), u"管理员设置"_s);
    auto* names = window.findChild<QComboBox*>(u"cboSysUser"_s);
    auto* save = window.findChild<QPushButton*>(u"cmdSave"_s);
    auto* remove = window.findChild<QPushButton*>(u"cmdDel"_s);
    QCOMPARE(names->count(), 2);
    QVERIFY(!save->isEnabled());
    QVERIFY(!remove->isEnabled());
    QVERIFY(!window.rightBox(u"报表打印"_s)->isVisible());

    names->setCurrentIndex(names->findText(u"张三"_s));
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
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_COMPARE(m_msg->board().lastText(), u"不能够删除自己!"_s);
    QVERIFY(m_prompts->questions.isEmpty());

    names->setCurrentIndex(names->findText(u"张三"_s));
    Q_EMIT names->activated(names->currentIndex());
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
    m_prompts->texts = {sql};
    m_main->menuAction(u"sql.query"_s)->trigger();
    QTRY_COMPARE(m_msg->board().lastText(), u"成功执行SQL语句！"_s);
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* list = m_main->mdiArea()->subWindowList().constFirst();
    QCOMPARE(list->windowTitle(), sql);
    auto* table = list->findChild<QTableView*>(u"Lvw"_s);
    QVERIFY(table != nullptr);
    QCOMPARE(table->model()->rowCount(), 1);
    QCOMPARE(m_f->desk().activeList(), table);
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
    grabForReview(m_main.get(), u"main-window-list"_s);

    // A failing statement shows the error's notice and no window.
    m_prompts->texts = {u"SELECT * FROM 没有这个表"_s};
    m_main->menuAction(u"sql.query"_s)->trigger();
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
    QCOMPARE(m_f->desk().activeList(), table);
    QMenu* menu = m_main->listMenu();
    const auto action = [menu](const QString& name) {
        return menu->findChild<QAction*>(name);
    };
    QVERIFY(action(u"mnuReport"_s)->isChecked());

    action(u"mnuIcon"_s)->trigger();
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
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(table->selectionModel()->currentIndex().row(), 0);
    QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(doubleClicks.size(), 1);

    action(u"mnuListView"_s)->trigger();
    QCOMPARE(icons->viewMode(), QListView::ListMode);
    QCOMPARE(icons->flow(), QListView::TopToBottom);
    // The menu opened over the list ticks the view it shows.
    action(u"mnuReport"_s)->setChecked(true);
    Q_EMIT icons->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(action(u"mnuListView"_s)->isChecked());
    menu->hide();

    action(u"mnuReport"_s)->trigger();
    QTRY_VERIFY(table->isVisible());
    QVERIFY(!icons->isVisible());
    QVERIFY(table->height() > 100);
}

QTEST_MAIN(tst_ShellWindows)
#include "tst_shellwindows.moc"
