#pragma once

#include "cataloguing/marc/z3950client.h"
#include "cataloguing/opac/cataloguesettings.h"
#include "cataloguing/opac/nlcclient.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>

namespace catalix::desk {

// What one catalogue lookup brought back.
struct LookupResult {
    enum class Kind { Book, Periodical };
    Kind kind = Kind::Book;
    QString request;
    QStringList hits;      // the record pages the search led to, all of them
    QStringList marc;      // ISO 2709 texts, in the order found: the first usable one, which the desk uses
    QStringList notFound;  // the request, when the catalogue holds no usable record
    QStringList timeout;   // the request, when the catalogue did not answer in time
    bool tooLarge = false; // the catalogue's answer passed the size limit and was not read to its end
    QString notice;        // why the Z39.50 targets gave nothing (time-out, no connection), when they were asked

    bool found() const { return !marc.isEmpty(); }
    // The message for a lookup that found nothing: the catalogue's silence is told apart from "no
    // such record", so the cataloguer knows whether trying again can help. Empty when found.
    QString message() const;
};

// One lookup at a time of one kind: the search runs on a worker thread and ends on the caller's
// thread with finished(). It stops at the first usable record. The window disables its button while
// isRunning(), and cancel() gives the desk back at once.
class CatalogueLookup : public QObject {
    Q_OBJECT

public:
    CatalogueLookup(LookupResult::Kind kind, const opac::CatalogueSettings& settings, QObject* parent = nullptr);
    ~CatalogueLookup() override;

    void setSession(const QString& session) { m_session = session; }
    const QString& session() const { return m_session; }
    void setSettings(const opac::CatalogueSettings& settings) { m_settings = settings; }
    // The Z39.50 targets and the order of the two sources; the default asks the web catalogue only.
    void setZ3950Settings(const marc::Z3950Settings& settings) { m_z3950 = settings; }
    const marc::Z3950Settings& z3950Settings() const { return m_z3950; }
    // Whether a lookup can reach any source without the web catalogue's session.
    bool z3950Usable() const;

    // Starts a search for the request (trimmed and upper-cased): search code "isb" or "iss" in
    // database "nlc01". False when the request is empty or a lookup is already running.
    bool start(const QString& request);
    bool isRunning() const { return m_thread != nullptr || m_z3950Thread != nullptr; }
    // Drops the running lookup: nothing of it reaches the caller any more (no finished()), and its
    // thread stops at its next step and goes away by itself.
    void cancel();

signals:
    void progressChanged(int percent);
    void recordsFound(int count); // the hidden counter label34
    void finished(const catalix::desk::LookupResult& result);

private:
    void startWeb(const QString& request);
    // Asks the targets in order on a worker thread; `web` is what the web catalogue gave before (or
    // nothing when it is still to be asked, then it is asked when no target has the record).
    void startZ3950(const QString& request, const std::optional<LookupResult>& web);
    void onThreadFinished();

    LookupResult::Kind m_kind;
    opac::CatalogueSettings m_settings;
    QString m_session;
    QPointer<opac::THtmlThreade> m_thread;
    marc::Z3950Settings m_z3950 = webOnly();
    QPointer<QThread> m_z3950Thread;

    static marc::Z3950Settings webOnly() {
        marc::Z3950Settings s;
        s.order = marc::Z3950Settings::Order::WebOnly;
        return s;
    }
};

} // namespace catalix::desk
