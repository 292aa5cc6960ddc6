/*
 * Tests the control program's "marc dump" and "marc verify" commands by writing ISO 2709 files
 * into a temporary directory and running the program through runCtl. Records are either built in
 * code with TMarc, in GBK or UTF-8, or written by yaz-marcdump from its line format. Dump output
 * is compared with yaz-marcdump's own after both pass through normalisedRecords, and tests needing
 * yaz skip when it is absent. initTestCase checks that m_dir is valid before any writeFile call.
 */
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"

#include "marctestutil.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace catalix::marc;
using marctest::sf;

namespace {

using Run = lendora::test::CtlRun;

Run lendoractl(const QStringList& args) {
    return lendora::test::runCtl(args);
}

// Builds one record with fields 001, 100, an optional 101, 200 carrying the given title, 606 and
// 801, in the given unit. It returns the ISO 2709 text; the caller encodes it to bytes. Leaving
// out 101 is what gives verify a message.
QString record(TMarcCode unit, const QString& title, bool withLanguage = true) {
    TMarc marc;
    marc.SetMarcCode(unit);
    // The length and base address set here do not reach the dump, which prints 00213 and 00097 for
    // the GBK file.
    marc.SetLDR(QStringLiteral("00423nam0 2200229   450 "));
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("012345"));
    marc.AddFieldByData(QStringLiteral("100"), sf(QStringLiteral("$a20240315d2024    em y0chiy50      ea")));
    if (withLanguage) {
        marc.AddFieldByData(QStringLiteral("101"), sf(QStringLiteral("$achi")), u'0');
    }
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a%1$f曹雪芹著").arg(title)), u'1');
    marc.AddFieldByData(QStringLiteral("606"), sf(QStringLiteral("$a章回小说$y中国")), u'0');
    // The last two arguments are the indicators, a blank and 0.
    marc.AddFieldByData(QStringLiteral("801"), sf(QStringLiteral("$aCN$b北京图书馆")), u' ', u'0');
    return marc.WriteIso2709();
}

} // namespace

class TestMarcCtl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dumpPrintsLineFormat();
    void dumpMatchesYaz_data();
    void dumpMatchesYaz();
    void awkwardFilesMatchYaz_data();
    void awkwardFilesMatchYaz();
    void realFilesMatchYaz();
    void verifyReportsMessages();
    void badArguments_data();
    void badArguments();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Every path writeFile returns lies inside this directory, which is removed with the test
    // object.
    QTemporaryDir m_dir;
};

void TestMarcCtl::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// Returns an empty path when the file cannot be opened, so the command then fails on the file and
// the test fails on its exit code.
QString TestMarcCtl::writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(bytes);
    return path;
}

// The leader's numbers count GBK bytes. Control fields print as tag and data; data fields print as
// tag, two indicators and " $a value", with a space after each code. A blank line ends each
// record.
void TestMarcCtl::dumpPrintsLineFormat() {
    const QString path = writeFile(QStringLiteral("one.mrc"), toGbk(record(TcAnsi, QStringLiteral("红楼梦"))));
    const Run run = lendoractl({QStringLiteral("marc"), QStringLiteral("dump"), path});
    QCOMPARE(run.code, int(lendora::ctl::ExitOk));
    const QStringList lines = run.out.split(u'\n');
    QCOMPARE(lines.at(0), QStringLiteral("00213nam0 2200097   450 ")); // GBK bytes
    QCOMPARE(lines.mid(1, 3), (QStringList{QStringLiteral("001 012345"),
                                           QStringLiteral("100    $a 20240315d2024    em y0chiy50      ea"),
                                           QStringLiteral("101 0  $a chi")}));
    QCOMPARE(lines.at(4), QStringLiteral("200 1  $a 红楼梦 $f 曹雪芹著"));
    QVERIFY(run.out.endsWith(QLatin1String("\n\n")));
}

void TestMarcCtl::dumpMatchesYaz_data() {
    QTest::addColumn<int>("unit");
    QTest::newRow("GBK records") << int(TcAnsi);
    QTest::newRow("UTF-8 records") << int(TcUtf8);
}

void TestMarcCtl::dumpMatchesYaz() {
    if (marctest::yazMarcdump().isEmpty()) {
        QSKIP("yaz-marcdump is not installed (Debian package yaz): nothing to compare with");
    }
    QFETCH(int, unit);
    const TMarcCode code = TMarcCode(unit);
    QByteArray bytes;
    for (const QString& title : {QStringLiteral("红楼梦"), QStringLiteral("三国演义 "), QStringLiteral("西游记")}) {
        const QString text = record(code, title);
        // Each record is followed by CR LF, which the reader must skip as yaz does. The second
        // title's trailing blank is trimmed on both sides by normalisedRecords.
        bytes += (code == TcAnsi ? toGbk(text) : text.toUtf8()) + "\r\n";
    }
    const QString path = writeFile(QStringLiteral("three.mrc"), bytes);
    const Run run = lendoractl({QStringLiteral("marc"), QStringLiteral("dump"), path});
    QCOMPARE(run.code, int(lendora::ctl::ExitOk));
    const QByteArray yaz = marctest::yazDump(bytes);
    QVERIFY(!yaz.isNull());
    // yaz passes record bytes through raw by default, so its output is decoded with the file's own
    // encoding.
    const QString yazText = code == TcAnsi ? fromGbk(yaz) : QString::fromUtf8(yaz);
    QCOMPARE(marctest::normalisedRecords(run.out), marctest::normalisedRecords(yazText));
    // The count is checked as well, so two empty lists cannot pass as equal.
    QCOMPARE(marctest::normalisedRecords(run.out).size(), 3);
}

// Files as they come from other systems, made here by two writers (this record model and
// yaz-marcdump itself): lendoractl prints what yaz-marcdump prints, record for record. yaz leaves a
// broken UTF-8 byte as it is; read as UTF-8 its output shows U+FFFD where ours does. GBK files are
// compared with yaz converting to UTF-8.
void TestMarcCtl::awkwardFilesMatchYaz_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("gbk");
    QTest::addColumn<int>("records");
    // Skipping inside the data function skips the whole test before yazWrite is called on a
    // missing program.
    if (marctest::yazMarcdump().isEmpty()) {
        QSKIP("yaz-marcdump is not installed (Debian package yaz): nothing to compare with");
    }
    const QString lines =
        QStringLiteral("00000nam0 2200000   450 \n001 099001\n010    $a 978-7-5327-8855-2 $d CNY1,280.00\n"
                       "200 1  $a 小王子 $f 圣埃克苏佩里著\n701  0 $a 周克希 $f (1942~ ) $4 译\n\n");
    const QByteArray yazUtf8 = marctest::yazWrite(lines);
    const QByteArray yazGbk = marctest::yazWrite(lines, QStringLiteral("GBK"));
    QVERIFY(!yazUtf8.isEmpty() && !yazGbk.isEmpty());
    const QByteArray u1 = record(TcUtf8, QStringLiteral("红楼梦")).toUtf8();
    const QByteArray u2 = record(TcUtf8, QStringLiteral("西游记")).toUtf8();
    const QByteArray g1 = toGbk(record(TcAnsi, QStringLiteral("红楼梦")));
    const QByteArray g2 = toGbk(record(TcAnsi, QStringLiteral("西游记")));
    QByteArray broken = record(TcUtf8, QStringLiteral("小王子#")).toUtf8();
    // Swapping one byte for one byte keeps the record's lengths right while leaving a single
    // invalid UTF-8 sequence.
    broken.replace('#', '\xFF');

    // clang-format off
    QTest::newRow("UTF-8 CNMARC, two writers") << u1 + u2 + yazUtf8                              << false << 3;
    QTest::newRow("GBK CNMARC, two writers")   << g1 + yazGbk + g2                               << true  << 3;
    QTest::newRow("bad UTF-8 byte")            << u1 + broken + yazUtf8                          << false << 3;
    // 0x1A bytes between records and after the last one must be skipped, leaving three records.
    QTest::newRow("0x1A between records")      << u1 + "\x1A" + u2 + "\x1A\r\n" + yazUtf8 + "\x1A" << false << 3;
    // The explicit length of 8 keeps the embedded NUL. These trailing bytes form no record, so two
    // records are expected.
    QTest::newRow("trailing garbage")          << g1 + g2 + QByteArray("\x1A\r\n \0\xFF 7", 8)       << true  << 2;
    // A leading NUL, and NULs, blanks and line ends between records, must all be stepped over.
    QTest::newRow("NUL filler and line ends")  << QByteArray(1, '\0') + yazGbk + "\r\n\0\0  \n" + g1 << true  << 2;
    // clang-format on
}

void TestMarcCtl::awkwardFilesMatchYaz() {
    QFETCH(QByteArray, file);
    QFETCH(bool, gbk);
    QFETCH(int, records);
    const QString path = writeFile(QStringLiteral("awkward.mrc"), file);
    const Run run = lendoractl({QStringLiteral("marc"), QStringLiteral("dump"), path});
    QCOMPARE(run.code, int(lendora::ctl::ExitOk));
    // GBK files are converted to UTF-8 by yaz, so both sides compare as Unicode text.
    const QByteArray yaz = marctest::yazDump(file, gbk ? QStringList{QStringLiteral("-f"), QStringLiteral("GBK"),
                                                                     QStringLiteral("-t"), QStringLiteral("UTF-8")}
                                                       : QStringList());
    QVERIFY(!yaz.isNull());
    const QList<QStringList> ours = marctest::normalisedRecords(run.out);
    QCOMPARE(ours, marctest::normalisedRecords(QString::fromUtf8(yaz)));
    QCOMPARE(ours.size(), records);
    QVERIFY(!run.out.contains(QStringLiteral("灏")));
}

// Files of real records are not kept in the project; LENDORA_MARC_SAMPLES names a folder of them
// (searched recursively for *.mrc, *.marc, *.dat, *.iso). Files that yaz itself warns about, that
// are not UTF-8 or that hold MARC-8 escapes are left out: there the two readers differ by design.
void TestMarcCtl::realFilesMatchYaz() {
    // Each real file is compared only when yaz reads it without warnings, so the count of compared
    // files can be lower than the count found.
    const QString folder = qEnvironmentVariable("LENDORA_MARC_SAMPLES");
    if (folder.isEmpty()) {
        QSKIP("LENDORA_MARC_SAMPLES is not set: no real records to compare");
    }
    if (marctest::yazMarcdump().isEmpty()) {
        QSKIP("yaz-marcdump is not installed (Debian package yaz): nothing to compare with");
    }
    // Tags 00X: yaz takes every one for a control field, the record model only those of its dialect.
    const auto fold = [](QList<QStringList> records) {
        for (QStringList& lines : records) {
            for (QString& line : lines) {
                // Removing every blank from lines starting "00" makes both readers' forms of these
                // tags compare equal.
                if (line.startsWith(QLatin1String("00"))) {
                    line.remove(u' ');
                }
            }
        }
        return records;
    };
    int compared = 0;
    QDirIterator it(
        folder, {QStringLiteral("*.mrc"), QStringLiteral("*.marc"), QStringLiteral("*.dat"), QStringLiteral("*.iso")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray yaz = marctest::yazDump(bytes);
        QVERIFY(!yaz.isNull());
        const QString yazText = QString::fromUtf8(yaz);
        if (yazText.contains(QLatin1String("\n(")) || yazText.startsWith(u'(') ||
            yazText.contains(QLatin1String("<!--")) || QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter) ||
            bytes.contains('\x1b')) {
            continue;
        }
        const Run run = lendoractl({QStringLiteral("marc"), QStringLiteral("dump"), path});
        QCOMPARE(run.code, int(lendora::ctl::ExitOk));
        QCOMPARE(fold(marctest::normalisedRecords(run.out)), fold(marctest::normalisedRecords(yazText)));
        ++compared;
    }
    qInfo("%d files compared with yaz-marcdump", compared);
    // Fails when the folder yielded nothing comparable, so a wrong path does not pass silently.
    QVERIFY(compared > 0);
}

// A single good record exits OK with only the summary line.
void TestMarcCtl::verifyReportsMessages() {
    const QString good = writeFile(QStringLiteral("good.mrc"), toGbk(record(TcAnsi, QStringLiteral("红楼梦"))));
    Run run = lendoractl({QStringLiteral("marc"), QStringLiteral("verify"), good});
    QCOMPARE(run.code, int(lendora::ctl::ExitOk));
    QCOMPARE(run.out, QStringLiteral("1 records, 0 with messages\n"));

    const QByteArray bytes =
        toGbk(record(TcAnsi, QStringLiteral("红楼梦"), false)) + record(TcUtf8, QStringLiteral("西游记")).toUtf8();
    const QString mixed = writeFile(QStringLiteral("mixed.mrc"), bytes);
    run = lendoractl({QStringLiteral("marc"), QStringLiteral("verify"), mixed});
    QCOMPARE(run.code, int(lendora::ctl::ExitFailure));
    QCOMPARE(run.out, QStringLiteral("record 1 (001 012345)\n  101 缺少必备字段\n2 records, 1 with messages\n"));
}

void TestMarcCtl::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // clang-format off
    QTest::newRow("missing file")     << QStringList{QStringLiteral("marc"), QStringLiteral("dump"), QStringLiteral("/nonexistent/x.mrc")} << int(lendora::ctl::ExitFailure);
    QTest::newRow("no file")          << QStringList{QStringLiteral("marc"), QStringLiteral("verify")} << int(lendora::ctl::ExitUsage);
    // The "x" placeholder becomes a real file in badArguments, so the unknown encoding is the only
    // fault left.
    QTest::newRow("unknown encoding") << QStringList{QStringLiteral("marc"), QStringLiteral("dump"), QStringLiteral("--encoding=nope-42"), QStringLiteral("x")} << int(lendora::ctl::ExitUsage);
    // clang-format on
}

void TestMarcCtl::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    if (args.last() == QLatin1String("x")) {
        args.last() = writeFile(QStringLiteral("x.mrc"), QByteArray("x"));
    }
    const Run run = lendoractl(args);
    QCOMPARE(run.code, code);
    // Every failing case must explain itself on the error stream.
    QVERIFY(!run.err.isEmpty());
}

// No GUI is needed: the test only runs the command and reads its output.
QTEST_GUILESS_MAIN(TestMarcCtl)
#include "tst_marc_ctl.moc"
