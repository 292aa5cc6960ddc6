/*
 * Runs the control program's isbn command through runCtl with one value from a data table, then
 * checks the exit code, standard output and standard error; a second test checks that a wrong
 * number of arguments exits with the usage code.
 */
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// "lendoractl isbn VALUE", for scripts that clean a list of numbers before an import: the normalised
// number alone on standard output and exit 0, or why not on standard error and exit 1.
class TestIsbnCtl : public QObject {
    Q_OBJECT

private slots:
    void isbn_data();
    void isbn();
    void badArguments();

private:
    // Appends to the caller's strings rather than replacing them, so badArguments can run the
    // command twice and check the usage text gathered from both runs.
    int run(const QStringList& args, QString* out, QString* err) {
        const lendora::test::CtlRun r = lendora::test::runCtl(args);
        *out += r.out;
        *err += r.err;
        return r.code;
    }
};

void TestIsbnCtl::isbn_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("out"); // empty: not valid
    QTest::addColumn<QString>("why"); // what standard error says

    // clang-format off
    QTest::newRow("isbn-13")                 << u"978-7-5327-8855-2"_s         << u"9787532788552"_s << QString();
    // The ISBN-10 form converts to the same thirteen digits as the row above, so both rows share
    // one expected output.
    QTest::newRow("isbn-10")                 << u"7-5327-8855-5"_s             << u"9787532788552"_s << QString();
    QTest::newRow("full-width")              << u"９７８７５３２７８８５５２"_s << u"9787532788552"_s << QString();
    QTest::newRow("full-width hyphens")      << u"978－7－5327－8855－2"_s     << u"9787532788552"_s << QString();
    QTest::newRow("U+2010 hyphens")          << u"978\u20107\u20105327\u20108855\u20102"_s << u"9787532788552"_s << QString();
    QTest::newRow("ISBN label, qualifier")   << u"ISBN 978-7-5327-8855-2 (平装)"_s << u"9787532788552"_s << QString();
    QTest::newRow("issn")                    << u"1050-124x"_s                 << u"1050124X"_s << QString();
    QTest::newRow("issn labelled")           << u"ISSN 1000-0135"_s            << u"10000135"_s << QString();
    // The reason names the expected check digit: 978753278855 weighted 1,3,1,3… sums to 148, and
    // 10 minus 8 gives 2.
    QTest::newRow("isbn bad check digit")    << u"9787532788550"_s             << QString() << u"ISBN校验位错误，应为2"_s;
    QTest::newRow("isbn one digit too many") << u"978-7-5327-8855-2-1"_s       << QString() << u"ISBN应为10位或13位，这里是14位"_s;
    QTest::newRow("issn bad check digit")    << u"1000-0136"_s                 << QString() << u"ISSN校验位错误，应为5"_s;
    QTest::newRow("letters")                 << u"abc"_s                       << QString() << u"ISBN中有无效字符“a”"_s;
    QTest::newRow("empty")                   << QString()                      << QString() << u"ISBN为空"_s;
    // clang-format on
}

void TestIsbnCtl::isbn() {
    QFETCH(QString, value);
    QFETCH(QString, out);
    QFETCH(QString, why);
    QString stdOut;
    QString stdErr;
    const int code = run({u"isbn"_s, value}, &stdOut, &stdErr);
    // Failure only needs the reason somewhere in standard error, so wording around it can change;
    // success demands exact output with one trailing newline and a silent standard error.
    if (out.isEmpty()) {
        QCOMPARE(code, int(lendora::ctl::ExitFailure));
        QCOMPARE(stdOut, QString());
        QVERIFY2(stdErr.contains(why), qPrintable(stdErr));
        QVERIFY(stdErr.endsWith(u'\n'));
    } else {
        QCOMPARE(code, int(lendora::ctl::ExitOk));
        QCOMPARE(stdOut, out + u'\n');
        QCOMPARE(stdErr, QString());
    }
}

void TestIsbnCtl::badArguments() {
    QString out;
    QString err;
    // Both a missing value and a second value must exit with the usage code; the usage text is
    // checked once, over the standard error of both runs.
    QCOMPARE(run({u"isbn"_s}, &out, &err), int(lendora::ctl::ExitUsage));
    QCOMPARE(run({u"isbn"_s, u"9787532788552"_s, u"9787532788552"_s}, &out, &err), int(lendora::ctl::ExitUsage));
    QVERIFY(err.contains(u"isbn VALUE"_s));
}

QTEST_GUILESS_MAIN(TestIsbnCtl)
#include "tst_isbn_ctl.moc"
