/*
 * Tests the schema upgrade run at login: UpgradeSchema moves a database by one version step per
 * call and reports the messages to show and whether the program must end, upgradePriceColumns does
 * the price step separately, and upgradeToCurrent runs every step that remains. Each slot opens a
 * TestDatabase at a chosen schema version, adds rows, runs the upgrade and checks the stored
 * version, the tables and columns, and the converted values. Failures are provoked by replacing a
 * table with a view so that a statement fails part way, and the slot then checks that nothing of
 * the step stayed. Some checks depend on the engine: the money repair keeps its bookkeeping table
 * only on SQLite.
 */
#include "db/upgrade.h"
#include "support/testdatabase.h"

#include <QDate>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace lendora;
using namespace lendora::db;
using lendora::test::TestDatabase;

namespace {
// Builds a QString from UTF-8 bytes, for the Chinese table names, column names and messages.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Options with only the schema version set; everything else keeps TestDatabase's defaults.
TestDatabase::Options at(SchemaVersion version) {
    TestDatabase::Options o;
    o.version = version;
    return o;
}

// Lists the columns that SELECT * returns, passed through canonicalColumnName and sorted, so the
// result compares to table.columnNames whatever the column order.
QStringList sortedColumns(Database& db, const QString& table) {
    Query q(db, QStringLiteral("SELECT * FROM %1").arg(table));
    if (!q.exec()) {
        // A failed query becomes a one-item list holding the error, so the QCOMPARE output shows
        // why instead of just a mismatch.
        return {QStringLiteral("error: ") + q.error().description};
    }
    QStringList names;
    for (int i = 0; i < q.columnCount(); ++i) {
        names << canonicalColumnName(q.columnName(i), table);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    void tooOldIsRefusedUnchanged() {
        TestDatabase t(at(501));
        LENDORA_VERIFY_DB(t);
        const UpgradeOutcome o = UpgradeSchema(t.db());
        QCOMPARE(o.kind, UpgradeOutcome::Kind::TooOld);
        QVERIFY(o.endsProgram());
        QCOMPARE(o.endMessage, u8("检测到您的数据库版本为早期的数据库,无法自动升级！请联系我们手动升级！"));
        // The version stays 501 and the 费用明细 table is not made: nothing is touched before the
        // refusal.
        QCOMPARE(readSchemaVersion(t.db()).value(), 501);
        QVERIFY(!t.db().tableExists(u8("费用明细")));
    }

    // One step per start, the price step only from the statistics, and the same tables as a new
    // database at the end.
    void oneStepPerStartFrom502() {
        TestDatabase t(at(502));
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        // Prices as free text with currency marks, units, a word and three decimals, for the price
        // step to pull the numbers out of.
        QVERIFY(db.exec(u8("INSERT INTO 书籍资料 (书籍编号, 书籍价格) VALUES ('B1', 'CNY25.80'), ('B2', '无'), "
                           "('B3', '￥12.345元'), ('B4', '32.5元/套')"))
                    .ok());
        QVERIFY(db.exec(u8("INSERT INTO 期刊资料 (期刊编号, 期刊价格) VALUES ('Q1', '8.00元')")).ok());
        // 无限制 is a reader column that later steps drop; reader R1 must survive that.
        QVERIFY(db.exec(u8("INSERT INTO 读者资料 (读者编号, 无限制) VALUES ('R1', ?)"), {true}).ok());

        UpgradeOutcome o = UpgradeSchema(db);
        QCOMPARE(o.kind, UpgradeOutcome::Kind::Upgraded);
        QCOMPARE(o.startMessage, u8("检测到您的数据库版本为早期的数据库,现在为您升级数据库,请稍等！"));
        QCOMPARE(o.endMessage, u8("数据库升级成功,现在退出系统,请重新进行软件！"));
        QCOMPARE(o.to, 503);
        QVERIFY(db.tableExists(u8("费用明细")));
        QVERIFY(db.columnExists(u8("期刊资料"), u8("索取号")));
        // Worker 001 gets the new permission columns, with 权限设置 on and 财务查询 off.
        Query admin(db, u8("SELECT 权限设置, 财务查询 FROM sysuser WHERE 工作号码 = '001'"));
        QVERIFY(admin.exec() && admin.next());
        QVERIFY(admin.yesNo(u8("权限设置")));
        QVERIFY(!admin.yesNo(u8("财务查询")));

        // 5.03 passes the login unchanged.
        o = UpgradeSchema(db);
        // At 5.03 a login does nothing, so the price step has to be run by upgradePriceColumns.
        QCOMPARE(o.kind, UpgradeOutcome::Kind::UpToDate);
        QVERIFY(!o.endsProgram());
        QCOMPARE(readSchemaVersion(db).value(), 503);

        QVERIFY(upgradePriceColumns(db).ok());
        QCOMPARE(readSchemaVersion(db).value(), 504);
        // CNY25.80 gives 25.8 and 无, which holds no number, gives 0.
        QCOMPARE(db.scalar(u8("SELECT 价格 FROM 书籍资料 WHERE 书籍编号='B1'")).value().toDouble(), 25.8);
        QCOMPARE(db.scalar(u8("SELECT 价格 FROM 书籍资料 WHERE 书籍编号='B2'")).value().toDouble(), 0.0);
        // ￥12.345元 gives 12.35, so the number is rounded to two decimals; 32.5元/套 keeps 32.5 and
        // drops the unit after it.
        QCOMPARE(db.scalar(u8("SELECT 价格 FROM 书籍资料 WHERE 书籍编号='B3'")).value().toDouble(), 12.35);
        QCOMPARE(db.scalar(u8("SELECT 价格 FROM 书籍资料 WHERE 书籍编号='B4'")).value().toDouble(), 32.5);
        QCOMPARE(db.scalar(u8("SELECT 价格 FROM 期刊资料 WHERE 期刊编号='Q1'")).value().toDouble(), 8.0);

        // Each further login moves exactly one step: 505, then 506, then 507.
        for (const SchemaVersion next : {505, 506, 507}) {
            o = UpgradeSchema(db);
            QCOMPARE(o.kind, UpgradeOutcome::Kind::Upgraded);
            QCOMPARE(o.to, next);
            QCOMPARE(readSchemaVersion(db).value(), next);
        }
        QCOMPARE(UpgradeSchema(db).kind, UpgradeOutcome::Kind::UpToDate);
        QCOMPARE(db.scalar(u8("SELECT 有效期 FROM 读者类型")).value().toInt(), 5);
        QCOMPARE(db.scalar(u8("SELECT 当前书籍编号 FROM system")).value().toInt(), 0);
        // The reader row is kept through the step that drops its 无限制 column.
        QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM 读者资料 WHERE 读者编号='R1'")).value().toInt(), 1);

        // After all steps the columns match what a new database would get, table by table.
        for (const Table& table : libraryTables()) {
            QStringList expected = table.columnNames();
            std::sort(expected.begin(), expected.end());
            QCOMPARE(sortedColumns(db, table.name), expected);
        }
    }

    void everyStepInOrderFromEachVersion_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("5.02") << 502;
        QTest::newRow("5.04") << 504;
        QTest::newRow("5.05") << 505;
        QTest::newRow("5.06") << 506;
        QTest::newRow("5.07") << 507;
    }
    void everyStepInOrderFromEachVersion() {
        QFETCH(int, from);
        TestDatabase t(at(from));
        LENDORA_VERIFY_DB(t);
        const UpgradeOutcome o = upgradeToCurrent(t.db());
        // Starting at the current version reports UpToDate rather than Upgraded; every other row
        // has steps to run.
        QCOMPARE(o.kind, from == kCurrentVersion ? UpgradeOutcome::Kind::UpToDate : UpgradeOutcome::Kind::Upgraded);
        QCOMPARE(readSchemaVersion(t.db()).value(), kCurrentVersion);
        // Every start version ends without 无限制 and with the numeric 价格 column.
        QVERIFY(!t.db().columnExists(u8("读者资料"), u8("无限制")));
        QVERIFY(t.db().columnExists(u8("书籍资料"), u8("价格")));
    }

    // A statement that fails leaves the step undone: the ledger table made before the failure is
    // gone again and the version is unchanged, so the next start tries the whole step again.
    void failedStepRollsBack() {
        TestDatabase t(at(502));
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        QVERIFY(db.exec(u8("DROP TABLE 期刊资料")).ok());
        // An ALTER TABLE on a view fails, so the step breaks part way through, after its earlier
        // statements have already run.
        QVERIFY(db.exec(u8("CREATE VIEW 期刊资料 AS SELECT 'Q1' AS 期刊编号")).ok());
        const UpgradeOutcome o = UpgradeSchema(db);
        QCOMPARE(o.kind, UpgradeOutcome::Kind::Failed);
        QVERIFY(o.error.isError());
        // A failed step reports its error without ending the program.
        QVERIFY(!o.endsProgram());
        QCOMPARE(readSchemaVersion(db).value(), 502);
        QVERIFY(!db.tableExists(u8("费用明细")));
    }

    // A file whose amounts were moved by arithmetic on doubles: at the next login every amount becomes
    // the exact value of its four decimals, once, without ending the program or touching the version.
    // What is not a drifted number stays as it is.
    void driftedAmountsBecomeExactOnce() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        const bool embedded = db.engine() == Engine::Sqlite;
        // The closest double above 12.3456, one unit in the last place off, like the remainder
        // that double arithmetic can leave.
        const double drifted = std::nextafter(12.3456, 1e9);
        const Money exact = *Money::parse(u8("12.3456"));
        QStringList columns; // "table.column"
        for (const Table& table : libraryTables()) {
            for (const Column& column : table.columns) {
                // Only money columns that exist at the current version; each insert adds its own
                // row with just that column set.
                if (column.type == ColumnType::Money && column.existsAt(kCurrentVersion)) {
                    QVERIFY(db.exec(u8("INSERT INTO %1 (%2) VALUES (?)").arg(table.name, column.name), {drifted}).ok());
                    columns << table.name + QLatin1Char('.') + column.name;
                }
            }
        }
        // Guards against the loop silently checking nothing if no money columns are found.
        QVERIFY(columns.size() >= 10);
        // A NULL and a whole number must come through the repair as they are.
        QVERIFY(db.exec(u8("INSERT INTO 读者资料 (读者编号, 充值余额) VALUES ('N', NULL), ('I', 5)")).ok());
        // SQLite stores text in a numeric column; the server would reject it, so this row is only
        // made here.
        if (embedded) {
            QVERIFY(db.exec(u8("INSERT INTO 读者资料 (读者编号, 充值余额) VALUES ('T', 'abc')")).ok());
        }

        // The repair runs inside a login that reports UpToDate, with no messages to show.
        const UpgradeOutcome o = UpgradeSchema(db);
        QCOMPARE(o.kind, UpgradeOutcome::Kind::UpToDate);
        QVERIFY(!o.endsProgram());
        QVERIFY(o.startMessage.isEmpty() && o.endMessage.isEmpty());
        QCOMPARE(readSchemaVersion(db).value(), kCurrentVersion);
        for (const QString& column : columns) {
            const QString table = column.section(QLatin1Char('.'), 0, 0);
            const QString name = column.section(QLatin1Char('.'), 1);
            // Exactly one row per column now equals the exact Money value.
            QCOMPARE(
                db.scalar(u8("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, name), {QVariant::fromValue(exact)})
                    .value()
                    .toInt(),
                1);
            // The dialect's test for an amount that is not exact finds no row left in any money
            // column.
            QCOMPARE(db.scalar(u8("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, db.dialect().inexactMoneyTest(name)))
                         .value()
                         .toInt(),
                     0);
        }
        QVERIFY(db.scalar(u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = 'N'")).value().isNull());
        QCOMPARE(db.scalar(u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = 'I'")).value().toInt(), 5);
        // The server's numeric columns were exact all along: nothing of ours is added there.
        QCOMPARE(db.tableExists(upkeepStepsTable().name), embedded);
        if (!embedded) {
            return;
        }
        QCOMPARE(db.scalar(u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = 'T'")).value().toString(), u8("abc"));

        // Once: later logins do not scan the tables again.
        QVERIFY(db.exec(u8("UPDATE 读者资料 SET 充值余额 = ? WHERE 读者编号 = 'I'"), {drifted}).ok());
        QCOMPARE(UpgradeSchema(db).kind, UpgradeOutcome::Kind::UpToDate);
        QCOMPARE(db.scalar(u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = 'I'")).value().toDouble(), drifted);
    }

    // The loan statistics' indexes on the library's loan tables come with a new database and are
    // made again at the next open of one that lacks them (a database of an older program), with
    // its loans in them; an open that finds them changes nothing.
    void ownIndexesOnLibraryTablesAtOpen() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        // The same two index names are looked up in the catalogue of either engine.
        const QString lookup = db.engine() == Engine::Postgres
                                   ? u8("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND "
                                        "indexname IN ('lendora_bookloan_lent_state', "
                                        "'lendora_periodicalloan_lent_state')")
                                   : u8("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                        "('lendora_bookloan_lent_state', 'lendora_periodicalloan_lent_state')");
        QCOMPARE(db.scalar(lookup).value().toInt(), 2);
        // Dropping one index stands for a database made by an older program, with a loan added
        // after it.
        QVERIFY(db.exec(u8("DROP INDEX lendora_bookloan_lent_state")).ok());
        QVERIFY(db.exec(u8("INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 借阅日期, 是否归还) VALUES ('R', 'B', ?, "
                           "'未归还')"),
                        {QDate(2026, 3, 1)})
                    .ok());
        QCOMPARE(db.scalar(lookup).value().toInt(), 1);
        // ensureOwnTables makes the missing index again; the second call finds both and changes
        // nothing.
        QVERIFY(ensureOwnTables(db).ok());
        QCOMPARE(db.scalar(lookup).value().toInt(), 2);
        QVERIFY(ensureOwnTables(db).ok());
        QCOMPARE(db.scalar(lookup).value().toInt(), 2);
        // The loan added before the index was made again is still found by a lent-state query
        // within its day.
        QCOMPARE(
            db.scalar(u8("SELECT COUNT(*) FROM 书籍借阅记录 WHERE 借阅日期 BETWEEN ? AND ? AND 是否归还 = '未归还'"),
                      {u8("2026-03-01"), u8("2026-03-01 23:59")})
                .value()
                .toInt(),
            1);
    }

    // A statement of the step that fails leaves every amount as it was and the step to do again.
    void failedMoneyStepChangesNothing() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        // The server's numeric columns need no money step, so there is nothing to fail and the
        // login is simply UpToDate.
        if (db.engine() != Engine::Sqlite) {
            QCOMPARE(UpgradeSchema(db).kind, UpgradeOutcome::Kind::UpToDate);
            return;
        }
        // 0.7 - 0.4 gives a double a little below 0.3, an amount the repair would change.
        const double drifted = 0.7 - 0.4;
        QVERIFY(db.exec(u8("INSERT INTO 读者资料 (读者编号, 充值余额) VALUES ('R', ?)"), {drifted}).ok());
        // The recharge log, after the readers in table order, cannot be written.
        QVERIFY(db.exec(u8("DROP TABLE 读者充值")).ok());
        // A view in place of the recharge table makes the write to it fail after the readers were
        // already handled.
        QVERIFY(db.exec(u8("CREATE VIEW 读者充值 AS SELECT 0.1 + 0.2 AS 充押金额")).ok());
        const UpgradeOutcome o = UpgradeSchema(db);
        QCOMPARE(o.kind, UpgradeOutcome::Kind::Failed);
        QVERIFY(o.error.isError());
        // The reader's balance is still the drifted value: the whole step was undone, not just the
        // failing table.
        QCOMPARE(db.scalar(u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = 'R'")).value().toDouble(), drifted);
        // No record of the step is kept, so the next login tries it again.
        QVERIFY(!db.tableExists(upkeepStepsTable().name));
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
