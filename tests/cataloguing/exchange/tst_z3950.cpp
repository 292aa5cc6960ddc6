/*
 * Tests the catalogue's Z39.50 client against a live yaz-ztest process. initTestCase starts that
 * process on a free loopback port and cleanupTestCase kills it, so every slot in between relies on
 * that order. Each test builds a Z3950Target from address() and target(), then does one of three
 * things: calls z3950Search directly, runs the desk's CatalogueLookup and waits for its finished
 * signal, or runs the control program through runCtl. Returned record bytes are read with
 * TIsoReader and compared with yaz-marcdump's dump after both pass through normalisedRecords.
 * m_silent supplies a hanging target and freePort a closed one.
 */
#include "cataloguing/desk/cataloguelookup.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/marctestutil.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/marc/z3950client.h"
#include "programs/lendoractl/ctlrun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using catalix::marc::Z3950Result;
using catalix::marc::Z3950Settings;
using catalix::marc::Z3950Target;
using catalix::marc::Z3950Use;

namespace {

// Decodes literals as UTF-8 so the Chinese notice fragments compare as text.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Lets the system choose an unused loopback port and closes the probe on return. Nothing listens
// there afterwards, so the port serves both for starting yaz-ztest and as a target that is down.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// Against yaz-ztest, YAZ's test target, started on a loopback port: it answers a search for a
// number with that many hits (0: none) and sends MARC 21 records. A listener that never answers
// stands for a target that hangs; a closed port for one that is down.
class TestZ3950 : public QObject {
    Q_OBJECT

private:
    // The yaz-ztest child process; it runs for the whole test case.
    QProcess m_ztest;
    // The port yaz-ztest listens on; it stays 0 until initTestCase picks one.
    quint16 m_port = 0;
    // Listens but never reads or writes, so a client's TCP connection is queued and no Z39.50
    // reply ever comes: this is the hanging target.
    QTcpServer m_silent;

    QString address(const QString& database = u8("Default")) const {
        return QStringLiteral("127.0.0.1:%1/%2").arg(m_port).arg(database);
    }
    // The optional from parse is dereferenced unchecked because the default address always carries
    // host, port and database. usmarc is set because yaz-ztest sends MARC 21 records.
    Z3950Target target() const {
        Z3950Target t = *Z3950Target::parse(address());
        t.syntax = u8("usmarc");
        return t;
    }

private slots:
    // Uses QFAIL rather than QSKIP when yaz-ztest is missing, because every slot needs the running
    // target.
    void initTestCase() {
        const QString program = QStandardPaths::findExecutable(u8("yaz-ztest"));
        if (program.isEmpty()) {
            QFAIL("yaz-ztest is not installed (Debian package yaz)");
        }
        m_port = freePort();
        m_ztest.start(program, {QStringLiteral("tcp:127.0.0.1:%1").arg(m_port)});
        // waitForStarted only means the process launched, not that it listens. The loop below
        // therefore tries a fresh connection about every 250 ms (200 ms wait plus 50 ms pause) for
        // up to 10 s.
        QVERIFY(m_ztest.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        bool up = false;
        while (!up && clock.elapsed() < 10000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            up = probe.waitForConnected(200);
            if (!up) {
                QTest::qWait(50);
            }
        }
        QVERIFY2(up, "yaz-ztest did not start listening");
        // Port 0 again lets the system choose; slots read the chosen port through serverPort().
        QVERIFY(m_silent.listen(QHostAddress::LocalHost, 0));
    }
    // Waits after kill so the child is gone before the test binary exits.
    void cleanupTestCase() {
        m_ztest.kill();
        m_ztest.waitForFinished();
    }

    // Search and retrieval: the records come as yaz itself reads them.
    void search_data() {
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("records");
        QTest::newRow("isbn, three hits") << int(Z3950Use::Isbn) << u8("3") << 3;
        // The hyphens must not stop the search. The many hits this number yields are capped by the
        // limit of 5 passed in search(), hence exactly 5.
        QTest::newRow("isbn with hyphens, many hits: the first five")
            << int(Z3950Use::Isbn) << u8("978-7-5327-8855-2") << 5;
        QTest::newRow("issn") << int(Z3950Use::Issn) << u8("1000-0135") << 5;
        // A number with no hits must come back as NotFound with a notice, not as Found with an
        // empty list.
        QTest::newRow("not found") << int(Z3950Use::Issn) << u8("0") << 0;
    }
    void search() {
        QFETCH(int, use);
        QFETCH(QString, value);
        QFETCH(int, records);
        // The last argument is the record limit; rows with more hits than this expect exactly 5.
        const Z3950Result r = catalix::marc::z3950Search(target(), Z3950Use(use), value, 5);
        QCOMPARE(r.records.size(), records);
        if (records == 0) {
            QCOMPARE(r.status, Z3950Result::Status::NotFound);
            QVERIFY(r.message.contains(u8("没有")));
            return;
        }
        QCOMPARE(r.status, Z3950Result::Status::Found);
        // Each record must parse as ISO 2709 and dump to the same normalised lines that
        // yaz-marcdump prints for the same bytes. If yaz-marcdump cannot run, its side is empty
        // and the comparison fails rather than passing.
        for (const QByteArray& bytes : r.records) {
            catalix::marc::TIsoReader reader{QByteArrayView(bytes)};
            catalix::marc::TMarc marc;
            QVERIFY(reader.next(marc));
            const auto ours = marctest::normalisedRecords(catalix::marc::DumpRecordLines(marc));
            const auto yaz = marctest::normalisedRecords(QString::fromUtf8(marctest::yazDump(bytes)));
            QCOMPARE(ours, yaz);
        }
    }

    // A target that is down or hangs is a notice within the time-out, never a wait without end.
    void failures_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("dead port") << false;
        QTest::newRow("target never answers") << true;
    }
    // A closed port must give Failed and the silent listener TimedOut. Both must return well
    // inside 10 s, so the client's own time-out has to stay below that.
    void failures() {
        QFETCH(bool, silent);
        Z3950Target t = target();
        t.port = silent ? m_silent.serverPort() : freePort();
        QElapsedTimer clock;
        clock.start();
        const Z3950Result r = catalix::marc::z3950Search(t, Z3950Use::Isbn, u8("9787532788552"), 1);
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(r.status, silent ? Z3950Result::Status::TimedOut : Z3950Result::Status::Failed);
        QVERIFY2(r.message.contains(silent ? u8("没有应答") : u8("无法连接")), qPrintable(r.message));
    }

    // What reaches the query is digits and X only; an address is host, port and database only.
    void refusesOutsideText_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("host port database") << u8("z3950.example.org:2100/uacn_bib") << true;
        // Without a port the address still parses, so a port is supplied by parse.
        QTest::newRow("default port") << u8("localhost/Default") << true;
        QTest::newRow("ipv6") << u8("[::1]:210/Default") << true;
        // Unlike the port, the database cannot be left out.
        QTest::newRow("no database") << u8("localhost:210") << false;
        QTest::newRow("blank in database") << u8("localhost:210/a b") << false;
        // 99999 is outside the 16-bit port range.
        QTest::newRow("port too large") << u8("localhost:99999/Default") << false;
        // A quote and a query operator in the database name must be refused so they never reach
        // the query text.
        QTest::newRow("query characters") << u8("localhost:210/Default\" @or") << false;
    }
    void refusesOutsideText() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(Z3950Target::parse(address).has_value(), valid);
    }
    void termWithoutDigits() {
        const Z3950Result r = catalix::marc::z3950Search(target(), Z3950Use::Isbn, u8("\" @or @attr 1=4 x"), 2);
        // Only the X of the text is left: the query stays well-formed, the target answers it.
        QVERIFY2(r.status == Z3950Result::Status::Found || r.status == Z3950Result::Status::NotFound,
                 qPrintable(r.message));
        // Text with neither digits nor X leaves nothing to search for. That is reported as Failed
        // with its own notice, not as NotFound.
        const Z3950Result none = catalix::marc::z3950Search(target(), Z3950Use::Isbn, u8("书名"), 2);
        QCOMPARE(none.status, Z3950Result::Status::Failed);
        QVERIFY(none.message.contains(u8("没有数字")));
    }

    // Targets and the lookup order are settings: a library's own target survives a save and a load;
    // a store without any gets the default list.
    void settings() {
        QTemporaryDir dir;
        QSettings store(dir.filePath(u8("s.ini")), QSettings::IniFormat);
        // An empty INI file yields the default list: one target and the WebFirst order.
        Z3950Settings fresh = Z3950Settings::load(store);
        QCOMPARE(fresh.targets.size(), 1);
        QCOMPARE(fresh.targets.first().address(), u8("202.96.31.29:2100/uacn_bib"));
        QCOMPARE(fresh.order, Z3950Settings::Order::WebFirst);
        Z3950Target own = *Z3950Target::parse(u8("opac.school.example:210/books"));
        own.name = u8("本校图书馆");
        own.syntax = u8("usmarc");
        own.charset = u8("UTF-8");
        // Prepending puts the library's own target first, so after the round trip it is Target0.
        fresh.targets.prepend(own);
        fresh.order = Z3950Settings::Order::Z3950First;
        // Saving and loading through the same QSettings shows that name, syntax and charset
        // survive, although parse sets none of them.
        fresh.save(store);
        const Z3950Settings again = Z3950Settings::load(store);
        QCOMPARE(again.targets.size(), 2);
        QCOMPARE(again.targets.first().name, u8("本校图书馆"));
        QCOMPARE(again.targets.first().syntax, u8("usmarc"));
        QCOMPARE(again.targets.first().charset, u8("UTF-8"));
        QCOMPARE(again.order, Z3950Settings::Order::Z3950First);
        // A hand-edited target that is not valid is left out, not used.
        store.setValue(u8("Z3950/Target0/Host"), u8("bad host"));
        QCOMPARE(Z3950Settings::load(store).targets.size(), 1);
    }

    // The desk's lookup asks the targets on a worker thread in the order set: the window gets the
    // first usable record, or a notice, and is never held while a target hangs.
    void deskLookup_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("targets"); // "ztest", "silent", "dead"
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("notice");
        using O = Z3950Settings::Order;
        QTest::newRow("z3950 only, found") << int(O::Z3950Only) << QStringList{u8("ztest")} << true << QString();
        // The dead target fails quickly, so the lookup goes on to the next target and still finds
        // the record.
        QTest::newRow("a dead target, then one that has it")
            << int(O::Z3950Only) << QStringList{u8("dead"), u8("ztest")} << true << QString();
        QTest::newRow("target hangs") << int(O::Z3950Only) << QStringList{u8("silent")} << false << u8("没有应答");
        QTest::newRow("target down") << int(O::Z3950Only) << QStringList{u8("dead")} << false << u8("无法连接");
    }
    void deskLookup() {
        QFETCH(int, order);
        QFETCH(QStringList, targets);
        QFETCH(bool, found);
        QFETCH(QString, notice);
        Z3950Settings settings;
        settings.order = Z3950Settings::Order(order);
        // A 1 s time-out keeps the hanging row short; the wait for finished allows 15 s.
        settings.timeoutSeconds = 1;
        for (const QString& which : targets) {
            Z3950Target t = target();
            // Maps each row name to a port: yaz-ztest's, the silent listener's, or a fresh closed
            // one.
            t.port = which == u8("ztest") ? m_port : which == u8("silent") ? m_silent.serverPort() : freePort();
            settings.targets << t;
        }
        catalix::desk::CatalogueLookup lookup(catalix::desk::LookupResult::Kind::Book, {});
        lookup.setZ3950Settings(settings);
        QSignalSpy done(&lookup, &catalix::desk::CatalogueLookup::finished);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(lookup.start(u8("9787532788552")));
        // start must return within 500 ms with isRunning true, which shows the search runs off the
        // calling thread.
        QVERIFY(clock.elapsed() < 500);
        QVERIFY(lookup.isRunning());
        QVERIFY(done.wait(15000));
        // The LookupResult is the first argument of the first finished emission.
        const auto result = done.first().first().value<catalix::desk::LookupResult>();
        QCOMPARE(result.found(), found);
        if (found) {
            catalix::marc::TMarc marc;
            // The unit is set before SetMarc so the record text is read in that encoding.
            marc.SetMarcCode(catalix::marc::TcAnsi);
            marc.SetMarc(result.marc.first());
            QCOMPARE(marc.GetSubFieldData(u8("245"), u8("a")).first(), u8("How to program a computer"));
        } else {
            QVERIFY2(result.message().contains(notice), qPrintable(result.message()));
        }
        // Once finished has been emitted, the lookup must no longer report itself running.
        QVERIFY(!lookup.isRunning());
    }

    // The command: the records as marc dump prints them, in either encoding, and its exit codes.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected"); // in the output (code 0) or the error
        // The search term 2 gives two records, which the blank-line count in commandLine checks.
        QTest::newRow("isbn utf-8") << QStringList{u8("isbn"),   u8("2"),          u8("--syntax"),
                                                   u8("usmarc"), u8("--encoding"), u8("UTF-8")}
                                    << 0 << u8("245 10 $a How to program a computer");
        // The term 1 gives one record, printed in GBK.
        QTest::newRow("issn gbk") << QStringList{u8("issn"), u8("1"), u8("--encoding"), u8("GBK")} << 0
                                  << u8("100 10 $a Jack Collins");
        // Not found is exit code 1 with the notice on the error stream.
        QTest::newRow("not found") << QStringList{u8("isbn"), u8("0")} << 1 << u8("没有");
        // Bad options are usage errors, exit code 2, and are reported before any search.
        QTest::newRow("unknown encoding")
            << QStringList{u8("isbn"), u8("2"), u8("--encoding"), u8("no-such")} << 2 << u8("unknown encoding");
        QTest::newRow("bad syntax") << QStringList{u8("isbn"), u8("2"), u8("--syntax"), u8("xml")} << 2
                                    << u8("--syntax");
        QTest::newRow("no digits") << QStringList{u8("isbn"), u8("abc")} << 2 << u8("no digits");
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, expected);
        // Every run is pointed at the local yaz-ztest with a 5000 time-out, appended after the
        // row's own arguments.
        const auto r = lendora::test::runCtl(QStringList{u8("lookup")} + args +
                                             QStringList{u8("--z3950"), address(), u8("--timeout"), u8("5000")});
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(expected), qPrintable(r.out + r.err));
        if (code == 0) {
            // Each record ends in a blank line, so "isbn 2" prints two "\n\n" and "issn 1" prints
            // one.
            QCOMPARE(r.out.count(u8("\n\n")), args.first() == u8("isbn") ? 2 : 1);
        }
    }
    // A closed port gives exit code 1 with the connection notice. An address without a port or
    // database fails to parse and is a usage error, exit code 2.
    void commandLineDeadTarget() {
        const auto r = lendora::test::runCtl({u8("lookup"), u8("isbn"), u8("9787532788552"), u8("--z3950"),
                                              QStringLiteral("127.0.0.1:%1/Default").arg(freePort())});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u8("无法连接")), qPrintable(r.err));
        const auto bad = lendora::test::runCtl({u8("lookup"), u8("isbn"), u8("1"), u8("--z3950"), u8("nohost")});
        QCOMPARE(bad.code, 2);
    }
};

// Runs without a GUI but with an event loop, which QSignalSpy::wait and qWait need.
QTEST_GUILESS_MAIN(TestZ3950)
#include "tst_z3950.moc"
