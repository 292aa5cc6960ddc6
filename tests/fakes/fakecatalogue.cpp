/*
 * A FakeHttpServer takes loopback connections, buffers each one until the end of the request
 * header, turns the request line into a FakeRequest for the handler, and writes back the handler's
 * FakeResponse with the delays, drops and partial answers a test asks for. Every request target is
 * recorded in the order it arrives. FakeCatalogue installs route as its handler, which answers the
 * start page, searches, record pages, covers and pictures from tables the tests fill beforehand,
 * and anything unknown with a 404.
 */
#include "fakes/fakecatalogue.h"

#include "fakes/fakecataloguepages.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace lendora::fakes {

FakeHttpServer::FakeHttpServer(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen() {
    // Port 0 lets the system pick a free port; port() reads it back after listen.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void FakeHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Sockets belong to the server, so any still open are deleted with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // One request per connection is all the client needs; the header ends at the blank line.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // After the answer, further bytes are read and dropped so they do not pile up.
            if (socket->property("answered").toBool()) {
                socket->readAll();
                return;
            }
            // The partial header is kept on the socket as a property between readyRead signals,
            // since it can arrive in pieces.
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            socket->setProperty("buffer", buffer);
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            socket->setProperty("answered", true);
            // The request line is split on spaces; value(1) is the target, or empty if the line is
            // short.
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            FakeRequest request;
            request.target = requestLine.value(1);
            const QUrl url(QString::fromLatin1(request.target), QUrl::StrictMode);
            request.path = url.path(QUrl::FullyDecoded);
            // The query stays encoded here so that values are decoded only when read, and an
            // encoded & or = cannot split a field.
            request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
            m_targets.append(request.target);
            answer(socket, request);
        });
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const FakeRequest& request) {
    // Without a handler every request gets a 404.
    const FakeResponse response = m_handler ? m_handler(request) : FakeResponse::notFound();
    // A silent answer writes nothing and keeps the connection open.
    if (response.silent) {
        return;
    }
    // A delayed send may run after the client has gone and the socket was deleted; the guard turns
    // that into nothing.
    QPointer<QTcpSocket> guarded(socket);
    const auto send = [guarded, response] {
        if (!guarded) {
            return;
        }
        if (response.dropConnection) {
            guarded->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) +
                          " X\r\nContent-Type: " + response.contentType + "\r\nConnection: close\r\n";
        if (!response.withoutLength) {
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "\r\n";
        if (response.headersOnly) {
            // Half of the body and no disconnect: the client sees a stalled transfer until its own
            // time-out.
            guarded->write(head + response.body.left(response.body.size() / 2));
            return;
        }
        guarded->write(head + response.body);
        guarded->disconnectFromHost();
    };
    if (response.delayMs > 0) {
        // With the socket as context, the timer is dropped if the socket is deleted first.
        QTimer::singleShot(response.delayMs, socket, send);
    } else {
        send();
    }
}

FakeCatalogue::FakeCatalogue(QObject* parent)
    : FakeHttpServer(parent) {
    setHandler([this](const FakeRequest& request) { return route(request); });
}

FakeResponse FakeCatalogue::route(const FakeRequest& request) {
    if (request.path == QLatin1String("/F/") && request.query.isEmpty()) {
        // A start page counts as set when its body, silence, drop or status differs from a default
        // response; otherwise a page with the current session is built.
        if (!m_startPage.body.isEmpty() || m_startPage.silent || m_startPage.dropConnection ||
            m_startPage.status != 200) {
            return m_startPage;
        }
        return FakeResponse::html(pages::startPage(origin(), sessionId));
    }
    if (request.path.startsWith(QLatin1String("/F/"))) {
        const QString func = request.query.queryItemValue(QStringLiteral("func"), QUrl::FullyDecoded);
        if (func == QLatin1String("find-b")) {
            const QString value = request.query.queryItemValue(QStringLiteral("request"), QUrl::FullyDecoded);
            m_searched.append(value);
            // A search not in the table gets a page with no hits rather than an error.
            return m_searches.value(value, FakeResponse::html(pages::noHitPage(origin(), sessionId)));
        }
        if (func == QLatin1String("full-set-set_body")) {
            const QString set = request.query.queryItemValue(QStringLiteral("set_number"), QUrl::FullyDecoded);
            const QString entry = request.query.queryItemValue(QStringLiteral("set_entry"), QUrl::FullyDecoded);
            return m_records.value({set, entry}, FakeResponse::notFound());
        }
        return FakeResponse::notFound();
    }
    const QString coverPrefix = QStringLiteral("/book/subject/isbn/");
    if (request.path.startsWith(coverPrefix)) {
        // Covers are keyed by the text after the prefix, the ISBN.
        return m_covers.value(request.path.mid(coverPrefix.size()), FakeResponse::notFound());
    }
    return m_pictures.value(request.path, FakeResponse::notFound());
}

} // namespace lendora::fakes
