#pragma once

#include <QString>

#include <optional>

namespace catalix::desk {

class TBasicDm;

// The kinds of record this desk numbers.
enum class NumberKind { Book, Periodical };

// How accession numbers of one kind are written: prefix, counter digits, suffix, as the `system` row
// holds them for both desks.
struct NumberFormat {
    QString prefix;
    QString suffix;
    int width = 0;   // 书籍编号宽度 / 期刊编号宽度; 0 when the row holds no number
    int counter = 1; // 当前书籍编号 / 当前期刊编号: the next running number to hand out

    // Counter digits: width less prefix and suffix; never below 0 (a prefix and suffix longer than the
    // width leave no room, and the running number is then written as it is).
    int digits() const;
    // prefix + running number padded with zeros to digits() + suffix; a longer number is never cut.
    QString format(qint64 running) const;
    // The running number inside an accession number written in this format: the text between prefix
    // and suffix, all digits. Nothing when the number is written otherwise.
    std::optional<qint64> runningNumber(const QString& accession) const;
    // Whether a typed accession number has the length this desk accepts: the configured width, or any
    // non-empty text when no width is configured.
    bool acceptsLength(const QString& accession) const;
};

// The columns of `system` for a kind.
struct NumberColumns {
    QString prefix;
    QString suffix;
    QString counter;
    QString width;
};
NumberColumns numberColumns(NumberKind kind);

// Reads the format of a kind from the `system` row as it stands now (another desk may have moved the
// counter since the last read). A missing row or value reads as empty, counter 1, width 0.
NumberFormat readNumberFormat(TBasicDm& dm, NumberKind kind);

// The statement that reserves `rows` running numbers from `taken` on inside a write transaction:
// the counter becomes max(counter, taken + rows). It also locks the settings row, so two desks
// saving at once take their turns. Bound values: taken + rows, twice.
QString reserveCounterSql(NumberKind kind);

} // namespace catalix::desk
