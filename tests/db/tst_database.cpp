/*
 * Tests the database layer over both engines. Engine failures must become DbError codes, and
 * ReportError must turn them into the operator's Notice text, sound and duration. Bound values
 * must stay plain text. A server scan setting must hold on every connection. Transaction scopes
 * must roll back and nest correctly. Two threads, each with its own connection, must never share a
 * counter value or lend the same copy twice. Each test opens a fresh TestDatabase, and
 * LENDORA_VERIFY_DB stops the test when none can be opened.
 */
#include "db/dberror.h"
#include "db/schema.h"
#include "support/testdatabase.h"

#include <QTest>

#include <thread>

using namespace lendora;
using namespace lendora::db;
using lendora::test::TestDatabase;

namespace {
QString u8(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

class TestDatabaseLayer : public QObject {
    Q_OBJECT

private slots:
    // Real failures of either engine reach the operator as the desk's own messages.
    void failuresBecomeTheDesksMessages_data() {
        // Each data row holds a statement that must fail, its expected DbError code and the text
        // the operator sees.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // A 256-character value exceeds the column width and must come back as TooLong, not as a
        // generic error.
        QTest::newRow("too long") << u8("INSERT INTO 馆藏地 (馆藏地) VALUES (?)")
                                  << QVariantList{QString(256, QLatin1Char('x'))} << int(DbError::TooLong)
                                  << u8("记录内容太多!");
        QTest::newRow("missing column")
            << u8("SELECT 不存在的字段 FROM 馆藏地") << QVariantList{} << int(DbError::MissingColumn)
            << u8("发现您的数据库中找不到字段,如果您以前已安装过本系统，请升级数据库或采用安装程序自带数据库。");
        // Writing ID 1 explicitly collides with an existing seeded row, so the engine's unique-key
        // failure must map to Duplicate.
        QTest::newRow("duplicate counter") << u8("INSERT INTO 图书分类 (ID, 分类号) VALUES (1, 'X1')") << QVariantList{}
                                           << int(DbError::Duplicate) << u8("重复的记录,请检查原因!");
    }
    void failuresBecomeTheDesksMessages() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, code);
        QFETCH(QString, text);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        const DbResult<int> r = t.db().exec(sql, params);
        QVERIFY(!r.ok());
        QCOMPARE(r.error().code, code);
        // All three rows expect the same Warning sound and 3000 ms duration, so only the text
        // depends on the code.
        const Notice n = ReportError(r.error());
        QCOMPARE(n.text, text);
        QCOMPARE(n.sound, Sound::Warning);
        QCOMPARE(n.durationMs, 3000);
    }

    void reportErrorTable_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Raw numbers go through DbError::make as well: 364 yields no text at all, and 3126 yields
        // the same text as the missing-column row.
        QTest::newRow("364 shows nothing") << 364 << QString();
        QTest::newRow("3021") << int(DbError::NoCurrentRecord) << u8("没有当前记录!");
        QTest::newRow("3126")
            << 3126
            << u8("发现您的数据库中找不到字段,如果您以前已安装过本系统，请升级数据库或采用安装程序自带数据库。");
        QTest::newRow("3421") << int(DbError::Conversion) << u8("由于数据类型不同或转换错误，导致更新数据失败!");
        // For Other, the description given to make, 磁盘已满, is put in front of the fixed contact
        // sentence.
        QTest::newRow("other") << int(DbError::Other) << u8("磁盘已满如有问题，请与程序供应商联系。");
    }
    void reportErrorTable() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ReportError(DbError::make(code, u8("磁盘已满"))).text, text);
        // Does not depend on the row: a notice failure always uses the Refusal sound.
        QCOMPARE(reportNoticeFailure(u8("x")).sound, Sound::Refusal);
    }

    // A quote or an SQL fragment in a value is just text.
    void valuesNeverBecomeSql() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // The value holds a quote, a second statement and a comment marker. Bound as a parameter,
        // it is stored as written, and the later count query also shows the table still exists.
        const QString evil = u8("本馆'); DROP TABLE 馆藏地; --");
        QVERIFY(t.db().exec(u8("INSERT INTO 馆藏地 (馆藏地) VALUES (?)"), {evil}).ok());
        QCOMPARE(t.db().scalar(u8("SELECT COUNT(*) FROM 馆藏地 WHERE 馆藏地 = ?"), {evil}).value().toInt(), 1);
    }

    // The server's scans start where the table starts, so a list read page by page by offset neither
    // repeats nor skips rows when another desk scans the same table meanwhile. The setting belongs to
    // every connection the desk opens, the second connection of a desk too.
    void serverScansStartAtTheTableStart() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        if (t.db().engine() != Engine::Postgres) {
            QSKIP("a setting of the server");
        }
        QCOMPARE(t.db().scalar(QStringLiteral("SHOW synchronize_seqscans")).value().toString(), u8("off"));
        auto another = t.openAnother();
        QVERIFY(another);
        QCOMPARE(another->scalar(QStringLiteral("SHOW synchronize_seqscans")).value().toString(), u8("off"));
    }

    void transactionRollsBackUnlessCommitted() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        Database& db = t.db();
        const QString count = u8("SELECT COUNT(*) FROM 部门");
        // Counts are compared with this baseline because the new database may already hold 部门
        // rows.
        const int before = db.scalar(count).value().toInt();
        {
            // Leaving this scope without commit rolls back, so the insert of 甲 disappears.
            Transaction tx(db);
            QVERIFY(tx.status().ok());
            QVERIFY(db.exec(u8("INSERT INTO 部门 (部门) VALUES ('甲')")).ok());
            // leaves the scope without commit
        }
        QCOMPARE(db.scalar(count).value().toInt(), before);
        {
            Transaction outer(db);
            QVERIFY(db.exec(u8("INSERT INTO 部门 (部门) VALUES ('乙')")).ok());
            {
                // The inner scope ends without commit, which marks the whole unit as failed: the
                // outer commit then reports failure, and both 乙 and 丙 are rolled back.
                Transaction inner(db);
                QVERIFY(db.exec(u8("INSERT INTO 部门 (部门) VALUES ('丙')")).ok());
                // inner fails: the whole unit must not stick
            }
            QVERIFY(!outer.commit().ok());
        }
        QCOMPARE(db.scalar(count).value().toInt(), before);
        {
            Transaction tx(db);
            QVERIFY(db.exec(u8("INSERT INTO 部门 (部门) VALUES ('丁')")).ok());
            QVERIFY(tx.commit().ok());
        }
        QCOMPARE(db.scalar(count).value().toInt(), before + 1);
        // Once every scope has ended, no transaction is left open on the connection.
        QVERIFY(!db.inTransaction());
    }

    // Two desks taking numbers and the last copy at once: every number once, the copy once.
    void concurrentDesksNeverShareANumberOrACopy() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // The book has 50 copies while the two desks make 120 attempts together, so the copies run
        // out partway through.
        QVERIFY(t.db().exec(u8("INSERT INTO 书籍资料 (书籍编号, 馆藏总量, 馆内剩余) VALUES ('B1', 50, 50)")).ok());
        constexpr int kPerDesk = 60;
        QList<int> numbers[2];
        int copies[2] = {0, 0};
        QString failures[2];
        const ConnectionConfig config = t.config();
        auto desk = [&](int which) {
            // Each thread opens its own Database from the same config, because a Qt SQL connection
            // may only be used in the thread that made it.
            auto opened = Database::open(config);
            if (!opened) {
                failures[which] = opened.error().description;
                return;
            }
            Database& db = *opened.value();
            for (int i = 0; i < kPerDesk; ++i) {
                Transaction tx(db);
                if (!tx.status()) {
                    failures[which] = tx.status().error.description;
                    return;
                }
                // Increments the counter and returns the value it had before, in one statement.
                // The row lock taken by the update makes the two desks wait for each other, so no
                // value is handed out twice.
                Query take(db, u8("UPDATE system SET 当前书籍编号 = 当前书籍编号 + 1 RETURNING 当前书籍编号 - 1"));
                if (!take.exec() || !take.next()) {
                    failures[which] = take.error().description;
                    return;
                }
                const int number = take.value(0).toInt();
                // Releases the result of the counter query before the next statement runs on the
                // same connection.
                take.finish();
                const DbResult<int> lent =
                    db.exec(u8("UPDATE 书籍资料 SET 馆内剩余 = 馆内剩余 - 1 WHERE 书籍编号 = 'B1' AND 馆内剩余 > 0"));
                if (!lent) {
                    failures[which] = lent.error().description;
                    return;
                }
                if (DbStatus s = tx.commit(); !s) {
                    failures[which] = s.error.description;
                    return;
                }
                // A number and a copy are recorded only after commit succeeds, so a failed unit
                // adds nothing.
                numbers[which] << number;
                copies[which] += lent.value();
            }
        };
        std::thread a(desk, 0);
        std::thread b(desk, 1);
        a.join();
        b.join();
        // Threads record failures as text instead of using QtTest macros, and the results are
        // checked here on the test thread after both joins.
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        QSet<int> all;
        for (const QList<int>& list : numbers) {
            for (int n : list) {
                QVERIFY2(!all.contains(n), "a number was handed out twice");
                all.insert(n);
            }
        }
        QCOMPARE(all.size(), 2 * kPerDesk);
        // 120 attempts against 50 copies must lend exactly 50, and the stored remainder must end
        // at 0, never below.
        QCOMPARE(copies[0] + copies[1], 50);
        QCOMPARE(t.db().scalar(u8("SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = 'B1'")).value().toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseLayer)
#include "tst_database.moc"
