/*
 * Keeps web sessions and login failure counts in memory, each guarded by its own mutex and timed
 * by the injected clock. SessionStore hands out random id and token pairs, slides a session's
 * expiry on every find, and caps how many sessions it holds. LoginThrottle counts failures per
 * reader and per address and turns them into a doubling wait. Callers check that wait with
 * waitSeconds before a login and report the result through failed or succeeded afterwards.
 */
#include "lending/opac/sessions.h"

#include <QRandomGenerator>

#include <algorithm>

namespace lendora::opac {

// 32 random bytes in unpadded base64url make a 43-character string.
QString SessionStore::randomId() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The loop XORs every byte pair wherever the first difference is, so its running time depends only
// on the length; an empty stored token never matches.
bool SessionStore::tokenMatches(const Session& session, const QString& sent) {
    const QByteArray a = session.token.toLatin1();
    const QByteArray b = sent.toLatin1();
    if (a.isEmpty() || a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

Session SessionStore::create(const QString& reader, const QString& readerName) {
    const QMutexLocker lock(&m_mutex);
    // prune runs under the lock, so after the insert the store holds at most kMaxSessions.
    prune();
    Session s;
    s.id = randomId();
    s.token = randomId();
    s.reader = reader;
    s.readerName = readerName;
    s.lastSeen = m_clock.now();
    m_sessions.insert(s.id, s);
    return s;
}

std::optional<Session> SessionStore::find(const QString& id) {
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const QMutexLocker lock(&m_mutex);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) {
        return std::nullopt;
    }
    const QDateTime now = m_clock.now();
    // A lastSeen in the future (a clock set back) counts as expired, like an idle session. A live
    // session has its lastSeen moved to now, and the caller gets a copy of it.
    if (it->lastSeen > now || it->lastSeen.secsTo(now) >= kIdleSeconds) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastSeen = now;
    return it.value();
}

void SessionStore::remove(const QString& id) {
    const QMutexLocker lock(&m_mutex);
    m_sessions.remove(id);
}

void SessionStore::setFlash(const QString& id, const QString& text) {
    const QMutexLocker lock(&m_mutex);
    if (auto it = m_sessions.find(id); it != m_sessions.end()) {
        it->flash = text;
    }
}

void SessionStore::clearFlash(const QString& id) {
    setFlash(id, QString());
}

int SessionStore::size() const {
    const QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_sessions.size());
}

// The caller holds m_mutex.
void SessionStore::prune() {
    const QDateTime now = m_clock.now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->lastSeen > now || it->lastSeen.secsTo(now) >= kIdleSeconds) {
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    // Evicts the least recently seen sessions until one slot is free.
    while (m_sessions.size() >= kMaxSessions) {
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(),
                                       [](const Session& a, const Session& b) { return a.lastSeen < b.lastSeen; });
        m_sessions.erase(oldest);
    }
}

// For example, free 3 and 5 failures give 2 steps and a 4-second delay. From 10 steps on, the cap
// is returned directly, so the shift stays small.
qint64 LoginThrottle::delayAfter(int failures, int free) {
    if (failures < free) {
        return 0;
    }
    const int steps = failures - free;
    if (steps >= 10) {
        return kMaxDelaySeconds;
    }
    return qMin<qint64>(qint64(1) << steps, kMaxDelaySeconds);
}

qint64 LoginThrottle::wait(QHash<QString, Count>& counts, const QString& key, int free) {
    auto it = counts.find(key);
    if (it == counts.end()) {
        return 0;
    }
    const QDateTime now = m_clock.now();
    const qint64 since = it->last.secsTo(now);
    // An entry whose last failure is a full kMaxDelaySeconds old, or stamped in the future, is
    // dropped. Otherwise the wait is the delay minus the time passed: a 4-second delay with 1
    // second gone leaves 3.
    if (since >= kMaxDelaySeconds || since < 0) {
        counts.erase(it);
        return 0;
    }
    return qMax<qint64>(0, delayAfter(it->failures, free) - since);
}

qint64 LoginThrottle::waitSeconds(const QString& reader, const QString& address) {
    const QMutexLocker lock(&m_mutex);
    return qMax(wait(m_readers, reader, kReaderFree), wait(m_addresses, address, kAddressFree));
}

void LoginThrottle::note(QHash<QString, Count>& counts, const QString& key) {
    // Past 50000 keys, entries too old to carry any wait are dropped before the new failure is
    // counted.
    if (counts.size() > 50000) {
        prune(counts);
    }
    Count& c = counts[key];
    c.failures = qMin(c.failures + 1, 1000);
    c.last = m_clock.now();
}

void LoginThrottle::prune(QHash<QString, Count>& counts) {
    const QDateTime now = m_clock.now();
    for (auto it = counts.begin(); it != counts.end();) {
        if (it->last.secsTo(now) >= kMaxDelaySeconds) {
            it = counts.erase(it);
        } else {
            ++it;
        }
    }
}

void LoginThrottle::failed(const QString& reader, const QString& address) {
    const QMutexLocker lock(&m_mutex);
    note(m_readers, reader);
    note(m_addresses, address);
}

// Only the reader's count is cleared; the address keeps its failures.
void LoginThrottle::succeeded(const QString& reader) {
    const QMutexLocker lock(&m_mutex);
    m_readers.remove(reader);
}

} // namespace lendora::opac
