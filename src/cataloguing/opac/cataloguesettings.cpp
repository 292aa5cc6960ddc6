/*
 * Reads, writes and edits where the web catalogue and the cover service are, checking each stored
 * value before it replaces a default. load reads each key of the Catalogue group, trimmed, and
 * keeps the default for anything missing or malformed. save writes every value back as text.
 * setCatalogueAddress replaces scheme, host and port together from one address.
 */
#include "cataloguing/opac/cataloguesettings.h"

#include <QSettings>

namespace catalix::opac {

namespace {

const QString Group = QStringLiteral("Catalogue");

bool isScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A host, optionally with ":port", and nothing that could start a path, a query or a user part.
bool isHostAndPort(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    // The text is parsed as the authority of an http URL. Anything that adds a path, query,
    // fragment or user part, such as "host/x" or "user@host", is refused.
    const QUrl probe(QStringLiteral("http://") + text);
    return probe.isValid() && probe.path().isEmpty() && !probe.hasQuery() && !probe.hasFragment() &&
           probe.userInfo().isEmpty() && !probe.host().isEmpty();
}

} // namespace

QString CatalogueSettings::defaultCoverKey() {
    return QStringLiteral("5c1e8a3f9b7d2064e1a9c3b58f7d2e06");
}

CatalogueSettings CatalogueSettings::load(const QSettings& settings) {
    CatalogueSettings result;
    const auto text = [&settings](const char* key) {
        return settings.value(Group + u'/' + QLatin1String(key)).toString().trimmed();
    };
    const QString scheme = text("Scheme").toLower();
    if (isScheme(scheme)) {
        result.scheme = scheme;
        // The scheme's default port is set before Port is read, so Scheme https with no Port gives
        // 443, while a stored Port still wins.
        result.port = scheme == QLatin1String("https") ? 443 : 80;
    }
    // The catalogue host must come without a port, which has its own key; the cover hosts below
    // may carry one.
    if (const QString host = text("Host"); isHostAndPort(host) && !host.contains(u':')) {
        result.host = host;
    }
    bool ok = false;
    if (const int port = text("Port").toInt(&ok); ok && port > 0 && port < 65536) {
        result.port = port;
    }
    if (const int timeout = text("TimeoutMs").toInt(&ok); ok && timeout > 0) {
        result.timeoutMs = timeout;
    }
    if (const QString coverScheme = text("CoverScheme").toLower(); isScheme(coverScheme)) {
        result.coverScheme = coverScheme;
    }
    if (const QString host = text("CoverHost"); isHostAndPort(host)) {
        result.coverHost = host;
    }
    if (const QString host = text("CoverImageHost"); isHostAndPort(host)) {
        result.coverImageHost = host;
    }
    if (const QString key = text("CoverKey"); !key.isEmpty()) {
        result.coverKey = key;
    }
    return result;
}

void CatalogueSettings::save(QSettings& settings) const {
    settings.setValue(Group + QStringLiteral("/Scheme"), scheme);
    settings.setValue(Group + QStringLiteral("/Host"), host);
    // Numbers are stored as text; load reads them back with toInt, so the round trip keeps them.
    settings.setValue(Group + QStringLiteral("/Port"), QString::number(port));
    settings.setValue(Group + QStringLiteral("/TimeoutMs"), QString::number(timeoutMs));
    settings.setValue(Group + QStringLiteral("/CoverScheme"), coverScheme);
    settings.setValue(Group + QStringLiteral("/CoverHost"), coverHost);
    settings.setValue(Group + QStringLiteral("/CoverImageHost"), coverImageHost);
    settings.setValue(Group + QStringLiteral("/CoverKey"), coverKey);
}

bool CatalogueSettings::setCatalogueAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString urlScheme = url.scheme().toLower();
    // Every check comes before any member is set, so a refused address leaves the settings
    // unchanged.
    if (!url.isValid() || !isScheme(urlScheme) || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        return false;
    }
    scheme = urlScheme;
    host = url.host();
    port = url.port(urlScheme == QLatin1String("https") ? 443 : 80);
    return true;
}

QString CatalogueSettings::catalogueOrigin() const {
    return scheme + QStringLiteral("://") + host + u':' + QString::number(port);
}

QString CatalogueSettings::coverPlaceholderAddress() const {
    return coverScheme + QStringLiteral("://") + coverImageHost + QStringLiteral("/pics/book-default-small.gif");
}

} // namespace catalix::opac
