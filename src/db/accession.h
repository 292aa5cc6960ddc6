#pragma once

#include "db/database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lendora::db {

// Accession numbers of books, periodicals and readers, shared by the lending desk and the
// cataloguing desk. A number is prefix + running number + suffix; the four values per kind live in
// the `system` row (书籍编号前缀/后缀/宽度, 当前书籍编号 and the same for 期刊 and 读者).
enum class AccessionKind { Book, Periodical, Reader };

// Where a kind keeps its rows and its settings.
struct AccessionColumns {
    QString table;         // 书籍资料, 期刊资料, 读者资料
    QString numberColumn;  // 书籍编号, 期刊编号, 读者编号
    QString counterColumn; // 当前书籍编号, ...
    QString prefixColumn;
    QString suffixColumn;
    QString widthColumn;
};
const AccessionColumns& accessionColumns(AccessionKind kind);

// prefix + `number` padded on the left with zeros to (width - length of prefix - length of suffix)
// digits + suffix. A number with more digits than that is written in full, never cut; when prefix
// and suffix fill or overflow the width the number is written without leading zeros.
// formatAccessionNumber("TS", 15, "", 8) == "TS000015"; ("TS", 1234567, "", 8) == "TS1234567".
QString formatAccessionNumber(const QString& prefix, qint64 number, const QString& suffix, int width);

// One kind's settings as stored in the `system` row (Null prefix/suffix read as empty, a Null
// counter as 0).
struct AccessionSettings {
    int width = 0;
    QString prefix;
    QString suffix;
    qint64 counter = 0; // the next running number to hand out

    QString format(qint64 number) const { return formatAccessionNumber(prefix, number, suffix, width); }
    QString next() const { return format(counter); }
};

// Reads the kind's settings from the `system` row as they are now (another desk may have moved the
// counter since login). No row: DbError::NoCurrentRecord.
DbResult<AccessionSettings> readAccessionSettings(Database& db, AccessionKind kind);

// The first running number from `from` on whose accession number is neither stored in the kind's
// table nor among `pending` (numbers about to be written). Numbers imported or typed by hand can
// sit anywhere ahead of the counter; they are looked up in batches, never one statement each.
DbResult<qint64> firstFreeRunningNumber(Database& db, AccessionKind kind, const AccessionSettings& settings,
                                        qint64 from, const QStringList& pending = {});

// What 生成编号 proposes: the first number from the stored counter on that no row holds yet, with
// its running number. Reads only: the counter moves when a row is saved (reserveAccessionNumbers).
struct AccessionProposal {
    QString number;
    qint64 running = 0;
};
DbResult<AccessionProposal> proposeAccessionNumber(Database& db, AccessionKind kind);

// The outcome of a save-side reservation.
struct AccessionReservation {
    qint64 counter = 0;      // the kind's counter after the reservation
    QString duplicate;       // the first number already stored (or repeated in the list); empty when none
    int duplicateIndex = -1; // its position in the list asked for
    bool ok() const { return duplicate.isEmpty(); }
};

// Reserves `numbers` for the rows the caller is about to insert. Must run inside the caller's open
// write transaction (db::Transaction), before the inserts:
//  1. advances the kind's counter to max(counter, taken + numbers.size()); the update takes the
//     `system` row's lock, so concurrent adds on any desk queue up here until the first commits;
//     with `taken` < 0 the counter is left as it is but the lock is still taken (renumbering);
//  2. looks every number (trimmed) up in the kind's table, in list order;
//  3. when none is taken and `taken` >= 0, moves the counter on past numbers already stored or
//     about to be written, so the counter never points at a number that exists.
// A duplicate is reported in the outcome, not as an error: the caller then rolls back, so neither
// the counter nor any row is written. Errors are the database's own.
DbResult<AccessionReservation> reserveAccessionNumbers(Database& db, AccessionKind kind, qint64 taken,
                                                       const QStringList& numbers);

// Whether `number` (trimmed) is stored in the kind's table.
DbResult<bool> accessionNumberExists(Database& db, AccessionKind kind, const QString& number);

// How a book's sequence number (种次号) within its class is proposed.
enum class SequenceMode {
    Increment, // 种次号递增: every item its own number: rows of the class + 1
    Keep,      // 种次号不变: copies of one title share it: other ISBNs in the class + 1
};

// The proposed 种次号 of a book in `classNumber` (trimmed). Increment: the number of 书籍资料 rows
// of the class, copies included, + 1. Keep: the number of distinct non-empty ISBNs of the class
// other than `isbn` (trimmed), + 1; with `titleKey`, ISBNs of equal key are one title (one ISBN
// written in different ways), a blank key counting as the trimmed text. An empty class proposes 1.
using IsbnTitleKey = std::function<QString(const QString&)>;
DbResult<qint64> proposeBookSequence(Database& db, const QString& classNumber, SequenceMode mode,
                                     const QString& isbn = {}, const IsbnTitleKey& titleKey = {});

// The proposed 种次号 of a periodical in `classNumber` (trimmed): the largest 种次号 of the class
// taken as a number, + 1. Values that are not whole numbers count as 0; an empty class proposes 1.
// The same on every engine (the column is text, and "9" must not beat "10").
DbResult<qint64> proposePeriodicalSequence(Database& db, const QString& classNumber);

// The call number (索取号): class number + "/" + sequence number.
QString callNumber(const QString& classNumber, const QString& sequence);
inline QString callNumber(const QString& classNumber, qint64 sequence) {
    return callNumber(classNumber, QString::number(sequence));
}

} // namespace lendora::db
