#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <optional>

class QSqlField;

namespace lendora::db {
struct Column;
}

namespace lendora::reports {

// What a result column holds, as far as lists, sums and exports care.
enum class ColumnKind {
    Text,
    WideText, // text of a declared width (the schema's text columns)
    Integer,
    Number,
    Money,
    Date,
    YesNo,
    Memo,
    Blob,
};

struct ResultColumn {
    QString name; // as the schema writes it
    ColumnKind kind = ColumnKind::Text;
    int definedSize = 0; // characters for text, bytes for numbers; 0 when not known
};

// A column of a result: the schema's type when a library column has that name, else what the
// driver reports for the field.
ResultColumn describeColumn(const QSqlField& field);

// Integer, number and money columns: the ones subtotals and "合计" add up.
bool isNumericKind(ColumnKind kind);

// Kind names for the header role of list models ("integer", "money", ...) and back.
QString kindName(ColumnKind kind);
ColumnKind kindFromName(const QString& name);

// Whether a wall-clock time on a day is read the same everywhere in the day: no change of the
// local offset within a day of it. Answers are kept per day, so a long export asks the time zone
// once per distinct date. A time zone without changes answers without asking.
class RegularDays {
public:
    RegularDays();
    bool isRegular(int year, int month, int day);

private:
    QTimeZone m_zone;
    bool m_changes = false;
    QHash<qint64, bool> m_days;
    qint64 m_lastKey = -1;
    bool m_lastRegular = true;
};

// A date cell as the spreadsheet stores it.
struct CellDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool isMidnight() const { return hour == 0 && minute == 0 && second == 0; }
};

// The date of a cell text in the forms "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm" and "yyyy-MM-dd"
// (surrounding blanks ignored), from 1900 on. The usual forms are read by hand; anything else, and
// a day on which the local offset changes, goes through QDateTime's local-time reading, so the
// answer is the same as that reading's in every case.
std::optional<CellDateTime> parseDateCell(const QString& text, RegularDays& days);

// The number of a cell text: an optional "-", digits, and an optional fraction, with blanks
// around; nothing else (no exponent, no "+", no thousands separators).
std::optional<double> parseNumberCell(const QString& text);

// The text db::displayText gives for the values of one named column, with the schema column
// looked up once instead of for every value; dates the desk stores as text are formatted by hand
// where that gives the same text.
class ColumnText {
public:
    explicit ColumnText(const QString& columnName);
    QString text(const QVariant& value);

private:
    QString m_name;
    const db::Column* m_column = nullptr;
    bool m_plain = true; // the column's own type changes nothing about how values show
    bool m_date = false;
    RegularDays m_days;
};

} // namespace lendora::reports
