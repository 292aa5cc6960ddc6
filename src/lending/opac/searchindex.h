#pragma once

#include "db/database.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

#include <array>
#include <atomic>
#include <vector>

namespace lendora::opac {

struct SearchQuery;

// The searchable words of every book that is not withdrawn, held in memory in title order, so that a
// search reads no more from the database than the rows of the page it shows. Kept current through
// the book change log (lendora_book_changes), which triggers on 书籍资料 fill whenever a desk adds,
// withdraws, deletes or edits the searchable columns of a book: `refresh` reads the log from where it
// last stopped and reloads only the books named there. Lending and returning change none of these
// columns and leave the log alone.
//
// One index serves every worker thread of the site: `refresh` and `find` may be called at the same
// time from several threads, each with its own connection.
class SearchIndex {
public:
    // More changes than this at once (an import, a restore) reload the whole index.
    static constexpr int kReloadAbove = 5000;
    // A hole in the change log (a desk's transaction that took a number and has not committed yet)
    // is waited for this long before it is taken for a rolled-back one.
    static constexpr qint64 kGapWaitMs = 10 * 60 * 1000;
    // The log keeps this many last changes; the triggers drop older ones.
    static constexpr int kLogKept = 100000;

    SearchIndex() = default;
    Q_DISABLE_COPY_MOVE(SearchIndex)

    // Creates the change log and its triggers on 书籍资料 when missing.
    static db::DbStatus prepare(db::Database& db);

    // Brings the index up to date with the change log; the first time prepares the log and loads the
    // index whole. The number that changes whenever the books the index holds change.
    db::DbResult<quint64> refresh(db::Database& db);

    // The books (ID) matching every field of `query` as Catalogue::search states it, in title order.
    QList<qint64> find(const SearchQuery& query) const;

    qsizetype size() const;

private:
    enum Field { Title, Author, Isbn, BareIsbn, ClassNumber, CallNumber, Subject, FieldCount };
    struct Entry {
        qint64 id = 0;
        QString title;  // as stored: the sort key
        QString number; // 书籍编号: the second sort key
        // The searchable fields lower-cased, one after another, separated by U+001F (never in a
        // typed word); start[f] is where field f begins, start[FieldCount] the end.
        QString text;
        std::array<int, FieldCount + 1> start{};
        QStringView field(Field f) const { return QStringView(text).mid(start[f], start[f + 1] - start[f] - 1); }
        bool before(const Entry& other) const;
    };
    static Entry readEntry(const db::Query& q);
    static QString columns();

    db::DbStatus reload(db::Database& db);
    db::DbStatus apply(db::Database& db, const QList<qint64>& changed);
    void removeLocked(qint64 id);
    void insertLocked(Entry entry);

    // Serialises refreshes; readers of the entries take m_lock.
    QMutex m_refresh;
    std::atomic<quint64> m_runs{0}; // refreshes begun
    bool m_loaded = false;
    qint64 m_floor = 0;       // every change up to this one is applied
    QSet<qint64> m_seenAbove; // changes applied above m_floor, past a hole
    QElapsedTimer m_gapSince; // when the hole at m_floor + 1 was first seen
    quint64 m_generation = 0;

    mutable QReadWriteLock m_lock;
    std::vector<Entry> m_entries;                      // in title order
    QHash<qint64, std::pair<QString, QString>> m_keys; // id → (title, number) of its entry
};

} // namespace lendora::opac
