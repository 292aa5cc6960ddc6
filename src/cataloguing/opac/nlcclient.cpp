/*
 * Runs the catalogue's network work on worker threads and turns the pages into text for the page
 * readers of nlcpages.h. TNlcSession probes the configured host and, when it answers, uses
 * TGet_Nlc_Session to pull a session identifier from the start page. THtmlThreade then uses that
 * session to search, lists the record pages, fetches them one by one and converts each MARC
 * display into an ISO 2709 record. Its signals are emitted on the worker, and the lambdas
 * connected in its constructor fill Results on the owner's thread.
 */
#include "cataloguing/opac/nlcclient.h"

#include "cataloguing/opac/httpget.h"
#include "cataloguing/opac/isbnkit.h"
#include "cataloguing/opac/nlcpages.h"

#include <QStringDecoder>

namespace catalix::opac {

namespace {

// The reachability probe must answer well before the window's user wonders.
constexpr int ProbeTimeoutMs = 3000;

QString utf8(const QByteArray& body) {
    // The pages are UTF-8 whatever the server declares (its headers have been seen to lie). A page
    // that is not UTF-8 at all comes from a server in the national code page: read as UTF-8 it would
    // put replacement characters into the book's title, so it is read as GB18030 (GBK's superset).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (!decoder.hasError()) {
        return text;
    }
    QStringDecoder national("GB18030", QStringConverter::Flag::Stateless);
    // When this Qt build has no GB18030 codec, the UTF-8 reading, replacement characters included,
    // is what comes back.
    if (!national.isValid()) {
        return text;
    }
    QString read = national.decode(body);
    // The national reading is used only when it decodes without error; otherwise the UTF-8 text is
    // kept.
    return national.hasError() ? text : read;
}

} // namespace

TGet_Nlc_Session::TGet_Nlc_Session(const CatalogueSettings& settings)
    : m_settings(settings)
    , m_http(std::make_unique<HttpGet>(settings.timeoutMs)) {}

TGet_Nlc_Session::~TGet_Nlc_Session() = default;

QString TGet_Nlc_Session::GetNlcSession(QString* error) {
    // The start page address serves twice: as the URL fetched and as the marker FindNlcSession
    // looks for in the page.
    const HttpGet::Answer answer = m_http->get(QUrl(m_settings.startPageAddress()));
    if (!answer.ok) {
        if (error) {
            *error = answer.error;
        }
        return {};
    }
    return FindNlcSession(utf8(answer.body), m_settings.startPageAddress());
}

TNlcSession::TNlcSession(const CatalogueSettings& settings, QObject* parent)
    : QThread(parent)
    , m_settings(settings) {}

// run() checks for interruption only between its steps, so wait() blocks until the step under way
// has ended.
TNlcSession::~TNlcSession() {
    requestInterruption();
    wait();
}

void TNlcSession::run() {
    // The probe never waits longer than the lookup's own time-out: timeoutMs 10000 gives 3000,
    // timeoutMs 1000 gives 1000.
    m_online = isbnkit::CheckInternetOnline(m_settings.host, static_cast<quint16>(m_settings.port),
                                            std::min(ProbeTimeoutMs, m_settings.timeoutMs));
    if (m_online && !isInterruptionRequested()) {
        TGet_Nlc_Session fetcher(m_settings);
        m_session = fetcher.GetNlcSession();
    }
    // Emitted in every case, with an empty session when the host was unreachable or interruption
    // came before the fetch.
    emit sessionReady(m_session);
}

THtmlThreade::THtmlThreade(const CatalogueSettings& settings, const QString& GtSession, const QString& wxlx,
                           const QString& isbn, const QString& dbase, QObject* parent)
    : QThread(parent)
    , m_settings(settings)
    , m_session(GtSession)
    , m_wxlx(wxlx)
    , m_isbn(isbn.trimmed().toUpper())
    , m_dbase(dbase) {
    // Emitted on the worker, these run on the owner's thread: the lists are only ever touched there.
    connect(this, &THtmlThreade::hitsListed, this, [this](const QStringList& targets) { m_results.hits = targets; });
    connect(this, &THtmlThreade::recordFound, this, [this](const QString& iso2709) { m_results.marc.append(iso2709); });
    connect(this, &THtmlThreade::requestNotFound, this,
            [this](const QString& request) { m_results.notFound.append(request); });
    connect(this, &THtmlThreade::requestTimedOut, this,
            [this](const QString& request) { m_results.timeout.append(request); });
    connect(this, &THtmlThreade::answerTooLarge, this, [this] { m_results.tooLarge = true; });
}

THtmlThreade::~THtmlThreade() {
    requestInterruption();
    wait();
}

void THtmlThreade::run() {
    HttpGet http(m_settings.timeoutMs);
    const QString origin = m_settings.catalogueOrigin();
    // Any failed request is reported as requestTimedOut, whatever its cause. answerTooLarge is
    // emitted first, so the owner sets tooLarge before the request joins `timeout`.
    const auto fetch = [&](const QString& target, QString* page) {
        const HttpGet::Answer answer = http.get(QUrl(origin + target, QUrl::StrictMode));
        if (!answer.ok) {
            if (answer.tooLarge) {
                emit answerTooLarge();
            }
            emit requestTimedOut(m_isbn, answer.error);
            return false;
        }
        *page = utf8(answer.body);
        return true;
    };

    QString page;
    // A failed search ends the run without progress 100; requestTimedOut has already been emitted.
    if (!fetch(SearchTarget(m_session, m_wxlx, m_isbn, m_dbase), &page)) {
        return;
    }
    emit progressChanged(30);
    const QStringList targets = RecordTargets(page, m_session);
    emit progressChanged(50);
    if (targets.isEmpty()) {
        emit requestNotFound(m_isbn);
        return;
    }
    emit hitsListed(targets);
    for (const QString& target : targets) {
        // An interruption or a failed record page stops the loop, and records already delivered
        // stay in the results.
        if (isInterruptionRequested() || !fetch(target, &page)) {
            return;
        }
        const QString record = DisplayToMarc(DisplayLines(page));
        // Each unusable record page appends the request again, so one request can appear several
        // times in notFound.
        if (record.isEmpty()) {
            emit requestNotFound(m_isbn);
        } else {
            // m_found is only touched here on the worker; the count travels with the signal to the
            // window.
            emit recordFound(record, ++m_found);
            // The loop breaks after the first usable record only; unusable pages before it do not
            // stop it, and progress 100 is still emitted.
            if (m_firstRecordOnly) {
                break;
            }
        }
    }
    emit progressChanged(100);
}

} // namespace catalix::opac
