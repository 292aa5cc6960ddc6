#include "db/generator.h"
#include "lending/shell/cmsg.h"
#include "lending/shell/menutable.h"
#include "lending/shell/shellfixture.h"
#include "lending/shell/shellprompts.h"
#include "programs/lendora/deskwiring.h"
#include "programs/lendora/quietprompts.h"
#include "support/grab.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>
#include <optional>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

namespace {

using test::QuietPrompts;

void grabForReview(QWidget* widget, const QString& name) {
    QVERIFY(lendora::test::grabForReview(widget, name));
}

// The button a librarian leaves a window with: 退出, 关闭, 关 闭, 取消 of a window that only shows.
QPushButton* leaveButton(QWidget* window) {
    for (const QString& name : {u"cmdExit"_s, u"cmdClose"_s, u"CmdClose"_s}) {
        if (auto* button = window->findChild<QPushButton*>(name)) {
            return button;
        }
    }
    for (auto* button : window->findChildren<QPushButton*>()) {
        const QString text = button->text();
        if (text == u"退出"_s || text == u"退出当前界面"_s || text == u"关 闭"_s || text == u"取消"_s) {
            return button;
        }
    }
    return nullptr;
}

// Whether every column of `view` is in sight without scrolling.
bool showsAllColumns(const QTreeView* view) {
    return view->header()->length() <= view->viewport()->width();
}

} // namespace

// The lending desk as the program wires it, used as a librarian does through the day: windows
// opened from the menu and the tool bar, left with their own buttons, opened again, at the size of
// a common desk screen.
class tst_DeskWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void borrowWindowLeftWithExitOpensAgainAlone();
    void everyWindowLeavesWithItsFrame();
    void returnWindowShowsItsColumnsAndTheOperator();
    void bookWindowShowsItsList();

private:
    QList<QMdiSubWindow*> visibleFrames() const;
    QMdiSubWindow* open(const QString& key);

    std::unique_ptr<test::ShellFixture> m_f;
    std::unique_ptr<cMsg> m_msg;
    std::unique_ptr<QuietPrompts> m_prompts;
    std::unique_ptr<MDIMain> m_main;
    QTimer m_modalCloser;
};

void tst_DeskWindows::init() {
    m_f = std::make_unique<test::ShellFixture>();
    LENDORA_VERIFY_SHELL(*m_f);
    m_msg = std::make_unique<cMsg>();
    m_msg->setTiming({0, 0});
    m_msg->player().setOutputCheck([] { return false; });
    m_prompts = std::make_unique<QuietPrompts>();
    m_main = std::make_unique<MDIMain>(m_f->desk(), *m_msg, *m_prompts);
    m_msg->setMainWindow(m_main.get());
    programs::wireDesk(*m_main);
    // The desk maximised on a 1440×900 screen, less the panel.
    m_main->resize(1440, 860);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_f->logIn(u"001"_s);
    m_main->afterLogin();

    // A window that asks something modally on its way is answered with its cancel.
    m_modalCloser.setInterval(10);
    connect(&m_modalCloser, &QTimer::timeout, this, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    m_modalCloser.start();
}

void tst_DeskWindows::cleanup() {
    m_modalCloser.stop();
    if (m_main) {
        m_f->desk().setClosing(true);
        m_main->close();
    }
    m_main.reset();
    m_msg.reset();
    m_prompts.reset();
    m_f.reset();
}

// The visible child windows, but the one shared list window: it is kept for the next list and
// only hides when closed.
QList<QMdiSubWindow*> tst_DeskWindows::visibleFrames() const {
    QList<QMdiSubWindow*> frames;
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList()) {
        if (sub->isVisible() && sub != m_main->backgroundWindow() &&
            (sub->widget() == nullptr || sub->widget()->objectName() != u"fPView"_s)) {
            frames << sub;
        }
    }
    return frames;
}

QMdiSubWindow* tst_DeskWindows::open(const QString& key) {
    m_main->menuAction(key)->trigger();
    QCoreApplication::processEvents();
    return qobject_cast<QMdiSubWindow*>(m_main->openedWindow(key));
}

// The day's first loan, 退出, the next reader: one window each time, never an empty frame; a second
// click on the entry brings the open window forward instead of a second one.
void tst_DeskWindows::borrowWindowLeftWithExitOpensAgainAlone() {
    QPointer<QMdiSubWindow> borrow = open(u"circulation.borrow"_s);
    QVERIFY(borrow);
    QCOMPARE(borrow->widget()->objectName(), u"fJC2"_s);
    QTest::mouseClick(borrow->widget()->findChild<QPushButton*>(u"cmdExit"_s), Qt::LeftButton);
    QTRY_VERIFY(borrow.isNull());
    QVERIFY(visibleFrames().isEmpty());

    borrow = open(u"circulation.borrow"_s);
    QVERIFY(borrow);
    QCOMPARE(visibleFrames().size(), 1);
    QPointer<QMdiSubWindow> giveBack = open(u"circulation.return"_s);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), giveBack.data());
    m_main->toolAction(u"circulation.borrow"_s)->trigger();
    m_main->menuAction(u"circulation.borrow"_s)->trigger();
    QCOMPARE(visibleFrames().size(), 2);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), borrow.data());
    grabForReview(m_main.get(), u"desk-borrow-and-return"_s);
}

// Every window of the desk, left the way its own button leaves it (or closed, where it has none),
// takes its frame along; opened again it comes alone.
void tst_DeskWindows::everyWindowLeavesWithItsFrame() {
    QStringList walked;
    for (const MenuEntry& entry : mainMenuEntries()) {
        if (entry.modal || entry.right.isEmpty() || entry.key.startsWith(u"sql."_s)) {
            continue;
        }
        QPointer<QMdiSubWindow> frame = open(entry.key);
        if (!frame) {
            continue; // a list in the shared list window, or no window of its own
        }
        const QString where = entry.key + u" ("_s + frame->widget()->objectName() + u')';
        walked << frame->widget()->objectName();
        QVERIFY2(visibleFrames().size() == 1, qPrintable(where));
        QVERIFY2(m_main->mdiArea()->viewport()->rect().contains(frame->geometry()), qPrintable(where));
        if (QPushButton* leave = leaveButton(frame->widget())) {
            leave->click();
        } else {
            frame->widget()->close();
        }
        QTRY_VERIFY2(frame.isNull() || !frame->isVisible(), qPrintable(where));
        QTRY_VERIFY2(visibleFrames().isEmpty(), qPrintable(where));

        frame = open(entry.key);
        QVERIFY2(frame && visibleFrames().size() == 1, qPrintable(where));
        m_main->menuAction(entry.key)->trigger();
        QVERIFY2(visibleFrames().size() == 1, qPrintable(where));
        frame->close();
        QTRY_VERIFY2(visibleFrames().isEmpty(), qPrintable(where));
    }
    // The walk met the windows of the day's work, not only lists.
    for (const QString& name : {u"fJC2"_s, u"fGH"_s, u"fXJ"_s, u"fFindTS"_s}) {
        QVERIFY2(walked.contains(name), qPrintable(walked.join(u", "_s)));
    }
}

// The return window at 1440×900: every column of both lists in sight, and the operator's whole
// name in the reader's current loans.
void tst_DeskWindows::returnWindowShowsItsColumnsAndTheOperator() {
    db::GeneratorOptions options;
    options.books = 40;
    options.readers = 1;
    options.loans = 4;
    options.openLoanShare = 0.1;
    options.today = m_f->clock().today();
    QVERIFY(db::generateLibrary(m_f->db(), options).ok());
    const QString reader = m_f->db()
                               .scalar(u"SELECT MIN(读者编号) FROM 书籍借阅记录 WHERE 是否归还 = ?"_s, {u"未归还"_s})
                               .value()
                               .toString();
    QVERIFY(!reader.isEmpty());

    QMdiSubWindow* frame = open(u"circulation.return"_s);
    QVERIFY(frame);
    auto* items = frame->widget()->findChild<QTreeWidget*>(u"LvwGH"_s);
    auto* loans = frame->widget()->findChild<QTreeWidget*>(u"LvwDQ"_s);
    QVERIFY(items && loans);
    auto* number = frame->widget()->findChild<QLineEdit*>(u"TxtBH"_s);
    number->setText(reader);
    QTest::keyClick(number, Qt::Key_Return);
    QTRY_VERIFY(loans->topLevelItemCount() > 0);
    grabForReview(m_main.get(), u"desk-return"_s);

    QVERIFY2(showsAllColumns(items),
             qPrintable(u"%1 > %2"_s.arg(items->header()->length()).arg(items->viewport()->width())));
    QVERIFY2(showsAllColumns(loans),
             qPrintable(u"%1 > %2"_s.arg(loans->header()->length()).arg(loans->viewport()->width())));
    const int operatorColumn = 8;
    QCOMPARE(loans->headerItem()->text(operatorColumn), u"操作员"_s);
    QCOMPARE(loans->topLevelItem(0)->text(operatorColumn), u"系统管理员"_s);
    QVERIFY(loans->columnWidth(operatorColumn) >=
            static_cast<const QAbstractItemView*>(loans)->sizeHintForColumn(operatorColumn));
    // Both lists share what the reader's panel leaves of a 900-pixel screen.
    for (QTreeWidget* list : {items, loans}) {
        QVERIFY2(list->viewport()->height() >= 4 * (list->fontMetrics().height() + 2), qPrintable(list->objectName()));
    }
}

// The book window at 1440×900 shows a list of books, not three rows of it.
void tst_DeskWindows::bookWindowShowsItsList() {
    QMdiSubWindow* frame = open(u"catalogue.books"_s);
    QVERIFY(frame);
    auto* list = frame->widget()->findChild<QTreeView*>(u"Lvw"_s);
    QVERIFY(list);
    grabForReview(m_main.get(), u"desk-books"_s);
    const int row = list->fontMetrics().height() + 4;
    QVERIFY2(list->viewport()->height() >= 8 * row, qPrintable(u"%1 rows"_s.arg(list->viewport()->height() / row)));
    QVERIFY(m_main->mdiArea()->viewport()->rect().contains(frame->geometry()));
}

QTEST_MAIN(tst_DeskWindows)
#include "tst_deskwindows.moc"
