/*
 * Decodes the child's answer by moving one cursor, `at`, through the bytes with three lambdas: a
 * bounds-checked slice, a little-endian integer and a length-prefixed UTF-8 text. After the magic
 * and the sheet names, an optional worksheet follows as cells, checked for range and order. Each
 * cell is turned into text in the requested CellValues form and placed into one SheetRow per row.
 * The end marker must close the bytes exactly, and *answer is written only when everything has
 * passed.
 */
#include "lending/maintenance/xlsanswer.h"

#include "lending/maintenance/celltext.h"
#include "lending/maintenance/numberformat.h"

#include <cstring>

namespace lendora::maintenance::xlsanswer {

using namespace detail;

bool decode(QByteArrayView bytes, Answer* answer, CellValues values) {
    qsizetype at = 0;
    // On failure the cursor stays where it was, and a count larger than what is left is refused
    // rather than cut short.
    const auto take = [&](qsizetype count, QByteArrayView* part) {
        if (count < 0 || bytes.size() - at < count) {
            return false;
        }
        *part = bytes.sliced(at, count);
        at += count;
        return true;
    };
    // Bytes 01 02 00 00 read with size 4 give 0x0201 = 513.
    const auto number = [&](int size, quint64* value) {
        QByteArrayView part;
        if (!take(size, &part)) {
            return false;
        }
        *value = 0;
        for (int i = 0; i < size; ++i) {
            *value |= quint64(quint8(part[i])) << (8 * i);
        }
        return true;
    };
    const auto text = [&](QString* value) {
        quint64 size = 0;
        QByteArrayView part;
        if (!number(4, &size) || !take(static_cast<qsizetype>(size), &part)) {
            return false;
        }
        *value = QString::fromUtf8(part);
        return true;
    };
    QByteArrayView part;
    quint64 count = 0;
    if (!take(4, &part) || part != QByteArrayView(kMagic, 4) || !number(4, &count) ||
        count > quint64(bytes.size() - at) / 4) {
        return false;
    }
    Answer result;
    for (quint64 i = 0; i < count; ++i) {
        QString name;
        if (!text(&name)) {
            return false;
        }
        result.sheets << name;
    }
    quint64 hasSheet = 0;
    // The flag must be exactly 0 or 1; any other byte means the answer is damaged.
    if (!number(1, &hasSheet) || hasSheet > 1) {
        return false;
    }
    result.hasSheet = hasSheet == 1;
    if (result.hasSheet) {
        quint64 date1904 = 0;
        quint64 cellCount = 0;
        // Every cell takes at least eight bytes; a claim of more cells than that is a damaged answer.
        if (!number(1, &date1904) || date1904 > 1 || !number(4, &cellCount) ||
            cellCount > quint64(bytes.size() - at) / 8) {
            return false;
        }
        // Starting at -1 lets the first possible cell, row 0 column 0 with key 0, pass the order
        // check.
        qint64 last = -1;
        for (quint64 i = 0; i < cellCount; ++i) {
            quint64 row = 0;
            quint64 column = 0;
            quint64 type = 0;
            quint64 value = 0;
            // An .xls worksheet has at most 65536 rows of 256 columns, and each cell comes once, in order.
            if (!number(4, &row) || !number(2, &column) || !number(1, &type) || row >= 65536 || column >= 256 ||
                qint64(row << 8 | column) <= last) {
                return false;
            }
            // The key places the row above the 8 column bits: row 2, column 3 gives 515. Each key
            // must exceed the last, so cells arrive by row, then by column, with no duplicates.
            last = qint64(row << 8 | column);
            QString cell;
            switch (type) {
            case Number: {
                quint64 kind = 0;
                // Format kinds above numberformat::Elapsed are unknown and reject the answer.
                if (!number(8, &value) || !number(1, &kind) || kind > numberformat::Elapsed) {
                    return false;
                }
                double real = 0;
                // The u64 holds the IEEE 754 bits, so they are copied into the double unchanged.
                std::memcpy(&real, &value, sizeof real);
                cell = numberCellText(real, {}, numberformat::Kind(kind), date1904 == 1, values);
                break;
            }
            case Boolean:
                if (!number(1, &value) || value > 1) {
                    return false;
                }
                cell = booleanText(value == 1, values);
                break;
            case Text:
            case Error:
                if (!text(&cell) || cell.isEmpty()) {
                    return false; // the child leaves empty texts out
                }
                break;
            default:
                return false;
            }
            // Since cells come sorted, a row's cells are consecutive, and a new SheetRow starts
            // only when the row changes. sheetRow is counted from 1, and rows without cells get no
            // entry.
            if (result.rows.isEmpty() || result.rows.constLast().sheetRow != int(row) + 1) {
                result.rows.append(SheetRow{int(row) + 1, {}});
            }
            QStringList& cells = result.rows.last().cells;
            // Columns only grow within a row, so resize only extends the list: cells at columns 0
            // and 3 leave columns 1 and 2 as empty text.
            cells.resize(qsizetype(column) + 1);
            cells.last() = std::move(cell);
        }
    }
    // Bytes after "END1" make the whole answer invalid, as does a missing marker.
    if (!take(4, &part) || part != QByteArrayView(kEnd, 4) || at != bytes.size()) {
        return false;
    }
    *answer = std::move(result);
    return true;
}

} // namespace lendora::maintenance::xlsanswer
