/*
 * Proposes and reserves accession numbers for books, periodicals and readers, and proposes class
 * sequence numbers for call numbers. Each kind has a table and number column plus counter, prefix,
 * suffix and width columns in the system table, all named by accessionColumns.
 * proposeAccessionNumber reads the settings and searches up from the counter for the first number
 * no record uses. reserveAccessionNumbers then advances the counter past the numbers being saved,
 * checks them for duplicates and moves the counter to the next free number. Sequence numbers are
 * counted from records of the same class.
 */
#include "db/accession.h"

#include <QSet>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace lendora::db {

namespace {

// Every column name is built from the kind word, so all three kinds follow one naming pattern.
AccessionColumns columnsFor(const QString& kind, const QString& table) {
    return {table,
            kind + u"编号"_s,
            u"当前"_s + kind + u"编号"_s,
            kind + u"编号前缀"_s,
            kind + u"编号后缀"_s,
            kind + u"编号宽度"_s};
}

// The counter columns are 32-bit integers on both engines.
qint64 clampCounter(qint64 value) {
    // A negative start is treated as 0 and anything above the 32-bit limit as that limit.
    return std::clamp<qint64>(value, 0, std::numeric_limits<qint32>::max());
}

} // namespace

// The static locals are built on the first call, so the returned references stay valid; any kind
// not listed falls back to the reader columns.
const AccessionColumns& accessionColumns(AccessionKind kind) {
    static const AccessionColumns book = columnsFor(u"书籍"_s, u"书籍资料"_s);
    static const AccessionColumns periodical = columnsFor(u"期刊"_s, u"期刊资料"_s);
    static const AccessionColumns reader = columnsFor(u"读者"_s, u"读者资料"_s);
    switch (kind) {
    case AccessionKind::Book:
        return book;
    case AccessionKind::Periodical:
        return periodical;
    case AccessionKind::Reader:
        break;
    }
    return reader;
}

QString formatAccessionNumber(const QString& prefix, qint64 number, const QString& suffix, int width) {
    // The width counts the prefix and suffix, and only the running number is padded: prefix "A",
    // width 6, number 42 gives "A00042". A number longer than the room is kept whole, making the
    // result wider than width.
    const qsizetype digits = width - prefix.size() - suffix.size();
    QString running = QString::number(number);
    if (digits > running.size()) {
        running = QString(digits - running.size(), u'0') + running;
    }
    return prefix + running + suffix;
}

DbResult<AccessionSettings> readAccessionSettings(Database& db, AccessionKind kind) {
    const AccessionColumns& c = accessionColumns(kind);
    // Column names go into the SQL text directly; only names from accessionColumns reach it.
    Query q(db,
            u"SELECT %1, %2, %3, %4 FROM system"_s.arg(c.widthColumn, c.prefixColumn, c.suffixColumn, c.counterColumn));
    if (!q.exec()) {
        return q.error();
    }
    // Only the first row of system is read; no row at all is a NoCurrentRecord error.
    if (!q.next()) {
        return DbError::make(DbError::NoCurrentRecord, u"system 表没有记录"_s);
    }
    AccessionSettings s;
    s.width = static_cast<int>(q.integer(c.widthColumn));
    s.prefix = q.text(c.prefixColumn);
    s.suffix = q.text(c.suffixColumn);
    s.counter = q.integer(c.counterColumn);
    q.finish();
    return s;
}

DbResult<bool> accessionNumberExists(Database& db, AccessionKind kind, const QString& number) {
    const AccessionColumns& c = accessionColumns(kind);
    const DbResult<QVariant> found =
        db.scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = ?"_s.arg(c.table, c.numberColumn), {number.trimmed()});
    if (!found) {
        return found.error();
    }
    return found.value().toLongLong() > 0;
}

DbResult<qint64> firstFreeRunningNumber(Database& db, AccessionKind kind, const AccessionSettings& settings,
                                        qint64 from, const QStringList& pending) {
    const AccessionColumns& c = accessionColumns(kind);
    const qint64 last = std::numeric_limits<qint32>::max();
    QSet<QString> taken;
    // Numbers the caller is about to save but has not stored yet count as taken.
    for (const QString& p : pending) {
        taken.insert(p.trimmed());
    }
    // Two batch sizes only: each statement text is prepared once and kept.
    qint64 batch = 32;
    // The first batch holds 32 candidates and every later one 512: from 100 it checks 100 to 131,
    // then 132 to 643.
    for (qint64 start = clampCounter(from); start <= last; start += batch, batch = 512) {
        const qint64 end = std::min(last, start + batch - 1);
        QVariantList candidates;
        for (qint64 n = start; n <= end; ++n) {
            candidates << settings.format(n);
        }
        // Near the 32-bit limit the last candidate is repeated, so the statement still has as many
        // placeholders as a full batch.
        for (qint64 n = end + 1; n < start + batch; ++n) {
            candidates << candidates.constLast(); // the statement keeps its size at the very end
        }
        Query q(db,
                u"SELECT %1 FROM %2 WHERE %1 IN (%3)"_s.arg(c.numberColumn, c.table,
                                                            QStringList(candidates.size(), u"?"_s).join(u", "_s)),
                candidates);
        if (!q.exec()) {
            return q.error();
        }
        QSet<QString> stored;
        while (q.next()) {
            stored.insert(q.value(0).toString());
        }
        q.finish();
        // Checking upward returns the lowest number that is neither stored nor pending.
        for (qint64 n = start; n <= end; ++n) {
            const QString number = settings.format(n);
            if (!stored.contains(number) && !taken.contains(number)) {
                return n;
            }
        }
    }
    // Reached only when every number up to the limit is taken; the limit itself is returned.
    return last;
}

DbResult<AccessionProposal> proposeAccessionNumber(Database& db, AccessionKind kind) {
    const DbResult<AccessionSettings> s = readAccessionSettings(db, kind);
    if (!s) {
        return s.error();
    }
    const DbResult<qint64> firstFree = firstFreeRunningNumber(db, kind, s.value(), s.value().counter);
    if (!firstFree) {
        return firstFree.error();
    }
    return AccessionProposal{s.value().format(firstFree.value()), firstFree.value()};
}

// taken is the counter the numbers were proposed from; a negative value leaves the counter as it
// is. numbers are the numbers being saved.
DbResult<AccessionReservation> reserveAccessionNumbers(Database& db, AccessionKind kind, qint64 taken,
                                                       const QStringList& numbers) {
    const AccessionColumns& c = accessionColumns(kind);
    DbResult<int> updated = 0;
    if (taken >= 0) {
        // One conditional statement: the counter never goes backwards, whatever another desk did.
        const qint64 after = clampCounter(taken + numbers.size());
        updated =
            db.exec(u"UPDATE system SET %1 = CASE WHEN %1 IS NULL OR %1 < ? THEN ? ELSE %1 END"_s.arg(c.counterColumn),
                    {after, after});
    } else {
        // Writes the counter to itself so the statement still touches the system row and its row
        // count tells whether that row exists.
        updated = db.exec(u"UPDATE system SET %1 = %1"_s.arg(c.counterColumn));
    }
    if (!updated) {
        return updated.error();
    }
    if (updated.value() == 0) {
        return DbError::make(DbError::NoCurrentRecord, u"system 表没有记录"_s);
    }

    AccessionReservation r;
    // Read back because it can be higher than after when another desk went further.
    const DbResult<QVariant> counter = db.scalar(u"SELECT %1 FROM system"_s.arg(c.counterColumn));
    if (!counter) {
        return counter.error();
    }
    r.counter = counter.value().toLongLong();

    // Stops at the first duplicate, whether repeated within the list or already stored, and
    // returns it with its index; the counter update above stays in place.
    QSet<QString> seen;
    for (int i = 0; i < numbers.size(); ++i) {
        const QString number = numbers.at(i).trimmed();
        bool duplicate = seen.contains(number);
        if (!duplicate) {
            const DbResult<bool> exists = accessionNumberExists(db, kind, number);
            if (!exists) {
                return exists.error();
            }
            duplicate = exists.value();
        }
        if (duplicate) {
            r.duplicate = number;
            r.duplicateIndex = i;
            return r;
        }
        seen.insert(number);
    }
    if (taken >= 0) {
        // Still under the `system` row's lock: the next desk to read the counter finds it free.
        const DbResult<AccessionSettings> s = readAccessionSettings(db, kind);
        if (!s) {
            return s.error();
        }
        // The numbers being saved are passed as pending, so they are skipped although not yet
        // stored.
        const DbResult<qint64> firstFree = firstFreeRunningNumber(db, kind, s.value(), r.counter, numbers);
        if (!firstFree) {
            return firstFree.error();
        }
        // The counter is written a second time only when the next free number differs from it.
        if (firstFree.value() != r.counter) {
            if (const DbResult<int> moved =
                    db.exec(u"UPDATE system SET %1 = ?"_s.arg(c.counterColumn), {firstFree.value()});
                !moved) {
                return moved.error();
            }
            r.counter = firstFree.value();
        }
    }
    return r;
}

DbResult<qint64> proposeBookSequence(Database& db, const QString& classNumber, SequenceMode mode, const QString& isbn,
                                     const IsbnTitleKey& titleKey) {
    // Counts the distinct ISBN titles of the class other than this book's, plus one. titleKey
    // groups spellings of one ISBN, and an empty key falls back to the trimmed text: own X, others
    // X, Y and Z give 3.
    if (mode == SequenceMode::Keep && titleKey) {
        // Spellings are told apart here, not in SQL: the key knows check digits and ISBN-10s.
        Query q(db, u"SELECT DISTINCT 标准ISBN FROM 书籍资料 WHERE 中图分类 = ? AND 标准ISBN <> ''"_s,
                {classNumber.trimmed()});
        if (!q.exec()) {
            return q.error();
        }
        const auto keyOf = [&titleKey](const QString& text) {
            const QString key = titleKey(text);
            return key.isEmpty() ? text.trimmed() : key;
        };
        const QString own = keyOf(isbn);
        QSet<QString> others;
        while (q.next()) {
            const QString key = keyOf(q.value(0).toString());
            if (!key.isEmpty() && key != own) {
                others.insert(key);
            }
        }
        return others.size() + 1;
    }
    // Increment counts every record of the class plus one: 5 records give 6. Otherwise distinct
    // non-empty ISBNs other than this one are counted as exact text.
    DbResult<QVariant> count = QVariant();
    if (mode == SequenceMode::Increment) {
        count = db.scalar(u"SELECT COUNT(*) FROM 书籍资料 WHERE 中图分类 = ?"_s, {classNumber.trimmed()});
    } else {
        count = db.scalar(u"SELECT COUNT(DISTINCT 标准ISBN) FROM 书籍资料 WHERE 标准ISBN <> '' AND 中图分类 = ? "
                          u"AND 标准ISBN <> ?"_s,
                          {classNumber.trimmed(), isbn.trimmed()});
    }
    if (!count) {
        return count.error();
    }
    return count.value().toLongLong() + 1;
}

DbResult<qint64> proposePeriodicalSequence(Database& db, const QString& classNumber) {
    // Read as text and compared as numbers here: the engines disagree on casting text that is not a
    // number (the embedded one reads its leading digits, the server fails the statement).
    Query q(db, u"SELECT 种次号 FROM 期刊资料 WHERE 中图分类 = ?"_s, {classNumber.trimmed()});
    if (!q.exec()) {
        return q.error();
    }
    std::optional<qint64> largest;
    while (q.next()) {
        const QVariant v = q.value(0);
        if (v.isNull()) {
            continue;
        }
        bool ok = false;
        // Text that is not a number counts as 0: values "3", "x" and null give 4; only "x" gives
        // 1.
        qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok) {
            n = 0;
        }
        largest = largest ? std::max(*largest, n) : n;
    }
    // A class without records starts at 1.
    return largest ? *largest + 1 : 1;
}

// Class "A1" and sequence "3" give "A1/3"; neither part is trimmed.
QString callNumber(const QString& classNumber, const QString& sequence) {
    return classNumber + u'/' + sequence;
}

} // namespace lendora::db
