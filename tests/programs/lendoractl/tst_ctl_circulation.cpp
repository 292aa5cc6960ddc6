/*
 * Exercises lendoractl's lend, renew, return and export commands, mostly in process through
 * ctl::run with the password on a pipe, and once as many separate processes sharing one SQLite
 * file. stock() seeds a reader type, four readers and three titles of two copies each.
 * inconsistentTitles counts titles whose copy counts disagree with their open loans, and the tests
 * require 0 after each batch. Refusals are checked by the desk's message on the error stream, by
 * the exit code, and by the rows left unchanged.
 */
#include "db/bootstrap.h"
#include "db/schema.h"
#include "programs/lendoractl/command.h"
#include "support/testdatabase.h"

#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using lendora::test::TestDatabase;

namespace {

// Literals hold Chinese text, so they are decoded as UTF-8.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct Run {
    int code = 0;
    QString out;
    QString err;
};

// Returns the read end with the password already written and the write end closed, or -1 if
// creating the pipe or writing all of the text fails.
int passwordPipe(const QByteArray& text) {
    int fds[2];
    if (::pipe(fds) != 0 || ::write(fds[1], text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        return -1;
    }
    ::close(fds[1]);
    return fds[0];
}

// lendoractl in this process, as operator 001 with the test database's password.
Run runCtl(const TestDatabase& t, QStringList args) {
    // Every run logs in as operator 001 with password 001.
    const int fd = passwordPipe("001\n");
    args << QStringLiteral("--db") << t.config().filePath << QStringLiteral("--operator") << QStringLiteral("001")
         << QStringLiteral("--password-fd") << QString::number(fd);
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    ctl::Io io{out, err};
    r.code = ctl::run(args, io);
    ::close(fd);
    // QTextStream buffers its output, so both streams are flushed before r is returned.
    out.flush();
    err.flush();
    return r;
}

// A reader type without limits to speak of, four readers with money, three titles of two copies.
void stock(db::Database& db) {
    // The limits are 50 books for 30 days with one renewal of 10 days, a daily rent of 0.1 and a
    // fine of 0.5. 无限制 is false.
    QVERIFY(db.exec(u8("INSERT INTO 读者类型 (类型名称, 书籍借出册数, 书籍借出天数, 书籍续借次数, 书籍续借天数, "
                       "书籍每日租金, "
                       "书籍超期罚款, 期刊借出册数, 期刊借出天数, 期刊续借次数, 期刊续借天数, 无限制) "
                       "VALUES ('测试', 50, 30, 1, 10, 0.1, 0.5, 5, 15, 1, 7, ?)"),
                    {false})
                .ok());
    // R1..R4 each start with a balance of 100, valid for a year from today; the concurrency test
    // relies on the 400 in total.
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(
            db.exec(
                  u8("INSERT INTO 读者资料 (读者编号, 读者姓名, 读者类型, 读者状态, 充值余额, 有效日期) VALUES (?, ?, "
                     "'测试', '正常', 100, ?)"),
                  {QStringLiteral("R%1").arg(i), u8("读者%1").arg(i), QDate::currentDate().addYears(1)})
                .ok());
    }
    // B1..B3 each hold 2 copies, both on the shelf.
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(db.exec(u8("INSERT INTO 书籍资料 (书籍编号, 书籍名称, 馆藏总量, 馆内剩余, 在馆状态, 是否注销) VALUES "
                           "(?, ?, 2, 2, "
                           "'在馆', ?)"),
                        {QStringLiteral("B%1").arg(i), u8("书%1").arg(i), false})
                    .ok());
    }
}

// Every title: 0 <= on the shelf <= held, and held - on the shelf = its open loans.
int inconsistentTitles(db::Database& db) {
    // A title fails if fewer than 0 or more than all copies are on the shelf, or if the copies
    // away differ from its count of loans marked 未归还.
    return db
        .scalar(u8("SELECT COUNT(*) FROM 书籍资料 b WHERE b.馆内剩余 < 0 OR b.馆内剩余 > b.馆藏总量 OR "
                   "b.馆藏总量 - b.馆内剩余 <> (SELECT COUNT(*) FROM 书籍借阅记录 l WHERE l.书籍编号 = b.书籍编号 "
                   "AND l.是否归还 = '未归还')"))
        .value()
        .toInt();
}

} // namespace

class TestCtlCirculation : public QObject {
    Q_OBJECT

private slots:
    // Trace: R1 borrows B1 and B2. A second lend of B1 is refused, NOPE is unknown, and B3 still
    // goes out, so its shelf count drops from 2 to 1. Renewing B2 moves 已经续借 from 0 to 1, and a
    // second renewal passes the type's single renewal. Returning B1 and B2 leaves only B3 open,
    // and B9 is refused.
    void lendReturnRenewInTheDesksWords() {
        if (test::engineUnderTest() != db::Engine::Sqlite) {
            return; // --db takes a file; the server variants of these rules run in the circulation suites
        }
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        stock(t.db());

        Run r = runCtl(t, {QStringLiteral("lend"), QStringLiteral("R1"), QStringLiteral("B1"), QStringLiteral("B2")});
        QCOMPARE(r.code, int(ctl::ExitOk));
        QVERIFY2(r.out.contains(u8("保存成功！")), qPrintable(r.out + r.err));

        // Refusals in the desk's words, a non-zero exit, and the rest still lent.
        r = runCtl(t, {QStringLiteral("lend"), QStringLiteral("R1"), QStringLiteral("B1"), QStringLiteral("B3"),
                       QStringLiteral("NOPE")});
        QCOMPARE(r.code, int(ctl::ExitFailure));
        QVERIFY(r.err.contains(u8("B1\t该书已经借阅还未归还，请重新输入！")));
        QVERIFY(r.err.contains(u8("NOPE\t没有此编号图书或者已经全部借出，请重新输入！")));
        QCOMPARE(t.db().scalar(u8("SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = 'B3'")).value().toInt(), 1);

        r = runCtl(t, {QStringLiteral("lend"), QStringLiteral("NOBODY"), QStringLiteral("B1")});
        QCOMPARE(r.code, int(ctl::ExitFailure));
        QVERIFY(r.err.contains(u8("没有此借书证号码！")));

        // Renew, then return without naming the reader: the borrower is found.
        r = runCtl(t, {QStringLiteral("renew"), QStringLiteral("B2")});
        QCOMPARE(r.code, int(ctl::ExitOk));
        QCOMPARE(t.db().scalar(u8("SELECT 已经续借 FROM 书籍借阅记录 WHERE 书籍编号 = 'B2'")).value().toInt(), 1);
        r = runCtl(t, {QStringLiteral("renew"), QStringLiteral("B2")});
        QCOMPARE(r.code, int(ctl::ExitFailure));
        QVERIFY(r.err.contains(u8("该书籍已经超过续借次数，不能够再续借！")));

        r = runCtl(t, {QStringLiteral("return"), QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B9")});
        QCOMPARE(r.code, int(ctl::ExitFailure)); // B9 is not lent
        QVERIFY(r.err.contains(u8("B9\t没有借出此编号，请重新输入！")));
        QCOMPARE(t.db().scalar(u8("SELECT COUNT(*) FROM 书籍借阅记录 WHERE 是否归还 = '未归还'")).value().toInt(), 1);
        QCOMPARE(inconsistentTitles(t.db()), 0);

        // Without the right, nothing happens.
        QVERIFY(t.db().exec(u8("UPDATE sysuser SET 归还权限 = ?"), {false}).ok());
        r = runCtl(t, {QStringLiteral("return"), QStringLiteral("B3")});
        QCOMPARE(r.code, int(ctl::ExitDenied));
        QVERIFY(r.err.contains(u8("对不起，您无'归还权限'权限!请通过管理员为您设置该权限!")));
    }

    // Scheduled output: a read-only query to a file; anything else is refused and changes nothing.
    void exportReadsOnly() {
        if (test::engineUnderTest() != db::Engine::Sqlite) {
            return;
        }
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // Export writes a UTF-8 byte order mark, a header line and the one row a fresh database
        // holds in 馆藏地, each line ending in CRLF.
        const QString out = t.folder() + QStringLiteral("/sites.csv");
        Run r = runCtl(t, {QStringLiteral("export"), QStringLiteral("--query"), u8("select 馆藏地 from 馆藏地"),
                           QStringLiteral("--out"), out});
        QCOMPARE(r.code, int(ctl::ExitOk));
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), QByteArray("\xEF\xBB\xBF") + u8("馆藏地\r\n本馆\r\n").toUtf8());
        // A delete query is refused, and the count of 1 shows that it never ran.
        r = runCtl(t, {QStringLiteral("export"), QStringLiteral("--query"), u8("delete from 馆藏地"),
                       QStringLiteral("--out"), t.folder() + QStringLiteral("/refused.csv")});
        QCOMPARE(r.code, int(ctl::ExitFailure));
        QCOMPARE(t.db().scalar(u8("SELECT COUNT(*) FROM 馆藏地")).value().toInt(), 1);
        // An unknown --format value is a usage error, not a runtime failure.
        r = runCtl(t, {QStringLiteral("export"), QStringLiteral("--query"), QStringLiteral("select 1"),
                       QStringLiteral("--format"), QStringLiteral("doc"), QStringLiteral("--out"), out});
        QCOMPARE(r.code, int(ctl::ExitUsage));
    }

    // Several desk processes on one embedded file lending and returning the same few copies.
    void severalProcessesOnOneFile() {
        if (test::engineUnderTest() != db::Engine::Sqlite) {
            return; // processes share a file only on the embedded engine
        }
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        stock(t.db());
        const QString tool = QStringLiteral(LENDORACTL_PATH);
        QList<QProcess*> desks;
        for (int round = 0; round < 3; ++round) {
            for (int reader = 1; reader <= 4; ++reader) {
                for (const QString& verb : {QStringLiteral("lend"), QStringLiteral("return")}) {
                    auto* p = new QProcess(this);
                    QStringList args{verb};
                    if (verb == QLatin1String("lend")) {
                        args << QStringLiteral("R%1").arg(reader);
                    }
                    args << QStringLiteral("B1") << QStringLiteral("B2") << QStringLiteral("B3")
                         << QStringLiteral("--db") << t.config().filePath << QStringLiteral("--operator")
                         << QStringLiteral("001") << QStringLiteral("--password-fd") << QStringLiteral("0");
                    p->start(tool, args);
                    // The password goes on standard input, which --password-fd 0 reads.
                    p->write("001\n");
                    p->closeWriteChannel();
                    desks << p;
                }
            }
        }
        for (QProcess* p : desks) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitStatus() == QProcess::NormalExit, "a desk process crashed");
            // 保存失败 on the error stream would mean a save failed under contention instead of
            // waiting its turn for the file.
            QVERIFY2(!p->readAllStandardError().contains("保存失败"), "a save failed instead of waiting its turn");
        }
        QCOMPARE(inconsistentTitles(t.db()), 0);
        // Every charge booked is a charge taken from a balance, and nothing else moved them.
        const double booked = t.db().scalar(u8("SELECT COALESCE(SUM(金额), 0) FROM 费用明细")).value().toDouble();
        const double balances = t.db().scalar(u8("SELECT SUM(充值余额) FROM 读者资料")).value().toDouble();
        QCOMPARE(balances + booked, 400.0);
    }
};

// The in-process runs need no GUI application object.
QTEST_GUILESS_MAIN(TestCtlCirculation)
#include "tst_ctl_circulation.moc"
