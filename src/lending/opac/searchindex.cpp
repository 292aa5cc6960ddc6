/*
 * Builds and maintains an in-memory, title-ordered index of the searchable columns of 书籍资料, and
 * answers searches from it. prepare installs triggers that add a log row for each insert, delete
 * or watched-column update of a book. refresh reads that log past m_floor. It then either reloads
 * everything (on the first call, on too many changes, or when the log may have dropped unread
 * rows) or re-reads only the named books through apply. Entries sit in m_entries sorted by
 * Entry::before, with m_keys giving each id's sort key; both change under the write lock, while
 * find scans them under the read lock.
 */
#include "lending/opac/searchindex.h"

#include "cataloguing/opac/isbnkit.h"
#include "db/upgrade.h"
#include "lending/opac/catalogue.h"

#include <algorithm>

namespace lendora::opac {

namespace {

const QString kLog = QStringLiteral("lendora_book_changes");
// The columns whose change a search sees; 馆内剩余 and 在馆状态 (lending) are not among them.
const QString kWatched = QStringLiteral("书籍编号,书籍名称,作者信息,标准ISBN,中图分类,索取号,主题词,是否注销");
const QString kTriggerName = QStringLiteral("lendora_book_changed");

// Strips hyphens and spaces, so "978-7-111" becomes "9787111".
QString bareIsbn(const QString& isbn) {
    QString out = isbn;
    out.remove(QLatin1Char('-'));
    out.remove(QLatin1Char(' '));
    return out;
}

// Splits on spaces, dropping empty pieces, and keeps at most the first 8 words, so a ten-word
// query yields eight AND-ed groups.
QStringList words(const QString& text) {
    QStringList out = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (out.size() > 8) {
        out = out.mid(0, 8);
    }
    return out;
}

// The forms of a typed ISBN worth looking for in the stored ISBNs without separators.
QStringList isbnForms(const QString& text) {
    QStringList out;
    for (const QString& form : catalix::isbnkit::IsbnForms(text)) {
        // Forms shorter than 4 characters are dropped; each kept form is lower-cased to match the
        // lower-cased index text.
        if (form.size() >= 4) {
            out << form.toLower();
        }
    }
    return out;
}

} // namespace

// Each step returns its first failing status. On SQLite the CREATE ... IF NOT EXISTS statements
// always run; on the server, objects are created only when pg_trigger shows no trigger of that
// name on the table.
db::DbStatus SearchIndex::prepare(db::Database& db) {
    if (db::DbStatus s = db::ensureOwnTables(db); !s) {
        return s;
    }
    const auto run = [&db](const QString& sql) {
        const db::DbResult<int> r = db.exec(sql);
        return r ? db::DbStatus{} : db::DbStatus{r.error()};
    };
    const QString keep = QString::number(kLogKept);
    if (db.engine() == db::Engine::Sqlite) {
        // Each trigger logs the book's ID, then deletes log rows more than kLogKept below the
        // newest. With kLogKept at 100000, inserting id 100001 deletes id 1 and older, leaving
        // 100000 rows.
        const QString body =
            QStringLiteral(" BEGIN INSERT INTO %1 (book_id) VALUES (%2.ID); DELETE FROM %1 WHERE id <= "
                           "(SELECT MAX(id) FROM %1) - %3; END");
        const QString sql[] = {
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_added AFTER INSERT ON 书籍资料").arg(kTriggerName) +
                body.arg(kLog, QStringLiteral("NEW"), keep),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_edited AFTER UPDATE OF %2 ON 书籍资料")
                    .arg(kTriggerName, kWatched) +
                body.arg(kLog, QStringLiteral("NEW"), keep),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_deleted AFTER DELETE ON 书籍资料").arg(kTriggerName) +
                body.arg(kLog, QStringLiteral("OLD"), keep),
        };
        // The three triggers share one transaction, and commit is reached only after all three
        // statements succeed.
        db::Transaction tx(db);
        if (!tx.status()) {
            return tx.status();
        }
        for (const QString& statement : sql) {
            if (db::DbStatus s = run(statement); !s) {
                return s;
            }
        }
        return tx.commit();
    }
    // The server: one trigger function in the library's schema; made only when the trigger is
    // missing, since replacing a trigger locks the books table against the desks.
    const db::DbResult<QVariant> present =
        db.scalar(QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgname = ? AND tgrelid = to_regclass(?)"),
                  {kTriggerName, QStringLiteral("书籍资料")});
    if (!present) {
        return {present.error()};
    }
    // A non-null value means the trigger already exists, so nothing is changed.
    if (!present.value().isNull()) {
        return {};
    }
    db::Transaction tx(db);
    if (!tx.status()) {
        return tx.status();
    }
    // The function numbers its own log row n and trims relative to it. It returns NULL, since an
    // AFTER row trigger's result is ignored.
    if (db::DbStatus s =
            run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                               "DECLARE n integer; BEGIN "
                               "IF TG_OP = 'DELETE' THEN INSERT INTO %2 (book_id) VALUES (OLD.ID) "
                               "RETURNING id INTO n; "
                               "ELSE INSERT INTO %2 (book_id) VALUES (NEW.ID) RETURNING id INTO n; END IF; "
                               "DELETE FROM %2 WHERE id <= n - %3; RETURN NULL; END $f$")
                    .arg(kTriggerName, kLog, keep));
        !s) {
        return s;
    }
    if (db::DbStatus s =
            run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF %2 ON 书籍资料 FOR EACH ROW "
                               "EXECUTE FUNCTION %1()")
                    .arg(kTriggerName, kWatched));
        !s) {
        return s;
    }
    return tx.commit();
}

QString SearchIndex::columns() {
    return QStringLiteral("ID AS id,书籍编号,书籍名称,作者信息,标准ISBN,中图分类,索取号,主题词");
}

// For example, a title "Ab" and an author "C" give text "ab", U+001F, "c", U+001F and so on, with
// start[0]=0 and start[1]=3. Entry::field then takes start[f+1]-start[f]-1 characters, which
// leaves out the separator.
SearchIndex::Entry SearchIndex::readEntry(const db::Query& q) {
    Entry e;
    e.id = q.integer(QStringLiteral("id"));
    e.title = q.text(QStringLiteral("书籍名称"));
    e.number = q.text(QStringLiteral("书籍编号"));
    const QString isbn = q.text(QStringLiteral("标准ISBN"));
    // The order here must follow the Field enum (Title, Author, Isbn, BareIsbn, ClassNumber,
    // CallNumber, Subject), since start[f] is indexed by it.
    const QString fields[FieldCount] = {
        e.title,
        q.text(QStringLiteral("作者信息")),
        isbn,
        bareIsbn(isbn),
        q.text(QStringLiteral("中图分类")),
        q.text(QStringLiteral("索取号")),
        q.text(QStringLiteral("主题词")),
    };
    for (int f = 0; f < FieldCount; ++f) {
        e.start[f] = static_cast<int>(e.text.size());
        // A separator stored in a field would let a word match across two fields: it never matches.
        QString value = fields[f].toLower();
        value.replace(QChar(0x1f), QLatin1Char(' '));
        e.text += value + QChar(0x1f);
    }
    e.start[FieldCount] = static_cast<int>(e.text.size());
    return e;
}

// Orders by stored title, then by 书籍编号, then by id. With unique ids this is a strict total order,
// which lets removeLocked's lower_bound land on the exact entry.
bool SearchIndex::Entry::before(const Entry& other) const {
    if (const int c = title.compare(other.title); c != 0) {
        return c < 0;
    }
    if (const int c = number.compare(other.number); c != 0) {
        return c < 0;
    }
    return id < other.id;
}

qsizetype SearchIndex::size() const {
    const QReadLocker lock(&m_lock);
    return static_cast<qsizetype>(m_entries.size());
}

db::DbStatus SearchIndex::reload(db::Database& db) {
    // The log's end first: a change made while the books are read is applied again afterwards.
    const db::DbResult<QVariant> last = db.scalar(QStringLiteral("SELECT MAX(id) FROM %1").arg(kLog));
    if (!last) {
        return {last.error()};
    }
    db::Query q(db, QStringLiteral("SELECT ") + columns() +
                        QStringLiteral(" FROM 书籍资料 WHERE (是否注销 IS NULL OR 是否注销=%1)")
                            .arg(db.dialect().boolLiteral(false)));
    if (!q.exec()) {
        return {q.error()};
    }
    std::vector<Entry> entries;
    while (q.next()) {
        entries.push_back(readEntry(q));
    }
    // finish releases the result set before sorting. The sorted vector and the key map are built
    // outside the lock and swapped in together.
    q.finish();
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.before(b); });
    QHash<qint64, std::pair<QString, QString>> keys;
    keys.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& e : entries) {
        keys.insert(e.id, {e.title, e.number});
    }
    {
        const QWriteLocker lock(&m_lock);
        m_entries = std::move(entries);
        m_keys = std::move(keys);
    }
    // A log with no rows gives a null MAX, which becomes floor 0.
    m_floor = last.value().toLongLong();
    // After a full read, the holes and marks above the old floor no longer apply; the generation
    // rises so callers see new content.
    m_seenAbove.clear();
    m_gapSince.invalidate();
    m_loaded = true;
    ++m_generation;
    return {};
}

// The caller must hold m_lock for writing. The title and number from m_keys rebuild the sort key,
// because m_entries is ordered by title rather than by id; an unknown id is ignored.
void SearchIndex::removeLocked(qint64 id) {
    const auto key = m_keys.constFind(id);
    if (key == m_keys.cend()) {
        return;
    }
    Entry probe;
    probe.id = id;
    probe.title = key->first;
    probe.number = key->second;
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), probe,
                                     [](const Entry& a, const Entry& b) { return a.before(b); });
    if (at != m_entries.end() && at->id == id) {
        m_entries.erase(at);
    }
    m_keys.erase(key);
}

// The caller holds the write lock; inserting at lower_bound keeps m_entries in Entry::before
// order.
void SearchIndex::insertLocked(Entry entry) {
    m_keys.insert(entry.id, {entry.title, entry.number});
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry,
                                     [](const Entry& a, const Entry& b) { return a.before(b); });
    m_entries.insert(at, std::move(entry));
}

// Every id in changed is removed, and only the books still present and not withdrawn are read
// back, so a deleted or withdrawn book leaves the index.
db::DbStatus SearchIndex::apply(db::Database& db, const QList<qint64>& changed) {
    // Read first, then swap in: searches go on meanwhile.
    std::vector<Entry> fresh;
    constexpr qsizetype kChunk = 200;
    // Ids go into IN lists of up to 200, so 450 changed ids make three queries of 200, 200 and 50.
    for (qsizetype from = 0; from < changed.size(); from += kChunk) {
        const QList<qint64> chunk = changed.mid(from, kChunk);
        QVariantList params;
        for (const qint64 id : chunk) {
            params << id;
        }
        QStringList marks(chunk.size(), QStringLiteral("?"));
        db::Query q(db,
                    QStringLiteral("SELECT ") + columns() +
                        QStringLiteral(" FROM 书籍资料 WHERE ID IN (%1) AND (是否注销 IS NULL OR 是否注销=%2)")
                            .arg(marks.join(QLatin1Char(',')), db.dialect().boolLiteral(false)),
                    params);
        if (!q.exec()) {
            return {q.error()};
        }
        while (q.next()) {
            fresh.push_back(readEntry(q));
        }
    }
    // The lock is taken only after every read has succeeded, so a failed query returns before the
    // index is touched.
    const QWriteLocker lock(&m_lock);
    for (const qint64 id : changed) {
        removeLocked(id);
    }
    for (Entry& e : fresh) {
        insertLocked(std::move(e));
    }
    return {};
}

// Returns m_generation, which rises after a reload or after applying at least one changed book.
db::DbResult<quint64> SearchIndex::refresh(db::Database& db) {
    // A refresh begun after this call was made has read every change committed before it: when one
    // ran while this call waited for its turn, its answer serves here as well.
    const quint64 arrived = m_runs.load();
    // m_runs is read before waiting on m_refresh. If it grew meanwhile, a refresh began after this
    // call and already covered its changes, so its generation is returned without another read.
    const QMutexLocker lock(&m_refresh);
    if (m_loaded && m_runs.load() > arrived) {
        return m_generation;
    }
    ++m_runs;
    // The first call prepares the log and loads everything. m_loaded is set only by a successful
    // reload, so a failed first attempt is tried again by the next call.
    if (!m_loaded) {
        if (db::DbStatus s = prepare(db); !s) {
            return s.error;
        }
        if (db::DbStatus s = reload(db); !s) {
            return s.error;
        }
        return m_generation;
    }
    // Reads one row more than kReloadAbove, so that more than 5000 pending changes are detected
    // without reading them all.
    db::Query q(
        db,
        QStringLiteral("SELECT id, book_id FROM %1 WHERE id > ? ORDER BY id LIMIT %2").arg(kLog).arg(kReloadAbove + 1),
        {m_floor});
    if (!q.exec()) {
        return q.error();
    }
    QList<qint64> changed;
    QList<qint64> seen;
    while (q.next()) {
        const qint64 id = q.integer(QStringLiteral("id"));
        seen << id;
        // Log rows already applied above a hole are skipped, so only new rows name books to
        // re-read.
        if (!m_seenAbove.contains(id)) {
            changed << q.integer(QStringLiteral("book_id"));
        }
    }
    q.finish();
    if (seen.size() > kReloadAbove) {
        if (db::DbStatus s = reload(db); !s) {
            return s.error;
        }
        return m_generation;
    }
    // A jump of more than kLogKept from the floor to the newest row read means the triggers may
    // have trimmed rows in between.
    if (!seen.isEmpty() && seen.back() - m_floor > kLogKept) {
        // The triggers have dropped changes this index has not read: read it whole again.
        if (db::DbStatus s = reload(db); !s) {
            return s.error;
        }
        return m_generation;
    }
    if (!changed.isEmpty()) {
        // Drops repeated book ids, keeping the first, so each book is read only once.
        changed.removeIf([seenBooks = QSet<qint64>()](qint64 book) mutable {
            if (seenBooks.contains(book)) {
                return true;
            }
            seenBooks.insert(book);
            return false;
        });
        if (db::DbStatus s = apply(db, changed); !s) {
            return s.error;
        }
        ++m_generation;
    }
    // Move the floor over every change seen without a hole before it; a hole (a number taken by a
    // transaction still open, or by one rolled back) holds it until kGapWaitMs have passed.
    for (const qint64 id : seen) {
        m_seenAbove.insert(id);
    }
    // For example, floor 10 with seen rows 11, 12 and 14: the floor reaches 12, 14 stays in
    // m_seenAbove, and the gap timer starts.
    while (m_seenAbove.remove(m_floor + 1)) {
        ++m_floor;
    }
    if (m_seenAbove.isEmpty()) {
        m_gapSince.invalidate();
    } else if (!m_gapSince.isValid()) {
        m_gapSince.start();
    } else if (m_gapSince.elapsed() > kGapWaitMs) {
        m_floor = *std::min_element(m_seenAbove.cbegin(), m_seenAbove.cend()) - 1;
        while (m_seenAbove.remove(m_floor + 1)) {
            ++m_floor;
        }
        m_gapSince.invalidate();
        if (!m_seenAbove.isEmpty()) {
            m_gapSince.start();
        }
    }
    return m_generation;
}

// Returns ids in m_entries' title order. A query with no non-empty field yields no groups, and so
// an empty list rather than every book.
QList<qint64> SearchIndex::find(const SearchQuery& query) const {
    struct Test {
        Field field;
        bool prefix = false;
        QString text;
    };
    // Each group is one AND-ed condition that holds when any of its tests does.
    QList<QList<Test>> groups;
    const auto lower = [](const QString& text) {
        return Catalogue::cleanField(text).toLower();
    };
    // Each word of the free text must appear in at least one field: as a substring of any field
    // except BareIsbn, or through its ISBN forms matched against the bare ISBN.
    for (const QString& word : words(lower(query.any))) {
        QList<Test> any;
        for (const Field f : {Title, Author, Isbn, ClassNumber, CallNumber, Subject}) {
            any.append({f, false, word});
        }
        for (const QString& form : isbnForms(word)) {
            any.append({BareIsbn, false, form});
        }
        groups << any;
    }
    const std::pair<const QString*, Field> single[] = {
        {&query.title, Title}, {&query.author, Author}, {&query.callNumber, CallNumber}, {&query.subject, Subject}};
    for (const auto& [text, field] : single) {
        if (const QString t = lower(*text); !t.isEmpty()) {
            groups.append(QList<Test>{{field, false, t}});
        }
    }
    if (const QString t = lower(query.isbn); !t.isEmpty()) {
        QList<Test> isbn{{Isbn, false, t}};
        for (const QString& form : isbnForms(t)) {
            isbn.append({BareIsbn, false, form});
        }
        groups << isbn;
    }
    if (const QString t = lower(query.classNumber); !t.isEmpty()) {
        // A class holds its subclasses: the class number is matched from its start.
        groups.append(QList<Test>{{ClassNumber, true, t}});
    }

    QList<qint64> found;
    if (groups.isEmpty()) {
        return found;
    }
    const QReadLocker lock(&m_lock);
    // A linear scan under the read lock, so apply's write lock waits for running searches to
    // finish, and searches wait for it in turn.
    for (const Entry& e : m_entries) {
        const bool match = std::all_of(groups.cbegin(), groups.cend(), [&e](const QList<Test>& group) {
            return std::any_of(group.cbegin(), group.cend(), [&e](const Test& t) {
                const QStringView value = e.field(t.field);
                return t.prefix ? value.startsWith(t.text) : value.contains(t.text);
            });
        });
        if (match) {
            found << e.id;
        }
    }
    return found;
}

} // namespace lendora::opac
