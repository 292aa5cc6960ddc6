/*
 * Checks the schema and data handling that both engines must share. Whole-table reads must return
 * the columns defined by findTable, in the same order. A new database must hold its seed rows and
 * an administrator with a hashed password. Typed values must come back through Query's accessors
 * exactly as they went in. The dialect's LIKE operator must ignore case while the pattern stays a
 * bound value. Each test opens its own TestDatabase.
 */
#include "core/password.h"
#include "db/schema.h"
#include "db/upgrade.h"
#include "support/testdatabase.h"

#include <QTest>

using namespace lendora;
using namespace lendora::db;
using lendora::test::TestDatabase;

namespace {
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Returns the names a SELECT * reports, passed through canonicalColumnName so differences in
// engine spelling, such as letter case, do not matter. When the query fails it returns a single
// error entry, so the later comparison fails and shows the engine's message.
QStringList selectStarColumns(Database& db, const QString& table) {
    Query q(db, QStringLiteral("SELECT * FROM %1").arg(table));
    if (!q.exec()) {
        return {QStringLiteral("error: ") + q.error().description};
    }
    QStringList names;
    for (int i = 0; i < q.columnCount(); ++i) {
        names << canonicalColumnName(q.columnName(i), table);
    }
    return names;
}
} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private slots:
    // Whole-table lists take the first column as the key and show the columns in table order.
    void wholeTableListsKeepTheColumnOrder_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("firstColumn");
        QTest::addColumn<int>("columnCount");
        // Each row gives the expected number of columns and the key column that must come first.
        QTest::newRow("books") << u8("书籍资料") << u8("书籍编号") << 46;
        QTest::newRow("periodicals") << u8("期刊资料") << u8("期刊编号") << 47;
        QTest::newRow("readers") << u8("读者资料") << u8("读者编号") << 21;
        QTest::newRow("reader types") << u8("读者类型") << u8("类型名称") << 15;
        QTest::newRow("publishers") << u8("出版社") << QStringLiteral("ISBN") << 3;
        QTest::newRow("fee ledger") << u8("费用明细") << QStringLiteral("ID") << 10;
    }
    void wholeTableListsKeepTheColumnOrder() {
        QFETCH(QString, table);
        QFETCH(QString, firstColumn);
        QFETCH(int, columnCount);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        const QStringList columns = selectStarColumns(t.db(), table);
        QCOMPARE(columns.size(), columnCount);
        QCOMPARE(columns.first(), firstColumn);
        // The whole list must equal the definition's order, not just the count and the first name.
        QCOMPARE(columns, findTable(table)->columnNames());
    }

    void newDatabaseStartsWithWhatALibraryNeeds() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        QCOMPARE(readSchemaVersion(db).value(), kCurrentVersion);

        Query system(db, QStringLiteral("SELECT * FROM system"));
        QVERIFY(system.exec());
        // The system table must hold exactly one row, as the final next() check confirms.
        QVERIFY(system.next());
        QCOMPARE(system.integer(u8("书籍编号宽度")), 8);
        QCOMPARE(system.integer(u8("期刊编号宽度")), 5);
        QCOMPARE(system.integer(u8("读者编号宽度")), 5);
        QCOMPARE(system.integer(u8("当前书籍编号")), 1);
        QCOMPARE(system.integer(u8("当前读者编号")), 1);
        QCOMPARE(system.integer(u8("借书证有效期")), 5);
        QVERIFY(!system.next());

        Query admin(db, u8("SELECT * FROM sysUser WHERE 工作号码 = ?"), {QStringLiteral("001")});
        QVERIFY(admin.exec());
        QVERIFY(admin.next());
        // The seeded operator 001 must have yes in every right column; the failure message names
        // the column that does not.
        for (const QString& right : operatorRightColumns()) {
            QVERIFY2(admin.yesNo(right), qPrintable(right));
        }
        const QString stored = admin.text(QStringLiteral("PASSWORD"));
        QVERIFY(isHashedPassword(stored));
        // The stored password is a hash of 001. The check is exact, so 001 with a trailing space
        // must be rejected; nothing is trimmed.
        QVERIFY(verifyPassword(QStringLiteral("001"), stored));
        QVERIFY(!verifyPassword(QStringLiteral("001 "), stored));

        // Exactly 22 classification rows have 父号 0, meaning they sit at the top level.
        QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM 图书分类 WHERE 父号 = 0")).value().toInt(), 22);
        QCOMPARE(
            db.scalar(u8("SELECT 分类名称 FROM 图书分类 WHERE 分类号 = ?"), {QStringLiteral("I")}).value().toString(),
            u8("文学"));
        QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM 馆藏地 WHERE 馆藏地 = ?"), {u8("本馆")}).value().toInt(), 1);
        QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM 印刷版面")).value().toInt(), 2);
        QCOMPARE(
            db.scalar(u8("SELECT COUNT(*) FROM 所属语种 WHERE 所属语种 = ?"), {QStringLiteral("chi")}).value().toInt(),
            1);
        QVERIFY(db.scalar(u8("SELECT COUNT(*) FROM 读者类型")).value().toInt() >= 1);
    }

    // Values come back as they went in: money exact to four decimals, whole days, yes/no, bytes.
    void valuesRoundTrip() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        // The bytes include a zero byte and 0xff, and the length is given so the zero byte does
        // not end the array early.
        const QByteArray picture("\x89PNG\r\n\x1a\n\0\xff", 10);
        const QDateTime arrival(QDate(2026, 3, 2), QTime(14, 5, 9));
        QVERIFY(insertRow(db, *findTable(u8("书籍资料")),
                          {{u8("书籍编号"), QStringLiteral("00000001")},
                           {u8("书籍名称"), u8("红楼梦")},
                           {u8("价格"), QVariant::fromValue(*Money::parse(QStringLiteral("25.8050")))},
                           {u8("入库时间"), arrival},
                           {u8("是否注销"), true},
                           {u8("封面图片"), picture},
                           {u8("馆藏总量"), 3}})
                    .ok());
        Query q(db, u8("SELECT * FROM 书籍资料 WHERE 书籍编号 = ?"), {QStringLiteral("00000001")});
        QVERIFY(q.exec());
        QVERIFY(q.next());
        // Money is stored in units of one ten-thousandth: 25.8050 × 10000 = 258050, with no
        // rounding.
        QCOMPARE(q.money(u8("价格")).units(), 258050);
        QCOMPARE(q.dateTime(u8("入库时间")), arrival);
        QCOMPARE(q.yesNo(u8("是否注销")), true);
        QCOMPARE(q.bytes(u8("封面图片")), picture);
        QCOMPARE(q.integer(u8("馆藏总量")), 3);
        // 馆内剩余 was not given, so it must read back as NULL rather than 0.
        QVERIFY(q.isNull(u8("馆内剩余")));
        QVERIFY(q.integer(QStringLiteral("id")) > 0); // the counter, whatever case the engine reports

        // A date written without time compares equal to that day on both engines.
        QVERIFY(db.exec(u8("INSERT INTO 费用明细 (读者编号, 项目, 金额, 日期) VALUES (?, ?, ?, ?)"),
                        {QStringLiteral("R1"), u8("充值"), QVariant::fromValue(Money::fromYuan(5)), QDate(2026, 3, 2)})
                    .ok());
        // The date was bound without a time, and both an equality test and a range ending on that
        // day must still find the row.
        QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM 费用明细 WHERE 日期 = ?"), {QDate(2026, 3, 2)}).value().toInt(), 1);
        QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM 费用明细 WHERE 日期 BETWEEN ? AND ?"),
                           {QDate(2026, 3, 1), QDate(2026, 3, 2)})
                     .value()
                     .toInt(),
                 1);
    }

    // LIKE ignores case on both engines, as the desks' databases always did; the pattern is a value.
    void likeIsCaseInsensitiveAndBound() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        for (const char* title : {"C++ Primer", "c++ 编程", "O'Reilly 指南"}) {
            QVERIFY(insertRow(db, *findTable(u8("书籍资料")),
                              {{u8("书籍编号"), QString::fromUtf8(title)}, {u8("书籍名称"), QString::fromUtf8(title)}})
                        .ok());
        }
        // The operator text comes from the engine's dialect, so the same query ignores case on
        // either engine.
        const QString sql = u8("SELECT COUNT(*) FROM 书籍资料 WHERE 书籍名称 %1 ?").arg(db.dialect().likeOperator());
        // %C++% matches C++ Primer and c++ 编程 but not the third title, which gives 2.
        QCOMPARE(db.scalar(sql, {QStringLiteral("%C++%")}).value().toInt(), 2);
        // The quote inside the bound pattern is plain text and matches only O'Reilly 指南.
        QCOMPARE(db.scalar(sql, {QStringLiteral("%'%")}).value().toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
