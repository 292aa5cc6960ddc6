/*
 * Drives the catalogue session and search threads against a local fake catalogue server and checks
 * what they collect. Before each test function and data row, init() starts a FakeCatalogue
 * listening. The test tells it which search and record pages to serve, starts a TNlcSession or
 * THtmlThreade and waits on QThread::finished. It then inspects the thread's results, its signals
 * and the request targets the fake logged. A search splits the request among marc texts, notFound
 * and timeout, and reports progress in the steps 30, 50 and 100.
 */
#include "cataloguing/opac/nlcclient.h"
#include "fakes/fakecatalogue.h"
#include "fakes/fakecataloguepages.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::opac::CatalogueSettings;
using catalix::opac::THtmlThreade;
using catalix::opac::TNlcSession;
using lendora::fakes::FakeCatalogue;
using lendora::fakes::FakeResponse;
namespace pages = lendora::fakes::pages;

namespace {

// The search request the fake is told to answer; notFound and timeout lists are compared against
// this exact text.
const QString Request = u"9787511588876"_s;
// Set number written into the served hit and single-record pages; every record request must carry
// it back.
const QString SetNumber = u"052443"_s;

// Each value picks how the fake catalogue answers in search(), from plain hits to a search or
// record that fails, breaks off or never answers.
enum class Answer {
    NoHit,
    Single,
    List25,
    List1,
    ShortRecord,
    BrokenRecord,
    SearchError,
    SearchDropped,
    SearchSilent,
    SearchStopsHalfway,
    SearchSlowInTime,
    ThirdRecordSilent,
    SecondRecordMissing,
};

// Six-digit, zero-padded entry as it appears after set_entry=, e.g. entry(25) gives 000025.
QString entry(int i) {
    return u"%1"_s.arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

// Registers Answer so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Answer)

class TestOpacSearch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void session_data();
    void session();
    void search_data();
    void search();
    void firstRecordOnlyKeepsTheHitList();
    void requestCannotChangeTheQuery();
    void resultsArriveOnTheOwnersThread();
    void destroyingStopsALookup();

private:
    // Points a session or search at the current fake server. It reads m_server, so it has to run
    // before the server is reset.
    CatalogueSettings settings(int timeoutMs) const {
        CatalogueSettings result;
        result.host = m_server->host();
        result.port = m_server->port();
        result.timeoutMs = timeoutMs;
        return result;
    }

    // Recreated in init() and destroyed in cleanup(), so each test function and data row works
    // with its own server object.
    std::unique_ptr<FakeCatalogue> m_server;
};

void TestOpacSearch::init() {
    m_server = std::make_unique<FakeCatalogue>();
    // A failed listen fails the test before any thread is started.
    QVERIFY(m_server->listen());
}

void TestOpacSearch::cleanup() {
    m_server.reset();
}

void TestOpacSearch::session_data() {
    QTest::addColumn<int>("startPage"); // 0 the catalogue's, 1 a page without the address, 2 nobody listening
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("found");

    // clang-format off
    QTest::newRow("start page")            << 0 << true  << true;
    // A start page the fake serves without a session address: the catalogue is reached, so online
    // stays true, but no session is found.
    QTest::newRow("page without session")  << 1 << true  << false;
    // With the server gone nothing answers, so both flags are expected false.
    QTest::newRow("catalogue unreachable") << 2 << false << false;
    // clang-format on
}

void TestOpacSearch::session() {
    QFETCH(int, startPage);
    QFETCH(bool, online);
    QFETCH(bool, found);
    // Built before the reset below, since settings() reads the server's host and port; in the
    // unreachable row the thread then dials a port nobody listens on.
    CatalogueSettings config = settings(2000);
    if (startPage == 1) {
        m_server->answerStartPage(FakeResponse::html(u"<html><body>系统维护中</body></html>"_s));
    } else if (startPage == 2) {
        m_server.reset();
    }
    TNlcSession thread(config);
    QSignalSpy ready(&thread, &TNlcSession::sessionReady);
    QSignalSpy finished(&thread, &QThread::finished);
    thread.start();
    // Bounds the whole session fetch; a thread that never finishes fails here instead of hanging
    // the suite.
    QVERIFY(finished.wait(10000));
    // sessionReady is expected exactly once in every row, even when no session is found, and its
    // argument must equal session().
    QCOMPARE(ready.size(), 1);
    QCOMPARE(thread.online(), online);
    // Session id the fake's default start page carries; rows without a session expect an empty
    // string.
    const QString expected = found ? u"LI71B1H8QCABHQ2RCGUP144PX2PXYKAML638RP1PU87UUPXRCH-27323"_s : QString();
    QCOMPARE(thread.session(), expected);
    QCOMPARE(ready.first().first().toString(), expected);
}

void TestOpacSearch::search_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("notFound");
    QTest::addColumn<QStringList>("timeout");
    QTest::addColumn<QList<int>>("progress");
    QTest::addColumn<QStringList>("entriesAsked");

    const QStringList none;
    // Rows that end without a record list the bare Request in notFound; rows whose search fails
    // list it under timeout.
    const QStringList request{Request};
    QStringList all25;
    for (int i = 1; i <= 25; ++i) {
        all25 << entry(i);
    }
    // clang-format off
    QTest::newRow("no hit")                 << Answer::NoHit        << 0  << request << none    << QList<int>{30, 50}      << none;
    QTest::newRow("single record")          << Answer::Single       << 1  << none    << none    << QList<int>{30, 50, 100} << QStringList{entry(1)};
    QTest::newRow("25 hits")                << Answer::List25       << 25 << none    << none    << QList<int>{30, 50, 100} << all25;
    // A hit list with only one entry is expected to count as no hit: no record is asked and
    // progress stops at 50.
    QTest::newRow("list of 1 hit")          << Answer::List1        << 0  << request << none    << QList<int>{30, 50}      << none;
    // Record displays that are too short or unparsable are asked once and end in notFound, yet
    // progress still reaches 100.
    QTest::newRow("display of 5 lines")     << Answer::ShortRecord  << 0  << request << none    << QList<int>{30, 50, 100} << QStringList{entry(1)};
    QTest::newRow("record page broken")     << Answer::BrokenRecord << 0  << request << none    << QList<int>{30, 50, 100} << QStringList{entry(1)};
    // Every kind of search failure puts the request under timeout and emits no progress at all.
    QTest::newRow("search page HTTP 500")   << Answer::SearchError  << 0  << none    << request << QList<int>{}            << none;
    QTest::newRow("connection dropped")     << Answer::SearchDropped << 0 << none    << request << QList<int>{}            << none;
    QTest::newRow("search page time-out")   << Answer::SearchSilent << 0  << none    << request << QList<int>{}            << none;
    QTest::newRow("answer stops halfway")   << Answer::SearchStopsHalfway << 0 << none << request << QList<int>{}            << none;
    QTest::newRow("slow answer in time")    << Answer::SearchSlowInTime << 1 << none << none    << QList<int>{30, 50, 100} << QStringList{entry(1)};
    // A silent third record ends the lookup: entries 4 and 5 are never asked, the two records
    // already read are kept, and progress stops at 50.
    QTest::newRow("third record time-out")  << Answer::ThirdRecordSilent << 2 << none << request << QList<int>{30, 50}     << QStringList{entry(1), entry(2), entry(3)};
    // A 404 for the second record is expected under timeout too, and it stops the lookup before
    // the third entry.
    QTest::newRow("second record missing")  << Answer::SecondRecordMissing << 1 << none << request << QList<int>{30, 50}   << QStringList{entry(1), entry(2)};
    // clang-format on
}

void TestOpacSearch::search() {
    QFETCH(Answer, answer);
    QFETCH(int, records);
    QFETCH(QStringList, notFound);
    QFETCH(QStringList, timeout);
    QFETCH(QList<int>, progress);
    QFETCH(QStringList, entriesAsked);

    const QString origin = m_server->origin();
    const QString sid = m_server->sessionId;
    // One full MARC display page, reused for every record entry the rows serve.
    const FakeResponse record = FakeResponse::html(pages::marcDisplayPage(pages::sampleRecordRows()));
    // The fifth member set to true makes the fake take the request and never answer, so the client
    // can only time out.
    const FakeResponse silent{200, "text/html", {}, 0, true};
    // Serves a hit list of total entries and a full record for each, e.g. list(5) registers
    // entries 000001 to 000005.
    const auto list = [&](int total) {
        m_server->answerSearch(Request, FakeResponse::html(pages::hitListPage(origin, sid, SetNumber, total)));
        for (int i = 1; i <= total; ++i) {
            m_server->answerRecord(SetNumber, entry(i), record);
        }
    };
    // Serves a page that leads straight to one record, answered as entry 000001.
    const auto single = [&] {
        m_server->answerSearch(Request, FakeResponse::html(pages::singleRecordPage(origin, sid, SetNumber)));
        m_server->answerRecord(SetNumber, entry(1), record);
    };
    // Rows that wait for silence cut the time-out to 300 ms to keep the test fast; the slow row
    // raises it to 1500 ms, well above its 300 ms delay.
    int timeoutMs = 3000;
    switch (answer) {
    case Answer::NoHit:
        break; // the fake answers every unknown request with the catalogue's "no record" page
    case Answer::Single:
        single();
        break;
    case Answer::List25:
        list(25);
        break;
    case Answer::List1:
        list(1);
        break;
    case Answer::ShortRecord: {
        single();
        QList<pages::DisplayRow> rows = pages::sampleRecordRows().mid(0, 6); // FMT, LDR and 4 fields
        rows << pages::sampleRecordRows().mid(19);                           // CAT, OWN, SYS
        // This answer replaces the full record single() registered for entry 000001, so the search
        // sees only the shortened display.
        m_server->answerRecord(SetNumber, entry(1), FakeResponse::html(pages::marcDisplayPage(rows)));
        break;
    }
    case Answer::BrokenRecord:
        single();
        // Malformed table markup whose only field value is two control characters; the record is
        // asked but yields nothing.
        m_server->answerRecord(SetNumber, entry(1),
                               FakeResponse::html(u"<tr><td>LDR<td><tr><td>001</td><td>\x01\x02</td></tr><table"_s));
        break;
    case Answer::SearchError:
        m_server->answerSearch(Request, {500, "text/html", "<html>Internal error</html>"});
        break;
    case Answer::SearchDropped:
        // The sixth member set to true makes the fake drop the connection instead of answering.
        m_server->answerSearch(Request, {200, "text/html", {}, 0, false, true});
        break;
    case Answer::SearchSilent:
        timeoutMs = 300;
        m_server->answerSearch(Request, silent);
        break;
    case Answer::SearchStopsHalfway: {
        timeoutMs = 300;
        FakeResponse half = FakeResponse::html(pages::singleRecordPage(origin, sid, SetNumber));
        // headersOnly sends a valid page's headers without its body, so the client waits for the
        // rest until the 300 ms time-out.
        half.headersOnly = true;
        m_server->answerSearch(Request, half);
        break;
    }
    case Answer::SearchSlowInTime: {
        timeoutMs = 1500;
        single();
        // Replaces the search answer single() registered with the same page sent 300 ms late,
        // inside the 1500 ms time-out.
        FakeResponse slow = FakeResponse::html(pages::singleRecordPage(origin, sid, SetNumber));
        slow.delayMs = 300;
        m_server->answerSearch(Request, slow);
        break;
    }
    case Answer::ThirdRecordSilent:
        timeoutMs = 300;
        list(5);
        // Overrides the full record list(5) registered for entry 000003.
        m_server->answerRecord(SetNumber, entry(3), silent);
        break;
    case Answer::SecondRecordMissing:
        list(3);
        // Overrides the full record list(3) registered for entry 000002 with a 404.
        m_server->answerRecord(SetNumber, entry(2), FakeResponse::notFound());
        break;
    }

    // The request is lower-cased and padded with two blanks, yet notFound expects plain Request,
    // so the search must trim it; requestCannotChangeTheQuery shows it is also upper-cased.
    THtmlThreade search(settings(timeoutMs), m_server->session(), u"isb"_s, Request.toLower() + u"  "_s, u"nlc01"_s);
    QList<int> progressSeen;
    // Collects every percentage in emission order, so an extra or repeated step fails the
    // comparison; the calls are queued to this thread and delivered while finished.wait runs the
    // event loop.
    connect(&search, &THtmlThreade::progressChanged, this, [&progressSeen](int percent) { progressSeen << percent; });
    QSignalSpy finished(&search, &QThread::finished);
    search.start();
    QVERIFY(finished.wait(20000));

    QCOMPARE(search.results().marc.size(), records);
    QCOMPARE(search.results().notFound, notFound);
    QCOMPARE(search.results().timeout, timeout);
    QCOMPARE(progressSeen, progress);
    QStringList asked;
    // Only record requests are checked; each must name the set number and end with &format=001.
    for (const QByteArray& target : m_server->targets()) {
        if (target.contains("func=full-set-set_body")) {
            QVERIFY2(target.contains(QByteArray("set_number=" + SetNumber.toLatin1())), target.constData());
            QVERIFY2(target.endsWith("&format=001"), target.constData());
            // 10 is the length of set_entry=, so the next six characters are the padded entry,
            // e.g. 000003.
            asked << QString::fromLatin1(target.mid(target.indexOf("set_entry=") + 10, 6));
        }
    }
    QCOMPARE(asked, entriesAsked);
    // Every kept record must contain a string that the sample record rows carry.
    for (const QString& text : search.results().marc) {
        QVERIFY(text.contains(u"诗情“话”意"_s));
    }
}

// The desk's lookup takes the first usable record and stops: hits after it are never asked (each
// could hold it up for a whole time-out), but the list of them is kept.
void TestOpacSearch::firstRecordOnlyKeepsTheHitList() {
    const FakeResponse record = FakeResponse::html(pages::marcDisplayPage(pages::sampleRecordRows()));
    m_server->answerSearch(
        Request, FakeResponse::html(pages::hitListPage(m_server->origin(), m_server->sessionId, SetNumber, 25)));
    // Entry 1 answers a page with no display, so the lookup has to go on to entry 2.
    m_server->answerRecord(SetNumber, entry(1), FakeResponse::html(u"<html>no display</html>"_s));
    m_server->answerRecord(SetNumber, entry(2), record);
    for (int i = 3; i <= 25; ++i) {
        // Entries 3 to 25 never answer; with the 60 s time-out, asking any of them would overrun
        // the 20 s wait below.
        m_server->answerRecord(SetNumber, entry(i), {200, "text/html", {}, 0, true});
    }
    THtmlThreade search(settings(60000), m_server->session(), u"isb"_s, Request, u"nlc01"_s);
    search.setFirstRecordOnly(true);
    QSignalSpy finished(&search, &QThread::finished);
    search.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(search.results().marc.size(), 1);
    // The unusable first entry still lists the request in notFound, while timeout stays empty.
    QCOMPARE(search.results().notFound, QStringList{Request});
    QVERIFY(search.results().timeout.isEmpty());
    // All 25 hit links are kept although only two were asked; the last one ends in
    // set_entry=000025.
    QCOMPARE(search.results().hits.size(), 25);
    QVERIFY(search.results().hits.last().contains(u"set_entry=000025"_s));
    QStringList asked;
    for (const QByteArray& target : m_server->targets()) {
        if (target.contains("func=full-set-set_body")) {
            asked << QString::fromLatin1(target.mid(target.indexOf("set_entry=") + 10, 6));
        }
    }
    QCOMPARE(asked, (QStringList{entry(1), entry(2)}));
}

void TestOpacSearch::requestCannotChangeTheQuery() {
    // The session id is given directly and the request carries & and = pairs; the fake answers it
    // with its no-record page.
    THtmlThreade search(settings(3000), u"S-1"_s, u"isb"_s, u"978&local_base=nlc09&func=logout"_s, u"nlc01"_s);
    QSignalSpy finished(&search, &QThread::finished);
    search.start();
    QVERIFY(finished.wait(10000));
    // Exactly one request reaches the server, so the embedded func=logout never turns into a
    // request of its own.
    QCOMPARE(m_server->targets().size(), 1);
    const QByteArray target = m_server->targets().first();
    // The request is upper-cased and its & and = are percent-encoded as %26 and %3D, which keeps
    // them inside the request parameter.
    QVERIFY2(target.startsWith("/F/S-1?func=find-b&find_code=isb&request=978%26LOCAL_BASE%3DNLC09%26FUNC%3DLOGOUT"),
             target.constData());
    QCOMPARE(m_server->searchedRequests(), QStringList{u"978&LOCAL_BASE=NLC09&FUNC=LOGOUT"_s});
    QCOMPARE(search.results().notFound, QStringList{u"978&LOCAL_BASE=NLC09&FUNC=LOGOUT"_s});
}

// The window's lists and counter change on the window's thread only, and are complete when the
// end handler runs.
void TestOpacSearch::resultsArriveOnTheOwnersThread() {
    m_server->answerSearch(
        Request, FakeResponse::html(pages::hitListPage(m_server->origin(), m_server->sessionId, SetNumber, 3)));
    for (int i = 1; i <= 3; ++i) {
        m_server->answerRecord(SetNumber, entry(i),
                               FakeResponse::html(pages::marcDisplayPage(pages::sampleRecordRows())));
    }
    THtmlThreade search(settings(3000), m_server->session(), u"isb"_s, Request, u"nlc01"_s);
    QList<int> counts;
    bool everyCallOnOwner = true;
    // The receiver context this lives on the test's thread, so each call from the search thread is
    // queued and must run there; found is the running count of records.
    connect(&search, &THtmlThreade::recordFound, this, [&](const QString&, int found) {
        everyCallOnOwner = everyCallOnOwner && QThread::currentThread() == thread();
        counts << found;
    });
    qsizetype atEnd = -1;
    // Records the marc count when the finished handler runs; all three records must already be in
    // the results by then.
    connect(&search, &QThread::finished, this, [&] { atEnd = search.results().marc.size(); });
    QSignalSpy finished(&search, &QThread::finished);
    search.start();
    QVERIFY(finished.wait(10000));
    QVERIFY(everyCallOnOwner);
    QCOMPARE(counts, QList<int>({1, 2, 3}));
    QCOMPARE(atEnd, 3);
}

void TestOpacSearch::destroyingStopsALookup() {
    // The search page never answers, so without interruption the thread would sit out the 60 s
    // time-out.
    m_server->answerSearch(Request, {200, "text/html", {}, 0, true});
    QElapsedTimer clock;
    {
        THtmlThreade search(settings(60000), m_server->session(), u"isb"_s, Request, u"nlc01"_s);
        search.start();
        // Waits until the search request has reached the server, so the object is destroyed in the
        // middle of a lookup.
        QTRY_COMPARE(m_server->targets().size(), 1);
        // Timing starts just before the scope ends and the thread object is destroyed.
        clock.start();
    }
    // Destruction must end the lookup far sooner than the 60 s time-out.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

// No GUI is needed, but the QCoreApplication this creates runs the event loop that queued signals
// and QSignalSpy waits depend on.
QTEST_GUILESS_MAIN(TestOpacSearch)
#include "tst_opac_search.moc"
