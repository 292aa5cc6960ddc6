#pragma once

#include "cataloguing/opac/cataloguesettings.h"

#include <QStringList>
#include <QThread>

#include <memory>

namespace catalix::opac {

class HttpGet;

// Fetches a session identifier from the catalogue's start page. It waits for the answer, so it is used
// on a worker thread (TNlcSession) or by a command-line tool; it must be used on the thread that
// created it.
class TGet_Nlc_Session {
public:
    explicit TGet_Nlc_Session(const CatalogueSettings& settings);
    ~TGet_Nlc_Session();
    Q_DISABLE_COPY_MOVE(TGet_Nlc_Session)

    // The identifier, empty when the page could not be fetched or holds none; *error (when given) says
    // why the page could not be fetched.
    QString GetNlcSession(QString* error = nullptr);

private:
    CatalogueSettings m_settings;
    std::unique_ptr<HttpGet> m_http;
};

// Runs once when the window opens: when the catalogue's host can be reached, fetches a session. The
// owner connects sessionReady() (delivered on its own thread) or reads session() after finished().
class TNlcSession : public QThread {
    Q_OBJECT

public:
    explicit TNlcSession(const CatalogueSettings& settings, QObject* parent = nullptr);
    ~TNlcSession() override;

    // Valid once finished() has been delivered.
    QString session() const { return m_session; }
    bool online() const { return m_online; }

signals:
    // The identifier found, empty when the host was unreachable or gave none.
    void sessionReady(const QString& session);

protected:
    void run() override;

private:
    CatalogueSettings m_settings;
    QString m_session;
    bool m_online = false;
};

// One lookup of an ISBN or ISSN: searches the catalogue, follows the hits to their MARC display and
// turns each into an ISO 2709 record. Every result is handed to the thread that created the object
// (the window's), in the order found, before finished() is delivered there; results() is read in the
// handler of finished(). Destroying the object stops the lookup and waits for the thread.
class THtmlThreade : public QThread {
    Q_OBJECT

public:
    // The window's three lists: records found, requests with no usable record, requests that failed on
    // the network.
    struct Results {
        QStringList hits; // the record pages the search led to, all of them, fetched or not
        QStringList marc;
        QStringList notFound;
        QStringList timeout;
        bool tooLarge = false; // a page passed the size limit (the request is in `timeout`)
    };

    // `wxlx` is the search code ("isb" ISBN, "iss" ISSN), `dbase` the catalogue database ("nlc01").
    THtmlThreade(const CatalogueSettings& settings, const QString& GtSession, const QString& wxlx, const QString& isbn,
                 const QString& dbase, QObject* parent = nullptr);
    ~THtmlThreade() override;

    const Results& results() const { return m_results; }
    QString request() const { return m_isbn; }
    // Stops at the first usable record instead of fetching every hit (a list can hold a thousand, each
    // with its own time-out); the full hit list is kept all the same. Set before start().
    void setFirstRecordOnly(bool on) { m_firstRecordOnly = on; }

signals:
    // 30 once the search page has come, 50 once it is read, 100 after the last record page.
    void progressChanged(int percent);
    // The record pages the search led to, before any is fetched.
    void hitsListed(const QStringList& targets);
    // A record found, and how many have been found so far (the window's found counter).
    void recordFound(const QString& iso2709, int found);
    void requestNotFound(const QString& request);
    void requestTimedOut(const QString& request, const QString& error);
    void answerTooLarge();

protected:
    void run() override;

private:
    CatalogueSettings m_settings;
    QString m_session;
    QString m_wxlx;
    QString m_isbn;
    QString m_dbase;
    bool m_firstRecordOnly = false;
    int m_found = 0;   // worker side
    Results m_results; // owner side
};

} // namespace catalix::opac
