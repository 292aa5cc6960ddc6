/*
 * Looks up a book's cover in two web requests and hands back the picture's bytes. fetch builds the
 * service's document address from the settings. start sends each GET with the set transfer
 * timeout, at most five redirects and a byte cap, then passes the body to documentArrived or
 * pictureArrived. documentArrived reads the picture's address from the XML and starts the second
 * request. pictureArrived checks that the bytes look like a picture before emitting finished.
 * m_reply holds the one reply still wanted, so a cancelled or superseded reply never reaches a
 * handler.
 */
#include "cataloguing/opac/coverfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QXmlStreamReader>

namespace catalix::opac {

namespace {

// Caps on a body's size: 1 MiB for the document, 8 MiB for the picture.
constexpr qint64 MaxDocumentBytes = 1024 * 1024;
constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;

bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

CoverAddress FindCoverAddress(const QByteArray& xml, const QString& placeholderAddress) {
    // Namespace declarations count as attributes, as the desk's XML reader has always counted them.
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    CoverAddress result;
    bool decided = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Depth 2 means the document element's children. The first child that qualifies
            // decides, so any later image attributes are ignored.
            if (depth == 2 && !decided) {
                const QXmlStreamAttributes attributes = reader.attributes();
                if (attributes.size() == 2 && attributes.at(1).value().toString().toLower() == QLatin1String("image")) {
                    const QString address = attributes.at(0).value().toString();
                    // A qualifying placeholder still decides the answer but leaves the address
                    // empty, which callers read as no cover.
                    if (address.toLower() != placeholderAddress.toLower()) {
                        result.address = address;
                    }
                    decided = true;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A broken document is no document, even when a link was read before the fault.
    if (reader.hasError()) {
        // An empty CoverAddress has loaded false, the same as a document that could not be
        // fetched.
        return {};
    }
    result.loaded = true;
    return result;
}

QString CoverRequestTarget(const QString& isbn13, const QString& key) {
    // For example ISBN "9787111123456" and key "a b" give
    // "/book/subject/isbn/9787111123456?apikey=a%20b".
    return QStringLiteral("/book/subject/isbn/") + QString::fromLatin1(QUrl::toPercentEncoding(isbn13)) +
           QStringLiteral("?apikey=") + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

bool LooksLikePicture(const QByteArray& bytes) {
    // A BMP must be longer than 54 bytes, and WebP is recognised by "WEBP" at offset 8 after the
    // "RIFF" start.
    return bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.startsWith("GIF87a") ||
           bytes.startsWith("GIF89a") || (bytes.startsWith("BM") && bytes.size() > 54) ||
           (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
}

CoverFetcher::CoverFetcher(const CatalogueSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_manager(new QNetworkAccessManager(this)) {}

CoverFetcher::~CoverFetcher() {
    cancel();
}

void CoverFetcher::cancel() {
    if (QNetworkReply* reply = m_reply) {
        // m_reply is cleared and the reply disconnected before abort(), so the finished signal
        // that abort() can raise reaches no handler of this object.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void CoverFetcher::fetch(const QString& isbn13) {
    cancel();
    const QUrl url(m_settings.coverScheme + QStringLiteral("://") + m_settings.coverHost +
                       CoverRequestTarget(isbn13.trimmed(), m_settings.coverKey),
                   QUrl::StrictMode);
    start(url, MaxDocumentBytes, &CoverFetcher::documentArrived);
}

void CoverFetcher::start(const QUrl& url, qint64 maxBytes, void (CoverFetcher::*handler)(const QByteArray&, bool)) {
    if (!isHttp(url)) {
        // Answered from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this] { emit finished({}); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_settings.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, maxBytes](qint64 received, qint64) {
        // Aborting makes the reply finish with an error, which the handler below turns into an
        // empty body.
        if (received > maxBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler, maxBytes] {
        // A reply this object no longer waits for is ignored.
        if (m_reply != reply) {
            return;
        }
        m_reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A fast answer can be whole before its progress is reported.
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
                        reply->bytesAvailable() <= maxBytes;
        const QByteArray body = ok ? reply->readAll() : QByteArray();
        reply->deleteLater();
        (this->*handler)(body, ok);
    });
}

void CoverFetcher::documentArrived(const QByteArray& body, bool ok) {
    // A failed request or broken document gives loaded false, and a missing or placeholder cover
    // gives an empty address. Both end the fetch with an empty result.
    const CoverAddress cover = ok ? FindCoverAddress(body, m_settings.coverPlaceholderAddress()) : CoverAddress{};
    if (!cover.loaded || cover.address.isEmpty()) {
        emit finished({});
        return;
    }
    QString address = cover.address;
    // Every "spic" in the address becomes "mpic", so ".../spic/s1.jpg" becomes ".../mpic/s1.jpg".
    address.replace(QStringLiteral("spic"), QStringLiteral("mpic"));
    // The address comes from a third party: only a web picture is ever fetched (no file: or qrc:).
    start(QUrl(address, QUrl::StrictMode), MaxPictureBytes, &CoverFetcher::pictureArrived);
}

void CoverFetcher::pictureArrived(const QByteArray& body, bool ok) {
    // The bytes must start like a known picture format; anything else, such as an error page sent
    // with status 200, gives an empty result.
    emit finished(ok && LooksLikePicture(body) ? body : QByteArray());
}

} // namespace catalix::opac
