// lendoractl stats chart as a scheduled monthly report runs it: the program without a display,
// every kind of chart into a file of the size asked for, and refusals that leave no file.
#include "../../lending/reports/searchesfixture.h"
#include "ctlrun.h"
#include "programs/lendoractl/command.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

using Run = lendora::test::CtlRun;

// The program itself, started as cron would: no display, no platform chosen, the password on stdin.
Run runTool(const TestDatabase& t, const QStringList& args) {
    // Every run is a stats chart command with the login appended; the password comes from standard
    // input, descriptor 0.
    return lendora::test::runCtlProgram(
        QStringList{u"stats"_s, u"chart"_s}
            << args
            << QStringList{u"--db"_s, t.config().filePath, u"--operator"_s, u"001"_s, u"--password-fd"_s, u"0"_s},
        "001\n");
}

// The text nodes of an SVG file as Python's own XML reader finds them.
QString svgTexts(const QString& path) {
    // Python's ElementTree prints every element text that is not blank, stripped and joined with
    // '|'. If python3 is missing or the wait of at most 60 seconds runs out, the result is empty
    // and the contains checks fail.
    QProcess p;
    p.start(u"python3"_s, {u"-c"_s,
                           u"import sys, xml.etree.ElementTree as E\n"
                           "print('|'.join(e.text.strip() for e in E.parse(sys.argv[1]).iter() "
                           "if e.text and e.text.strip()))"_s,
                           path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Folders count as well, so a run that left even an empty folder behind fails the check.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class tst_CtlStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every kind the monthly report names, PNG of the size asked for.
    void everyKindHeadless_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QSize>("size");
        // clang-format off
        QTest::newRow("loans by month")      << u"loans-by-month"_s      << QString()  << QSize(1024, 600);
        QTest::newRow("loans by day, bars")  << u"loans-by-day"_s        << u"bar"_s   << QSize(1200, 800);
        QTest::newRow("loans by class, pie") << u"loans-by-class"_s      << u"pie"_s   << QSize(900, 900);
        QTest::newRow("loans by department") << u"loans-by-department"_s << QString()  << QSize(640, 480);
        QTest::newRow("collection growth")   << u"collection-growth"_s   << u"line"_s  << QSize(1200, 700);
        QTest::newRow("overdue bands")       << u"overdue-bands"_s       << QString()  << QSize(800, 500);
        // clang-format on
    }
    void everyKindHeadless() {
        QFETCH(QString, kind);
        QFETCH(QString, style);
        QFETCH(QSize, size);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // buildLibrary fills the database with the shared loan fixture, so every kind has data in
        // the range.
        QVERIFY(searchestest::buildLibrary(t.db()));
        const QString out = t.folder() + u"/月报.png"_s;
        QStringList args{u"--kind"_s,   kind,
                         u"--from"_s,   u"2026-02-01"_s,
                         u"--to"_s,     u"2026-03-31"_s,
                         u"--width"_s,  QString::number(size.width()),
                         u"--height"_s, QString::number(size.height()),
                         u"--out"_s,    out};
        if (!style.isEmpty()) {
            args << u"--type"_s << style;
        }
        const Run r = runTool(t, args);
        QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
        QVERIFY2(r.out.contains(u"charted to"_s), qPrintable(r.out));
        // QImage loads the PNG back; an unreadable file gives a null image of size 0x0, so this
        // also checks that the file was written.
        QCOMPARE(QImage(out).size(), size);
    }

    // The SVG keeps its text: the Chinese title, range, print date and class names.
    void svgHoldsTheChineseLabels() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        QVERIFY(searchestest::buildLibrary(t.db()));
        // The .svg name is the only format hint the command gets.
        const QString out = t.folder() + u"/classes.svg"_s;
        const Run r = runTool(t, {u"--kind"_s, u"loans-by-class"_s, u"--from"_s, u"2026-01-01"_s, u"--to"_s,
                                  u"2026-03-31"_s, u"--out"_s, out});
        QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
        const QString text = svgTexts(out);
        for (const QString& expected :
             QStringList{u"分类借阅统计"_s, u"统计时间:2026-01-01 00:00 至 2026-03-31 23:59"_s,
                         u"打印日期:"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s), u"文学"_s, u"工业技术"_s,
                         u"书籍借阅"_s}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + u" not in: "_s + text));
        }
    }

    // Bad arguments, a missing right or a folder that is not there: a clear message and no file.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withRight");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Builds the base arguments; rows that test an extra option append it after the result.
        const auto chart = [](const QString& kind, const QString& from, const QString& to, const QString& out) {
            return QStringList{u"--kind"_s, kind, u"--from"_s, from, u"--to"_s, to, u"--out"_s, out};
        };
        // clang-format off
        QTest::newRow("no 统计权限")        << chart(u"loans-by-month"_s, u"2026-01-01"_s, u"2026-03-31"_s, u"a.png"_s) << false << int(ctl::ExitDenied) << u"统计权限"_s;
        QTest::newRow("unknown kind")       << chart(u"loans-by-year"_s, u"2026-01-01"_s, u"2026-03-31"_s, u"a.png"_s) << true << int(ctl::ExitUsage) << u"--kind must be one of"_s;
        QTest::newRow("to before from")     << chart(u"loans-by-month"_s, u"2026-03-31"_s, u"2026-01-01"_s, u"a.png"_s) << true << int(ctl::ExitUsage) << u"--to is before --from"_s;
        // A day that does not exist is refused as not YYYY-MM-DD.
        QTest::newRow("not a day")          << chart(u"loans-by-month"_s, u"2026-02-30"_s, u"2026-03-31"_s, u"a.png"_s) << true << int(ctl::ExitUsage) << u"YYYY-MM-DD"_s;
        QTest::newRow("unknown format")     << chart(u"loans-by-month"_s, u"2026-01-01"_s, u"2026-03-31"_s, u"a.gif"_s) << true << int(ctl::ExitUsage) << u"FILE.png"_s;
        // A pie does not fit a month time line and is refused as usage.
        QTest::newRow("pie of a time line") << (chart(u"loans-by-month"_s, u"2026-01-01"_s, u"2026-03-31"_s, u"a.png"_s) << u"--type"_s << u"pie"_s) << true << int(ctl::ExitUsage) << u"does not fit"_s;
        // A width of 20 is too small, and the message names both size options.
        QTest::newRow("tiny picture")       << (chart(u"overdue-bands"_s, u"2026-01-01"_s, u"2026-03-31"_s, u"a.png"_s) << u"--width"_s << u"20"_s) << true << int(ctl::ExitUsage) << u"--width and --height"_s;
        // Here .pdf passes the format check and the run fails only when writing into the missing
        // folder.
        QTest::newRow("folder not there")   << chart(u"overdue-bands"_s, u"2026-01-01"_s, u"2026-03-31"_s, u"no/a.pdf"_s) << true << int(ctl::ExitFailure) << u"无法写入文件"_s;
        // clang-format on
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(bool, withRight);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        QVERIFY(t.db().exec(u"UPDATE sysuser SET 统计权限 = ?"_s, {withRight}).ok());
        QTemporaryDir dir;
        // Every row has --out, so indexOf plus one is the position of its value, which is
        // rewritten into the temporary folder.
        const qsizetype out = args.indexOf(u"--out"_s) + 1;
        args[out] = dir.filePath(args.at(out));
        const Run r = runTool(t, args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // After any refusal the folder must hold neither files nor folders.
        QCOMPARE(filesIn(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_CtlStats)
#include "tst_ctl_stats.moc"
