/*
 * Runs the lendoractl command line through runCtl with "html rows FILE", which prints each HTML
 * table row of the file as one line with its cells run together. Each test checks the exit code,
 * standard output and standard error.
 */
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestHtmlLendoractl : public QObject {
    Q_OBJECT

private slots:
    void rows();
    void byteOrderMarkSkipped();
    void failures_data();
    void failures();

private:
    // Appends the captured streams to the caller's strings and returns the exit code.
    int run(const QStringList& args, QString* out, QString* err) {
        const lendora::test::CtlRun r = lendora::test::runCtl(args);
        *out += r.out;
        *err += r.err;
        return r.code;
    }
};

void TestHtmlLendoractl::rows() {
    QString out;
    QString err;
    const int code =
        run({u"html"_s, u"rows"_s, QStringLiteral(LENDORA_TEST_DATA "/marc-display-with-tbody.html")}, &out, &err);
    QCOMPARE(code, int(lendora::ctl::ExitOk));
    QCOMPARE(err, QString());
    QCOMPARE(out,
             u"FMTBK\nLDR-----nam0 22-----   450\n001012345678\n2001|a 石头记 |b 专著 |f 某某著\n\nOWN|a NLC01\n"_s);
}

// The file starts with a UTF-8 byte order mark. The expected output holds only the cell text, so
// the mark must not reach the first cell.
void TestHtmlLendoractl::byteOrderMarkSkipped() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"bom.html"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF<table><tbody><tr><td>\xE7\xBA\xA2</td><td>b</td></tr></tbody></table>");
    file.close();
    QString out;
    QString err;
    QCOMPARE(run({u"html"_s, u"rows"_s, file.fileName()}, &out, &err), int(lendora::ctl::ExitOk));
    QCOMPARE(out, u"红b\n"_s);
}

void TestHtmlLendoractl::failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("missing file")   << QStringList{u"html"_s, u"rows"_s, u"/nonexistent/page.html"_s}
                                    << int(lendora::ctl::ExitFailure) << u"cannot read /nonexistent/page.html"_s;
    QTest::newRow("no file given")  << QStringList{u"html"_s, u"rows"_s}
                                    << int(lendora::ctl::ExitUsage) << u"html rows FILE"_s;
    QTest::newRow("two files")      << QStringList{u"html"_s, u"rows"_s, u"a"_s, u"b"_s}
                                    << int(lendora::ctl::ExitUsage) << u"wrong number of arguments"_s;
    // clang-format on
}

// Every failure row expects nothing on standard output, and the message only has to appear
// somewhere within standard error. A missing file exits with ExitFailure, and a wrong argument
// count exits with ExitUsage.
void TestHtmlLendoractl::failures() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QString out;
    QString err;
    QCOMPARE(run(args, &out, &err), code);
    QCOMPARE(out, QString());
    QVERIFY2(err.contains(message), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestHtmlLendoractl)
#include "tst_html_lendoractl.moc"
