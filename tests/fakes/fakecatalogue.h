#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>

// A small HTTP server on a loopback port that plays the national library's web catalogue and the
// cover service for the tests, with pages built like the real ones (see fakecataloguepages.h).
namespace lendora::fakes {

struct FakeRequest {
    QByteArray target; // as received: path and query, still percent-encoded
    QString path;      // decoded
    QUrlQuery query;
};

struct FakeResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=UTF-8";
    QByteArray body;
    int delayMs = 0;                                // answer after this long
    bool silent = false;                            // never answer (the client's time-out ends it)
    bool dropConnection = false;                    // close the connection without an answer
    bool headersOnly = false;                       // send the headers and part of the body, then fall silent
    QList<QPair<QByteArray, QByteArray>> headers{}; // more header lines, e.g. a redirect's Location
    bool withoutLength = false;                     // no Content-Length: the body runs until the connection closes

    static FakeResponse html(const QString& page) { return {200, "text/html; charset=UTF-8", page.toUtf8()}; }
    static FakeResponse notFound() { return {404, "text/html", "<html>not found</html>"}; }
    static FakeResponse redirect(const QByteArray& location) {
        FakeResponse response{302, "text/html", {}};
        response.headers.append({"Location", location});
        return response;
    }
};

class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(); // 127.0.0.1, a free port
    quint16 port() const { return m_server.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString hostAndPort() const { return host() + u':' + QString::number(port()); }
    QString origin() const { return QStringLiteral("http://") + hostAndPort(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every request target received, in order.
    const QList<QByteArray>& targets() const { return m_targets; }
    void clearTargets() { m_targets.clear(); }

private:
    void onConnection();
    void answer(QTcpSocket* socket, const FakeRequest& request);

    QTcpServer m_server;
    Handler m_handler;
    QList<QByteArray> m_targets;
};

// The catalogue: a start page with a session, searches answered from a table of requests, record
// pages by set number and entry, and the cover service (documents by ISBN, pictures by path).
class FakeCatalogue : public FakeHttpServer {
    Q_OBJECT

public:
    explicit FakeCatalogue(QObject* parent = nullptr);

    // 50 upper-case letters and digits, as the catalogue's.
    QString sessionId = QStringLiteral("LI71B1H8QCABHQ2RCGUP144PX2PXYKAML638RP1PU87UUPXRCH");
    // The session as the start page gives it, with the page's link counter.
    QString session() const { return sessionId + QStringLiteral("-27323"); }

    // Answers to a search, keyed by the request as the catalogue receives it (decoded).
    void answerSearch(const QString& request, const FakeResponse& response) { m_searches.insert(request, response); }
    // Record pages, keyed by set number and entry ("000001").
    void answerRecord(const QString& setNumber, const QString& entry, const FakeResponse& response) {
        m_records.insert({setNumber, entry}, response);
    }
    void answerStartPage(const FakeResponse& response) { m_startPage = response; }
    // Cover service: the document for an ISBN, and pictures by path ("/mpic/s1.jpg").
    void answerCover(const QString& isbn, const FakeResponse& response) { m_covers.insert(isbn, response); }
    void answerPicture(const QString& path, const FakeResponse& response) { m_pictures.insert(path, response); }
    // The decoded request values of every search received.
    QStringList searchedRequests() const { return m_searched; }

private:
    FakeResponse route(const FakeRequest& request);

    FakeResponse m_startPage;
    QHash<QString, FakeResponse> m_searches;
    QHash<QPair<QString, QString>, FakeResponse> m_records;
    QHash<QString, FakeResponse> m_covers;
    QHash<QString, FakeResponse> m_pictures;
    QStringList m_searched;
};

} // namespace lendora::fakes
