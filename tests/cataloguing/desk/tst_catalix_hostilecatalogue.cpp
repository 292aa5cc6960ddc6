/*
 * Runs the desk's catalogue lookup and cover fetcher against a local fake catalogue that init
 * starts fresh for each case. Each answers case first scripts the normal search page and record
 * page, then swaps one of them for that row's response. It runs one lookup and checks the message
 * and the title read from the returned record. typedRequestStaysOneValue checks how typed text is
 * encoded by looking at the raw targets the fake server recorded. settings() points the catalogue
 * host and both cover hosts at the same fake server, so every request lands there.
 */
#include "cataloguing/desk/autoentry.h"
#include "cataloguing/desk/cataloguelookup.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/coverfetch.h"
#include "fakes/fakecatalogue.h"
#include "fakes/fakecataloguepages.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::CatalogueLookup;
using catalix::desk::LookupResult;
using catalix::opac::CatalogueSettings;
using catalix::opac::CoverFetcher;
using lendora::fakes::FakeCatalogue;
using lendora::fakes::FakeResponse;
namespace pages = lendora::fakes::pages;

namespace {

// The search is scripted for this request, and LookupResult::request gives it back even when the
// lookup fails.
const QString Request = u"9787511588876"_s;
// The set number ties the search page to the record page: singleRecordPage links to it, and
// answerRecord answers for it.
const QString SetNumber = u"052443"_s;
const QString Title = u"诗情“话”意"_s; // 200 $a of the sample record
// The trailing blanks are part of the expected message, and QCOMPARE matches them exactly.
const QString NotFound = u"未找到该书籍资料！  "_s;
const QString NoAnswer = u"连接服务器超时，请检查网络后重试！"_s;
const QString TooLarge = u"目录服务器返回的页面过大，已停止读取！"_s;

enum class Answer {
    Record,
    SearchHuge,
    RecordHugeWithoutLength,
    EndlessRedirect,
    RedirectToFile,
    RedirectToFtp,
    RedirectToAnotherHost,
    EmptyPage,
    ServerError,
    Silent,
    GbkWithoutCharset,
    GbkWithCharset,
    Gb18030WithCharset,
    CharsetLies,
};

// GBK is the default codec, and the GB18030 row passes its own.
QByteArray gbk(const QString& text, const char* codec = "GBK") {
    QStringEncoder encoder(codec);
    return encoder.encode(text);
}

} // namespace

Q_DECLARE_METATYPE(Answer)

// The catalogue is someone else's server: whatever it answers, the cataloguer gets a record or the
// desk's message, the lookup ends, and nothing the answer says decides where the desk goes next.
class TestCatalixHostileCatalogue : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void typedRequestStaysOneValue_data();
    void typedRequestStaysOneValue();
    void oversizedCoverIsNotShown();

private:
    // The time-out is a parameter so the Silent case can use a short one while the other cases use
    // 5000 ms.
    CatalogueSettings settings(int timeoutMs) const {
        CatalogueSettings result;
        result.host = m_server->host();
        result.port = m_server->port();
        result.timeoutMs = timeoutMs;
        result.coverHost = m_server->hostAndPort();
        result.coverImageHost = m_server->hostAndPort();
        return result;
    }
    LookupResult lookup(const QString& request, int timeoutMs) {
        CatalogueLookup lookup(LookupResult::Kind::Book, settings(timeoutMs));
        lookup.setSession(m_server->session());
        LookupResult result;
        // The connection and the spy both exist before start. If start returns false, nothing
        // waits and the default-constructed result is returned.
        connect(&lookup, &CatalogueLookup::finished, this, [&result](const LookupResult& r) { result = r; });
        QSignalSpy finished(&lookup, &CatalogueLookup::finished);
        if (lookup.start(request)) {
            finished.wait(30000);
        }
        return result;
    }

    std::unique_ptr<FakeCatalogue> m_server;
};

void TestCatalixHostileCatalogue::init() {
    m_server = std::make_unique<FakeCatalogue>();
    QVERIFY(m_server->listen());
}

void TestCatalixHostileCatalogue::cleanup() {
    m_server.reset();
}

void TestCatalixHostileCatalogue::answers_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("message"); // empty when a record was found
    QTest::addColumn<QString>("title");   // 书籍名称 the form gets from it

    // clang-format off
    QTest::newRow("the catalogue's record")          << Answer::Record                  << QString() << Title;
    // A page past the client's limit is not read to its end, with or without a stated length.
    QTest::newRow("search page of 9 MB")             << Answer::SearchHuge              << TooLarge  << QString();
    // withoutLength sends no stated length, so the client can only stop by counting the bytes it
    // reads.
    QTest::newRow("record page of 9 MB, no length")  << Answer::RecordHugeWithoutLength << TooLarge  << QString();
    // Redirects: a few within the catalogue are followed, nothing else.
    QTest::newRow("search redirects to itself")      << Answer::EndlessRedirect         << NoAnswer  << QString();
    QTest::newRow("redirect to a file")              << Answer::RedirectToFile          << NoAnswer  << QString();
    QTest::newRow("redirect to ftp")                 << Answer::RedirectToFtp           << NoAnswer  << QString();
    // This is the same server and port under the name localhost. The host name alone has to be
    // refused.
    QTest::newRow("redirect to another host")        << Answer::RedirectToAnotherHost   << NoAnswer  << QString();
    QTest::newRow("empty page")                      << Answer::EmptyPage               << NotFound  << QString();
    QTest::newRow("HTTP 500")                        << Answer::ServerError             << NoAnswer  << QString();
    // With the time-out at 300 ms, the 30 s wait in lookup is never the limit.
    QTest::newRow("no answer within the time-out")   << Answer::Silent                  << NoAnswer  << QString();
    // The pages are UTF-8; a page that is not UTF-8 is read as the national code page.
    QTest::newRow("record page in GBK, no charset")  << Answer::GbkWithoutCharset       << QString() << Title;
    QTest::newRow("record page in GBK, charset GBK") << Answer::GbkWithCharset          << QString() << Title;
    QTest::newRow("record page in GB18030")          << Answer::Gb18030WithCharset      << QString() << Title;
    // The header names GBK but the body is UTF-8, and the expected title is still read correctly.
    QTest::newRow("charset GBK on a UTF-8 page")     << Answer::CharsetLies             << QString() << Title;
    // clang-format on
}

void TestCatalixHostileCatalogue::answers() {
    QFETCH(Answer, answer);
    QFETCH(QString, message);
    QFETCH(QString, title);

    const QString origin = m_server->origin();
    const QString record = pages::marcDisplayPage(pages::sampleRecordRows());
    m_server->answerSearch(Request,
                           FakeResponse::html(pages::singleRecordPage(origin, m_server->sessionId, SetNumber)));
    m_server->answerRecord(SetNumber, u"000001"_s, FakeResponse::html(record));
    // This 9 MB body stands in for a page past the client's limit.
    const QByteArray huge(9 * 1024 * 1024, 'x');
    // This rebuilds the exact target the desk requests for Request, so the redirect cases can
    // point back at it or copy its path.
    const QByteArray search = "/F/" + m_server->session().toLatin1() +
                              "?func=find-b&find_code=isb&request=" + Request.toLatin1() + "&local_base=nlc01";
    int timeoutMs = 5000;
    switch (answer) {
    case Answer::Record:
        break;
    case Answer::SearchHuge:
        m_server->answerSearch(Request, {200, "text/html", huge});
        break;
    case Answer::RecordHugeWithoutLength: {
        // A complete record page comes first, followed by 9 MB of filler. The row still expects
        // TooLarge, so the limit applies even after a usable record.
        FakeResponse endless{200, "text/html", record.toUtf8() + huge};
        endless.withoutLength = true;
        m_server->answerRecord(SetNumber, u"000001"_s, endless);
        break;
    }
    case Answer::EndlessRedirect:
        m_server->answerSearch(Request, FakeResponse::redirect(origin.toLatin1() + search));
        break;
    case Answer::RedirectToFile:
        m_server->answerSearch(Request, FakeResponse::redirect("file:///etc/passwd"));
        break;
    case Answer::RedirectToFtp:
        m_server->answerSearch(Request, FakeResponse::redirect("ftp://127.0.0.1/" + search));
        break;
    case Answer::RedirectToAnotherHost:
        m_server->answerSearch(
            Request, FakeResponse::redirect("http://localhost:" + QByteArray::number(m_server->port()) + search));
        break;
    case Answer::EmptyPage:
        m_server->answerSearch(Request, {200, "text/html", {}});
        break;
    case Answer::ServerError:
        m_server->answerSearch(Request, {500, "text/html", "<html>Internal error</html>"});
        break;
    case Answer::Silent: {
        // The silent response is accepted but never answered, so the lookup only ends at the
        // time-out.
        timeoutMs = 300;
        FakeResponse silent{200, "text/html", {}};
        silent.silent = true;
        m_server->answerSearch(Request, silent);
        break;
    }
    case Answer::GbkWithoutCharset:
        m_server->answerRecord(SetNumber, u"000001"_s, {200, "text/html", gbk(record)});
        break;
    case Answer::GbkWithCharset:
        m_server->answerRecord(SetNumber, u"000001"_s, {200, "text/html; charset=GBK", gbk(record)});
        break;
    case Answer::Gb18030WithCharset:
        m_server->answerRecord(SetNumber, u"000001"_s, {200, "text/html; charset=GB18030", gbk(record, "GB18030")});
        break;
    case Answer::CharsetLies:
        m_server->answerRecord(SetNumber, u"000001"_s, {200, "text/html; charset=GBK", record.toUtf8()});
        break;
    }

    const LookupResult result = lookup(Request, timeoutMs);
    QCOMPARE(result.request, Request);
    QCOMPARE(result.message(), message);
    // Rows with an empty title are the failure rows: they must yield no record.
    if (title.isEmpty()) {
        QVERIFY(!result.found());
        return;
    }
    // Exactly one record text comes back, and it is read through TMarc and bookFromMarc as the
    // form would read it.
    QCOMPARE(result.marc.size(), 1);
    catalix::marc::TMarc marc;
    marc.SetMarc(result.marc.first());
    QCOMPARE(catalix::desk::bookFromMarc(marc).title, title);
}

void TestCatalixHostileCatalogue::typedRequestStaysOneValue_data() {
    QTest::addColumn<QString>("typed");

    // clang-format off
    QTest::newRow("SQL quote")            << u"978' OR '1'='1"_s;
    QTest::newRow("more query items")     << u"978&local_base=nlc09&func=logout"_s;
    QTest::newRow("path")                 << u"978/../../admin?x=1"_s;
    QTest::newRow("fragment")             << u"978#top"_s;
    QTest::newRow("percent and NUL")      << u"978%00%2F\u0000x"_s;
    QTest::newRow("header injection")     << u"978\r\nHost: evil.example"_s;
    QTest::newRow("Chinese and blanks")   << u"九七八 7 5115"_s;
    QTest::newRow("1000 characters")      << QString(1000, u'9');
    // clang-format on
}

// Whatever is typed into the ISBN box reaches the catalogue as the one value of "request", and the
// cover service as one path segment: it never adds to, or changes, the path or the query.
void TestCatalixHostileCatalogue::typedRequestStaysOneValue() {
    QFETCH(QString, typed);
    // For example, "978#top" becomes "978#TOP". Interior blanks, as in "九七八 7 5115", are kept.
    const QString wanted = typed.trimmed().toUpper();

    (void)lookup(typed, 5000);
    // A single target means the typed text caused no redirect or second request.
    QCOMPARE(m_server->targets().size(), 1);
    // StrictMode rejects characters a URL may not hold raw, so an unencoded CR, LF or blank makes
    // the URL invalid.
    const QUrl search(QString::fromLatin1(m_server->targets().first()), QUrl::StrictMode);
    QVERIFY2(search.isValid(), m_server->targets().first().constData());
    QCOMPARE(search.path(), u"/F/"_s + m_server->session());
    QCOMPARE(search.fragment(), QString());
    const QUrlQuery query(search);
    // Four items in all, so an '&' in the typed text added no item of its own.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 4);
    QCOMPARE(query.queryItemValue(u"func"_s), u"find-b"_s);
    QCOMPARE(query.queryItemValue(u"find_code"_s), u"isb"_s);
    QCOMPARE(query.queryItemValue(u"local_base"_s), u"nlc01"_s);
    // The fully decoded value equals the typed text, so a typed "%00" travels as literal text and
    // not as a byte.
    QCOMPARE(query.queryItemValue(u"request"_s, QUrl::FullyDecoded), wanted);

    // Clearing the targets lets the next count cover only the cover request.
    m_server->clearTargets();
    CoverFetcher cover(settings(5000));
    QSignalSpy done(&cover, &CoverFetcher::finished);
    cover.fetch(typed);
    QVERIFY(done.wait(10000));
    // Nothing is scripted for these requests, so the cover fetch finishes with empty bytes.
    QCOMPARE(done.first().first().toByteArray(), QByteArray());
    QCOMPARE(m_server->targets().size(), 1);
    const QUrl document(QString::fromLatin1(m_server->targets().first()), QUrl::StrictMode);
    // The cover path carries the trimmed text in its original case, decoded back into one segment.
    QCOMPARE(document.path(QUrl::FullyDecoded), u"/book/subject/isbn/"_s + typed.trimmed());
    QCOMPARE(QUrlQuery(document).queryItems().size(), 1);
}

// A cover picture past the size limit is dropped, not shown.
void TestCatalixHostileCatalogue::oversizedCoverIsNotShown() {
    const QString isbn = u"9787511588876"_s;
    // An absolute href on the fake server's origin sends the picture request to the same server.
    const QString href = m_server->origin() + u"/mpic/s1.jpg"_s;
    m_server->answerCover(isbn,
                          {200, "text/xml", pages::coverDocument({u"<link href=\"%1\" rel=\"image\"/>"_s.arg(href)})});
    QByteArray picture = pages::tinyGif();
    // A valid GIF followed by 9 MB of zero bytes, so only the size, not the format, can reject it.
    picture.append(QByteArray(9 * 1024 * 1024, '\0'));
    m_server->answerPicture(u"/mpic/s1.jpg"_s, {200, "image/gif", picture});
    CoverFetcher cover(settings(5000));
    QSignalSpy done(&cover, &CoverFetcher::finished);
    cover.fetch(isbn);
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().first().toByteArray(), QByteArray());
    // Two targets mean the oversized picture was fetched once and not retried.
    QCOMPARE(m_server->targets().size(), 2); // the document, then the picture
}

QTEST_GUILESS_MAIN(TestCatalixHostileCatalogue)
#include "tst_catalix_hostilecatalogue.moc"
