/*
 * Qt Test suite for the catalogue windows, covering the book and periodical record windows,
 * withdrawal, the class tree and the dictionary windows. Each test builds its own ShellFixture
 * (database, desk, clock, notices) and seeds rows with SQL. It then calls the windows' public
 * slots directly and checks the prompts, the notices and the stored rows. The catalogue code
 * reaches the user through a ScriptedPrompts member that init() installs and cleanup() removes and
 * resets. Queued answers are therefore used up in the order the windows ask their questions.
 * shoot() saves layout pictures only when a grab folder is set.
 */
#include "lending/catalogue/ui/cataloguewindows.h"
#include "lending/catalogue/ui/classwindows.h"
#include "lending/catalogue/ui/dictionarywindows.h"
#include "lending/catalogue/ui/itemwindow.h"
#include "lending/catalogue/ui/withdrawalwindow.h"
#include "lending/shell/shellfixture.h"
#include "support/grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <deque>

using namespace lendora;
using namespace lendora::catalogue;
using namespace Qt::StringLiterals;
using lendora::test::ShellFixture;

namespace {

// Answers the windows' questions in order and keeps what they said.
class ScriptedPrompts final : public shell::ShellPrompts {
public:
    // Yes/no answers given in order; when the queue is empty, askYesNo answers No.
    std::deque<bool> answers;
    // Text answers given in order; when the queue is empty, askText returns nullopt, which acts as
    // a cancelled input.
    std::deque<QString> texts;
    // Every yes/no question and text prompt, in the order asked, so a test can check that no
    // unexpected question came up.
    QStringList asked;
    // Messages passed to inform(), in order.
    QStringList told;
    bool askYesNo(QWidget*, const QString& text) override {
        asked << text;
        // A question the test did not plan for gets No, so an unplanned confirmation does not
        // change data.
        if (answers.empty()) {
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    // The trailing bool is ignored; only the prompt is logged.
    std::optional<QString> askText(QWidget*, const QString& prompt, bool) override {
        asked << prompt;
        if (texts.empty()) {
            return std::nullopt;
        }
        QString t = texts.front();
        texts.pop_front();
        return t;
    }
    // File and folder choosers return empty strings, which the windows receive as a cancelled
    // choice.
    void inform(QWidget*, const QString& text) override { told << text; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// Saves a picture of the window for a look at the layout by eye (support/grab.h).
void shoot(QWidget* w, const QString& name) {
    // With no grab folder the function returns without showing the window, so normal runs stay off
    // screen.
    if (lendora::test::grabFolder().isEmpty()) {
        return;
    }
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(lendora::test::grabForReview(w, name));
}

// What a record control shows: its text, or the date as yyyy-MM-dd (empty when it shows no date).
QString shown(QWidget* w) {
    // qobject_cast returns nullptr for a null pointer or another type, so each branch is tried in
    // turn and a missing control falls through to "<no control>".
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText();
    }
    // A date equal to the minimum date is how the control shows "no date", so it reads as empty;
    // any other date reads as yyyy-MM-dd.
    if (auto* d = qobject_cast<QDateEdit*>(w)) {
        return d->date() == d->minimumDate() ? QString() : d->date().toString(u"yyyy-MM-dd"_s);
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        return m->toPlainText();
    }
    // A control name that finds nothing gives this marker, which fails both the equality and the
    // emptiness checks.
    return u"<no control>"_s;
}

// The list row of the record numbered `number`, or -1.
int rowOf(QTreeView* list, const QString& number) {
    // Compares the column-0 text exactly, so "L500" does not match "L5000".
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (list->model()->index(r, 0).data().toString() == number) {
            return r;
        }
    }
    return -1;
}

// Acts like a user click: it makes the row current and then asks the window to show it.
void clickRow(ItemWindow& w, const QString& number) {
    const int row = rowOf(w.list(), number);
    QVERIFY2(row >= 0, qPrintable(number));
    // The current index is set first so that actions that work on the selection (edit, delete) see
    // this row.
    w.list()->setCurrentIndex(w.list()->model()->index(row, 0));
    w.showRow(row);
}

// Returns an empty list for a null widget or one that is not a combo box.
QStringList comboItems(QWidget* w) {
    QStringList items;
    auto* combo = qobject_cast<QComboBox*>(w);
    // The null check is part of the loop condition, so a non-combo widget runs no iterations.
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// Finds a named child of type T; if there is none it logs the name and returns nullptr.
template <class T>
T* child(QWidget* w, const QString& name) {
    T* c = w->findChild<T*>(name);
    if (c == nullptr) {
        qWarning("no control %s", qPrintable(name));
    }
    return c;
}

} // namespace

// Each test function builds its own fixture, so the only state shared between functions is
// m_prompts.
class TestCatalogueWindows : public QObject {
    Q_OBJECT

private slots:
    // Installs the scripted prompts before each test so that catalogue code asks through them and
    // not through real dialogs.
    void init() { setCataloguePrompts(&m_prompts); }
    // Removes the global prompts hook first so that it never points at the member while the member
    // is being replaced.
    void cleanup() {
        setCataloguePrompts(nullptr);
        // Resets the queues and the logs so that one test's leftover answers or prompts never
        // reach the next one.
        m_prompts = ScriptedPrompts();
    }

    // Checks that each of the 13 menu keys maps to a window factory, and that
    // dictionary.readerTypes has none.
    void everyMenuKeyHasAWindow() {
        const QStringList keys = catalogueWindows().keys();
        for (const QString& key :
             {u"dictionary.classes"_s, u"dictionary.locations"_s, u"dictionary.sites"_s, u"dictionary.publishers"_s,
              u"dictionary.departments"_s, u"dictionary.languages"_s, u"dictionary.secrecy"_s, u"dictionary.formats"_s,
              u"dictionary.regions"_s, u"catalogue.books"_s, u"catalogue.bookWithdrawal"_s, u"catalogue.periodicals"_s,
              u"catalogue.periodicalWithdrawal"_s}) {
            QVERIFY2(keys.contains(key), qPrintable(key));
        }
        QVERIFY(!keys.contains(u"dictionary.readerTypes"_s));
    }

    // The book window from the first 增加 to a saved pair of volumes, with the class taken from the
    // picker and the number from 生成编号.
    void bookWindowAddsTwoParts() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        f.logIn(u"001"_s);
        // With prefix "TS", width 8 and counter 15, the generated number is "TS000015": the width
        // counts the prefix, so the digits are padded to 6.
        f.db().exec(u"UPDATE system SET 书籍编号前缀 = 'TS', 书籍编号宽度 = 8, 当前书籍编号 = 15"_s);
        // The desk keeps its own copy of the system options, so it must reload them to see the
        // UPDATE.
        f.desk().loadSystemOptions();
        // Adds one class through the service and keeps its id, so the test can find that node in
        // the picker's tree.
        const qint64 classId = [&] {
            ClassTreeService s(f.db());
            return s.add(u"I247.5-49"_s, u"长篇小说"_s, 0).row.id;
        }();
        // The window is allocated with new because the test deletes it itself and checks that the
        // open-window count then drops back to 0.
        auto* w = new ItemWindow(f.desk(), m_prompts, bookKind(), {},
                                 [&f](QWidget* caller, const QString& purpose, auto picked) {
                                     openClassPicker(f.desk(), caller, purpose, std::move(picked));
                                 });
        QCOMPARE(f.desk().OpenWindowCount(), 1);
        QCOMPARE(w->windowTitle(), u"图书管理"_s);
        shoot(w, u"fTSGL"_s);
        auto* add = child<QPushButton>(w, u"cmdAdd"_s);
        // The first click on 增加 enters add mode and relabels the button as the confirm button; the
        // second click on it saves.
        add->click();
        QCOMPARE(add->text(), u"确定 &O"_s);
        // Command4 (生成编号) fills the number field from the prefix, width and current counter.
        child<QPushButton>(w, u"Command4"_s)->click();
        QCOMPARE(qobject_cast<QLineEdit*>(w->control(u"txtBH"_s))->text(), u"TS000015"_s);
        qobject_cast<QLineEdit*>(w->control(u"txtMC"_s))->setText(u"红楼梦"_s);

        // The class button opens the picker as a child of the window, with purpose 书籍.
        child<QPushButton>(w, u"cmdTSFL"_s)->click();
        auto* picker = w->findChild<FTSFLXZ*>();
        QVERIFY(picker != nullptr);
        QCOMPARE(picker->purpose(), u"书籍"_s);
        shoot(picker, u"FTSFLXZ"_s);
        // The picker tree maps a class id to its node, so the test selects the node from the class
        // added above.
        QTreeWidgetItem* node = picker->treeWidget()->itemFor(classId);
        QVERIFY(node != nullptr);
        picker->treeWidget()->tree()->setCurrentItem(node);
        // The itemClicked signal is emitted by hand because setCurrentItem alone does not emit it,
        // and the picker reacts to the click.
        Q_EMIT picker->treeWidget()->tree()->itemClicked(node, 0);
        picker->choose();
        QCOMPARE(qobject_cast<QLineEdit*>(w->control(u"TxtFLH"_s))->text(), u"I247.5-49"_s);
        QCOMPARE(qobject_cast<QLineEdit*>(w->control(u"TxtTSFL"_s))->text(), u"长篇小说"_s);
        // The class has no books yet, so its sequence number starts at 1 and the call number is
        // "class/sequence": "I247.5-49/1".
        QCOMPARE(qobject_cast<QLineEdit*>(w->control(u"TxtZCH"_s))->text(), u"1"_s);
        QCOMPARE(qobject_cast<QLineEdit*>(w->control(u"TxtSSH"_s))->text(), u"I247.5-49/1"_s);

        // Clicking Options1_3 turns on a volume choice, and then Options1 is checked, which keeps
        // the sequence number unchanged.
        child<QRadioButton>(w, u"Options1_3"_s)->click();
        QVERIFY(child<QRadioButton>(w, u"Options1"_s)->isChecked()); // 种次号不变
        shoot(w, u"fTSGL-adding"_s);
        // Saving with the volume choice stores two rows, 上册 and 下册.
        add->click();
        QCOMPARE(m_prompts.told, QStringList{u"保存成功"_s});
        QCOMPARE(w->mode(), 0);
        QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 书籍资料 WHERE 分卷册号 IN ('上册', '下册')"_s).value().toInt(),
                 2);
        // The two rows use numbers 15 and 16, so the counter moves from 15 to 17.
        QCOMPARE(f.desk().options().books.current, 17);
        QCOMPARE(w->list()->model()->rowCount(), 2); // the opening list shows today's books
        w->close();
        delete w;
        QCOMPARE(f.desk().OpenWindowCount(), 0);
    }

    // The maintenance tree asks about rows without a parent and cleans them up on Yes; "新增同级类别"
    // on the root is refused.
    void classWindowCleansUpAndRefusesSameLevelAtRoot() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        // Parent 99999 matches no class, so this row has no parent in the tree.
        f.db().exec(u"INSERT INTO 图书分类 (分类号, 分类名称, 父号) VALUES ('残', '残留', 99999)"_s);
        // One Yes is queued for the clean-up question that the window asks while it is being
        // built.
        m_prompts.answers = {true};
        // Clears the shared class selection so the window starts with the root selected.
        selectedClass() = {};
        FTSFL w(f.desk(), m_prompts);
        // Exactly one question is asked at construction, and after Yes the row without a parent is
        // gone from the table.
        QCOMPARE(m_prompts.asked, QStringList{ClassTreeService::cleanUpQuestion()});
        QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 图书分类 WHERE 分类号 = '残'"_s).value().toInt(), 0);
        shoot(&w, u"FTSFL"_s);
        w.addSameLevel();
        QCOMPARE(f.notices().last().text, u"根目录不允许添加同级的类别！"_s);
    }

    // Deleting a class with children asks, then takes the subtree from the table and the tree; a
    // tree of a few thousand classes loads whole.
    void classWindowDeletesSubtreeAndLoadsLargeTrees() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        ClassTreeService s(f.db());
        const ClassRow top = s.add(u"测"_s, u"测试"_s, 0).row;
        const ClassRow child = s.add(u"测1"_s, u"测试一"_s, top.id).row;
        s.add(u"测11"_s, u"测试一一"_s, child.id);
        // A recursive CTE inserts 3000 classes "ZZ1" to "ZZ3000" under `child`; with 测11 that
        // gives it 3001 children.
        QVERIFY(f.db()
                    .exec(u"INSERT INTO 图书分类 (分类号, 分类名称, 父号) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                          u"SELECT i + 1 FROM n WHERE i < 3000) SELECT 'ZZ' || i, '类' || i, ? FROM n"_s,
                          {child.id})
                    .ok());
        FTSFL w(f.desk(), m_prompts);
        // Every row has a parent, so building the window asks no clean-up question.
        QVERIFY(m_prompts.asked.isEmpty());
        QVERIFY(w.treeWidget()->itemFor(child.id) != nullptr);
        QCOMPARE(w.treeWidget()->itemFor(child.id)->childCount(), 3001);

        QTreeWidgetItem* node = w.treeWidget()->itemFor(top.id);
        Q_EMIT w.treeWidget()->tree()->itemClicked(node, 0);
        QCOMPARE(selectedClass().name, u"测试"_s);
        m_prompts.answers = {true};
        // Deleting 测试 asks once and then removes the whole subtree, three levels and 3003
        // generated rows, from both the table and the tree.
        w.deleteCurrent();
        QCOMPARE(m_prompts.asked, QStringList{ClassTreeService::deleteQuestion(u"测试"_s)});
        QCOMPARE(f.notices().last().text, u"“测试” 分类已删除!"_s);
        QVERIFY(w.treeWidget()->itemFor(child.id) == nullptr);
        QCOMPARE(f.db()
                     .scalar(u"SELECT COUNT(*) FROM 图书分类 WHERE 分类号 LIKE 'ZZ%' OR 分类号 LIKE '测%'"_s)
                     .value()
                     .toInt(),
                 0);
    }

    // Withdrawal: refused while lent, done for "不可借".
    void withdrawalWindow() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        // B1 is on loan and B2 is not lendable; neither is withdrawn yet.
        f.db().exec(
            u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 在馆状态, 是否注销) VALUES ('B1', '借走的', '借出', ?), "
            u"('B2', '不可借的', '不可借', ?)"_s,
            {false, false});
        WithdrawalWindow w(f.desk(), m_prompts, bookKind());
        QCOMPARE(w.windowTitle(), u"图书注销/剔除"_s);
        // The withdrawal window lists only after search(); both rows are found.
        w.search();
        QCOMPARE(w.list()->model()->rowCount(), 2);
        w.showRow(0);
        QVERIFY(w.withdrawButton()->isEnabled());
        QVERIFY(!w.control(u"txtMC"_s)->isEnabled());
        shoot(&w, u"fTSZX"_s);
        // Withdrawing B1 is refused because it is on loan; B2 is then withdrawn. The two messages
        // come in that order.
        w.withdraw();
        w.showRow(1);
        w.withdraw();
        QCOMPARE(m_prompts.told, (QStringList{u"该书籍已经借出，无法注销！"_s, u"已经注销"_s}));
        QCOMPARE(f.yesNo(u"SELECT 是否注销 FROM 书籍资料 WHERE 书籍编号 = 'B1'"_s), false);
        QCOMPARE(f.yesNo(u"SELECT 是否注销 FROM 书籍资料 WHERE 书籍编号 = 'B2'"_s), true);
    }

    // The dictionary windows: a duplicate is named and selected; shelves keep their name on edit.
    void dictionaryWindows() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        const SimpleDictionary& sites = *findSimpleDictionary(u"dictionary.sites"_s);
        SimpleDictionaryWindow w(f.desk(), m_prompts, sites);
        QCOMPARE(w.windowTitle(), u"馆藏地"_s);
        // The second text, 本馆, repeats the list's existing first row, so adding it is refused.
        m_prompts.texts = {u"二馆"_s, u"本馆"_s};
        w.addEntry();
        // The duplicate notice gives the 1-based position, and the existing row at index 0 is
        // selected; the count grows only by 二馆.
        w.addEntry();
        QCOMPARE(m_prompts.asked.first(), u"请输入馆藏地:"_s);
        QCOMPARE(f.notices().last().text, u"与列表中的第1项重复！"_s);
        QCOMPARE(w.list()->currentRow(), 0);
        QCOMPARE(w.list()->count(), 2);
        shoot(&w, u"fGCD"_s);

        // On edit the shelf name (field 0) is locked and only field 1 can be changed.
        KeyedDictionaryWindow shelves(f.desk(), m_prompts, shelfDictionary(), {});
        shelves.list()->setCurrentItem(shelves.list()->topLevelItem(0));
        shelves.edit();
        QVERIFY(!shelves.field(0)->isEnabled());
        QVERIFY(shelves.field(1)->isEnabled());
        shoot(&shelves, u"fCFDD"_s);
        KeyedDictionaryWindow publishers(f.desk(), m_prompts, publisherDictionary(), {});
        shoot(&publishers, u"fCBS"_s);

        // Run modally the window sits in a dialog of its own: closing that asks while adding.
        QDialog dialog;
        // Hosts the window in a dialog, the way it sits when run modally, so closeWindowFrame acts
        // on the dialog.
        auto* layout = new QVBoxLayout(&dialog);
        auto* inside = new KeyedDictionaryWindow(f.desk(), m_prompts, publisherDictionary(), {});
        layout->addWidget(inside);
        dialog.show();
        // Add mode is what makes closing ask first; the asked log is cleared so that only the
        // close questions are checked.
        inside->add();
        m_prompts.asked.clear();
        // The first close gets No, so the dialog stays; the second gets Yes, so the dialog closes.
        // The same question is asked both times.
        m_prompts.answers = {false, true};
        QVERIFY(!closeWindowFrame(inside));
        QVERIFY(dialog.isVisible());
        QVERIFY(closeWindowFrame(inside));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_prompts.asked, (QStringList{u"取消增加吗？"_s, u"取消增加吗？"_s}));
    }

    // Editing through the window: a new number moves the loans; closing while adding asks first.
    void bookWindowRenumbersAndGuardsTheAdd() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        // The record has sequence 7 and call number K20/7. Its intake date is today, so it appears
        // in the window's opening list.
        f.db().exec(
            u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 入库时间, 中图分类, 种次号, 索取号, 馆藏总量, 馆内剩余, 价格) "
            u"VALUES ('B1', '旧名', ?, 'K20', '7', 'K20/7', 1, 0, 12)"_s,
            {f.clock().today()});
        // A loan row points at B1, so the renumber can be checked on the loans table.
        f.db().exec(u"INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 是否归还) VALUES ('R1', 'B1', '否')"_s);
        ItemWindow w(f.desk(), m_prompts, bookKind(), {}, {});
        QCOMPARE(w.list()->model()->rowCount(), 1);
        w.list()->setCurrentIndex(w.list()->model()->index(0, 0));
        w.showRow(0);
        // Showing a record keeps its stored sequence and call number.
        QCOMPARE(qobject_cast<QLineEdit*>(w.control(u"TxtZCH"_s))->text(), u"7"_s);
        QCOMPARE(qobject_cast<QLineEdit*>(w.control(u"TxtSSH"_s))->text(), u"K20/7"_s);
        // The price 12 is shown with two decimals.
        QCOMPARE(qobject_cast<QLineEdit*>(w.control(u"txtJG"_s))->text(), u"12.00"_s);
        // editPressed switches between entering edit mode (mode 2) and saving.
        w.editPressed();
        QCOMPARE(w.mode(), 2);
        // The number is changed before saving; saving then moves the loan to B100 and keeps the
        // stored call number.
        qobject_cast<QLineEdit*>(w.control(u"txtBH"_s))->setText(u"B100"_s);
        w.editPressed();
        QCOMPARE(m_prompts.told, QStringList{u"修改成功"_s});
        QCOMPARE(f.db().scalar(u"SELECT 书籍编号 FROM 书籍借阅记录"_s).value().toString(), u"B100"_s);
        QCOMPARE(f.db().scalar(u"SELECT 索取号 FROM 书籍资料"_s).value().toString(), u"K20/7"_s);

        // Add mode is mode 1; closing now asks 取消增加吗？ and the queued No keeps the window open.
        w.addPressed();
        QCOMPARE(w.mode(), 1);
        m_prompts.answers = {false};
        QVERIFY(!w.close());
        QCOMPARE(m_prompts.asked, QStringList{u"取消增加吗？"_s});
        // cancel() leaves add mode, so the next close goes ahead.
        w.cancel();
        QVERIFY(w.close());
    }

    // A search of 5001 rows or more asks first; No leaves the list empty.
    void largeSearchAsksFirst() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        // All 5001 rows have a 2020 intake date, so none of them is in today's opening list.
        QVERIFY(
            f.db()
                .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 入库时间) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                      u"SELECT i + 1 FROM n WHERE i < 5001) SELECT 'L' || i, '书', '2020-01-01' FROM n"_s)
                .ok());
        ItemWindow w(f.desk(), m_prompts, bookKind(), {}, {});
        QCOMPARE(w.list()->model()->rowCount(), 0); // nothing came in since yesterday
        // No is for the first search and Yes for the second; the third search must not ask at all.
        m_prompts.answers = {false, true};
        w.search();
        QCOMPARE(m_prompts.asked, QStringList{ItemService::largeListQuestion()});
        QCOMPARE(w.list()->model()->rowCount(), 0);
        // After Yes the full 5001 rows are loaded.
        w.search();
        QCOMPARE(w.list()->model()->rowCount(), 5001);
        qobject_cast<QLineEdit*>(w.findChild<QLineEdit*>(u"txtbhfind"_s))->setText(u"L500"_s);
        // The number filter "L500" matches L500, L5000 and L5001. Only 3 rows match, so no size
        // question is asked, and the log still holds two questions.
        w.search();
        QCOMPARE(w.list()->model()->rowCount(), 3); // L500, L5000, L5001
        QCOMPARE(m_prompts.asked.size(), 2);
    }

    // Showing one record after another shows each as stored: a Null column is an empty control,
    // never the text of the record shown before, and saving an edit of the second record writes
    // none of the first one's texts into it. The kept texts belong to 增加 only.
    void showingARecordShowsOnlyThatRecord_data() {
        // Each data row lists columns that are set on A1 and left NULL on B1, A1's values, and the
        // controls where those values show, all in the same order.
        QTest::addColumn<bool>("periodical");
        QTest::addColumn<QStringList>("columns");  // set on A1, Null on B1
        QTest::addColumn<QStringList>("values");   // A1's
        QTest::addColumn<QStringList>("controls"); // where they show
        // clang-format off
        QTest::newRow("book") << false
            << QStringList{u"主题词"_s, u"出版地点"_s, u"出版日期"_s, u"所属语种"_s, u"密级"_s, u"存放位置"_s, u"馆藏总量"_s, u"入库时间"_s}
            << QStringList{u"历史"_s,   u"北京"_s,     u"2001"_s,     u"eng"_s,      u"秘密"_s, u"A架"_s,      u"3"_s,       u"2026-03-01"_s}
            << QStringList{u"TxtZTC"_s, u"TxtCBDD"_s,  u"TxtCBRQ"_s,  u"CboYZ"_s,    u"CboMJ"_s, u"CboCFWZ"_s,  u"txtZL"_s,   u"dtpRK"_s};
        QTest::newRow("periodical") << true
            << QStringList{u"期刊刊期"_s, u"所属语种"_s, u"主题词"_s, u"出版地点"_s, u"馆内剩余"_s, u"入库时间"_s}
            << QStringList{u"月刊"_s,     u"eng"_s,      u"科普"_s,   u"上海"_s,     u"2"_s,        u"2026-03-01"_s}
            << QStringList{u"TxtQKKQ"_s,  u"CboYZ"_s,    u"TxtZTC"_s, u"TxtCBDD"_s,  u"txtSY"_s,    u"dtpRK"_s};
        // clang-format on
    }
    void showingARecordShowsOnlyThatRecord() {
        QFETCH(bool, periodical);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, values);
        QFETCH(QStringList, controls);
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        f.logIn(u"001"_s);
        const ItemKind& kind = periodical ? periodicalKind() : bookKind();
        // One placeholder for each column plus two for the number and title; the book row's 8
        // columns give 10 "?".
        const QString marks = QStringList(columns.size() + 2, u"?"_s).join(u", "_s);
        // The table and the number and title column names come from the kind, so the same test
        // covers books and periodicals.
        const QString insert = u"INSERT INTO %1 (%2, %3, %4) VALUES (%5)"_s.arg(
            kind.table, kind.numberColumn, kind.titleColumn, columns.join(u", "_s), marks);
        QVariantList a1{u"A1"_s, u"甲"_s};
        QVariantList b1{u"B1"_s, u"乙"_s};
        // B1 gets an invalid QVariant for each column, which is bound as NULL.
        for (const QString& v : values) {
            a1 << v;
            b1 << QVariant();
        }
        QVERIFY(f.db().exec(insert, a1).ok());
        QVERIFY(f.db().exec(insert, b1).ok());

        ItemWindow w(f.desk(), m_prompts, kind, {}, {});
        w.search();
        // A1 is shown first so that its values are in the controls before B1 is shown.
        clickRow(w, u"A1"_s);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            QCOMPARE(shown(w.control(controls.at(i))), values.at(i));
        }
        // Each control must now be empty, not still showing A1's text; for dates, empty means the
        // minimum date.
        clickRow(w, u"B1"_s);
        for (const QString& c : controls) {
            QVERIFY2(shown(w.control(c)).isEmpty(), qPrintable(c + u": "_s + shown(w.control(c))));
        }
        QCOMPARE(shown(w.control(u"txtMC"_s)), u"乙"_s);
        shoot(&w, kind.windowName + u"-null-record"_s);

        // An edit of B1 that changes only the title is saved; afterwards every listed column must
        // still be NULL, so no leftover A1 text was written.
        w.editPressed();
        qobject_cast<QLineEdit*>(w.control(u"txtMC"_s))->setText(u"乙二"_s);
        w.editPressed();
        QCOMPARE(m_prompts.told, QStringList{u"修改成功"_s});
        // Reads B1 back directly to check the columns as stored, not as shown.
        db::Query q(f.db(), u"SELECT * FROM %1 WHERE %2 = 'B1'"_s.arg(kind.table, kind.numberColumn));
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.text(kind.titleColumn), u"乙二"_s);
        for (const QString& c : columns) {
            QVERIFY2(q.isNull(c), qPrintable(c + u" = "_s + q.text(c)));
        }
        q.finish();

        // 增加 after A1 keeps A1's kept texts for the new record; after B1 the window's own.
        w.search();
        // 增加 after A1 carries over some of A1's texts (subject or periodicity) and sets the status
        // to 在馆.
        clickRow(w, u"A1"_s);
        w.addPressed();
        QCOMPARE(shown(w.control(u"CboZT"_s)), u"在馆"_s);
        if (!periodical) {
            QCOMPARE(shown(w.control(u"TxtZTC"_s)), u"历史"_s);
        } else {
            QCOMPARE(shown(w.control(u"TxtQKKQ"_s)), u"月刊"_s);
        }
        w.cancel();
        clickRow(w, u"B1"_s);
        // 增加 after B1 falls back to the window defaults: total 1, today's date and price 0.00.
        w.addPressed();
        QCOMPARE(shown(w.control(u"txtZL"_s)), u"1"_s);
        QCOMPARE(shown(w.control(u"dtpRK"_s)), f.clock().today().toString(u"yyyy-MM-dd"_s));
        QCOMPARE(shown(w.control(u"txtJG"_s)), u"0.00"_s);
        w.cancel();
    }

    // Deleting a book from the list of the day's additions takes that row out and keeps the list:
    // no search of the whole catalogue, no question about its size.
    void deletingKeepsTheList() {
        // The 5001 old rows make a full catalogue search ask the size question. The test checks
        // that deleting never triggers it.
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        QVERIFY(
            f.db()
                .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 入库时间) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                      u"SELECT i + 1 FROM n WHERE i < 5001) SELECT 'L' || i, '书', '2020-01-01' FROM n"_s)
                .ok());
        // Three rows dated today make up the opening list.
        for (const QString& number : {u"R1"_s, u"R2"_s, u"R3"_s}) {
            QVERIFY(f.db()
                        .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 入库时间) VALUES (?, '新到', ?)"_s,
                              {number, f.clock().today()})
                        .ok());
        }
        ItemWindow w(f.desk(), m_prompts, bookKind(), {}, {});
        QCOMPARE(w.list()->model()->rowCount(), 3);
        clickRow(w, u"R2"_s);
        QCOMPARE(shown(w.control(u"txtBH"_s)), u"R2"_s);
        // One Yes for each of the two deletes; any extra question would get No.
        m_prompts.answers = {true, true};
        w.deletePressed();
        QCOMPARE(m_prompts.asked, QStringList{u"真的删除 'R2'吗?"_s});
        QCOMPARE(w.list()->model()->rowCount(), 2);
        // The list keeps its order without the deleted row: R3 first, then R1.
        QCOMPARE(rowOf(w.list(), u"R3"_s), 0);
        QCOMPARE(rowOf(w.list(), u"R1"_s), 1);
        // After the delete the form is cleared and 删除 is disabled until another row is shown.
        QVERIFY(shown(w.control(u"txtBH"_s)).isEmpty());
        QVERIFY(!w.findChild<QPushButton*>(u"cmdDelete"_s)->isEnabled());
        // 5001 + 3 − 1 = 5003 rows remain; only R2 was removed.
        QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toInt(), 5003);
        // The next delete works on the list as it now stands.
        clickRow(w, u"R1"_s);
        // Deleting again uses the shortened list, with R1 shown through clickRow.
        w.deletePressed();
        QCOMPARE(m_prompts.asked.last(), u"真的删除 'R1'吗?"_s);
        QCOMPARE(w.list()->model()->rowCount(), 1);
        QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 书籍资料 WHERE 书籍编号 = 'R1'"_s).value().toInt(), 0);
    }

    // A shelf, a publisher or a language added, changed or deleted in its dictionary window reaches
    // the record windows already open; what a record control shows stays as it was.
    void dictionaryChangesReachOpenRecordWindows() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        // Both record windows are opened before any dictionary change, so the updates have to
        // reach windows that already exist.
        ItemWindow books(f.desk(), m_prompts, bookKind(), {}, {});
        ItemWindow periodicals(f.desk(), m_prompts, periodicalKind(), {}, {});
        books.addPressed();
        // The books window is in add mode with its own shelf text, which must survive the refresh
        // of the combo box items.
        qobject_cast<QComboBox*>(books.control(u"CboCFWZ"_s))->setCurrentText(u"正在录入"_s);

        KeyedDictionaryWindow shelves(f.desk(), m_prompts, shelfDictionary(), {});
        // The first add() opens an empty entry; the second, after the fields are filled, saves it.
        shelves.add();
        qobject_cast<QLineEdit*>(shelves.field(0))->setText(u"三楼A架"_s);
        qobject_cast<QComboBox*>(shelves.field(1))->setCurrentText(u"本馆"_s);
        shelves.add();
        QVERIFY(comboItems(books.control(u"CboCFWZ"_s)).contains(u"三楼A架"_s));
        QVERIFY(comboItems(periodicals.control(u"CboCFWZ"_s)).contains(u"三楼A架"_s));
        // After the refresh the combo box holds the new shelf but still shows the typed text.
        QCOMPARE(shown(books.control(u"CboCFWZ"_s)), u"正在录入"_s);

        QTreeWidgetItem* row = shelves.list()->findItems(u"三楼A架"_s, Qt::MatchExactly).value(0);
        QVERIFY(row != nullptr);
        shelves.list()->setCurrentItem(row);
        // Deleting asks once; Yes removes the shelf from both windows' combo boxes.
        m_prompts.answers = {true};
        shelves.remove();
        QVERIFY(!comboItems(books.control(u"CboCFWZ"_s)).contains(u"三楼A架"_s));
        QVERIFY(!comboItems(periodicals.control(u"CboCFWZ"_s)).contains(u"三楼A架"_s));

        KeyedDictionaryWindow publishers(f.desk(), m_prompts, publisherDictionary(), {});
        publishers.add();
        qobject_cast<QLineEdit*>(publishers.field(0))->setText(u"978-7-5327"_s);
        qobject_cast<QLineEdit*>(publishers.field(1))->setText(u"上海译文出版社测试"_s);
        publishers.add();
        for (ItemWindow* w : {&books, &periodicals}) {
            // Publishers reach the record windows through the completer on the publisher field,
            // not through a combo box.
            QCompleter* completer = qobject_cast<QLineEdit*>(w->control(u"txtCBS"_s))->completer();
            QVERIFY(completer != nullptr);
            QStringList offered;
            for (int i = 0; i < completer->model()->rowCount(); ++i) {
                offered << completer->model()->index(i, 0).data().toString();
            }
            QVERIFY(offered.contains(u"上海译文出版社测试"_s));
        }

        // A language added through the simple dictionary window appears in both windows' language
        // combo boxes.
        SimpleDictionaryWindow languages(f.desk(), m_prompts, *findSimpleDictionary(u"dictionary.languages"_s));
        m_prompts.texts = {u"fre"_s};
        languages.addEntry();
        QVERIFY(comboItems(books.control(u"CboYZ"_s)).contains(u"fre"_s));
        QVERIFY(comboItems(periodicals.control(u"CboYZ"_s)).contains(u"fre"_s));
        // Leaves add mode before the windows are destroyed.
        books.cancel();
    }

    // Only checks the periodical window's title and grabs the periodical record and withdrawal
    // windows for a look by eye.
    void periodicalWindowShot() {
        ShellFixture f;
        QVERIFY2(f.ok(), qPrintable(f.error()));
        ItemWindow w(f.desk(), m_prompts, periodicalKind(), {}, {});
        QCOMPARE(w.windowTitle(), u"期刊管理"_s);
        shoot(&w, u"fQKGL"_s);
        WithdrawalWindow z(f.desk(), m_prompts, periodicalKind());
        shoot(&z, u"fQKZX"_s);
    }

private:
    // Shared by all test functions; init() installs it and cleanup() resets it between tests.
    ScriptedPrompts m_prompts;
};

QTEST_MAIN(TestCatalogueWindows)
#include "tst_cataloguewindows.moc"
