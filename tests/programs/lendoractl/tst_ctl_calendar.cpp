/*
 * Drives lendoractl's calendar, loans extend and notices overdue commands against a test database
 * file and checks exit codes, exact printed lines and the rows left behind. Most runs go through
 * ctl::run in this process, with the operator's password written into a pipe whose read descriptor
 * is passed as --password-fd. The PDF test instead starts the built program through runCtlProgram
 * from ctlrun.h, with the display variables removed. Every test returns at once unless the engine
 * under test is SQLite, because these commands take a file through --db. Refused commands are
 * checked twice: by their message and exit code, and by the database being unchanged afterwards.
 */
#include "core/password.h"
#include "ctlrun.h"
#include "db/schema.h"
#include "programs/lendoractl/command.h"
#include "support/testdatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using lendora::test::TestDatabase;

namespace {

// Arguments, SQL and expected output hold Chinese text, so every literal is decoded as UTF-8
// rather than left to the QString default for char pointers.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// code starts at -1, so the default Run returned when the pipe cannot be set up carries -1 rather
// than 0 and cannot pass as a successful run.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// lendoractl in this process as operator `id`, the password handed over through a pipe.
Run runCtl(const TestDatabase& t, QStringList args, const QString& id = QStringLiteral("001"),
           const QByteArray& password = "001\n") {
    // The whole password goes into the pipe before ctl::run reads it, and the write end is closed
    // afterwards so the reader meets end of file after the password; a failed pipe or a short
    // write gives up with the default Run.
    int fds[2];
    if (::pipe(fds) != 0 || ::write(fds[1], password.constData(), size_t(password.size())) != password.size()) {
        return {};
    }
    ::close(fds[1]);
    // The descriptor number is passed as text; ctl::run reads it in this same process, so the read
    // end is closed only after the run has returned.
    args << QStringLiteral("--db") << t.config().filePath << QStringLiteral("--operator") << id
         << QStringLiteral("--password-fd") << QString::number(fds[0]);
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    ctl::Io io{out, err};
    r.code = ctl::run(args, io);
    ::close(fds[0]);
    // QTextStream buffers its output, so both streams are flushed to make the text reach r.out and
    // r.err before r is returned.
    out.flush();
    err.flush();
    return r;
}

} // namespace

// lendoractl calendar and loans extend: the calendar kept as the window keeps it, the extension with
// its summary, and both under the right of their windows. The commands take a file (--db); the
// services behind them run on both engines in the circulation suites.
class tst_CtlCalendar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void calendarCloseOpenAndList();
    void extendTellsWhatItMovedOnce();
    void commandsNeedTheSettingsRight_data();
    void commandsNeedTheSettingsRight();
    void overdueNoticesAsPdfWithoutADisplay();
};

// Worked case for the expected list: closing 07-04..08-31 as 暑假 and then opening 07-20..07-26
// splits the closed range into 07-04..07-19 and 07-27..08-31. Of the opened week only 07-25 and
// 07-26 (Saturday and Sunday, the weekly 6,7 days) are listed as open exceptions, because the
// weekdays of that week are simply no longer closed.
void tst_CtlCalendar::calendarCloseOpenAndList() {
    if (test::engineUnderTest() != db::Engine::Sqlite) {
        return;
    }
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QCOMPARE(runCtl(t, {u8("calendar"), u8("close"), u8("2026-07-04..2026-08-31"), u8("--name"), u8("暑假")}).code, 0);
    QCOMPARE(runCtl(t, {u8("calendar"), u8("rules"), u8("--weekly"), u8("6,7"), u8("--fines"), u8("calendar")}).code,
             0);
    QCOMPARE(runCtl(t, {u8("calendar"), u8("open"), u8("2026-07-20..2026-07-26")}).code, 0);
    // A single date closes one day, listed with the same start and end and an empty name; the due
    // line reads move although no run sets it.
    QCOMPARE(runCtl(t, {u8("calendar"), u8("close"), u8("2026-10-01")}).code, 0);
    const Run listed = runCtl(t, {u8("calendar"), u8("list")});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{u8("weekly\t6,7"), u8("due\tmove"), u8("fines\tcalendar"),
                          u8("closed\t2026-07-04\t2026-07-19\t暑假"), u8("closed\t2026-07-27\t2026-08-31\t暑假"),
                          u8("closed\t2026-10-01\t2026-10-01\t"), u8("open\t2026-07-25"), u8("open\t2026-07-26")}));

    // Bad input is refused before anything is opened, and nothing changes.
    const Run bad = runCtl(t, {u8("calendar"), u8("close"), u8("2026-13-01")});
    // A date with month 13 fails parsing and is a usage error, while a reversed range parses and
    // is refused by the rule with ExitFailure and its message.
    QCOMPARE(bad.code, int(ctl::ExitUsage));
    const Run backwards = runCtl(t, {u8("calendar"), u8("close"), u8("2026-12-31..2026-12-01")});
    QCOMPARE(backwards.code, int(ctl::ExitFailure));
    QVERIFY(backwards.err.contains(u8("起始日期不能晚于截止日期！")));
    // Closing all seven weekdays is refused as well.
    const Run weekly = runCtl(t, {u8("calendar"), u8("rules"), u8("--weekly"), u8("1,2,3,4,5,6,7")});
    QCOMPARE(weekly.code, int(ctl::ExitFailure));
    // The same list output as before proves that none of the three refused runs stored anything.
    QCOMPARE(runCtl(t, {u8("calendar"), u8("list")}).out, listed.out);
}

// Both loans are due inside 07-01..08-31, but --department 一年级1班 selects only R1, so one book and
// one reader are counted. The dry run prints the 将 summary and changes nothing, so the real run
// still finds B1. The third run finds nothing because B1 is now due 09-07, outside the window, and
// B2 keeps 07-11.
void tst_CtlCalendar::extendTellsWhatItMovedOnce() {
    if (test::engineUnderTest() != db::Engine::Sqlite) {
        return;
    }
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    db::Database& d = t.db();
    QVERIFY(d.exec(u8("INSERT INTO 读者资料 (读者编号, 读者姓名, 读者类型, 部门) VALUES ('R1', '甲', '学生', "
                      "'一年级1班'), ('R2', '乙', '学生', '一年级2班')"))
                .ok());
    QVERIFY(d.exec(u8("INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 借阅日期, 应还日期, 是否归还) VALUES (?, ?, ?, "
                      "?, '未归还'), (?, ?, ?, ?, '未归还')"),
                   {u8("R1"), u8("B1"), QDate(2026, 6, 1), QDate(2026, 7, 10), u8("R2"), u8("B2"), QDate(2026, 6, 1),
                    QDate(2026, 7, 11)})
                .ok());
    const QStringList extend{u8("loans"),      u8("extend"), u8("--due-from"), u8("2026-07-01"),   u8("--due-to"),
                             u8("2026-08-31"), u8("--to"),   u8("2026-09-07"), u8("--department"), u8("一年级1班")};
    const Run dry = runCtl(t, extend + QStringList{u8("--dry-run")});
    QCOMPARE(dry.code, 0);
    QCOMPARE(dry.out, u8("将顺延书籍1册、期刊0册，涉及读者1人，应还日期将改为2026-09-07。\n"));
    const Run done = runCtl(t, extend);
    QCOMPARE(done.out, u8("已顺延书籍1册、期刊0册，涉及读者1人，应还日期改为2026-09-07。\n"));
    QCOMPARE(runCtl(t, extend).out, u8("没有需要顺延的借阅记录。\n"));
    QCOMPARE(d.scalar(u8("SELECT 应还日期 FROM 书籍借阅记录 WHERE 书籍编号 = 'B1'")).value().toDate(),
             QDate(2026, 9, 7));
    QCOMPARE(d.scalar(u8("SELECT 应还日期 FROM 书籍借阅记录 WHERE 书籍编号 = 'B2'")).value().toDate(),
             QDate(2026, 7, 11));
    // The extension is logged under the name stored for operator 001 in the test database.
    QCOMPARE(d.scalar(u8("SELECT operator FROM lendora_extension_runs")).value().toString(), u8("系统管理员"));

    // Giving --due-from without --due-to and --to is a usage error.
    const Run missing = runCtl(t, {u8("loans"), u8("extend"), u8("--due-from"), u8("2026-07-01")});
    QCOMPARE(missing.code, int(ctl::ExitUsage));
}

// One row per command, including the read-only list; each of them needs the 参数设置 right.
void tst_CtlCalendar::commandsNeedTheSettingsRight_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("close") << QStringList{u8("calendar"), u8("close"), u8("2026-10-01")};
    QTest::newRow("open") << QStringList{u8("calendar"), u8("open"), u8("2026-10-01")};
    QTest::newRow("list") << QStringList{u8("calendar"), u8("list")};
    QTest::newRow("rules") << QStringList{u8("calendar"), u8("rules"), u8("--weekly"), u8("7")};
    QTest::newRow("extend") << QStringList{u8("loans"),    u8("extend"),     u8("--due-from"), u8("2026-07-01"),
                                           u8("--due-to"), u8("2026-08-31"), u8("--to"),       u8("2026-09-07")};
}

void tst_CtlCalendar::commandsNeedTheSettingsRight() {
    if (test::engineUnderTest() != db::Engine::Sqlite) {
        return;
    }
    QFETCH(QStringList, args);
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    // An operator with every right but 参数设置.
    QStringList columns{u8("工作号码"), u8("name"), u8("PASSWORD")};
    // The stored password is hashed, so logging in with pw succeeds and the refusal below comes
    // from the missing right rather than from the login.
    QVariantList values{u8("007"), u8("值班员"), db::hashPassword(u8("pw"))};
    for (const QString& right : db::operatorRightColumns()) {
        columns << right;
        values << (right != u8("参数设置"));
    }
    // One ? per column is generated, so the values bind in the same order as the column names.
    QVERIFY(t.db()
                .exec(u8("INSERT INTO sysuser (%1) VALUES (%2)")
                          .arg(columns.join(u8(", ")), QStringList(columns.size(), u8("?")).join(u8(", "))),
                      values)
                .ok());
    // The two counts of 0 afterwards show that neither close nor rules wrote a row before the
    // refusal.
    const Run r = runCtl(t, args, u8("007"), "pw\n");
    QCOMPARE(r.code, int(ctl::ExitDenied));
    QVERIFY(r.err.contains(u8("对不起，您无'参数设置'权限!")));
    QCOMPARE(t.db().scalar(u8("SELECT COUNT(*) FROM lendora_closed_days")).value().toInt(), 0);
    QCOMPARE(t.db().scalar(u8("SELECT COUNT(*) FROM lendora_calendar_rules")).value().toInt(), 0);
}

// The program itself, as a scheduled job starts it: no display and no platform chosen.
void tst_CtlCalendar::overdueNoticesAsPdfWithoutADisplay() {
    // The loan is due 03-02 and the notices are run for 03-09, seven days later, so R1's copy B7
    // is overdue. The password comes in on standard input, which is why the descriptor is 0.
    if (test::engineUnderTest() != db::Engine::Sqlite) {
        return;
    }
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(t.db()
                .exec(u8("INSERT INTO 读者资料 (读者编号, 读者姓名, 读者类型, 部门) VALUES ('R1', '张三', '学生', "
                         "'一年级1班')"))
                .ok());
    QVERIFY(t.db()
                .exec(u8("INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 借阅日期, 应还日期, 是否归还) VALUES ('R1', "
                         "'B7', ?, ?, '未归还')"),
                      {QDate(2026, 2, 1), QDate(2026, 3, 2)})
                .ok());
    QTemporaryDir dir;
    const QString out = dir.filePath(u8("notices.pdf"));
    const lendora::test::CtlRun run = lendora::test::runCtlProgram(
        {u8("notices"), u8("overdue"), u8("--date"), u8("2026-03-09"), u8("--out"), out, u8("--db"),
         t.config().filePath, u8("--operator"), u8("001"), u8("--password-fd"), u8("0")},
        "001\n");
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(run.out, u8("催还单：读者1人，书刊1册。\n"));
    QProcess text;
    // pdftotext writes the extracted text to standard output when given - as its output file.
    text.start(u8("pdftotext"), {out, u8("-")});
    QVERIFY(text.waitForFinished(60000));
    // NFKC normalisation folds compatibility forms in the extracted text, so the plain strings
    // below match.
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QVERIFY2(pdf.contains(u8("张三")) && pdf.contains(u8("B7")) && pdf.contains(u8("2026-03-02")), qPrintable(pdf));
    // The same rows stand in the list the list window shows for that day.
    QCOMPARE(t.db().scalar(u8("SELECT item_number FROM lendora_overdue_notices")).value().toString(), u8("B7"));
}

// No GUI application object is created, matching the in-process runs, which draw nothing.
QTEST_GUILESS_MAIN(tst_CtlCalendar)
#include "tst_ctl_calendar.moc"
