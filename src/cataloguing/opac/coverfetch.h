#pragma once

#include "cataloguing/opac/cataloguesettings.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QNetworkReply>

class QNetworkAccessManager;

namespace catalix::opac {

// What the cover service's document says about the cover.
struct CoverAddress {
    bool loaded = false; // false: the document could not be fetched or read ("forbid")
    QString address;     // the picture's address; empty when there is no cover
};

// Reads the service's answer: among the document element's children, the first with exactly two
// attributes whose second, lower-cased, is "image" gives the address in its first attribute, unless
// that is the placeholder picture (compared without regard to case). No such child: no cover.
CoverAddress FindCoverAddress(const QByteArray& xml, const QString& placeholderAddress);

// The service's request for a 13-digit ISBN, "/book/subject/isbn/<isbn>?apikey=<key>", both values
// percent-encoded.
QString CoverRequestTarget(const QString& isbn13, const QString& key);

// True when the bytes start as a JPEG, PNG, GIF, BMP or WebP picture does.
bool LooksLikePicture(const QByteArray& bytes);

// Fetches the cover of a book while the catalogue lookup runs, without holding up the window: the
// document, then the medium-size picture ("spic" becomes "mpic") into memory. finished() always comes
// once per fetch(), with the picture's bytes or, on any failure, empty: the desk shows no message.
class CoverFetcher : public QObject {
    Q_OBJECT

public:
    explicit CoverFetcher(const CatalogueSettings& settings, QObject* parent = nullptr);
    ~CoverFetcher() override;

    // Starts a fetch for the ISBN in its 13-digit form; a fetch still running is dropped unanswered.
    void fetch(const QString& isbn13);
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }

signals:
    void finished(const QByteArray& picture);

private:
    void start(const QUrl& url, qint64 maxBytes, void (CoverFetcher::*handler)(const QByteArray&, bool));
    void documentArrived(const QByteArray& body, bool ok);
    void pictureArrived(const QByteArray& body, bool ok);

    CatalogueSettings m_settings;
    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
};

} // namespace catalix::opac
