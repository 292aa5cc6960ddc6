/*
 * Stands up the web catalogue over a seeded test database and talks to it over HTTP the way a
 * browser would. Server builds one shared SiteState and hands HttpFront a factory that makes a
 * Site around that state for each database connection it is given. It then listens on a loopback
 * port and sends requests through a cookie-keeping network manager, each of which blocks in run()
 * until the reply is done and comes back flattened into a Response. seedLibrary fills the database
 * with the readers, items, loans, categories and charges the suites rely on. dueOf and renewalsOf
 * read back an item's open loan so tests can see what a renewal changed.
 */
#pragma once

#include "core/password.h"
#include "lending/circulation/circulationfixture.h"
#include "lending/opac/httpfront.h"
#include "lending/opac/site.h"
#include "support/testdatabase.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

// The web catalogue on a loopback port of its own over a fresh library, and a browser-like client
// that keeps cookies and does not follow redirects (the tests look at them).
namespace opactest {

using namespace circulationtest;
using lendora::opac::HttpFront;
using lendora::opac::Site;

// One reply, copied out so tests can inspect it after the network reply is gone; status stays 0
// when the reply carried no HTTP status code, and text is the body read as UTF-8.
struct Response {
    int status = 0;
    QByteArray body;
    QString text;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QList<QByteArray> cookies;             // raw Set-Cookie values
    // Lower-cases the asked name to match the lower-cased keys run() stores, so lookups ignore
    // case; an absent header gives an empty array.
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

// Members are built in declaration order, so m_state exists before m_front, whose factory hands it
// to every Site.
class Server {
public:
    // The site answers on the front's worker threads, each over a connection of its own, as the
    // server program runs it.
    explicit Server(lendora::test::TestDatabase& testDb, lendora::Clock& clock, HttpFront::Options front = {})
        : m_state(std::make_shared<lendora::opac::SiteState>(clock))
        , m_front(
              testDb.config(),
              [this, &clock](lendora::db::Database& db) {
                  // A fresh Site per connection; all of them share the one m_state and the test
                  // clock, so what is kept in that state is seen across worker threads.
                  return std::make_unique<Site>(
                      db, clock, lendora::opac::SiteOptions{QStringLiteral("实验中学图书馆"), false}, m_state);
              },
              std::move(front)) {
        // On failure QVERIFY2 returns from the constructor early, leaving m_port at 0, which is
        // what callers check.
        QVERIFY2(m_front.error().isEmpty(), qPrintable(m_front.error()));
        // Port 0 leaves the choice to the system; url() builds on whatever port listen reports.
        m_port = m_front.listen(QHostAddress::LocalHost, 0);
        // 3xx answers come back unfollowed, so tests can read their status and Location header.
        m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // The jar is parented to the manager; cookies set by earlier replies go out with later
        // requests.
        m_nam.setCookieJar(new QNetworkCookieJar(&m_nam));
    }

    quint16 port() const { return m_port; }
    QUrl url(const QString& pathAndQuery) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + pathAndQuery);
    }

    Response get(const QString& pathAndQuery) { return run(m_nam.get(QNetworkRequest(url(pathAndQuery)))); }
    Response get(const QUrl& url) { return run(m_nam.get(QNetworkRequest(url))); }
    // Sends fields as a urlencoded form; a non-empty forwardedFor goes out as X-Forwarded-For, so
    // a test can present the request as coming from another client address.
    Response post(const QString& path, const QList<std::pair<QString, QString>>& fields,
                  const QByteArray& forwardedFor = {}) {
        // Names and values are percent-encoded first so '&', '=' and '+' stay data instead of
        // splitting fields or turning into spaces, e.g. "a&b" goes out as a%26b.
        QUrlQuery form;
        for (const auto& [name, value] : fields) {
            form.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                              QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        if (!forwardedFor.isEmpty()) {
            request.setRawHeader("X-Forwarded-For", forwardedFor);
        }
        return run(m_nam.post(request, form.query(QUrl::FullyEncoded).toLatin1()));
    }
    // Starts over with an empty jar, so later requests carry no session, as a new browser would.
    void forgetCookies() { m_nam.setCookieJar(new QNetworkCookieJar(&m_nam)); }

    // The reply is returned as sent; any redirect is left unfollowed and any cookie it sets lands
    // in the jar.
    Response login(const QString& reader, const QString& password, const QByteArray& forwardedFor = {}) {
        return post(QStringLiteral("/login"),
                    {{QStringLiteral("reader"), reader}, {QStringLiteral("password"), password}}, forwardedFor);
    }
    // The session's form token, as the reader's page carries it.
    QString token() {
        // Uses the current cookies; if the marker is absent, for instance because the reply is not
        // the reader's page, an empty token comes back.
        const Response my = get(QStringLiteral("/my"));
        const QString marker = QStringLiteral("name=\"token\" value=\"");
        const qsizetype at = my.text.indexOf(marker);
        if (at < 0) {
            return {};
        }
        const qsizetype start = at + marker.size();
        // Takes the text up to the next double quote, e.g. value="abc" gives abc; with no closing
        // quote indexOf gives -1, the length turns negative and mid returns the rest of the page.
        return my.text.mid(start, my.text.indexOf(QLatin1Char('"'), start) - start);
    }
    // Needs a token from token() under the same session, since the jar carries that session.
    Response renew(const QString& token, const QString& item, const QString& kind = QStringLiteral("book")) {
        return post(QStringLiteral("/my/renew"),
                    {{QStringLiteral("token"), token}, {QStringLiteral("kind"), kind}, {QStringLiteral("item"), item}});
    }

private:
    // Spins a local event loop until the reply finishes or 30 seconds pass, so the client keeps
    // working meanwhile; after a timeout the unfinished reply is read as it stands.
    static Response run(QNetworkReply* reply) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        Response r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.text = QString::fromUtf8(r.body);
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
                // Several Set-Cookie headers arrive joined by newlines in one raw value, so they
                // are split back into one entry each.
                r.cookies << value.split('\n');
            }
            r.headers.insert(name.toLower(), value);
        }
        // deleteLater rather than delete, since the reply may still have signals queued for the
        // loop that just quit.
        reply->deleteLater();
        return r;
    }

    // Shared with every Site the factory makes; the shared_ptr keeps it alive while any of them
    // holds it.
    std::shared_ptr<lendora::opac::SiteState> m_state;
    HttpFront m_front;
    quint16 m_port = 0;
    QNetworkAccessManager m_nam;
};

// The library every suite starts from: today is 2026-03-02 (the test clock).
//   types 初中生 (2 books, 1 renewal of 10 days, fine 0.10 a day) and 教工 (无限制)
//   R001 初中生 password "pw-001", R002 初中生 stored as a digest of "秘密2", R003 初中生 without a password
//   B001 红楼梦 (ISBN 978-7-02-000220-7, class I242.4, a PNG cover), lent to R001, overdue 5 days
//   B002 红楼梦 second copy, on the shelf; B003 围城 withdrawn; B004 三体 lent to R002
//   P001 读者文摘 periodical lent to R001
inline bool seedLibrary(lendora::db::Database& db) {
    // An embedded PNG stored below as B001's cover, so the book page has an image to serve.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    // The && chain stops at the first helper that fails, and false is returned without the
    // remaining rows.
    bool ok =
        addType(db, u8("初中生"), {{u8("书籍超期罚款"), money("0.10")}}) &&
        addType(db, u8("教工"), {{u8("无限制"), true}}) &&
        addReader(db, u8("R001"), u8("初中生"), {{u8("密码"), u8("pw-001")}, {u8("读者姓名"), u8("张三")}}) &&
        addReader(db, u8("R002"), u8("初中生"), {{u8("密码"), lendora::db::hashPassword(u8("秘密2"))}}) &&
        addReader(db, u8("R003"), u8("初中生")) &&
        addItem(db, ItemKind::Book, u8("B001"), 1, 0,
                {{u8("书籍名称"), u8("红楼梦")},
                 {u8("作者信息"), u8("曹雪芹")},
                 {u8("标准ISBN"), u8("978-7-02-000220-7")},
                 {u8("出版社名"), u8("人民文学出版社")},
                 {u8("出版日期"), u8("1996")},
                 {u8("中图分类"), u8("I242.4")},
                 {u8("主题词"), u8("章回小说")},
                 {u8("存放位置"), u8("二楼文学")},
                 {u8("内容简介"), u8("中国古典小说。")},
                 {u8("备注"), u8("内部备注")},
                 {u8("入库时间"), QDateTime(QDate(2026, 3, 1), QTime(10, 15))},
                 {u8("封面图片"), png}}) &&
        addItem(db, ItemKind::Book, u8("B002"), 1, 1,
                {{u8("书籍名称"), u8("红楼梦")},
                 {u8("标准ISBN"), u8("978-7-02-000220-7")},
                 {u8("入库时间"), QDateTime(QDate(2025, 1, 5), QTime(9, 0))}}) &&
        addItem(db, ItemKind::Book, u8("B003"), 1, 1, {{u8("书籍名称"), u8("围城")}, {u8("是否注销"), true}}) &&
        addItem(db, ItemKind::Book, u8("B004"), 1, 0, {{u8("书籍名称"), u8("三体")}}) &&
        addItem(db, ItemKind::Periodical, u8("P001"), 1, 0, {{u8("期刊名称"), u8("读者文摘")}}) &&
        addLoan(db, ItemKind::Book, u8("R001"), u8("B001"), QDate(2026, 1, 26), QDate(2026, 2, 25)) &&
        addLoan(db, ItemKind::Book, u8("R002"), u8("B004"), QDate(2026, 2, 20), QDate(2026, 3, 22)) &&
        addLoan(db, ItemKind::Book, u8("R002"), u8("B002"), QDate(2025, 2, 1), QDate(2025, 3, 1), 0, u8("已归还")) &&
        addLoan(db, ItemKind::Periodical, u8("R001"), u8("P001"), QDate(2026, 2, 20), QDate(2026, 3, 7)) &&
        insert(db, "图书分类", {{u8("分类号"), u8("I")}, {u8("分类名称"), u8("文学")}, {u8("父号"), 0}});
    if (!ok) {
        return false;
    }
    // The child category's 父号 is the database ID of the top row 'I', so that row is inserted first
    // and its ID read back; the top row itself carries 父号 0.
    const qint64 top = scalar(db, u8("SELECT ID FROM 图书分类 WHERE 分类号=?"), {u8("I")}).toLongLong();
    return insert(db, "图书分类", {{u8("分类号"), u8("I2")}, {u8("分类名称"), u8("中国文学")}, {u8("父号"), top}}) &&
           insert(db, "费用明细",
                  {{u8("读者编号"), u8("R001")},
                   {u8("项目"), u8("充值")},
                   {u8("金额"), money("100")},
                   {u8("操作员"), u8("甲")},
                   {u8("日期"), QDate(2026, 2, 1)}});
}

// Due date of the item's open loan, the row marked 未归还; table and number column follow the kind,
// so books and periodicals share the query.
inline QDate dueOf(lendora::db::Database& db, ItemKind kind, const QString& item) {
    return lendora::db::toDate(
        scalar(db, u8("SELECT 应还日期 FROM %1 WHERE %2=? AND 是否归还=?").arg(loanTable(kind), numberColumn(kind)),
               {item, u8("未归还")}));
}

// Renewal count on the open loan only; returned loans such as B002's 已归还 one from 2025 are
// filtered out.
inline int renewalsOf(lendora::db::Database& db, ItemKind kind, const QString& item) {
    return scalar(db, u8("SELECT 已经续借 FROM %1 WHERE %2=? AND 是否归还=?").arg(loanTable(kind), numberColumn(kind)),
                  {item, u8("未归还")})
        .toInt();
}

} // namespace opactest
