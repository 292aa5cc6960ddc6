#include "lending/opac/httpfront.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QUrl>

namespace lendora::opac {

HttpFront::HttpFront(Site& site, Options options)
    : m_site(site)
    , m_options(std::move(options)) {
    // The site dispatches every path itself, so every request reaches it, unknown paths included
    // (they get the site's own page and headers).
    m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        serve(request).write(std::move(responder));
    });
}

quint16 HttpFront::listen(const QHostAddress& address, quint16 port) {
    return m_server.listen(address, port);
}

Request HttpFront::toRequest(const QHttpServerRequest& request) const {
    Request r;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        r.method = "GET";
        break;
    case QHttpServerRequest::Method::Head:
        r.method = "HEAD";
        break;
    case QHttpServerRequest::Method::Post:
        r.method = "POST";
        break;
    default:
        r.method = "OTHER";
        break;
    }
    const QUrl url = request.url();
    r.path = url.path(QUrl::FullyDecoded);
    r.query = Site::parseForm(url.query(QUrl::FullyEncoded).toLatin1());
    if (r.method == "POST" && request.body().size() <= m_options.maxBody &&
        request.value("Content-Type").startsWith("application/x-www-form-urlencoded")) {
        r.form = Site::parseForm(request.body());
    }
    r.sessionId = Site::sessionFromCookies(request.value("Cookie"));
    const QHostAddress peer = request.remoteAddress();
    r.address = peer.toString();
    if (m_options.trustedProxies.contains(peer)) {
        const QList<QByteArray> hops = request.value("X-Forwarded-For").split(',');
        const QHostAddress client(QString::fromLatin1(hops.back().trimmed()));
        if (!client.isNull()) {
            r.address = client.toString();
        }
    }
    return r;
}

QHttpServerResponse HttpFront::toResponse(const Reply& reply) {
    QHttpServerResponse response(reply.contentType, reply.body,
                                 static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto& [name, value] : reply.headers) {
        response.addHeader(name, value);
    }
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("Referrer-Policy", "same-origin");
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'");
    return response;
}

QHttpServerResponse HttpFront::serve(const QHttpServerRequest& request) {
    if (request.body().size() > m_options.maxBody) {
        Reply r;
        r.status = 413;
        r.contentType = "text/plain; charset=utf-8";
        r.body = QStringLiteral("请求过大。").toUtf8();
        return toResponse(r);
    }
    return toResponse(m_site.handle(toRequest(request)));
}

} // namespace lendora::opac
