#pragma once

// What a cell's number format makes of the number it holds. Shared by the .xlsx reader and the .xls
// reader child, so that one workbook saved in both formats reads the same.
#include <QString>
#include <QStringView>

namespace lendora::maintenance::numberformat {

enum Kind : quint8 {
    Plain = 0,    // a number
    DateTime = 1, // a date, a time of day or both
    Elapsed = 2,  // a duration in hours, minutes or seconds ([h]:mm:ss): the days are part of the hours
};

// The formats every spreadsheet program knows by number without writing them into the file: 14 to 22
// and 45 to 47 everywhere, 27 to 36 and 50 to 58 in Chinese, Japanese and Korean installations.
inline Kind builtinKind(int id) {
    if (id == 46) {
        return Elapsed;
    }
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
        return DateTime;
    }
    return Plain;
}

// The kind of a format code, read as spreadsheet programs read it: only the first section (the one
// for positive numbers) counts; quoted text, escaped characters, fill and padding characters and
// colour, condition and locale brackets are no date parts; [h], [m] and [s] are elapsed time.
inline Kind codeKind(QStringView code) {
    bool dateParts = false;
    bool elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        if (c == u';') {
            break;
        }
        if (c == u'"') {
            while (++i < code.size() && code.at(i) != u'"') {
            }
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i);
            if (close < 0) {
                break;
            }
            const QStringView inside = code.sliced(i + 1, close - i - 1);
            bool units = !inside.isEmpty();
            for (const QChar u : inside) {
                const char16_t l = u.toLower().unicode();
                units = units && (l == u'h' || l == u'm' || l == u's') && u.toLower() == inside.front().toLower();
            }
            elapsed = elapsed || units;
            i = close;
        } else {
            const char16_t l = QChar(c).toLower().unicode();
            dateParts = dateParts || l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's';
        }
    }
    if (elapsed) {
        return Elapsed;
    }
    return dateParts ? DateTime : Plain;
}

// The kind of format `id` whose code the file gives as `code` (empty when it gives none).
inline Kind kindOf(int id, QStringView code) {
    return code.isEmpty() ? builtinKind(id) : codeKind(code);
}

} // namespace lendora::maintenance::numberformat
