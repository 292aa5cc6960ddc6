#pragma once

#include <QString>
#include <QUrl>

class QSettings;

namespace catalix::opac {

// Where the web catalogue and the cover service are, read from the settings store (section
// "Catalogue"). Every value has the default of the public services the desk was built for.
struct CatalogueSettings {
    QString scheme = QStringLiteral("http");                    // Catalogue/Scheme
    QString host = QStringLiteral("opac.nlc.cn");               // Catalogue/Host
    int port = 80;                                              // Catalogue/Port
    int timeoutMs = 15000;                                      // Catalogue/TimeoutMs: silence before a request fails
    QString coverScheme = QStringLiteral("http");               // Catalogue/CoverScheme
    QString coverHost = QStringLiteral("api.douban.com");       // Catalogue/CoverHost, host[:port]
    QString coverImageHost = QStringLiteral("img3.douban.com"); // Catalogue/CoverImageHost, host[:port]
    QString coverKey = defaultCoverKey();                       // Catalogue/CoverKey

    // The key the desk has always sent; the service issues keys, so a library can set its own.
    static QString defaultCoverKey();

    // The values stored in the settings, each missing or unusable one at its default.
    static CatalogueSettings load(const QSettings& settings);
    void save(QSettings& settings) const;

    // Takes scheme, host and port from "scheme://host:port" (port optional); false, and nothing
    // changed, when the text is not such an address.
    bool setCatalogueAddress(const QString& address);

    // "scheme://host:port", the port always written, as the catalogue writes its own links.
    QString catalogueOrigin() const;
    // The start page's own absolute address, as it appears in its links: origin + "/F/".
    QString startPageAddress() const { return catalogueOrigin() + QStringLiteral("/F/"); }
    // The address of the service's default small cover, the picture that means "no cover".
    QString coverPlaceholderAddress() const;
};

} // namespace catalix::opac
