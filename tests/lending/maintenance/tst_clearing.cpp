/*
 * Tests clearData, which empties the tables named by a ClearTarget, using a fresh TestDatabase for
 * each test. Each test calls seed to put one row in every table of kRows, runs clearData, then
 * counts rows table by table: tables the target must empty end at zero, and every other table
 * keeps its row. Other tests check the refusal given for a nonzero third argument, check that a
 * failing statement leaves every table as seeded with no transaction open, and check the
 * confirmation texts.
 */
#include "lending/maintenance/clearing.h"
#include "support/testdatabase.h"

#include <QTest>

using namespace lendora;
using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

// Registers ClearTarget with the meta-type system, which QTest::addColumn and QFETCH need to carry
// the enum through the data table.
Q_DECLARE_METATYPE(lendora::maintenance::ClearTarget)

namespace {

// One row in every table a button may touch, and in some it must never touch.
const QList<QPair<QString, QString>> kRows{
    {u"期刊资料"_s, u"INSERT INTO 期刊资料 (期刊编号) VALUES ('1')"_s},
    {u"期刊借阅记录"_s, u"INSERT INTO 期刊借阅记录 (期刊编号) VALUES ('1')"_s},
    {u"书籍资料"_s, u"INSERT INTO 书籍资料 (书籍编号) VALUES ('1')"_s},
    {u"书籍借阅记录"_s, u"INSERT INTO 书籍借阅记录 (书籍编号) VALUES ('1')"_s},
    {u"费用明细"_s, u"INSERT INTO 费用明细 (读者编号) VALUES ('1')"_s},
    {u"读者充值"_s, u"INSERT INTO 读者充值 (读者编号) VALUES ('1')"_s},
    {u"部门"_s, u"INSERT INTO 部门 (部门) VALUES ('教务处')"_s},
    {u"存放位置"_s, u"INSERT INTO 存放位置 (存放位置) VALUES ('一楼')"_s},
    {u"读者类型"_s, u"INSERT INTO 读者类型 (类型名称) VALUES ('教师')"_s},
    {u"读者资料"_s, u"INSERT INTO 读者资料 (读者编号) VALUES ('1')"_s},
    {u"图书分类"_s, u"INSERT INTO 图书分类 (分类号) VALUES ('A')"_s},
    {u"馆藏地"_s, u"INSERT INTO 馆藏地 (馆藏地) VALUES ('分馆')"_s},
    {u"出版社"_s, u"INSERT INTO 出版社 (出版社名称) VALUES ('中华书局')"_s},
    {u"sysuser"_s, QString()},
    {u"system"_s, QString()},
};

// Builds the query by appending the table name, so callers pass only names taken from kRows or
// written as literals.
int count(db::Database& db, const QString& table) {
    return db.scalar(u"SELECT COUNT(*) FROM "_s + table).value().toInt();
}

// Returns false at the first insert that fails and leaves earlier rows in place. sysuser and
// system have no statement and are skipped, yet emptiesItsTablesOnly still requires rows in them,
// so those rows must come with the test database.
bool seed(db::Database& db) {
    for (const auto& [table, sql] : kRows) {
        if (!sql.isEmpty() && !db.exec(sql).ok()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Clearing the data of chosen tables.
class tst_Clearing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptiesItsTablesOnly_data();
    void emptiesItsTablesOnly();
    void refusedWhileDataWindowsAreOpen();
    void aFailingStatementUndoesTheOthers();
    void questions();
};

// Each row lists the tables a target must leave empty, and every other kRows table must keep its
// row. For All that is eleven of the fifteen, so 馆藏地, 出版社, sysuser and system must survive.
void tst_Clearing::emptiesItsTablesOnly_data() {
    QTest::addColumn<ClearTarget>("target");
    QTest::addColumn<QStringList>("emptied");
    // clang-format off
    QTest::newRow("loans")        << ClearTarget::Loans       << QStringList{u"期刊借阅记录"_s, u"书籍借阅记录"_s};
    QTest::newRow("books")        << ClearTarget::Books       << QStringList{u"书籍资料"_s};
    // Readers go, their deposits and ledger rows stay.
    QTest::newRow("readers")      << ClearTarget::Readers     << QStringList{u"读者资料"_s};
    QTest::newRow("periodicals")  << ClearTarget::Periodicals << QStringList{u"期刊资料"_s};
    QTest::newRow("reader types") << ClearTarget::ReaderTypes << QStringList{u"读者类型"_s};
    QTest::newRow("classes")      << ClearTarget::Classes     << QStringList{u"图书分类"_s};
    QTest::newRow("locations")    << ClearTarget::Locations   << QStringList{u"存放位置"_s};
    QTest::newRow("ledger")       << ClearTarget::Ledger      << QStringList{u"费用明细"_s};
    QTest::newRow("all")          << ClearTarget::All         << QStringList{u"期刊资料"_s, u"期刊借阅记录"_s,
        u"书籍资料"_s, u"书籍借阅记录"_s, u"费用明细"_s, u"读者充值"_s, u"部门"_s, u"存放位置"_s, u"读者类型"_s,
        u"读者资料"_s, u"图书分类"_s};
    // clang-format on
}

void tst_Clearing::emptiesItsTablesOnly() {
    QFETCH(ClearTarget, target);
    QFETCH(QStringList, emptied);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(seed(t.db()));
    // Sets the counter to 42 before clearing, so the last comparison can tell a kept counter from
    // one the clear reset.
    QVERIFY(t.db().exec(u"UPDATE system SET 当前书籍编号 = 42"_s).ok());
    // A third argument of 0 lets the clear run; refusedWhileDataWindowsAreOpen passes 1 and gets a
    // refusal instead.
    const ClearOutcome out = clearData(t.db(), target, 0);
    QVERIFY(out.cleared);
    QCOMPARE(out.message, u"已完成本次清空!"_s);
    // Walking all of kRows, not only the emptied list, catches a target that clears too much as
    // well as one that clears too little.
    for (const auto& [table, sql] : kRows) {
        Q_UNUSED(sql)
        if (emptied.contains(table)) {
            QVERIFY2(count(t.db(), table) == 0, qPrintable(table));
        } else {
            QVERIFY2(count(t.db(), table) > 0, qPrintable(table));
        }
    }
    // The numbering goes on where it was.
    QCOMPARE(t.db().scalar(u"SELECT 当前书籍编号 FROM system"_s).value().toInt(), 42);
}

void tst_Clearing::refusedWhileDataWindowsAreOpen() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(seed(t.db()));
    const ClearOutcome out = clearData(t.db(), ClearTarget::All, 1);
    QVERIFY(out.refused);
    QVERIFY(!out.cleared);
    QCOMPARE(out.message, u"请关闭打开的窗口!"_s);
    QCOMPARE(count(t.db(), u"读者资料"_s), 1);
    QCOMPARE(count(t.db(), u"书籍资料"_s), 1);
}

void tst_Clearing::aFailingStatementUndoesTheOthers() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(seed(t.db()));
    // The last statement of the button fails: the ten before it must not stay done.
    QVERIFY(t.db().exec(u"DROP TABLE 图书分类"_s).ok());
    // With 图书分类 gone its delete cannot run, and the seeded rows still present in 期刊资料 and 读者资料
    // show that the earlier deletes were undone.
    const ClearOutcome out = clearData(t.db(), ClearTarget::All, 0);
    QVERIFY(!out.cleared);
    // A failure is reported through notice with message left empty, while a success puts the
    // completion text in message.
    QVERIFY(!out.notice.isEmpty());
    QVERIFY(out.message.isEmpty());
    QCOMPARE(count(t.db(), u"期刊资料"_s), 1);
    QCOMPARE(count(t.db(), u"读者资料"_s), 1);
    QVERIFY(!t.db().inTransaction());
}

void tst_Clearing::questions() {
    QCOMPARE(clearFirstQuestion(ClearTarget::Books),
             u"提示：此操作将清空指定数据！\n清空数据前请备份数据。是否真的清空数据？"_s);
    QCOMPARE(clearFirstQuestion(ClearTarget::All),
             u"提示：此操作将清空系统所有数据！\n清空数据前请备份数据。是否真的清空所有数据？"_s);
    // Nine targets, the same number as the rows of emptiesItsTablesOnly_data.
    QCOMPARE(clearTargets().size(), 9);
}

QTEST_GUILESS_MAIN(tst_Clearing)
#include "tst_clearing.moc"
