// lendoractl labels and cards as a job on another machine runs them: the program without a display,
// the numbers chosen by range or query, every barcode of the PDF read back by zbarimg; refusals
// leave no file.
#include "../../lending/reports/labelsupport.h"
#include "ctlrun.h"
#include "programs/lendoractl/command.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

using Run = lendora::test::CtlRun;

// Same login as the other tool tests: operator 001, with the password on descriptor 0, which is
// the program's standard input.
Run runTool(const TestDatabase& t, const QStringList& args) {
    return lendora::test::runCtlProgram(QStringList(args) << u"--db"_s << t.config().filePath << u"--operator"_s
                                                          << u"001"_s << u"--password-fd"_s << u"0"_s,
                                        "001\n");
}

// Adds twelve books. Their numbers are zero-padded to five digits: i = 3 gives "TS00003". Each
// title is 书i and each call number I247.5/i.
void stock(TestDatabase& t) {
    for (int i = 1; i <= 12; ++i) {
        QVERIFY(t.db()
                    .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 馆藏总量, 馆内剩余, 在馆状态, 是否注销, 索取号) "
                          "VALUES (?, ?, 1, 1, '在馆', ?, ?)"_s,
                          {u"TS%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"书%1"_s.arg(i), false, u"I247.5/%1"_s.arg(i)})
                    .ok());
    }
    // Adds three readers, R000001 to R000003, padded to six digits, all with the same type, class,
    // status and validity date.
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(t.db()
                    .exec(u"INSERT INTO 读者资料 (读者编号, 读者姓名, 读者类型, 部门, 有效日期, 读者状态) "
                          "VALUES (?, ?, '学生', '初一(2)班', ?, '正常')"_s,
                          {u"R%1"_s.arg(i, 6, 10, QLatin1Char('0')), u"读者%1"_s.arg(i),
                           QDateTime(QDate(2030, 9, 1), QTime(0, 0))})
                    .ok());
    }
}

} // namespace

class tst_CtlLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runs_data();
    void runs();
    void refusals_data();
    void refusals();
};

// Each row gives the command arguments, the barcodes zbarimg must read back as "SYMBOLOGY:value"
// in sorted order, and the summary line.
void tst_CtlLabels::runs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("decoded");
    QTest::addColumn<QString>("summary");

    QStringList range;
    // The range TS00003..TS00009 covers i = 3 to 9, so seven labels are expected.
    for (int i = 3; i <= 9; ++i) {
        range << u"CODE-128:TS%1"_s.arg(i, 5, 10, QLatin1Char('0'));
    }
    // With --start 62 on the 5x13 sheet, the seven labels do not all fit on the first page, so the
    // summary expects 2 pages.
    QTest::newRow("range, Code 128, smallest sheet, half-used")
        << QStringList{u"labels"_s,  u"--items"_s, u"TS00003..TS00009"_s, u"--template"_s, u"5x13"_s,
                       u"--start"_s, u"62"_s}
        << range << u"7 labels on 2 pages"_s;
    // The query lists TS00011 before TS00002; the expected list is in sorted order because runs()
    // sorts what it reads.
    QTest::newRow("query, Code 39, titles")
        << QStringList{u"labels"_s,
                       u"--query"_s,
                       u"select 书籍编号 from 书籍资料 where 书籍编号 in ('TS00011', 'TS00002')"_s,
                       u"--kind"_s,
                       u"barcode-title"_s,
                       u"--symbology"_s,
                       u"code39"_s,
                       u"--template"_s,
                       u"5x13"_s}
        << QStringList{u"CODE-39:TS00002"_s, u"CODE-39:TS00011"_s} << u"2 labels on 1 pages"_s;
    // Spine labels have no barcode, so nothing is decoded. All twelve labels go on one 4x10 page.
    QTest::newRow("spine labels carry no barcode")
        << QStringList{u"labels"_s,     u"--items"_s, u"TS00001..TS00012"_s, u"--kind"_s, u"spine"_s,
                       u"--template"_s, u"4x10"_s}
        << QStringList{} << u"12 labels on 1 pages"_s;
    // One card per page, so three readers give three pages and three Code 128 barcodes.
    QTest::newRow("reader cards, one per page")
        << QStringList{u"cards"_s,  u"--readers"_s,      u"R000001..R000003"_s, u"--template"_s,
                       u"card-1"_s, u"--library-name"_s, u"城东社区图书馆"_s}
        << QStringList{u"CODE-128:R000001"_s, u"CODE-128:R000002"_s, u"CODE-128:R000003"_s} << u"3 cards on 3 pages"_s;
}

void tst_CtlLabels::runs() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, decoded);
    QFETCH(QString, summary);
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    QTemporaryDir dir;
    const QString out = dir.filePath(u"标签.pdf"_s);
    // args is the fetched local copy, so appending --out does not change the data row.
    const Run r = runTool(t, args << u"--out"_s << out);
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    QVERIFY2(r.out.contains(summary), qPrintable(r.out));
    QStringList read = labeltest::decodeBarcodes(out, dir.path());
    // Sorting makes the comparison independent of the page and position order of the barcodes.
    read.sort();
    QCOMPARE(read, decoded);
}

void tst_CtlLabels::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withRight");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("no 报表打印 right")  << QStringList{u"labels"_s, u"--items"_s, u"TS00001..TS00002"_s} << false << int(ctl::ExitDenied) << u"报表打印"_s;
    QTest::newRow("cards need it too")  << QStringList{u"cards"_s, u"--readers"_s, u"R000001..R000001"_s} << false << int(ctl::ExitDenied) << u"报表打印"_s;
    // --items and --today are two selections, and only one is allowed.
    QTest::newRow("two selections")     << QStringList{u"labels"_s, u"--items"_s, u"TS00001..TS00002"_s, u"--today"_s} << true << int(ctl::ExitUsage) << u"exactly one"_s;
    // A single number without ".." is not a FROM..TO range.
    QTest::newRow("bad range")          << QStringList{u"labels"_s, u"--items"_s, u"TS00001"_s} << true << int(ctl::ExitUsage) << u"FROM..TO"_s;
    QTest::newRow("unknown template")   << QStringList{u"labels"_s, u"--items"_s, u"TS00001..TS00002"_s, u"--template"_s, u"9x9"_s} << true << int(ctl::ExitUsage) << u"5x13"_s;
    // With no --template, position 25 is refused, and the message gives the allowed range 1 to 24.
    QTest::newRow("start off the sheet")<< QStringList{u"labels"_s, u"--items"_s, u"TS00001..TS00002"_s, u"--start"_s, u"25"_s} << true << int(ctl::ExitUsage) << u"1 to 24"_s;
    // No book number falls in X1..X2, so there is nothing to print and the run fails instead of
    // writing an empty PDF.
    QTest::newRow("nothing in range")   << QStringList{u"labels"_s, u"--items"_s, u"X1..X2"_s} << true << int(ctl::ExitFailure) << u"没有要打印的记录"_s;
    // A delete given as the label query is refused; the count check at the end proves all 12 books
    // remain.
    QTest::newRow("a write is refused") << QStringList{u"labels"_s, u"--query"_s, u"delete from 书籍资料"_s} << true << int(ctl::ExitFailure) << u"查询语句"_s;
    // clang-format on
}

void tst_CtlLabels::refusals() {
    QFETCH(QStringList, args);
    QFETCH(bool, withRight);
    QFETCH(int, code);
    QFETCH(QString, message);
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    // Sets the right on every sysuser row, which includes operator 001, to the row's withRight
    // value.
    QVERIFY(t.db().exec(u"UPDATE sysuser SET 报表打印 = ?"_s, {withRight}).ok());
    QTemporaryDir dir;
    const Run r = runTool(t, args << u"--out"_s << dir.filePath(u"a.pdf"_s));
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // No refusal, whether usage, denial or failure, may leave a file in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    QCOMPARE(t.db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toInt(), 12);
}

QTEST_GUILESS_MAIN(tst_CtlLabels)
#include "tst_ctl_labels.moc"
