/*
 * Tests the cover lookup in three layers. FindCoverAddress picks a cover link out of an XML reply.
 * CatalogueSettings gives defaults and reads values from an INI store. CoverFetcher fetches a
 * cover from a local FakeCatalogue. The fetch tests point both cover hosts at the fake, register
 * the document for one ISBN and the picture at the small and medium paths, then wait for exactly
 * one finished signal whose first argument is either the picture bytes or empty. The fake's list
 * of received targets shows which requests reached it and in what order.
 */
#include "cataloguing/opac/coverfetch.h"
#include "fakes/fakecatalogue.h"
#include "fakes/fakecataloguepages.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::opac::CatalogueSettings;
using catalix::opac::CoverAddress;
using catalix::opac::CoverFetcher;
using catalix::opac::FindCoverAddress;
using lendora::fakes::FakeCatalogue;
using lendora::fakes::FakeResponse;
namespace pages = lendora::fakes::pages;

namespace {

// The placeholder address the default settings produce; FindCoverAddress is given it to reject,
// compared without regard to case.
const QString Placeholder = u"http://img3.douban.com/pics/book-default-small.gif"_s;
const QString Isbn = u"9787543632608"_s;

// Builds a link with exactly two attributes, href first, which is the form the rows expect a
// usable cover link to take.
QString link(const QString& href, const QString& rel) {
    return u"<link href=\"%1\" rel=\"%2\"/>"_s.arg(href, rel);
}

} // namespace

class TestOpacCover : public QObject {
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void defaults();
    void settings_data();
    void settings();
    void fetch_data();
    void fetch();
    void laterFetchReplacesEarlier();
};

// Each row gives a raw reply body; loaded says whether it was read as XML, and address is the
// cover taken, empty when no link qualifies.
void TestOpacCover::address_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("address");

    const QString cover = u"http://img3.douban.com/spic/s1747553.jpg"_s;
    const QString self = link(u"http://api.douban.com/book/subject/1220562"_s, u"self"_s);
    // clang-format off
    QTest::newRow("cover after other links")
        << pages::coverDocument({self, u"<category scheme=\"k\" term=\"book\"/>"_s, link(cover, u"image"_s),
                                 link(u"http://m.douban.com/book/subject/1220562/"_s, u"mobile"_s)})
        << true << cover;
    // The first image link decides: once the placeholder is met, a real cover after it is not
    // taken.
    QTest::newRow("placeholder first, real later")
        << pages::coverDocument({link(Placeholder, u"image"_s), link(cover, u"image"_s)}) << true << QString();
    QTest::newRow("placeholder in other case")
        << pages::coverDocument({link(u"HTTP://IMG3.DOUBAN.COM/pics/Book-Default-Small.gif"_s, u"image"_s)})
        << true << QString();
    // A link with a third attribute is passed over, so the later two-attribute link supplies the
    // cover.
    QTest::newRow("three attributes passed over")
        << pages::coverDocument({u"<link href=\"http://x/spic/a.jpg\" rel=\"image\" type=\"image/jpeg\"/>"_s,
                                 link(cover, u"image"_s)})
        << true << cover;
    QTest::newRow("IMAGE in capitals")
        << pages::coverDocument({link(cover, u"IMAGE"_s)}) << true << cover;
    // With rel before href the link is also passed over, and the later link in the expected order
    // wins.
    QTest::newRow("attributes the other way")
        << pages::coverDocument({u"<link rel=\"image\" href=\"http://x/spic/a.jpg\"/>"_s, link(cover, u"image"_s)})
        << true << cover;
    // Only direct children of the document count; an image link inside another element is ignored.
    QTest::newRow("grandchild does not count")
        << pages::coverDocument({u"<author>"_s + link(cover, u"image"_s) + u"</author>"_s}) << true << QString();
    QTest::newRow("no image link")
        << pages::coverDocument({self}) << true << QString();
    // Bodies that are not XML, including an empty one, give loaded false and no address.
    QTest::newRow("not xml")        << QByteArray("<html><body>403 Forbidden") << false << QString();
    QTest::newRow("empty answer")   << QByteArray() << false << QString();
    // clang-format on
}

void TestOpacCover::address() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, loaded);
    QFETCH(QString, address);
    const CoverAddress result = FindCoverAddress(xml, Placeholder);
    QCOMPARE(result.loaded, loaded);
    QCOMPARE(result.address, address);
}

void TestOpacCover::defaults() {
    const CatalogueSettings settings;
    QCOMPARE(settings.coverPlaceholderAddress(), Placeholder);
    QCOMPARE(settings.coverKey, u"5cc8042f5e9741cf0d6c47067c0951ef"_s);
    // CoverRequestTarget percent-encodes the ISBN as one path segment: the blank becomes %20 and
    // each slash %2F, so "../" cannot climb the path. The key then follows as the apikey query
    // value.
    QCOMPARE(catalix::opac::CoverRequestTarget(u"978 7/../x"_s, settings.coverKey),
             u"/book/subject/isbn/978%207%2F..%2Fx?apikey=5cc8042f5e9741cf0d6c47067c0951ef"_s);
}

// Each stored entry is "Key=Value" written under the Catalogue group; the other columns are what
// load() should produce from it.
void TestOpacCover::settings_data() {
    QTest::addColumn<QStringList>("stored"); // key=value under Catalogue
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<int>("timeoutMs");

    // clang-format off
    QTest::newRow("nothing stored")      << QStringList()
                                         << u"http://opac.nlc.cn:80"_s << Placeholder << 15000;
    QTest::newRow("all stored")          << QStringList{u"Scheme=https"_s, u"Host=opac.example.cn"_s, u"Port=8443"_s,
                                                        u"TimeoutMs=500"_s, u"CoverScheme=https"_s,
                                                        u"CoverImageHost=img.example.cn:81"_s}
                                         << u"https://opac.example.cn:8443"_s
                                         << u"https://img.example.cn:81/pics/book-default-small.gif"_s << 500;
    // The scheme is matched without regard to case, and with no Port stored an https origin gets
    // 443.
    QTest::newRow("https default port")  << QStringList{u"Scheme=HTTPS"_s}
                                         << u"https://opac.nlc.cn:443"_s << Placeholder << 15000;
    // With every value unusable at once, the result equals the nothing-stored row.
    QTest::newRow("unusable values")     << QStringList{u"Scheme=ftp"_s, u"Host=a/b?c"_s, u"Port=70000"_s,
                                                        u"TimeoutMs=-1"_s, u"CoverImageHost=x/../y"_s}
                                         << u"http://opac.nlc.cn:80"_s << Placeholder << 15000;
    // clang-format on
}

void TestOpacCover::settings() {
    QFETCH(QStringList, stored);
    QFETCH(QString, origin);
    QFETCH(QString, placeholder);
    QFETCH(int, timeoutMs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings store(dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
    for (const QString& pair : stored) {
        // section(0, 0) is the text before the first '=' and section(1) everything after it, so a
        // value may itself hold '='.
        store.setValue(u"Catalogue/"_s + pair.section(u'=', 0, 0), pair.section(u'=', 1));
    }
    const CatalogueSettings loaded = CatalogueSettings::load(store);
    QCOMPARE(loaded.catalogueOrigin(), origin);
    QCOMPARE(loaded.coverPlaceholderAddress(), placeholder);
    QCOMPARE(loaded.timeoutMs, timeoutMs);
    // None of the rows stores a key, and the loaded key must equal the default in each of them.
    QCOMPARE(loaded.coverKey, CatalogueSettings::defaultCoverKey());
}

void TestOpacCover::fetch_data() {
    // A path starting with '/' is prefixed with the fake's origin in fetch(); other addresses are
    // linked as they stand.
    QTest::addColumn<QString>("picturePath"); // what the document links to, under the fake's origin
    QTest::addColumn<int>("documentStatus");
    QTest::addColumn<QByteArray>("pictureBytes"); // served at the medium-size path
    QTest::addColumn<bool>("shown");

    const QByteArray gif = pages::tinyGif();
    // clang-format off
    QTest::newRow("small cover fetched as medium") << u"/spic/s1747553.jpg"_s << 200 << gif << true;
    QTest::newRow("placeholder")                   << u"/pics/book-default-small.gif"_s << 200 << gif << false;
    QTest::newRow("document refused")              << u"/spic/s1747553.jpg"_s << 403 << gif << false;
    QTest::newRow("picture missing")               << u"/spic/s1747553.jpg"_s << 200 << QByteArray() << false;
    QTest::newRow("picture not a picture")         << u"/spic/s1747553.jpg"_s << 200 << QByteArray("<html>") << false;
    // A file: address in the document must lead to no picture at all.
    QTest::newRow("file address")                  << u"file:///etc/passwd"_s << 200 << gif << false;
    // clang-format on
}

void TestOpacCover::fetch() {
    QFETCH(QString, picturePath);
    QFETCH(int, documentStatus);
    QFETCH(QByteArray, pictureBytes);
    QFETCH(bool, shown);

    FakeCatalogue server;
    QVERIFY(server.listen());
    CatalogueSettings settings;
    settings.coverHost = server.hostAndPort();
    settings.coverImageHost = server.hostAndPort();
    settings.timeoutMs = 3000;
    // Relative paths are turned into absolute links back to the fake, so the fetcher's picture
    // request lands on the same server.
    const QString href = picturePath.startsWith(u'/') ? server.origin() + picturePath : picturePath;
    FakeResponse document{documentStatus, "text/xml", pages::coverDocument({link(href, u"image"_s)})};
    server.answerCover(Isbn, document);
    // Both the medium and the small path are served. The bytes alone cannot tell which was
    // fetched, so the final target check does that.
    if (!pictureBytes.isEmpty()) {
        QString medium = picturePath;
        medium.replace(u"spic"_s, u"mpic"_s);
        server.answerPicture(medium, {200, "image/gif", pictureBytes});
        server.answerPicture(picturePath, {200, "image/gif", pictureBytes});
    }

    CoverFetcher fetcher(settings);
    QSignalSpy finished(&fetcher, &CoverFetcher::finished);
    fetcher.fetch(Isbn);
    QVERIFY(finished.wait(10000));
    // The short extra wait gives a second, late finished signal time to arrive, so the size check
    // below would catch it.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toByteArray(), shown ? pictureBytes : QByteArray());
    // The first request must be the document request with the ISBN and the default key.
    QCOMPARE(server.targets().first(),
             QByteArray("/book/subject/isbn/9787543632608?apikey=5cc8042f5e9741cf0d6c47067c0951ef"));
    if (shown) {
        QCOMPARE(server.targets().last(), QByteArray("/mpic/s1747553.jpg"));
    }
}

// The first ISBN's answer is built with the trailing flag set, and the second fetch starts only
// once that request has reached the server. Exactly one finished signal carrying the second cover
// shows that the earlier fetch emitted nothing of its own.
void TestOpacCover::laterFetchReplacesEarlier() {
    FakeCatalogue server;
    QVERIFY(server.listen());
    CatalogueSettings settings;
    settings.coverHost = server.hostAndPort();
    settings.coverImageHost = server.hostAndPort();
    server.answerCover(u"9787040048803"_s, {200, "text/xml", {}, 0, true});
    server.answerCover(Isbn,
                       {200, "text/xml", pages::coverDocument({link(server.origin() + u"/spic/b.jpg"_s, u"image"_s)})});
    server.answerPicture(u"/mpic/b.jpg"_s, {200, "image/gif", pages::tinyGif()});
    CoverFetcher fetcher(settings);
    QSignalSpy finished(&fetcher, &CoverFetcher::finished);
    fetcher.fetch(u"9787040048803"_s);
    // Waits until the first request is seen by the server, so the second fetch begins while the
    // first is still outstanding.
    QTRY_COMPARE(server.targets().size(), 1);
    fetcher.fetch(Isbn);
    QVERIFY(finished.wait(10000));
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toByteArray(), pages::tinyGif());
}

QTEST_GUILESS_MAIN(TestOpacCover)
#include "tst_opac_cover.moc"
