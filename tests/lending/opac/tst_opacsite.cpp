// The readers' web catalogue over HTTP: every page, the search fields, the reader's session, renewal
// under the desk's rules, the login limits and hostile input in every parameter.
#include "opacfixture.h"
#include "reliability/badinput/hostile.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace opactest;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

// Drives a Server fixture over real HTTP against a TestDatabase and a MockClock, and checks the
// status, headers and page text of each answer. The read-only rows share one seeded database made
// once, while every test that changes data, moves the clock or counts failures builds its own
// database, clock and server, so no state leaks from one test into the next. Three helpers read
// the result count out of a page, take a session id out of a Set-Cookie header and build a URL
// with one percent-encoded query item. Most checks look for fixed fragments of markup, so they
// rely on the exact HTML the site writes.
int totalFound(const Response& r) {
    // Compiled once and reused by every call; the count is the digits inside the bold element with
    // id total.
    static const QRegularExpression re(QStringLiteral("<b id=\"total\">(\\d+)</b>"));
    const QRegularExpressionMatch m = re.match(r.text);
    // A page without the marker counts as zero, so a missing total and a real zero look the same
    // to the tests.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Keeps the name=value pair before the first ';' and returns what follows the first '='; with no
// '=' indexOf gives -1, mid(0) returns the whole pair.
QString cookieValue(const QByteArray& setCookie) {
    const QByteArray first = setCookie.split(';').front();
    return QString::fromLatin1(first.mid(first.indexOf('=') + 1));
}

// The value is percent-encoded before it is set in StrictMode, so characters such as '&', '+', '%'
// or '#' reach the server as data of the one named item instead of splitting or ending the query.
QUrl withQuery(const Server& server, const QString& path, const QString& name, const QString& value) {
    QUrl url = server.url(path);
    QUrlQuery q;
    q.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace

class TestOpacSite : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot; if seeding fails here, QtTest runs none of the rest.
    void initTestCase();
    void pages_data();
    void pages();
    void searchFields_data();
    void searchFields();
    void searchPagesThroughResults();
    void searchResultsAreKeptThirtySeconds();
    void searchFollowsTheDeskAtOnce();
    void readersAreAnsweredTogetherWhileTheDeskLends();
    void pipelinedRequestsAreAnsweredInOrder();
    void loginSessionAndLogout();
    void renewalFollowsTheDeskRules_data();
    void renewalFollowsTheDeskRules();
    void renewalNeedsTheSessionTokenAndOwnLoan();
    void loginFailuresAreLimited();
    void behindAProxyEachReaderAddressCounts();
    void hostileInput_data();
    void hostileInput();

private:
    // The seeded library the read-only suites share: a fresh one per row would make them slow on the
    // server, and they change nothing.
    std::unique_ptr<TestDatabase> m_shared;
    // Used only by the read-only tests, which never move it, so all of them see the same present
    // moment.
    MockClock m_clock;
};

void TestOpacSite::initTestCase() {
    m_shared = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_shared);
    QVERIFY(seedLibrary(m_shared->db()));
}

// Each row gives a path, the status it must answer with, text that must appear and text that must
// not.
void TestOpacSite::pages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // clang-format off
    QTest::newRow("home") << u8("/") << 200
        << QStringList{u8("馆藏书目检索"), u8("本月新书"), u8("/book/B001"), u8("借阅排行"), u8("实验中学图书馆")}
        << QStringList{u8("/book/B003")};
    // The search word is sent already percent-encoded; the row expects two results and the shelf
    // and holding counts of a hit.
    QTest::newRow("search") << u8("/search?q=%E7%BA%A2%E6%A5%BC") << 200
        << QStringList{u8("<b id=\"total\">2</b>"), u8("I247/B001"), u8("二楼文学"), u8("在架 1 / 共 1 册")} << QStringList{};
    QTest::newRow("search without words") << u8("/search") << 200 << QStringList{u8("请输入检索词")} << QStringList{};
    // A withdrawn book is neither counted nor linked: its number must not appear anywhere in the
    // result page.
    QTest::newRow("withdrawn never found") << u8("/search?q=%E5%9B%B4%E5%9F%8E") << 200
        << QStringList{u8("没有找到符合条件的图书")} << QStringList{u8("B003")};
    // The last list holds text that belongs to the record but must stay off the public page.
    QTest::newRow("book") << u8("/book/B001") << 200
        << QStringList{u8("曹雪芹"), u8("章回小说"), u8("在架 0 / 共 1 册"), u8("最早应还日期：2026-02-25"),
                       u8("同书其他副本"), u8("/book/B002"), u8("/cover/B001"), u8("中国古典小说。")}
        << QStringList{u8("内部备注")};
    QTest::newRow("withdrawn book") << u8("/book/B003") << 404 << QStringList{u8("没有找到这本书")} << QStringList{u8("围城")};
    QTest::newRow("unknown book") << u8("/book/NONE") << 404 << QStringList{u8("没有找到这本书")} << QStringList{};
    QTest::newRow("class tree") << u8("/classes") << 200
        << QStringList{u8("文学"), u8("下级分类 (1)"), u8("/search?class=I")} << QStringList{};
    QTest::newRow("new arrivals") << u8("/new") << 200 << QStringList{u8("/book/B001")} << QStringList{u8("/book/B002")};
    QTest::newRow("most borrowed") << u8("/popular") << 200
        << QStringList{u8("/book/B001"), u8("/book/B004"), u8("借阅 1 次")} << QStringList{u8("/book/B003")};
    QTest::newRow("login form") << u8("/login") << 200 << QStringList{u8("读者编号"), u8("type=\"password\"")} << QStringList{};
    // Without a session the account page redirects; the Location it points to is checked in
    // pages().
    QTest::newRow("my without a session") << u8("/my") << 303 << QStringList{} << QStringList{};
    // Renewal changes data, so asking for it by GET is refused with 405 instead of renewing.
    QTest::newRow("renewal by GET") << u8("/my/renew") << 405 << QStringList{} << QStringList{};
    QTest::newRow("unknown page") << u8("/admin") << 404 << QStringList{u8("没有这个页面")} << QStringList{};
    QTest::newRow("stylesheet") << u8("/static/opac.css") << 200 << QStringList{u8("@media")} << QStringList{};
    // clang-format on
}

void TestOpacSite::pages() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // A fresh server per row on the shared database; port 0 would mean it failed to listen.
    Server server(*m_shared, m_clock);
    QVERIFY(server.port() != 0);

    const Response r = server.get(path);
    QCOMPARE(r.status, status);
    for (const QString& text : present) {
        QVERIFY2(r.text.contains(text), qPrintable(text));
    }
    for (const QString& text : absent) {
        QVERIFY2(!r.text.contains(text), qPrintable(text));
    }
    // Every answer, error pages and the stylesheet included, must carry these two headers.
    QCOMPARE(r.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QVERIFY(r.header("Content-Security-Policy").contains("default-src 'none'"));
    // The only redirect row is the account page without a session, which must lead to the login
    // form.
    if (status == 303) {
        QCOMPARE(r.header("Location"), QByteArray("/login"));
    }
}

void TestOpacSite::searchFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("total");
    // clang-format off
    QTest::newRow("title")                   << u8("title")   << u8("红楼梦")                 << 2;
    QTest::newRow("author")                  << u8("author")  << u8("曹雪")                   << 1;
    // The four ISBN rows expect the same two copies whether the number is hyphenated, bare, in its
    // ten-digit form with a lowercase check letter, or typed in full-width digits.
    QTest::newRow("ISBN-13 as stored")       << u8("isbn")    << u8("978-7-02-000220-7")      << 2;
    QTest::newRow("ISBN-13 without hyphens") << u8("isbn")    << u8("9787020002207")          << 2;
    QTest::newRow("ISBN-10")                 << u8("isbn")    << u8("7-02-000220-x")          << 2;
    QTest::newRow("ISBN full-width")         << u8("isbn")    << u8("９７８－７－０２－０００２２０－７") << 2;
    QTest::newRow("ISBN-10 in any field")    << u8("q")       << u8("702000220X")             << 2;
    // Class codes match only from the start: the prefix finds one book, the same digits taken from
    // the middle find none.
    QTest::newRow("class from its start")    << u8("class")   << u8("I24")                    << 1;
    QTest::newRow("class not in the middle") << u8("class")   << u8("242")                    << 0;
    QTest::newRow("call number")             << u8("call")    << u8("I247/B004")              << 1;
    QTest::newRow("subject")                 << u8("subject") << u8("章回")                   << 1;
    // Two words separated by spaces narrow the search: the title alone gives 2, adding the
    // author's name gives 1.
    QTest::newRow("every word must match")   << u8("q")       << u8("红楼梦  曹雪芹")          << 1;
    // '%' and '_' are SQL LIKE wildcards; as search words they must match nothing here, not
    // everything.
    QTest::newRow("percent is literal")      << u8("q")       << u8("%")                      << 0;
    QTest::newRow("underscore is literal")   << u8("title")   << u8("_")                      << 0;
    // clang-format on
}

void TestOpacSite::searchFields() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(int, total);
    Server server(*m_shared, m_clock);
    const Response r = server.get(withQuery(server, u8("/search"), name, value));
    QCOMPARE(r.status, 200);
    QCOMPARE(totalFound(r), total);
}

void TestOpacSite::searchPagesThroughResults() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    // All 45 inserts go in one transaction, committed below.
    lendora::db::Transaction tx(db);
    for (int i = 1; i <= 45; ++i) {
        // The number is padded to three digits, e.g. 7 gives S007, so the order by number is also
        // S001 first and S045 last.
        QVERIFY(addItem(db, ItemKind::Book, u8("S%1").arg(i, 3, 10, QLatin1Char('0')), 1, 1,
                        {{u8("书籍名称"), u8("数学 %1").arg(i, 3, 10, QLatin1Char('0'))}}));
    }
    QVERIFY(tx.commit());
    MockClock clock;
    Server server(testDb, clock);

    QStringList seen;
    // Starts from the first page and then follows only the links the pages themselves offer.
    QString next = u8("/search?q=%E6%95%B0%E5%AD%A6");
    for (int page = 1; page <= 3; ++page) {
        const Response r = server.get(next);
        // The total is the whole result, not the page, so every page shows 45.
        QCOMPARE(totalFound(r), 45);
        QVERIFY(r.text.contains(u8("第 %1 / 3 页").arg(page)));
        static const QRegularExpression book(u8("href=\"/book/(S\\d+)\""));
        auto it = book.globalMatch(r.text);
        while (it.hasNext()) {
            seen << it.next().captured(1);
        }
        // The next link is taken from the markup; its escaped '&amp;' is turned back into '&' so
        // it can be requested. On the last page there is no link and the loop ends there.
        static const QRegularExpression nextLink(u8("rel=\"next\" href=\"([^\"]+)\""));
        const QRegularExpressionMatch m = nextLink.match(r.text);
        QCOMPARE(m.hasMatch(), page < 3);
        next = m.captured(1).replace(u8("&amp;"), u8("&"));
    }
    // 45 names seen and still 45 after removing duplicates means the three pages neither overlap
    // nor skip a book.
    QCOMPARE(seen.size(), 45);
    QCOMPARE(seen.front(), u8("S001"));
    QCOMPARE(seen.back(), u8("S045"));
    seen.removeDuplicates();
    QCOMPARE(seen.size(), 45);
    // A page beyond the last shows the last; a page that is no number shows the first.
    QVERIFY(server.get(u8("/search?q=%E6%95%B0%E5%AD%A6&page=99")).text.contains(u8("第 3 / 3 页")));
    // -1 is taken below the first page and so also lands on page 1.
    QVERIFY(server.get(u8("/search?q=%E6%95%B0%E5%AD%A6&page=-1")).text.contains(u8("第 1 / 3 页")));
}

void TestOpacSite::searchResultsAreKeptThirtySeconds() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    QVERIFY(seedLibrary(db));
    MockClock clock;
    Server server(testDb, clock);
    const QString search = u8("/search?q=%E4%B8%89%E4%BD%93");
    // The seeded book starts out lent, so its one copy is not on the shelf.
    QVERIFY(server.get(search).text.contains(u8("在架 0 / 共 1 册")));
    // The desk takes the book back: the search answers from its kept page for thirty seconds, the
    // book's own page at once.
    QVERIFY(db.exec(u8("UPDATE 书籍资料 SET 馆内剩余=1, 在馆状态=? WHERE 书籍编号=?"), {u8("在馆"), u8("B004")}));
    QVERIFY(server.get(search).text.contains(u8("在架 0 / 共 1 册")));
    QVERIFY(server.get(u8("/book/B004")).text.contains(u8("在架 1 / 共 1 册")));
    // At 29 seconds the kept page still answers; one more second, reaching 30, brings the new
    // count, so the page is kept for less than a full 30 seconds.
    clock.set(clock.now().addSecs(29));
    QVERIFY(server.get(search).text.contains(u8("在架 0 / 共 1 册")));
    clock.set(clock.now().addSecs(1));
    QVERIFY(server.get(search).text.contains(u8("在架 1 / 共 1 册")));
}

void TestOpacSite::searchFollowsTheDeskAtOnce() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    QVERIFY(seedLibrary(db));
    MockClock clock;
    Server server(testDb, clock);
    // Sends each word through withQuery so it is percent-encoded as a reader's browser would send
    // it.
    const auto found = [&](const QString& word) {
        return totalFound(server.get(withQuery(server, u8("/search"), u8("q"), word)));
    };
    // Searched once, so every later answer would come from the kept page if the index did not follow.
    QCOMPARE(found(u8("数学")), 0);
    QCOMPARE(found(u8("红楼梦")), 2);

    QVERIFY(addItem(db, ItemKind::Book, u8("N001"), 1, 1, {{u8("书籍名称"), u8("数学分析")}}));
    // The new book is found by the very next search, although that word was searched and kept a
    // moment ago.
    QCOMPARE(found(u8("数学")), 1);
    QVERIFY(db.exec(u8("UPDATE 书籍资料 SET 书籍名称=? WHERE 书籍编号=?"), {u8("高等代数"), u8("N001")}));
    QCOMPARE(found(u8("数学")), 0);
    QCOMPARE(found(u8("代数")), 1);
    // Withdrawing one of the two copies drops the count from 2 to 1; restoring it brings back 2.
    QVERIFY(db.exec(u8("UPDATE 书籍资料 SET 是否注销=? WHERE 书籍编号=?"), {true, u8("B002")}));
    QCOMPARE(found(u8("红楼梦")), 1);
    QVERIFY(db.exec(u8("UPDATE 书籍资料 SET 是否注销=? WHERE 书籍编号=?"), {false, u8("B002")}));
    QCOMPARE(found(u8("红楼梦")), 2);
    QVERIFY(db.exec(u8("DELETE FROM 书籍资料 WHERE 书籍编号=?"), {u8("N001")}));
    QCOMPARE(found(u8("代数")), 0);

    // A book saved and then rolled back never shows, and holds up none saved after it.
    {
        // tx is never committed: leaving the block ends it, and N003 is added after it on the same
        // connection.
        lendora::db::Transaction tx(db);
        QVERIFY(addItem(db, ItemKind::Book, u8("N002"), 1, 1, {{u8("书籍名称"), u8("撤销的书")}}));
    }
    QVERIFY(addItem(db, ItemKind::Book, u8("N003"), 1, 1, {{u8("书籍名称"), u8("几何原本")}}));
    QCOMPARE(found(u8("撤销")), 0);
    QCOMPARE(found(u8("几何")), 1);

    // Only the server engine is checked, since it needs a second connection that can hold a
    // transaction open.
    if (lendora::test::engineUnderTest() == lendora::db::Engine::Postgres) {
        // On the server two desks save at once: the one that took the first number commits last. The
        // index must not step over it.
        std::unique_ptr<lendora::db::Database> other = testDb.openAnother();
        QVERIFY(other);
        // The slow transaction adds N004 first and stays open while N005 is added and committed on
        // the other connection.
        lendora::db::Transaction slow(*other);
        QVERIFY(addItem(*other, ItemKind::Book, u8("N004"), 1, 1, {{u8("书籍名称"), u8("慢的一本")}}));
        QVERIFY(addItem(db, ItemKind::Book, u8("N005"), 1, 1, {{u8("书籍名称"), u8("快的一本")}}));
        // Both titles end in the same word, so one search counts both; before the slow commit only
        // N005 is visible.
        QCOMPARE(found(u8("的一本")), 1);
        QVERIFY(slow.commit());
        QCOMPARE(found(u8("的一本")), 2);
    }
}

void TestOpacSite::readersAreAnsweredTogetherWhileTheDeskLends() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    QVERIFY(seedLibrary(db));
    {
        lendora::db::Transaction tx(db);
        // Sixty books, enough for several result pages, all with the same title word and padded
        // numbers C001 to C060.
        for (int i = 1; i <= 60; ++i) {
            QVERIFY(addItem(db, ItemKind::Book, u8("C%1").arg(i, 3, 10, QLatin1Char('0')), 1, 1,
                            {{u8("书籍名称"), u8("化学 %1").arg(i, 3, 10, QLatin1Char('0'))}}));
        }
        QVERIFY(tx.commit());
    }
    MockClock clock;
    HttpFront::Options front;
    // Four workers, so requests really run side by side against the database while the desk
    // writes.
    front.workers = 4;
    Server server(testDb, clock, front);

    // The desk lends and returns one book over its own connection while the readers ask.
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    QStringList deskErrors;
    // The desk runs on its own thread with its own connection opened from the test database's
    // config; deskErrors is written only on that thread and read only after wait() returns.
    std::unique_ptr<QThread> desk(QThread::create([&] {
        auto opened = lendora::db::Database::open(testDb.config());
        if (!opened) {
            deskErrors << opened.error().description;
            return;
        }
        std::unique_ptr<lendora::db::Database> deskDb = opened.take();
        while (!stop) {
            // One cycle lends the book and returns it in two separate transactions, each committed
            // on its own.
            for (const char* change : {"馆内剩余=0, 在馆状态='借出'", "馆内剩余=1, 在馆状态='在馆'"}) {
                lendora::db::Transaction tx(*deskDb);
                const auto r = deskDb->exec(
                    u8("UPDATE 书籍资料 SET %1 WHERE 书籍编号=?").arg(QString::fromUtf8(change)), {u8("C001")});
                const auto done = tx.commit();
                if (!r || !done) {
                    // Records the update's error if it failed, otherwise the commit's.
                    deskErrors << (r ? done.error.description : r.error().description);
                }
            }
            ++cycles;
        }
    }));
    desk->start();

    // Many readers at once, each on a connection of its own, asking for pages that each need the
    // database: every answer must be the right one.
    const int readers = 24;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    QList<QNetworkReply*> replies;
    QStringList expected;
    for (int i = 0; i < readers; ++i) {
        clients.push_back(std::make_unique<QNetworkAccessManager>());
        QString path;
        QString mark;
        switch (i % 3) {
        case 0:
            // In this branch i % 3 is 0, so the page is 1 + (i / 3) % 3: i = 0 asks page 1, 3 page
            // 2, 6 page 3, 9 page 1 again.
            path = u8("/search?q=%E5%8C%96%E5%AD%A6&page=%1").arg(i % 3 + 1 + (i / 3) % 3);
            mark = u8("<b id=\"total\">60</b>");
            break;
        case 1:
            // For i = 1, 4, up to 22 this asks C002, C005, up to C023, all among the sixty books.
            path = u8("/book/C%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            mark = u8("化学 %1").arg(i + 1, 3, 10, QLatin1Char('0'));
            break;
        default:
            path = u8("/book/B001");
            mark = u8("曹雪芹");
            break;
        }
        // Every request is sent before any answer is waited for, each manager on a connection of
        // its own.
        replies << clients.back()->get(QNetworkRequest(server.url(path)));
        expected << mark;
    }
    QElapsedTimer waited;
    waited.start();
    // Pumps the event loop until every reply is finished or sixty seconds pass; the server answers
    // on this thread too.
    while (std::any_of(replies.cbegin(), replies.cend(), [](QNetworkReply* r) { return !r->isFinished(); }) &&
           waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The desk is stopped and joined before the replies are read, so deskErrors and cycles are no
    // longer written.
    stop = true;
    desk->wait();
    for (int i = 0; i < readers; ++i) {
        QNetworkReply* r = replies.at(i);
        // A reply still unfinished after the wait fails with its URL.
        QVERIFY2(r->isFinished(), qPrintable(r->url().toString()));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY2(QString::fromUtf8(r->readAll()).contains(expected.at(i)), qPrintable(r->url().toString()));
    }
    QVERIFY2(deskErrors.isEmpty(), qPrintable(deskErrors.join(u8("; "))));
    // At least one full lend-and-return cycle finished, so the readers did overlap with the desk's
    // writes.
    QVERIFY(cycles > 0);
}

void TestOpacSite::pipelinedRequestsAreAnsweredInOrder() {
    MockClock clock;
    Server server(*m_shared, clock);
    // A slow page first and a fast one behind it on one connection: the answers come back in the
    // order asked, though another worker may finish the second first.
    // The server runs on this thread: the test waits in the event loop, never in a blocking call.
    QTcpSocket socket;
    // A raw socket, so all four requests can go out in one write on one connection.
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QByteArray requests;
    for (const char* path : {"/popular", "/static/opac.css", "/book/B001", "/static/opac.css"}) {
        requests += QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    socket.write(requests);
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    // Counts status lines until all four answers are in, for at most thirty seconds.
    while (received.count("HTTP/1.1 ") < 4 && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        received += socket.readAll();
    }
    QCOMPARE(received.count("HTTP/1.1 200"), 4);
    // Each answer is located by its title or stylesheet text; the second stylesheet is searched
    // only after the book page, which tells the two identical answers apart by position.
    const qsizetype popular = received.indexOf(u8("<title>借阅排行 - ").toUtf8());
    const qsizetype firstCss = received.indexOf("@media");
    const qsizetype book = received.indexOf(u8("<title>红楼梦 - ").toUtf8());
    const qsizetype secondCss = received.indexOf("@media", book);
    QVERIFY(popular >= 0);
    QVERIFY(popular < firstCss);
    QVERIFY(firstCss < book);
    QVERIFY(book < secondCss);
}

void TestOpacSite::loginSessionAndLogout() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    QVERIFY(seedLibrary(testDb.db()));
    MockClock clock;
    Server server(testDb, clock);

    Response r = server.login(u8("R001"), u8("wrong-password"));
    QCOMPARE(r.status, 401);
    QVERIFY(r.text.contains(u8("读者编号或密码错误！")));
    QVERIFY(!r.text.contains(u8("wrong-password")));
    QVERIFY(r.cookies.isEmpty());
    // An empty password never signs a reader in, even one who has none set.
    QCOMPARE(server.login(u8("R003"), QString()).status, 401); // a reader without a password
    // The literal text "pbkdf2" is refused as a password, and the account page below never shows
    // it either.
    QCOMPARE(server.login(u8("R002"), u8("pbkdf2")).status, 401);

    // A digest-stored password and a clear one both verify.
    r = server.login(u8("R002"), u8("秘密2"));
    QCOMPARE(r.status, 303);
    QCOMPARE(r.header("Location"), QByteArray("/my"));
    QCOMPARE(r.cookies.size(), 1);
    const QByteArray cookie = r.cookies.front();
    QVERIFY(cookie.startsWith("lendora_opac="));
    QVERIFY(cookie.contains("HttpOnly"));
    QVERIFY(cookie.contains("SameSite=Lax"));
    // Kept so the next login can be shown to get a different session id.
    const QString firstId = cookieValue(cookie);
    // 32 bytes are 256 bits; at 6 bits a character that is 42.67, so 43 base64 characters without
    // padding.
    QCOMPARE(firstId.size(), 43); // 32 random bytes
    r = server.get(u8("/my"));
    QCOMPARE(r.status, 200);
    QVERIFY(r.text.contains(u8("三体")));
    QVERIFY(!r.text.contains(u8("红楼梦")));
    QVERIFY(!r.text.contains(u8("pbkdf2")));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
    // A reader already signed in who asks for the login form is sent on instead.
    QCOMPARE(server.get(u8("/login")).status, 303);

    // Drops this client's session, so the next login starts from nothing.
    server.forgetCookies();
    r = server.login(u8("R001"), u8("pw-001"));
    QCOMPARE(r.status, 303);
    QVERIFY(cookieValue(r.cookies.front()) != firstId);
    r = server.get(u8("/my"));
    QVERIFY(r.text.contains(u8("张三")));
    QVERIFY(!r.text.contains(u8("pw-001")));
    // B001 was due 2026-02-25: five days overdue at 0.10 a day; P001 is not due yet.
    QVERIFY(r.text.contains(u8("<td data-label=\"超期天数\">5</td><td data-label=\"罚款\">0.50</td>")));
    QVERIFY(r.text.contains(u8("<td data-label=\"超期天数\">0</td><td data-label=\"罚款\">0.00</td>")));
    QVERIFY(r.text.contains(u8("<b id=\"balance\">100.00</b>")));
    QVERIFY(r.text.contains(u8("充值")));
    // The other reader's loan title must not appear on this reader's page.
    QVERIFY(!r.text.contains(u8("三体")));

    const QString token = server.token();
    QCOMPARE(token.size(), 43);
    // A wrong token is refused with 403 and the session stays, as the next request shows.
    QCOMPARE(server.post(u8("/logout"), {{u8("token"), u8("not-the-token")}}).status, 403);
    QCOMPARE(server.get(u8("/my")).status, 200);
    r = server.post(u8("/logout"), {{u8("token"), token}});
    QCOMPARE(r.status, 303);
    // Max-Age=0 tells the browser to drop the cookie at once.
    QVERIFY(r.cookies.front().contains("Max-Age=0"));
    QCOMPARE(server.get(u8("/my")).status, 303);

    // A session ends after 30 minutes without a request.
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).status, 303);
    // The request at 29 minutes counts as activity, so the next 31 minutes are measured from it:
    // 31 is more than 30 and the session has ended.
    clock.set(clock.now().addSecs(29 * 60));
    QCOMPARE(server.get(u8("/my")).status, 200);
    clock.set(clock.now().addSecs(31 * 60));
    QCOMPARE(server.get(u8("/my")).status, 303);
}

void TestOpacSite::renewalFollowsTheDeskRules_data() {
    // Column names and values written into reader R001 before the renewal is tried.
    QTest::addColumn<QVariantHash>("reader");
    QTest::addColumn<int>("renewalsBefore");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<int>("renewals");
    const QString ok = u8("续借成功！");
    const QString book = u8("book");
    const QString periodical = u8("periodical");
    const QVariantHash teacher{{u8("读者类型"), u8("教工")}};
    // clang-format off
    QTest::newRow("counts from the old due date") << QVariantHash{} << 0 << book << u8("B001") << ok << QDate(2026, 3, 7) << 1;
    QTest::newRow("book at its limit") << QVariantHash{} << 1 << book << u8("B001")
        << u8("该书籍已经超过续借次数，不能够再续借！") << QDate(2026, 2, 25) << 1;
    // A reader type without limit renews a book already renewed once: the count goes from 1 to 2.
    QTest::newRow("no-limit type passes the book limit") << teacher << 1 << book << u8("B001") << ok << QDate(2026, 3, 7) << 2;
    // The periodical was due 2026-03-07; seven days on gives 2026-03-14.
    QTest::newRow("periodical") << QVariantHash{} << 0 << periodical << u8("P001") << ok << QDate(2026, 3, 14) << 1;
    QTest::newRow("periodical limit holds for no-limit type") << teacher << 1 << periodical << u8("P001")
        << u8("该期刊已经超过续借次数，不能够再续借！") << QDate(2026, 3, 7) << 1;
    QTest::newRow("card reported lost") << QVariantHash{{u8("读者状态"), u8("挂失")}} << 0 << book << u8("B001")
        << u8("该读者已经挂失！不能够续借图书！") << QDate(2026, 2, 25) << 0;
    // A card whose expiry date is the renewal day itself is already refused.
    QTest::newRow("card expires today") << QVariantHash{{u8("有效日期"), QDate(2026, 3, 2)}} << 0 << book << u8("B001")
        << u8("该读者借阅证已经过期！不能够续借图书！") << QDate(2026, 2, 25) << 0;
    // The no-limit type renews even with a card expired months ago.
    QTest::newRow("expired card of a no-limit type")
        << QVariantHash{{u8("读者类型"), u8("教工")}, {u8("有效日期"), QDate(2026, 1, 1)}} << 0 << book << u8("B001") << ok
        << QDate(2026, 3, 7) << 1;
    // A book number sent as a periodical is not found among the periodical loans.
    QTest::newRow("kind does not match the loan") << QVariantHash{} << 0 << periodical << u8("B001")
        << u8("没有借出此编号，请重新输入！") << QDate(2026, 2, 25) << 0;
    // clang-format on
}

void TestOpacSite::renewalFollowsTheDeskRules() {
    QFETCH(QVariantHash, reader);
    QFETCH(int, renewalsBefore);
    QFETCH(QString, kind);
    QFETCH(QString, item);
    QFETCH(QString, message);
    QFETCH(QDate, due);
    QFETCH(int, renewals);
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    QVERIFY(seedLibrary(db));
    // Each hash entry becomes one column update on R001, its value converted by the database's
    // dialect.
    for (auto it = reader.cbegin(); it != reader.cend(); ++it) {
        QVERIFY(db.exec(u8("UPDATE 读者资料 SET %1=? WHERE 读者编号=?").arg(it.key()),
                        {db.dialect().toDb(it.value()), u8("R001")}));
    }
    // Book numbers start with 'B'; any other number here is a periodical.
    const ItemKind itemKind = item.startsWith(QLatin1Char('B')) ? ItemKind::Book : ItemKind::Periodical;
    // Sets how many times the loan was renewed before the reader tries again.
    QVERIFY(db.exec(u8("UPDATE %1 SET 已经续借=? WHERE %2=?").arg(loanTable(itemKind), numberColumn(itemKind)),
                    {renewalsBefore, item}));
    // Balance and ledger are taken before the renewal to prove afterwards that it charged nothing.
    const lendora::Money balanceBefore = balance(db, u8("R001"));
    const QStringList ledgerBefore = ledger(db, u8("R001"));
    MockClock clock;
    Server server(testDb, clock);
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).status, 303);

    const Response r = server.renew(server.token(), item, kind);
    // Refusals and successes alike redirect to the account page, where the message is shown.
    QCOMPARE(r.status, 303);
    QCOMPARE(r.header("Location"), QByteArray("/my"));
    const Response my = server.get(u8("/my"));
    QVERIFY2(my.text.contains(u8("<p class=\"flash\" role=\"status\">") + message + u8("</p>")), qPrintable(my.text));
    QCOMPARE(dueOf(db, itemKind, item), due);
    QCOMPARE(renewalsOf(db, itemKind, item), renewals);
    // Renewal charges nothing and takes no copy.
    QCOMPARE(balance(db, u8("R001")), balanceBefore);
    QCOMPARE(ledger(db, u8("R001")), ledgerBefore);
    QCOMPARE(remaining(db, itemKind, item), 0);
    // The message is shown once.
    QVERIFY(!server.get(u8("/my")).text.contains(u8("class=\"flash\"")));
}

void TestOpacSite::renewalNeedsTheSessionTokenAndOwnLoan() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    QVERIFY(seedLibrary(db));
    MockClock clock;
    Server server(testDb, clock);
    const QStringList tables{u8("书籍借阅记录"), u8("期刊借阅记录"), u8("读者资料"), u8("费用明细")};
    // Snapshot of the loan, reader and fee tables, compared after every refused attempt.
    const QStringList before = badinput::snapshot(db, tables);

    // Without a session the renewal is not tried at all; it redirects to the login.
    QCOMPARE(server.renew(QString(), u8("B001")).status, 303); // no session: to the login
    QCOMPARE(server.login(u8("R002"), u8("秘密2")).status, 303);
    const QString otherToken = server.token();
    server.forgetCookies();
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).status, 303);
    // An empty token, another reader's token and this token changed in case and length are all
    // refused with 403.
    QCOMPARE(server.renew(QString(), u8("B001")).status, 403);
    QCOMPARE(server.renew(otherToken, u8("B001")).status, 403);
    QCOMPARE(server.renew(server.token().toLower() + u8("x"), u8("B001")).status, 403);
    // B004 is R002's loan: R001 cannot renew it, though the desk would find it by number.
    QCOMPARE(server.renew(server.token(), u8("B004")).status, 303);
    QVERIFY(server.get(u8("/my")).text.contains(u8("没有借出此编号，请重新输入！")));
    // None of the refused attempts changed any of the four tables.
    QCOMPARE(badinput::snapshot(db, tables), before);

    // A renewal the page offers and then a second one the desk refuses.
    const QString token = server.token();
    // Both renewals use the same token: the first succeeds, the second meets the book's limit of
    // one renewal.
    QCOMPARE(server.renew(token, u8("B001")).status, 303);
    QCOMPARE(server.renew(token, u8("B001")).status, 303);
    const Response my = server.get(u8("/my"));
    QVERIFY(my.text.contains(u8("该书籍已经超过续借次数，不能够再续借！")));
    QCOMPARE(renewalsOf(db, ItemKind::Book, u8("B001")), 1);
    QCOMPARE(dueOf(db, ItemKind::Book, u8("B001")), QDate(2026, 3, 7));
}

void TestOpacSite::loginFailuresAreLimited() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    QVERIFY(seedLibrary(testDb.db()));
    MockClock clock;
    Server server(testDb, clock);

    // The first three failures are refused with 401 and no wait.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(server.login(u8("R001"), u8("guess%1").arg(i)).status, 401);
    }
    // From the fourth attempt on each must wait, twice as long after each failure; while waiting even
    // the right password is not tried.
    Response r = server.login(u8("R001"), u8("pw-001"));
    QCOMPARE(r.status, 429);
    QCOMPARE(r.header("Retry-After"), QByteArray("1"));
    QVERIFY(r.text.contains(u8("登录失败次数过多，请 1 秒后再试。")));
    clock.set(clock.now().addSecs(1));
    QCOMPARE(server.login(u8("R001"), u8("guess3")).status, 401);
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).header("Retry-After"), QByteArray("2"));
    clock.set(clock.now().addSecs(2));
    QCOMPARE(server.login(u8("R001"), u8("guess4")).status, 401);
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).header("Retry-After"), QByteArray("4"));
    // Another reader from the same address is not held up by R001's count.
    QCOMPARE(server.login(u8("R002"), u8("秘密2")).status, 303);
    clock.set(clock.now().addSecs(4));
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).status, 303);
    // A success clears the reader's count.
    server.forgetCookies();
    // After the success a single failure is an ordinary 401, and the right password is accepted
    // straight after it.
    QCOMPARE(server.login(u8("R001"), u8("guess")).status, 401);
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).status, 303);

    // One address trying many card numbers is held up too; the count fades after 15 minutes.
    clock.set(clock.now().addSecs(16 * 60));
    server.forgetCookies();
    // Ten failures from one address on ten different card numbers hold up even a right login,
    // until another sixteen minutes pass.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(server.login(u8("X%1").arg(i), u8("guess")).status, 401);
    }
    QCOMPARE(server.login(u8("R002"), u8("秘密2")).status, 429);
    clock.set(clock.now().addSecs(16 * 60));
    QCOMPARE(server.login(u8("R002"), u8("秘密2")).status, 303);
}

void TestOpacSite::behindAProxyEachReaderAddressCounts() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    QVERIFY(seedLibrary(testDb.db()));
    MockClock clock;
    HttpFront::Options front;
    // Only requests coming from localhost may name the reader's address in the forwarded header.
    front.trustedProxies << QHostAddress(QHostAddress::LocalHost);
    Server server(testDb, clock, front);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(server.login(u8("X%1").arg(i), u8("guess"), "192.0.2.7, 10.1.1.5").status, 401);
    }
    // The proxy's last hop names the reader's machine; a forged first entry changes nothing.
    QCOMPARE(server.login(u8("R002"), u8("秘密2"), "10.1.1.5").status, 429);
    QCOMPARE(server.login(u8("R002"), u8("秘密2"), "10.1.1.5, 10.1.1.6").status, 303);
}

void TestOpacSite::hostileInput_data() {
    QTest::addColumn<QString>("value");
    // Shared hostile text rows first, then four more for markup, paths and a lone surrogate.
    badinput::addHostileTextRows();
    QTest::newRow("script tag") << u8("<script>alert(1)</script>");
    QTest::newRow("attribute break-out") << u8("\"><img src=x onerror=alert(1)>");
    QTest::newRow("path traversal") << u8("../../etc/passwd");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800));
}

void TestOpacSite::hostileInput() {
    QFETCH(QString, value);
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    lendora::db::Database& db = testDb.db();
    QVERIFY(seedLibrary(db));
    // Only values the catalogue can store as a title are inserted: at most 200 characters, without
    // NUL, lone surrogate, tab or escape.
    const bool storable = value.size() <= 200 && !value.contains(QChar(0)) && !value.contains(QChar(0xD800)) &&
                          !value.contains(QLatin1Char('\t')) && !value.contains(QChar(0x1b));
    if (storable) {
        QVERIFY(addItem(db, ItemKind::Book, u8("H001"), 1, 1, {{u8("书籍名称"), value}, {u8("作者信息"), value}}));
    }
    MockClock clock;
    Server server(testDb, clock);
    const QStringList tables{u8("书籍资料"), u8("读者资料"), u8("书籍借阅记录"), u8("期刊借阅记录"), u8("费用明细")};
    const QStringList before = badinput::snapshot(db, tables);
    // Any status outside this list, a server error among them, fails the row.
    const QList<int> allowed{200, 303, 400, 401, 403, 404, 405, 413, 429};
    // Only values with '<' are checked for a raw echo, since plain text may be shown back as the
    // reader typed it.
    const bool markup = value.contains(QLatin1Char('<'));
    const auto check = [&](const Response& r, const QString& what) {
        QVERIFY2(allowed.contains(r.status), qPrintable(what + u8(": status %1").arg(r.status)));
        if (markup) {
            QVERIFY2(!r.text.contains(value), qPrintable(what));
        }
    };

    // Every search field gets the value, the page number included.
    for (const char* name : {"q", "title", "author", "isbn", "class", "call", "subject", "page"}) {
        check(server.get(withQuery(server, u8("/search"), QString::fromLatin1(name), value)),
              QString::fromLatin1(name));
    }
    check(server.get(withQuery(server, u8("/classes"), u8("id"), value)), u8("id"));
    for (const char* path : {"/book/", "/cover/"}) {
        // The value goes into the path after /book/ and /cover/, percent-encoded so it stays one
        // segment.
        QUrl url = server.url(QString());
        url.setPath(QString::fromLatin1(path) + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
        check(server.get(url), QString::fromLatin1(path));
    }
    check(server.login(value, value), u8("login"));
    check(server.login(u8("R001"), value), u8("password"));
    // Only two failures come before this, under the three after which waiting starts, so the right
    // password still signs in.
    QCOMPARE(server.login(u8("R001"), u8("pw-001")).status, 303);
    const QString token = server.token();
    check(server.renew(value, u8("B001")), u8("token"));
    check(server.renew(token, value), u8("item"));
    check(server.renew(token, u8("B001"), value), u8("kind"));
    check(server.post(u8("/logout"), {{u8("token"), value}}), u8("logout"));
    // The hostile logout token left the session in place.
    QCOMPARE(server.get(u8("/my")).status, 200);
    // None of the hostile requests changed any table.
    QCOMPARE(badinput::snapshot(db, tables), before);

    // Stored as a title, the text is found literally and shown as text.
    if (storable) {
        const Response r = server.get(withQuery(server, u8("/search"), u8("title"), value));
        // The stored title is matched literally, exactly once, and on its book page a value with
        // markup never appears unescaped.
        QCOMPARE(totalFound(r), 1);
        const Response book = server.get(u8("/book/H001"));
        QCOMPARE(book.status, 200);
        if (markup) {
            QVERIFY(!book.text.contains(value));
        }
    }
}

// Runs with a QCoreApplication and no GUI; the event loop it provides is what the tests pump while
// waiting.
QTEST_GUILESS_MAIN(TestOpacSite)
#include "tst_opacsite.moc"
