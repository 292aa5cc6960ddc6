/*
 * Runs the lendoractl command handler in this process for each command, first as an operator with
 * no rights and then as one holding only that command's right. The refused run must exit with
 * ExitDenied, print the desk's refusal words, and leave the table digest, the output files and the
 * backup folder as they were. The allowed run must exit with neither ExitDenied nor ExitUsage.
 * runAs hands the password over through a pipe, and addOperator inserts the sysuser rows that both
 * runs log in as.
 */
#include "core/password.h"
#include "db/schema.h"
#include "programs/lendoractl/command.h"
#include "support/testdatabase.h"
#include "tabledigest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using namespace Qt::StringLiterals;

namespace {

// code stays -1 when the pipe cannot be set up, which matches no exit code the test expects.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// lendoractl in this process as operator `id` (password "pw"), handed over through a pipe.
Run runAs(const QString& id, QStringList args) {
    int fds[2];
    // The whole line "pw\n" goes into the pipe before its write end is closed, so the reader finds
    // the password followed by end of file.
    if (::pipe(fds) != 0 || ::write(fds[1], "pw\n", 3) != 3) {
        return {};
    }
    ::close(fds[1]);
    // The read end is passed by number and closed once ctl::run returns.
    args << u"--operator"_s << id << u"--password-fd"_s << QString::number(fds[0]);
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    ctl::Io io{out, err};
    // ctl::run writes through the two streams; they are flushed before returning so buffered text
    // reaches r.out and r.err.
    r.code = ctl::run(args, io);
    ::close(fds[0]);
    out.flush();
    err.flush();
    return r;
}

bool addOperator(db::Database& database, const QString& id, const QStringList& rights) {
    QStringList columns{u"工作号码"_s, u"name"_s, u"PASSWORD"_s};
    // The stored password is the hash of "pw", the password runAs sends.
    QVariantList values{id, QString(u"操作员"_s + id), db::hashPassword(u"pw"_s)};
    // Every right column receives a value, true only for the listed rights, so an empty list
    // yields an operator with no rights at all.
    for (const QString& right : db::operatorRightColumns()) {
        columns << right;
        values << rights.contains(right);
    }
    // One placeholder per column: three fixed columns plus one per right.
    const QString marks = QStringList(columns.size(), u"?"_s).join(u", "_s);
    return database.exec(u"INSERT INTO sysuser (%1) VALUES (%2)"_s.arg(columns.join(u", "_s), marks), values).ok();
}

} // namespace

// The headless tool asks for the same rights as the desk's menu entries: an operator without the
// right is refused with the desk's words and the database, the backup folder and the output file
// stay as they were; with the right alone the command gets past the check.
class tst_CtlRights : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandNeedsItsRight_data();
    void commandNeedsItsRight();
};

void tst_CtlRights::commandNeedsItsRight_data() {
    // "@DB", "@DIR", "@OUT", "@PDF" and "@PNG" stand for the test's paths
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("right");
    QTest::newRow("lend") << QStringList{u"lend"_s, u"R1"_s, u"B1"_s, u"--db"_s, u"@DB"_s, u"--yes"_s} << u"借阅权限"_s;
    QTest::newRow("return") << QStringList{u"return"_s, u"B1"_s, u"--db"_s, u"@DB"_s} << u"归还权限"_s;
    QTest::newRow("renew") << QStringList{u"renew"_s, u"B1"_s, u"--db"_s, u"@DB"_s} << u"续借权限"_s;
    QTest::newRow("gen") << QStringList{u"gen"_s, u"--db"_s, u"@DB"_s, u"--books"_s, u"5"_s} << u"系统初始化"_s;
    QTest::newRow("export")
        << QStringList{u"export"_s,   u"--db"_s, u"@DB"_s,   u"--query"_s, u"select name from sysuser"_s,
                       u"--format"_s, u"csv"_s,  u"--out"_s, u"@OUT"_s}
        << u"数据导出"_s;
    QTest::newRow("backup") << QStringList{u"backup"_s, u"--db"_s, u"@DB"_s, u"--to"_s, u"@DIR"_s} << u"数据备份"_s;
    // restore and import read the path at @OUT, which no run creates; the allowed run may fail
    // later, but it has to get past the rights check.
    QTest::newRow("restore") << QStringList{u"restore"_s, u"--db"_s, u"@DB"_s, u"@OUT"_s} << u"数据备份"_s;
    QTest::newRow("import") << QStringList{u"import"_s, u"--db"_s, u"@DB"_s, u"--target"_s, u"读者资料"_s, u"@OUT"_s}
                            << u"数据字典"_s;
    // The period to close is given as a from..to date range.
    QTest::newRow("calendar close") << QStringList{u"calendar"_s, u"close"_s, u"2027-01-01..2027-01-03"_s, u"--db"_s,
                                                   u"@DB"_s}
                                    << u"参数设置"_s;
    QTest::newRow("loans extend") << QStringList{u"loans"_s,    u"extend"_s,     u"--due-from"_s, u"2027-01-01"_s,
                                                 u"--due-to"_s, u"2027-01-31"_s, u"--to"_s,       u"2027-02-15"_s,
                                                 u"--db"_s,     u"@DB"_s}
                                  << u"参数设置"_s;
    QTest::newRow("notices overdue") << QStringList{u"notices"_s, u"overdue"_s, u"--db"_s,
                                                    u"@DB"_s,     u"--out"_s,   u"@PDF"_s}
                                     << u"查询权限"_s;
    QTest::newRow("labels") << QStringList{u"labels"_s, u"--items"_s, u"B1..B9"_s, u"--db"_s,
                                           u"@DB"_s,    u"--out"_s,   u"@PDF"_s}
                            << u"报表打印"_s;
    QTest::newRow("cards") << QStringList{u"cards"_s, u"--readers"_s, u"R1..R9"_s, u"--db"_s,
                                          u"@DB"_s,   u"--out"_s,     u"@PDF"_s}
                           << u"报表打印"_s;
    QTest::newRow("stats chart") << QStringList{u"stats"_s,  u"chart"_s,      u"--kind"_s, u"loans-by-month"_s,
                                                u"--from"_s, u"2026-01-01"_s, u"--to"_s,   u"2026-12-31"_s,
                                                u"--db"_s,   u"@DB"_s,        u"--out"_s,  u"@PNG"_s}
                                 << u"统计权限"_s;
}

void tst_CtlRights::commandNeedsItsRight() {
    QFETCH(QStringList, args);
    QFETCH(QString, right);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    // Operator 040 has no rights; 041 has only the right named in this row.
    QVERIFY(addOperator(t.db(), u"040"_s, {}));
    QVERIFY(addOperator(t.db(), u"041"_s, {right}));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString out = work.filePath(u"out.csv"_s);
    const QString pdf = work.filePath(u"out.pdf"_s);
    const QString png = work.filePath(u"out.png"_s);
    const QString folder = work.filePath(u"backups"_s);
    QVERIFY(QDir().mkpath(folder));
    for (QString& arg : args) {
        // Each placeholder is swapped for this run's paths in every argument.
        arg.replace(u"@DB"_s, t.config().filePath).replace(u"@DIR"_s, folder).replace(u"@OUT"_s, out);
        arg.replace(u"@PDF"_s, pdf).replace(u"@PNG"_s, png);
    }
    // Taken after both operators are added, so only the command itself could change it.
    const QByteArray before = test::tableDigest(t.db());

    const Run refused = runAs(u"040"_s, args);
    QCOMPARE(refused.code, int(ctl::ExitDenied));
    // The refusal quotes the name of the missing right.
    QVERIFY2(refused.err.contains(u"对不起，您无'"_s + right + u"'权限!请通过管理员为您设置该权限!"_s),
             qPrintable(refused.err));
    QCOMPARE(test::tableDigest(t.db()), before);
    QVERIFY(!QFile::exists(out));
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!QFile::exists(png));
    QVERIFY(QDir(folder).isEmpty());

    const Run allowed = runAs(u"041"_s, args);
    // Any other exit code passes, including a later failure; only parsing and the rights check
    // must be passed.
    QVERIFY2(allowed.code != int(ctl::ExitDenied) && allowed.code != int(ctl::ExitUsage),
             qPrintable(allowed.err + allowed.out));
}

QTEST_MAIN(tst_CtlRights)
#include "tst_ctlrights.moc"
