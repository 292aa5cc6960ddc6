/*
 * Classifies result columns, reads date and number cells from text, and formats column values for
 * display. describeColumn prefers the library schema's declared type, found by scanning the
 * library tables for the column's name, and falls back to the type the driver reports for the
 * field. Date cells in the fixed "yyyy-MM-dd[ hh:mm[:ss]]" forms are read by hand, but only when
 * RegularDays says the local offset does not change near that day; every other text goes through
 * QDateTime. ColumnText looks the schema column up once and reuses the same hand reading of stored
 * date text, with its own per-day cache.
 */
#include "lending/reports/columnkind.h"

#include "core/money.h"
#include "db/database.h"
#include "db/listfill.h"
#include "db/schema.h"

#include <QRegularExpression>
#include <QSqlField>

namespace lendora::reports {

namespace {

// Tables are searched in libraryTables order, so a name that several tables share takes the first
// table's column; the result is nullptr when no table has the name.
const db::Column* schemaColumn(const QString& name) {
    for (const db::Table& t : db::libraryTables()) {
        if (const db::Column* c = t.column(name)) {
            return c;
        }
    }
    return nullptr;
}

// Schema text columns become WideText because they carry a declared width; Any and any type not
// listed fall through to plain Text.
ColumnKind kindOfSchema(db::ColumnType type) {
    switch (type) {
    case db::ColumnType::Text:
        return ColumnKind::WideText;
    case db::ColumnType::Memo:
        return ColumnKind::Memo;
    case db::ColumnType::Integer:
    case db::ColumnType::Counter:
        return ColumnKind::Integer;
    case db::ColumnType::Number:
        return ColumnKind::Number;
    case db::ColumnType::Money:
        return ColumnKind::Money;
    case db::ColumnType::Date:
        return ColumnKind::Date;
    case db::ColumnType::YesNo:
        return ColumnKind::YesNo;
    case db::ColumnType::Blob:
        return ColumnKind::Blob;
    case db::ColumnType::Any:
        break;
    }
    return ColumnKind::Text;
}

// Sizes are characters for text (the declared width) and bytes for numbers: 4 for integer and
// counter, 8 for number, money and date, 2 for yes/no; memo, blob and anything else give 0,
// meaning unknown.
int sizeOfSchema(const db::Column& c) {
    switch (c.type) {
    case db::ColumnType::Text:
        return c.width;
    case db::ColumnType::Integer:
    case db::ColumnType::Counter:
        return 4;
    case db::ColumnType::Number:
    case db::ColumnType::Money:
    case db::ColumnType::Date:
        return 8;
    case db::ColumnType::YesNo:
        return 2;
    default:
        return 0;
    }
}

} // namespace

ResultColumn describeColumn(const QSqlField& field) {
    ResultColumn out;
    // The name is canonicalised first so that the schema lookup matches the schema's spelling; a
    // schema hit returns at once and the driver's type is never consulted.
    out.name = db::canonicalColumnName(field.name());
    if (const db::Column* c = schemaColumn(out.name)) {
        out.kind = kindOfSchema(c->type);
        out.definedSize = sizeOfSchema(*c);
        return out;
    }
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out.kind = ColumnKind::Integer;
        out.definedSize = 4;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out.kind = ColumnKind::Number;
        out.definedSize = 8;
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        out.kind = ColumnKind::Date;
        out.definedSize = 8;
        break;
    case QMetaType::Bool:
        out.kind = ColumnKind::YesNo;
        out.definedSize = 2;
        break;
    case QMetaType::QByteArray:
        out.kind = ColumnKind::Blob;
        break;
    default:
        out.kind = ColumnKind::Text;
        // The driver's length is used only when positive; drivers that report 0 or a negative
        // length leave the size unknown.
        out.definedSize = field.length() > 0 ? field.length() : 0;
        break;
    }
    return out;
}

bool isNumericKind(ColumnKind kind) {
    return kind == ColumnKind::Integer || kind == ColumnKind::Number || kind == ColumnKind::Money;
}

QString kindName(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("text");
    case ColumnKind::WideText:
        return QStringLiteral("widetext");
    case ColumnKind::Integer:
        return QStringLiteral("integer");
    case ColumnKind::Number:
        return QStringLiteral("number");
    case ColumnKind::Money:
        return QStringLiteral("money");
    case ColumnKind::Date:
        return QStringLiteral("date");
    case ColumnKind::YesNo:
        return QStringLiteral("yesno");
    case ColumnKind::Memo:
        return QStringLiteral("memo");
    case ColumnKind::Blob:
        return QStringLiteral("blob");
    }
    return QStringLiteral("text");
}

// Every kind has a distinct name in kindName, so each kind survives a round trip; an unknown or
// empty name gives Text instead of failing.
ColumnKind kindFromName(const QString& name) {
    static const ColumnKind all[] = {ColumnKind::Text,   ColumnKind::WideText, ColumnKind::Integer,
                                     ColumnKind::Number, ColumnKind::Money,    ColumnKind::Date,
                                     ColumnKind::YesNo,  ColumnKind::Memo,     ColumnKind::Blob};
    for (ColumnKind k : all) {
        if (kindName(k) == name) {
            return k;
        }
    }
    return ColumnKind::Text;
}

// m_changes is false when the system zone is invalid or has no transitions, and then isRegular
// answers true without consulting the zone at all.
RegularDays::RegularDays()
    : m_zone(QTimeZone::systemTimeZone())
    , m_changes(m_zone.isValid() && m_zone.hasTransitions()) {}

bool RegularDays::isRegular(int year, int month, int day) {
    if (!m_changes) {
        return true;
    }
    // Month 1–12 fits in 4 bits and day 1–31 in 5, so each date gets its own key: 2024-03-15 gives
    // (2024*16+3)*32+15 = 1036399.
    const qint64 key = (qint64(year) * 16 + month) * 32 + day;
    // The last answer is kept apart from the hash, so a run of rows on the same date skips even
    // the hash lookup.
    if (key == m_lastKey) {
        return m_lastRegular;
    }
    m_lastKey = key;
    const QDate date(year, month, day);
    if (const auto found = m_days.constFind(key); found != m_days.constEnd()) {
        m_lastRegular = found.value();
        return m_lastRegular;
    }
    // Two days either way cover every offset a zone can have.
    const QDateTime noon(date, QTime(12, 0), Qt::UTC);
    // The answer is stored both in the per-day cache and as the last answer before it is returned.
    const bool regular = m_zone.transitions(noon.addDays(-2), noon.addDays(2)).isEmpty();
    m_days.insert(key, regular);
    m_lastRegular = regular;
    return regular;
}

namespace {

// Reads exactly count characters from `from` as ASCII decimal digits; any other character fails
// and leaves *value untouched. Callers must have checked the length, as strictDateTime does first.
bool digitsAt(QStringView t, qsizetype from, qsizetype count, int* value) {
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return false;
        }
        v = v * 10 + (c - u'0');
    }
    *value = v;
    return true;
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss" exactly, with a real date and time.
bool strictDateTime(QStringView t, CellDateTime* out) {
    // The length alone decides which parts are read: "2024-03-15 09:30" has 16 characters, so hour
    // and minute are read and the seconds stay 0.
    const qsizetype n = t.size();
    if (n != 10 && n != 16 && n != 19) {
        return false;
    }
    CellDateTime v;
    if (!digitsAt(t, 0, 4, &v.year) || t.at(4) != u'-' || !digitsAt(t, 5, 2, &v.month) || t.at(7) != u'-' ||
        !digitsAt(t, 8, 2, &v.day)) {
        return false;
    }
    if (n >= 16 &&
        (t.at(10) != u' ' || !digitsAt(t, 11, 2, &v.hour) || t.at(13) != u':' || !digitsAt(t, 14, 2, &v.minute))) {
        return false;
    }
    if (n == 19 && (t.at(16) != u':' || !digitsAt(t, 17, 2, &v.second))) {
        return false;
    }
    // QDate::isValid rejects impossible days such as 2023-02-29, and QTime::isValid rejects values
    // such as hour 24 or minute 60.
    if (v.year < 1000 || !QDate::isValid(v.year, v.month, v.day) || !QTime::isValid(v.hour, v.minute, v.second)) {
        return false;
    }
    *out = v;
    return true;
}

// The reading through QDateTime, for everything the hand reading leaves.
std::optional<QDateTime> localDateCell(const QString& text) {
    // The formats are tried from longest to shortest on the trimmed text, and a bare date becomes
    // midnight of that day.
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid()) {
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm"));
    }
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) {
            dt = QDateTime(d, QTime(0, 0));
        }
    }
    if (!dt.isValid() || dt.date().year() < 1900) {
        return std::nullopt; // the spreadsheet's calendar starts in 1900
    }
    return dt;
}

} // namespace

// The hand reading is used only when the strict form matches and the day is regular; odd spacing
// inside the text, other forms and irregular days all go to the QDateTime reading. Strict years
// 1000–1899 are refused here, matching the fallback's 1900 floor.
std::optional<CellDateTime> parseDateCell(const QString& text, RegularDays& days) {
    CellDateTime v;
    if (strictDateTime(QStringView(text).trimmed(), &v) && days.isRegular(v.year, v.month, v.day)) {
        if (v.year < 1900) {
            return std::nullopt;
        }
        return v;
    }
    const std::optional<QDateTime> dt = localDateCell(text);
    if (!dt) {
        return std::nullopt;
    }
    return CellDateTime{dt->date().year(), dt->date().month(),  dt->date().day(),
                        dt->time().hour(), dt->time().minute(), dt->time().second()};
}

// Traces: "12.50" is plain, reads integer digits "12" and fraction "50", then converts to 12.5;
// "-.5" fails with no integer digits; "1.2.3" fails because text is left after the fraction; " 7 "
// has blanks, so the pattern decides; empty text fails the pattern.
std::optional<double> parseNumberCell(const QString& text) {
    // The plain form is checked by hand; text with anything else (blanks among it) by the pattern.
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'-' || u == u'.')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        qsizetype i = text.startsWith(u'-') ? 1 : 0;
        const qsizetype intStart = i;
        while (i < text.size() && text.at(i).isDigit()) {
            ++i;
        }
        if (i == intStart) {
            return std::nullopt;
        }
        if (i < text.size()) {
            // Plain text can still put "-" or "." anywhere, so "1-2" passes the character check
            // and is refused here.
            if (text.at(i) != u'.') {
                return std::nullopt;
            }
            const qsizetype fracStart = ++i;
            while (i < text.size() && text.at(i).isDigit()) {
                ++i;
            }
            if (i == fracStart || i != text.size()) {
                return std::nullopt;
            }
        }
    } else {
        // Static, so the pattern is compiled once for all calls.
        static const QRegularExpression number(QStringLiteral("^\\s*-?[0-9]+(\\.[0-9]+)?\\s*$"));
        if (!number.match(text).hasMatch()) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // Both checks already ensure a valid number, but the conversion's flag is still honoured
    // before returning.
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Columns with no schema entry stay plain, as do schema types other than yes/no, money and date;
// only schema Date columns get the stored-text date handling.
ColumnText::ColumnText(const QString& columnName)
    : m_name(columnName)
    , m_column(schemaColumn(columnName)) {
    if (m_column) {
        m_plain = m_column->type != db::ColumnType::YesNo && m_column->type != db::ColumnType::Money &&
                  m_column->type != db::ColumnType::Date;
        m_date = m_column->type == db::ColumnType::Date;
    }
}

// Checks run in order: null or invalid values give empty text, plain columns take the toString
// fast path unless the value itself is a bool, date, date-time or bytes, then yes/no, money and
// stored date text are handled, and everything else goes to db::displayText with the column's
// name.
QString ColumnText::text(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return {};
    }
    const int type = value.typeId();
    if (m_plain && type != QMetaType::Bool && type != QMetaType::QDateTime && type != QMetaType::QDate &&
        type != QMetaType::QByteArray) {
        return value.toString();
    }
    // A Bool value shows as 是 or 否 even in a column the schema does not know.
    if (type == QMetaType::Bool || (m_column && m_column->type == db::ColumnType::YesNo)) {
        return db::toYesNo(value) ? QStringLiteral("是") : QStringLiteral("否");
    }
    if (m_column && m_column->type == db::ColumnType::Money) {
        return Money::fromVariant(value).toString();
    }
    if (m_date && type == QMetaType::QString) {
        // Stored as "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd": shown as the date alone at midnight.
        const QString stored = value.toString();
        const QStringView t = QStringView(stored).trimmed();
        CellDateTime v;
        // Only the full 19-character and bare 10-character forms are handled here: "2024-03-15
        // 00:00:00" shows as "2024-03-15" and "2024-03-15 08:30:00" shows unchanged; 16-character
        // text and irregular days go on to displayText.
        if ((t.size() == 19 || t.size() == 10) && strictDateTime(t, &v) && m_days.isRegular(v.year, v.month, v.day)) {
            return v.isMidnight() ? t.first(10).toString() : t.toString();
        }
    }
    return db::displayText(value, m_name);
}

} // namespace lendora::reports
