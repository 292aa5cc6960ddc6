/*
 * Runs the lendoractl lookup command through runCtl against a local FakeCatalogue and checks its
 * exit code, its output lines and its error text. Each row writes "@" where the fake's origin
 * belongs; it is replaced before the run. The fake answers an ISBN and an ISSN search with a
 * single-record page that leads to the sample record. It gives a third request the same flagged
 * response the cover test uses, and has nothing registered for any other request. Exit code 0 is a
 * found record, 1 a lookup failure and 2 a rejected argument.
 */
#include "fakes/fakecatalogue.h"
#include "fakes/fakecataloguepages.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"

#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using lendora::fakes::FakeCatalogue;
using lendora::fakes::FakeResponse;
namespace pages = lendora::fakes::pages;

class TestOpacLookupCtl : public QObject {
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths use test locations, so the command does not read or write the
    // user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void lookup_data();
    void lookup();

private:
    // Appends the command's output and error text to the caller's strings rather than replacing
    // them, and returns its exit code.
    int run(const QStringList& args, QString* out, QString* err) {
        const lendora::test::CtlRun r = lendora::test::runCtl(args);
        *out += r.out;
        *err += r.err;
        return r.code;
    }
};

void TestOpacLookupCtl::lookup_data() {
    QTest::addColumn<QStringList>("args"); // "@" stands for the fake catalogue's address
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("outLines"); // lines the output must hold
    QTest::addColumn<QString>("errText");      // text the error output must hold (empty: no error output)

    // Lines of the sample record as the command is expected to print them; each must appear as a
    // whole output line.
    const QStringList record = {
        u"001 011528318"_s, u"010    $a 978-7-5115-8887-6 $d CNY48.00"_s,
        u"200 1  $a 诗情“话”意 $9 shi qing hua yi $b 专著 $e 跨文化交际视角看《红楼梦》 $f 于红著"_s,
        u"701  0 $a 于红 $9 yu hong $4 著"_s};
    // clang-format off
    QTest::newRow("isbn found")     << QStringList{u"lookup"_s, u"isbn"_s, u" 9787511588876 "_s, u"--catalogue"_s, u"@"_s}
                                    << 0 << record << QString();
    // The "--catalogue=@" form must work like the separate-argument form; the ISBN row above also
    // shows surrounding blanks in the number are tolerated.
    QTest::newRow("issn found")     << QStringList{u"lookup"_s, u"issn"_s, u"1000-0135"_s, u"--catalogue=@"_s}
                                    << 0 << record << QString();
    QTest::newRow("not found")      << QStringList{u"lookup"_s, u"isbn"_s, u"9780000000002"_s, u"--catalogue"_s, u"@"_s}
                                    << 1 << QStringList() << u"not found: 9780000000002"_s;
    // The flagged response for this number, with a 300 ms limit, must end in exit code 1 and a
    // time-out message naming the number.
    QTest::newRow("search time-out") << QStringList{u"lookup"_s, u"isbn"_s, u"9781111111111"_s, u"--catalogue"_s, u"@"_s,
                                                    u"--timeout"_s, u"300"_s}
                                    << 1 << QStringList() << u"time-out: 9781111111111"_s;
    // Port 1 on the local host has no listener, so the message must name the catalogue address
    // instead of the number.
    QTest::newRow("nobody there")   << QStringList{u"lookup"_s, u"isbn"_s, u"9787511588876"_s, u"--catalogue"_s,
                                                   u"http://127.0.0.1:1"_s}
                                    << 1 << QStringList() << u"time-out: the catalogue at http://127.0.0.1:1 did not answer"_s;
    // An address with anything beyond scheme, host and port is refused before any request, with
    // exit code 2.
    QTest::newRow("address with a path") << QStringList{u"lookup"_s, u"isbn"_s, u"1"_s, u"--catalogue"_s, u"http://h:80/F/x"_s}
                                    << 2 << QStringList() << u"must read scheme://host:port"_s;
    QTest::newRow("not http")       << QStringList{u"lookup"_s, u"isbn"_s, u"1"_s, u"--catalogue"_s, u"file:///etc"_s}
                                    << 2 << QStringList() << u"must read scheme://host:port"_s;
    QTest::newRow("bad time-out")   << QStringList{u"lookup"_s, u"isbn"_s, u"1"_s, u"--timeout"_s, u"soon"_s}
                                    << 2 << QStringList() << u"--timeout takes a number of milliseconds"_s;
    // clang-format on
}

void TestOpacLookupCtl::lookup() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, outLines);
    QFETCH(QString, errText);

    FakeCatalogue server;
    QVERIFY(server.listen());
    // Both numbers lead to the same result set, so both rows print the same record.
    for (const QString& request : {u"9787511588876"_s, u"1000-0135"_s}) {
        server.answerSearch(
            request, FakeResponse::html(pages::singleRecordPage(server.origin(), server.sessionId, u"052443"_s)));
    }
    server.answerRecord(u"052443"_s, u"000001"_s,
                        FakeResponse::html(pages::marcDisplayPage(pages::sampleRecordRows())));
    server.answerSearch(u"9781111111111"_s, {200, "text/html", {}, 0, true});
    // replaceInStrings replaces inside a string, so "--catalogue=@" also receives the origin.
    args.replaceInStrings(u"@"_s, server.origin());

    QString out;
    QString err;
    QCOMPARE(run(args, &out, &err), code);
    const QStringList lines = out.split(u'\n');
    for (const QString& line : outLines) {
        QVERIFY2(lines.contains(line), qPrintable(out));
    }
    // An empty errText demands no error output at all, not just the absence of a particular
    // message.
    if (errText.isEmpty()) {
        QCOMPARE(err, QString());
    } else {
        QVERIFY2(err.contains(errText), qPrintable(err));
    }
}

QTEST_GUILESS_MAIN(TestOpacLookupCtl)
#include "tst_opac_lookup_ctl.moc"
