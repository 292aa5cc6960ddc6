// lendoractl export as a scheduled job runs it: no display, no GUI application of its own making,
// only what the command line gives. Either a whole file under the name asked for, or a clean
// failure that leaves no file there.
#include "ctlrun.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

using Run = lendora::test::CtlRun;

// Builds the login arguments every run needs: the test database file, operator 001, and the
// descriptor the password is read from, given as text.
QStringList loginArgs(const TestDatabase& t, const QString& fd) {
    return {u"--db"_s, t.config().filePath, u"--operator"_s, u"001"_s, u"--password-fd"_s, fd};
}

// The program itself, started as cron would: no display, no platform chosen.
Run runTool(const TestDatabase& t, const QStringList& args) {
    // Descriptor 0 points the program at its own standard input, and the second argument supplies
    // the password line for it.
    return lendora::test::runCtlProgram(QStringList(args) << loginArgs(t, u"0"_s), "001\n");
}

// Gets the text of a PDF by running pdftotext with "-" as its output, which sends the text to
// standard output; the wait is at most 60 seconds. If the tool is missing or fails, the result is
// empty and every contains check on it fails.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(u"pdftotext"_s, {path, u"-"_s});
    p.waitForFinished(60000);
    // NFKC turns compatibility forms into ordinary characters; the replace then swaps one more
    // code point by hand, so the text can be compared with the literals below.
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QChar(0x9875));
    return text;
}

// Inserts two book rows, 00012 and 00013, with both bound flags false; the export below expects
// exactly these 2 rows, and the failure test expects the count to stay at 2.
void stock(TestDatabase& t) {
    QVERIFY(t.db()
                .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 馆藏总量, 馆内剩余, 在馆状态, 是否注销) VALUES "
                      "('00012', '红楼梦', 2, 2, '在馆', ?), ('00013', '西游记', 1, 1, '在馆', ?)"_s,
                      {false, false})
                .ok());
}

} // namespace

class tst_CtlExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pdfWithoutADisplay();
    void failuresLeaveNoFile_data();
    void failuresLeaveNoFile();
    void pdfInAToolWithoutGuiIsRefused();
};

void tst_CtlExport::pdfWithoutADisplay() {
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    const QString out = t.folder() + u"/馆藏清单.pdf"_s;
    // The query orders by the first column, so both books come out and the summary must report 2
    // rows.
    const Run r = runTool(t, {u"export"_s, u"--query"_s, u"select 书籍编号, 书籍名称 from 书籍资料 order by 1"_s,
                              u"--title"_s, u"馆藏清单"_s, u"--format"_s, u"pdf"_s, u"--out"_s, out});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    QVERIFY(r.out.contains(u"2 rows written"_s));
    QFile pdf(out);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // A whole PDF starts with the five bytes "%PDF-"; only then is the title and both names looked
    // for in its text.
    QVERIFY(pdf.read(5) == "%PDF-");
    const QString text = pdfText(out);
    QVERIFY2(text.contains(u"馆藏清单"_s), qPrintable(text));
    QVERIFY(text.contains(u"红楼梦"_s));
    QVERIFY(text.contains(u"西游记"_s));
}

// Each row gives a failing query, the output file name, whether an older file already sits at that
// name, and the exit code expected.
void tst_CtlExport::failuresLeaveNoFile_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("older");
    QTest::addColumn<int>("code");
    // clang-format off
    QTest::newRow("unknown table, pdf")       << u"select * from 没有这个表"_s << u"a.pdf"_s  << false << int(ctl::ExitFailure);
    QTest::newRow("unknown table, xlsx")      << u"select * from 没有这个表"_s << u"a.xlsx"_s << false << int(ctl::ExitFailure);
    QTest::newRow("older pdf stays")          << u"select * from 没有这个表"_s << u"a.pdf"_s  << true  << int(ctl::ExitFailure);
    // A delete must be refused before it touches the table; the final count check proves that no
    // row went.
    QTest::newRow("a write is refused")       << u"delete from 书籍资料"_s     << u"a.csv"_s  << true  << int(ctl::ExitFailure);
    // The subfolder "no" does not exist inside the temporary folder, so the file cannot be
    // created.
    QTest::newRow("folder that is not there") << u"select 1 as 一"_s           << u"no/a.pdf"_s << false << int(ctl::ExitFailure);
    // clang-format on
}

void tst_CtlExport::failuresLeaveNoFile() {
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(bool, older);
    QFETCH(int, code);
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    // The folder starts empty, so the listing after the run shows anything left behind, including
    // hidden partial files.
    QTemporaryDir dir;
    const QString out = dir.filePath(name);
    if (older) {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    const Run r = runTool(t, {u"export"_s, u"--query"_s, query, u"--out"_s, out});
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
    // With an older file, the folder must hold only that file, with its five bytes unchanged;
    // without one, the folder must be empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), older ? QStringList{name} : QStringList{});
    if (older) {
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("older"));
    }
    QCOMPARE(t.db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toInt(), 2);
}

// This test runs the command inside a plain core application: the PDF is refused with a message,
// the process lives on, and no file is made.
void tst_CtlExport::pdfInAToolWithoutGuiIsRefused() {
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    QTemporaryDir dir;
    const QString out = dir.filePath(u"a.pdf"_s);
    // The password travels through a pipe because runCtl runs in this process. Closing the write
    // end lets the reader hit end of file after "001\n".
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    QCOMPARE(::write(fds[1], "001\n", 4), 4);
    ::close(fds[1]);
    const test::CtlRun r =
        test::runCtl(QStringList{u"export"_s, u"--query"_s, u"select 书籍名称 from 书籍资料"_s, u"--out"_s, out}
                     << loginArgs(t, QString::number(fds[0])));
    ::close(fds[0]);
    QCOMPARE(r.code, int(ctl::ExitFailure));
    QVERIFY2(r.err.contains(u"PDF"_s), qPrintable(r.err));
    // A refused PDF must not leave even an empty or hidden file.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the in-process run above has no GUI
// application to draw a PDF with.
QTEST_GUILESS_MAIN(tst_CtlExport)
#include "tst_ctl_export.moc"
