#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace lendora::opac {

// A reader's session after a login: the cookie carries only `id`; `token` goes into every form that
// changes something (renewal, logout) and must come back with it.
struct Session {
    QString id;
    QString token;
    QString reader; // 读者编号
    QString readerName;
    QDateTime lastSeen;
    QString flash; // a message for the next page, shown once
};

// Sessions in memory: random 256-bit identifiers, dropped after 30 minutes without a request and
// at logout. A restart of the server logs every reader out. Safe to use from several threads: callers
// get copies, never references into the store.
class SessionStore {
public:
    static constexpr int kIdleSeconds = 30 * 60;
    static constexpr int kMaxSessions = 20000;

    explicit SessionStore(const Clock& clock)
        : m_clock(clock) {}

    Session create(const QString& reader, const QString& readerName);
    // The live session of `id`, its idle time restarted; nothing when unknown or expired.
    std::optional<Session> find(const QString& id);
    void remove(const QString& id);
    // The message the session's next page shows once.
    void setFlash(const QString& id, const QString& text);
    void clearFlash(const QString& id);
    int size() const;

    // 32 bytes from the system's random source, URL-safe base64 without padding.
    static QString randomId();
    // Whether a token sent with a form is the session's, compared in constant time.
    static bool tokenMatches(const Session& session, const QString& sent);

private:
    void prune();

    const Clock& m_clock;
    mutable QMutex m_mutex;
    QHash<QString, Session> m_sessions;
};

// Failed logins counted per reader number and per client address. After `free` failures each further
// attempt must wait, one second after the first such failure and twice as long after each next one,
// up to 15 minutes; while it must wait, the password is not even checked. A success clears the reader's
// count; an address's count fades 15 minutes after its last failure. Safe to use from several threads.
class LoginThrottle {
public:
    static constexpr int kReaderFree = 3;
    static constexpr int kAddressFree = 10;
    static constexpr qint64 kMaxDelaySeconds = 15 * 60;

    explicit LoginThrottle(const Clock& clock)
        : m_clock(clock) {}

    // Seconds still to wait before a login of `reader` from `address` is tried; 0 when it may go on.
    qint64 waitSeconds(const QString& reader, const QString& address);
    void failed(const QString& reader, const QString& address);
    void succeeded(const QString& reader);

    static qint64 delayAfter(int failures, int free);

private:
    struct Count {
        int failures = 0;
        QDateTime last;
    };
    qint64 wait(QHash<QString, Count>& counts, const QString& key, int free);
    void note(QHash<QString, Count>& counts, const QString& key);
    void prune(QHash<QString, Count>& counts);

    const Clock& m_clock;
    QMutex m_mutex;
    QHash<QString, Count> m_readers;
    QHash<QString, Count> m_addresses;
};

} // namespace lendora::opac
