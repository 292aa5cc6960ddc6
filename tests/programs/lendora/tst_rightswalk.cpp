/*
 * Each test function gets a fresh shell built in init(): fixture, cMsg, ScriptedPrompts and an
 * MDIMain wired by wireDesk. A 10 ms timer also rejects or hides any modal window and records its
 * name. A test logs in one operator, then fires menu or tool bar actions through fire(). fire()
 * takes snapshots of the visible windows, notices, questions and beeps, triggers the action, and
 * returns the differences as an Outcome before closing everything again. The checks weigh each
 * Outcome against the right that mainMenuEntries() gives the entry. cleanup() drops the main
 * window first and the fixture last.
 */
#include "lending/shell/cmsg.h"
#include "lending/shell/menutable.h"
#include "lending/shell/noticewindow.h"
#include "lending/shell/shellfixture.h"
#include "lending/shell/shellprompts.h"
#include "programs/lendora/deskwiring.h"
#include "tabledigest.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

namespace {

// Answers the shell's boxes from a script; every question is kept, so a test can tell an entry
// that ran (it asked) from one that was refused (it asked nothing).
class ScriptedPrompts final : public ShellPrompts {
public:
    // Answers handed to askText in order; once the queue is empty, askText answers std::nullopt.
    std::deque<std::optional<QString>> texts;
    QStringList asked;

    // Always answers no, which is why the exit entry leaves the main window visible.
    bool askYesNo(QWidget*, const QString& text) override {
        asked << text;
        return false;
    }
    std::optional<QString> askText(QWidget*, const QString& prompt, bool) override {
        asked << prompt;
        if (texts.empty()) {
            return std::nullopt;
        }
        auto answer = texts.front();
        texts.pop_front();
        return answer;
    }
    void inform(QWidget*, const QString& text) override { asked << text; }
    // File and folder choices always come back empty, so entries that pick a file get none.
    QString chooseFile(QWidget*, const QString& title, const QString&, const QString&) override {
        asked << title;
        return {};
    }
    QString chooseFolder(QWidget*, const QString& title, const QString&) override {
        asked << title;
        return {};
    }
};

// Gives an empty array when the file cannot be opened, so a missing file compares equal to another
// missing one.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rights the menus test, each once, in menu order.
QStringList guardingRights() {
    // Entries with no right are skipped, and a right shared by several entries is kept once, at
    // its first place in menu order.
    QStringList rights;
    for (const MenuEntry& entry : mainMenuEntries()) {
        if (!entry.right.isEmpty() && !rights.contains(entry.right)) {
            rights << entry.right;
        }
    }
    return rights;
}

// What one entry did: the windows it showed (child windows, modal windows and other top-level
// windows), the refusals and other notices it gave, the questions it asked.
struct Outcome {
    QStringList windows;
    QStringList deskNotices;
    QStringList shownNotices;
    QStringList asked;
    int beeps = 0;

    QString describe() const {
        return u"windows [%1] desk notices [%2] notices [%3] asked [%4]"_s.arg(
            windows.join(u", "_s), deskNotices.join(u", "_s), shownNotices.join(u", "_s), asked.join(u", "_s));
    }
};

// A sub-window is named by the widget it holds. The name is the objectName, or the class name when
// that is empty, followed by the quoted title; for example a nameless QDialog titled X gives
// QDialog "X".
QString windowName(const QWidget* window) {
    const QWidget* inner = window;
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget()) {
        inner = sub->widget();
    }
    const QString name =
        inner->objectName().isEmpty() ? QString::fromLatin1(inner->metaObject()->className()) : inner->objectName();
    return name + u" \""_s + inner->windowTitle() + u'"';
}

} // namespace

// The lending desk as the program wires it, walked entry by entry as operators with no right, with
// every right, and with one right each: what a right guards opens for its holder and for nobody else.
class tst_RightsWalk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noRightsOpensNothingGuarded();
    void administratorOpensEveryEntry();
    void oneRightOpensOnlyItsEntries_data();
    void oneRightOpensOnlyItsEntries();

private:
    void logInAs(const QString& id, const QStringList& rights);
    Outcome fire(QAction* action);
    void closeEverything();

    std::unique_ptr<test::ShellFixture> m_f;
    std::unique_ptr<cMsg> m_msg;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<MDIMain> m_main;
    QTimer m_modalCloser;
    // Grows across fire() calls; fire() takes only the names added since its own start.
    QStringList m_modalsSeen;
    // Texts of the notice windows shown; fire() clears it before each action.
    QStringList m_shown;
};

void tst_RightsWalk::init() {
    m_f = std::make_unique<test::ShellFixture>();
    LENDORA_VERIFY_SHELL(*m_f);
    m_msg = std::make_unique<cMsg>();
    m_msg->setTiming({0, 0});
    m_msg->player().setOutputCheck([] { return false; });
    // Notice windows are counted through their shown text, not as opened windows.
    connect(m_msg.get(), &cMsg::noticeShown, this, [this](NoticeWindow* notice) { m_shown << notice->shownText(); });
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_main = std::make_unique<MDIMain>(m_f->desk(), *m_msg, *m_prompts);
    m_msg->setMainWindow(m_main.get());
    programs::wireDesk(*m_main);
    m_main->resize(1100, 720);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));

    // Modal windows run their own event loop inside the trigger: whatever comes up modally is noted
    // and sent away, whether the shell announced it or not.
    m_modalsSeen.clear();
    m_modalCloser.setInterval(10);
    connect(&m_modalCloser, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks with no visible modal window do nothing, so a hiding window is not recorded twice.
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        m_modalsSeen << windowName(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
        if (modal->isVisible()) {
            // A window that refuses to be cancelled (the locked operator switch) still ends its loop.
            modal->hide();
        }
    });
    m_modalCloser.start();
}

void tst_RightsWalk::cleanup() {
    m_modalCloser.stop();
    // m_main is null when init() stopped before building it; then there is nothing to close.
    if (m_main) {
        closeEverything();
        m_f->desk().setClosing(true);
        m_main->close();
    }
    m_main.reset();
    m_msg.reset();
    m_prompts.reset();
    m_f.reset();
}

void tst_RightsWalk::logInAs(const QString& id, const QStringList& rights) {
    // Operator 001 is the fixture's own account and is not added. Any other id is added with
    // password pw and exactly the given rights.
    if (id != u"001"_s) {
        QVERIFY(m_f->addOperator(id, u"操作员"_s + id, db::hashPassword(u"pw"_s), rights));
    }
    m_f->logIn(id);
    m_main->afterLogin();
    QCOMPARE(m_f->desk().operatorId(), id);
}

Outcome tst_RightsWalk::fire(QAction* action) {
    // The list window is kept and shown again for the next list: a window counts as opened when it
    // is visible now and was not before.
    QList<QMdiSubWindow*> before;
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList()) {
        if (sub->isVisible()) {
            before << sub;
        }
    }
    QList<QWidget*> topBefore;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            topBefore << w;
        }
    }
    const qsizetype modalsBefore = m_modalsSeen.size();
    const qsizetype deskBefore = m_f->notices().count();
    const qsizetype askedBefore = m_prompts->asked.size();
    m_shown.clear();
    const int beepsBefore = m_f->beeps();

    action->trigger();
    // Lets posted show and close events land before the after-state is read.
    QCoreApplication::processEvents();

    Outcome outcome;
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList()) {
        // The background window never counts as opened by an entry.
        if (sub->isVisible() && !before.contains(sub) && sub != m_main->backgroundWindow()) {
            outcome.windows << windowName(sub);
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Notice windows are left out here and reported through shownNotices instead.
        if (w->isVisible() && !topBefore.contains(w) && qobject_cast<NoticeWindow*>(w) == nullptr) {
            outcome.windows << windowName(w);
        }
    }
    outcome.windows << m_modalsSeen.mid(modalsBefore);
    for (qsizetype i = deskBefore; i < m_f->notices().count(); ++i) {
        outcome.deskNotices << m_f->notices().notices().at(i).text;
    }
    for (const QString& text : std::as_const(m_shown)) {
        outcome.shownNotices << text.trimmed(); // the notice window indents its text
    }
    outcome.asked = m_prompts->asked.mid(askedBefore);
    outcome.beeps = m_f->beeps() - beepsBefore;
    // Closing everything now makes the next fire() start from the same state.
    closeEverything();
    return outcome;
}

void tst_RightsWalk::closeEverything() {
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList()) {
        if (sub != m_main->backgroundWindow()) {
            sub->close();
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != m_main.get() && w->isVisible() && qobject_cast<NoticeWindow*>(w) == nullptr) {
            w->close();
        }
    }
    // Windows deleted with deleteLater are destroyed here, so the next snapshot cannot list them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void tst_RightsWalk::noRightsOpensNothingGuarded() {
    logInAs(u"020"_s, {});
    const QByteArray rowsBefore = test::tableDigest(m_f->db());
    const QString settingsPath = m_f->settings().raw().fileName();
    m_f->settings().sync();
    const QByteArray settingsBefore = fileBytes(settingsPath);

    QList<QAction*> actions;
    for (const MenuEntry& entry : mainMenuEntries()) {
        actions << m_main->menuAction(entry.key);
    }
    for (const ToolButton& button : toolBarButtons()) {
        actions << m_main->toolAction(button.key);
    }
    for (QAction* action : actions) {
        QVERIFY(action != nullptr);
        // Keeps everything after the first dot; for example "menu.help.about" gives "help.about".
        // Tool bar actions map to the same keys as menu entries.
        const QString key = action->objectName().section(u'.', 1);
        const MenuEntry* entry = findMenuEntry(key);
        QVERIFY2(entry != nullptr, qPrintable(key));
        const Outcome outcome = fire(action);
        const QString where = action->objectName() + u": "_s + outcome.describe();

        if (!entry->right.isEmpty()) {
            // The refusal names the entry's right. A refused entry must show no window, ask
            // nothing and beep exactly once.
            const QString refusal = u"对不起，您无'"_s + entry->right + u"'权限!请通过管理员为您设置该权限!"_s;
            QVERIFY2(outcome.windows.isEmpty(), qPrintable(where));
            QVERIFY2(outcome.deskNotices == QStringList{refusal}, qPrintable(where));
            QVERIFY2(outcome.shownNotices.isEmpty(), qPrintable(where));
            QVERIFY2(outcome.asked.isEmpty(), qPrintable(where));
            QVERIFY2(outcome.beeps == 1, qPrintable(where));
            continue;
        }
        // Entries that need no right work as for anyone.
        QVERIFY2(outcome.deskNotices.isEmpty(), qPrintable(where));
        QVERIFY2(outcome.beeps == 0, qPrintable(where));
        // Unguarded entries are told apart by key: password and exit ask a question, the operator
        // switch and the help windows open exactly one window, and upgrade asks one question.
        if (key == u"password"_s) {
            QVERIFY2(outcome.asked.value(0) == u"请输入新口令:"_s, qPrintable(where));
        } else if (key == u"exit"_s) {
            QVERIFY2(outcome.asked == QStringList{u"退出系统吗?"_s}, qPrintable(where));
            QVERIFY(m_main->isVisible());
        } else if (key == u"operators.switch"_s || key == u"help.about"_s || key == u"help.search"_s) {
            QVERIFY2(outcome.windows.size() == 1, qPrintable(where));
        } else if (key == u"help.upgrade"_s) {
            QVERIFY2(outcome.asked.size() == 1, qPrintable(where));
        } else {
            // Every other unguarded key must be a window.* entry that opens nothing here.
            QVERIFY2(key.startsWith(u"window."_s), qPrintable(where));
            QVERIFY2(outcome.windows.isEmpty(), qPrintable(where));
        }
    }

    // Nothing the refused entries guard has run: rows, settings and the exit-backup flag as they were.
    QCOMPARE(test::tableDigest(m_f->db()), rowsBefore);
    m_f->settings().sync();
    QCOMPARE(fileBytes(settingsPath), settingsBefore);
    QVERIFY(!m_f->desk().autoBackup());
    QCOMPARE(m_f->desk().operatorId(), u"020"_s);
}

void tst_RightsWalk::administratorOpensEveryEntry() {
    // 001 is logged in with an empty list of rights, yet every guarded entry must open for it.
    logInAs(u"001"_s, {});
    for (const MenuEntry& entry : mainMenuEntries()) {
        if (entry.right.isEmpty()) {
            continue;
        }
        QAction* action = m_main->menuAction(entry.key);
        QVERIFY(action != nullptr);
        // The two SQL entries ask for a statement, so one answer is queued before each is fired.
        if (entry.key == u"sql.update"_s) {
            m_prompts->texts.push_back(u"UPDATE system SET title = title"_s);
        } else if (entry.key == u"sql.query"_s) {
            m_prompts->texts.push_back(u"SELECT name FROM sysuser"_s);
        }
        const Outcome outcome = fire(action);
        const QString where = entry.key + u": "_s + outcome.describe();
        QVERIFY2(outcome.beeps == 0, qPrintable(where));
        QVERIFY2(!outcome.shownNotices.contains(laterVersionText()), qPrintable(where));
        // The update opens no window; its one success notice is its whole outcome.
        if (entry.key == u"sql.update"_s) {
            QVERIFY2(outcome.shownNotices == QStringList{u"成功执行SQL语句！"_s}, qPrintable(where));
            continue;
        }
        QVERIFY2(!outcome.windows.isEmpty(), qPrintable(where));
    }
    // Each tool bar button opens what its menu entry opens.
    for (const ToolButton& button : toolBarButtons()) {
        // Exit only asks a question and opens no window, so it has no window to compare.
        if (button.key == u"exit"_s) {
            continue;
        }
        // Each fire() closes what it opened, so the menu entry starts from the same state as the
        // tool bar button did.
        const Outcome fromBar = fire(m_main->toolAction(button.key));
        const Outcome fromMenu = fire(m_main->menuAction(button.key));
        QVERIFY2(!fromBar.windows.isEmpty(), qPrintable(button.key + u": "_s + fromBar.describe()));
        QCOMPARE(fromBar.windows, fromMenu.windows);
    }
}

void tst_RightsWalk::oneRightOpensOnlyItsEntries_data() {
    QTest::addColumn<QString>("right");
    for (const QString& right : guardingRights()) {
        // One data row per guarding right, named by the right's own text.
        QTest::newRow(right.toUtf8().constData()) << right;
    }
}

void tst_RightsWalk::oneRightOpensOnlyItsEntries() {
    QFETCH(QString, right);
    logInAs(u"030"_s, {right});
    for (const MenuEntry& entry : mainMenuEntries()) {
        // SQL entries are skipped because no answer is queued here, so even the right's holder
        // would see no window.
        if (entry.right.isEmpty() || entry.key.startsWith(u"sql."_s)) {
            continue;
        }
        const Outcome outcome = fire(m_main->menuAction(entry.key));
        const QString where = entry.key + u": "_s + outcome.describe();
        // The holder's entries open with no beep. Every other guarded entry opens nothing and
        // beeps once.
        if (entry.right == right) {
            QVERIFY2(!outcome.windows.isEmpty() && outcome.beeps == 0, qPrintable(where));
        } else {
            QVERIFY2(outcome.windows.isEmpty() && outcome.beeps == 1, qPrintable(where));
        }
    }
}

QTEST_MAIN(tst_RightsWalk)
#include "tst_rightswalk.moc"
