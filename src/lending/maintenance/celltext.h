#pragma once

// How the workbook readers write cell values as text: numbers, dates and times, yes/no, the header's
// column names. Shared by the .xlsx cursor and the decoder of the .xls reader's answer; not for use
// outside the workbook reading.
#include "lending/maintenance/numberformat.h"
#include "lending/maintenance/workbook.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lendora::maintenance::detail {

QString unnamedColumn(qsizetype index);

QStringList headerNames(const QStringList& cells);

// A number as the spreadsheet shows it in a general cell: whole numbers without a decimal point,
// others with at most 15 significant digits (binary fractions such as 12.300000000000001 vanish).
QString numberText(double value);

// The shortest text that reads back as exactly this number.
QString exactNumberText(double value);

// A day and a time of day to the second, in the form the import reads.
QString dateTimeText(const QDate& day, qint64 seconds);

// A number in a date, time or elapsed-time format as the spreadsheet shows it; empty when the number
// is no date (negative, or past 9999-12-31, where no date exists and the day count would overflow).
// Serial day numbers count from 1899-12-30, or 1904-01-01 in Mac workbooks; in the 1900 system the
// spreadsheet counts a 29 February 1900 that never was, so serials before it count from 1899-12-31
// (serial 60, that day, reads as 1900-02-28 as the reference readers give it).
QString serialText(double serial, numberformat::Kind kind, bool date1904);

// A numeric cell's text: `written` is the number as the file writes it, when it does (.xlsx).
QString numberCellText(double value, QStringView written, numberformat::Kind kind, bool date1904, CellValues values);

QString booleanText(bool value, CellValues values);

// An ISO 8601 date, date and time or time of day (t="d" cells) in the form of the other date cells.
QString isoDateText(const QString& value);

bool holdsValue(const QStringList& cells);

} // namespace lendora::maintenance::detail
