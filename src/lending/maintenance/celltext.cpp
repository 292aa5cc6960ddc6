#include "lending/maintenance/celltext.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lendora::maintenance::detail {

QString unnamedColumn(qsizetype index) {
    return u"F"_s + QString::number(index + 1);
}

QStringList headerNames(const QStringList& cells) {
    QStringList names;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString name = cells.at(i).trimmed();
        names << (name.isEmpty() ? unnamedColumn(i) : name);
    }
    return names;
}

// A number as the spreadsheet shows it in a general cell: whole numbers without a decimal point,
// others with at most 15 significant digits (binary fractions such as 12.300000000000001 vanish).
QString numberText(double value) {
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

// The shortest text that reads back as exactly this number.
QString exactNumberText(double value) {
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A day and a time of day to the second, in the form the import reads.
QString dateTimeText(const QDate& day, qint64 seconds) {
    if (seconds == 0) {
        return day.toString(u"yyyy-MM-dd"_s);
    }
    // Counted without a time zone: a day whose midnight a clock change skips still has its hours.
    const QDate date = day.addDays(seconds / 86400);
    return date.toString(u"yyyy-MM-dd "_s) +
           QTime(0, 0).addSecs(static_cast<int>(seconds % 86400)).toString(u"hh:mm:ss"_s);
}

// A number in a date, time or elapsed-time format as the spreadsheet shows it; empty when the number
// is no date (negative, or past 9999-12-31, where no date exists and the day count would overflow).
// Serial day numbers count from 1899-12-30, or 1904-01-01 in Mac workbooks; in the 1900 system the
// spreadsheet counts a 29 February 1900 that never was, so serials before it count from 1899-12-31
// (serial 60, that day, reads as 1900-02-28 as the reference readers give it).
QString serialText(double serial, numberformat::Kind kind, bool date1904) {
    if (!(serial >= 0.0 && serial < 2958466.0)) {
        return {};
    }
    qint64 days = static_cast<qint64>(std::floor(serial));
    // To the millisecond first, as spreadsheets keep times: a half second written into a day number
    // comes back a hair short of it, and must still round up.
    const qint64 milliseconds = std::llround((serial - static_cast<double>(days)) * 86400000.0);
    qint64 seconds = (milliseconds + 500) / 1000;
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const auto clock = [](qint64 s) {
        return QTime(0, 0).addSecs(static_cast<int>(s)).toString(u"hh:mm:ss"_s);
    };
    if (kind == numberformat::Elapsed) {
        const qint64 total = days * 86400 + seconds;
        return QString::number(total / 3600) + clock(total % 3600).mid(2);
    }
    if (days == 0) {
        return clock(seconds); // a time of day
    }
    const QDate base = date1904 ? QDate(1904, 1, 1) : days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    return dateTimeText(base.addDays(days), seconds);
}

// A numeric cell's text: `written` is the number as the file writes it, when it does (.xlsx).
QString numberCellText(double value, QStringView written, numberformat::Kind kind, bool date1904, CellValues values) {
    if (kind != numberformat::Plain) {
        if (QString text = serialText(value, kind, date1904); !text.isEmpty()) {
            return text;
        }
    }
    // Whole numbers stay exactly as written (long numbers are not cut to 15 digits).
    if (!written.isEmpty() && !written.contains(u'.') && !written.contains(u'E') && !written.contains(u'e')) {
        return written.toString();
    }
    return values == CellValues::Exact ? exactNumberText(value) : numberText(value);
}

QString booleanText(bool value, CellValues values) {
    if (values == CellValues::Exact) {
        return value ? u"TRUE"_s : u"FALSE"_s;
    }
    return value ? u"True"_s : u"False"_s;
}

// An ISO 8601 date, date and time or time of day (t="d" cells) in the form of the other date cells.
QString isoDateText(const QString& value) {
    const QString text = value.trimmed();
    if (!text.contains(u'-')) {
        const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid()) {
            return value;
        }
        return QTime(0, 0)
            .addSecs(time.msecsSinceStartOfDay() / 1000 + (time.msec() >= 500 ? 1 : 0))
            .toString(u"hh:mm:ss"_s);
    }
    const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? day.toString(u"yyyy-MM-dd"_s) : value;
    }
    const QTime time = when.time();
    return dateTimeText(when.date(), time.msecsSinceStartOfDay() / 1000 + (time.msec() >= 500 ? 1 : 0));
}

bool holdsValue(const QStringList& cells) {
    return std::any_of(cells.cbegin(), cells.cend(), [](const QString& cell) { return !cell.isEmpty(); });
}

} // namespace lendora::maintenance::detail
