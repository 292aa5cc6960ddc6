#include "lending/maintenance/workbook.h"

#include "lending/maintenance/numberformat.h"
#include "lending/maintenance/xlsanswer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QTime>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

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

// ---- .xlsx ----

class ZipArchive {
public:
    static constexpr qsizetype MaxPartBytes = 256 * 1024 * 1024;

    explicit ZipArchive(const QString& path) {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        // Part names match without regard to case, a leading slash or the backslashes some writers
        // put between folders.
        const zip_int64_t count = m_zip != nullptr ? zip_get_num_entries(m_zip, 0) : 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            const QString key = name != nullptr ? normalised(QString::fromUtf8(name)) : QString();
            if (!key.isEmpty() && !m_entries.contains(key)) {
                m_entries.insert(key, static_cast<zip_uint64_t>(i));
            }
        }
    }
    ~ZipArchive() {
        if (m_zip != nullptr) {
            zip_discard(m_zip);
        }
    }
    Q_DISABLE_COPY_MOVE(ZipArchive)

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const QString& name) const { return m_entries.contains(normalised(name)); }
    // The whole entry; empty when missing or unreadable.
    QByteArray read(const QString& name, bool* ok = nullptr) const {
        if (ok != nullptr) {
            *ok = false;
        }
        const auto entry = m_entries.constFind(normalised(name));
        if (name.isEmpty() || entry == m_entries.cend()) {
            return {};
        }
        const zip_uint64_t index = *entry;
        zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) {
            return {};
        }
        // The size the archive states is trusted for the allocation only up to the limit no real
        // workbook reaches, which a part that really is that large could take anyway: a damaged or
        // hostile file can claim gigabytes. The part is read as it comes, straight into the buffer.
        QByteArray data;
        zip_stat_t st;
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
            data.reserve(static_cast<qsizetype>(std::min<zip_uint64_t>(st.size, MaxPartBytes)));
        }
        constexpr qsizetype chunk = 256 * 1024;
        zip_int64_t got = 0;
        for (;;) {
            // One byte past the limit tells a part larger than it.
            const qsizetype used = data.size();
            const qsizetype room = std::min(chunk, MaxPartBytes + 1 - used);
            data.resize(used + room);
            got = zip_fread(file, data.data() + used, static_cast<zip_uint64_t>(room));
            data.resize(used + std::max<qsizetype>(0, static_cast<qsizetype>(got)));
            if (got <= 0) {
                break;
            }
            if (data.size() > MaxPartBytes) {
                got = -1;
                break;
            }
        }
        zip_fclose(file);
        if (got != 0) {
            return {}; // a read error, or the part is larger than the limit
        }
        if (ok != nullptr) {
            *ok = true;
        }
        return data;
    }

private:
    static QString normalised(QString name) {
        name.replace(u'\\', u'/');
        while (name.startsWith(u'/')) {
            name.remove(0, 1);
        }
        return name.toLower();
    }

    zip_t* m_zip = nullptr;
    QHash<QString, zip_uint64_t> m_entries;
};

// "AB12" → 27 (zero-based column 27); -1 without letters.
int columnOfBytes(QByteArrayView ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref.at(i);
        if (c >= 'A' && c <= 'Z') {
            column = column * 26 + (c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            column = column * 26 + (c - 'a' + 1);
        } else {
            break;
        }
        if (column > 16384) {
            column = 16385; // past the last column; more letters must not overflow the number
        }
    }
    return i == 0 ? -1 : column - 1;
}

int columnOfReference(QStringView ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref.at(i).unicode();
        if (c >= u'A' && c <= u'Z') {
            column = column * 26 + (c - u'A' + 1);
        } else if (c >= u'a' && c <= u'z') {
            column = column * 26 + (c - u'a' + 1);
        } else {
            break;
        }
        if (column > 16384) {
            column = 16385; // past the last column; more letters must not overflow the number
        }
    }
    return i == 0 ? -1 : column - 1;
}

// Spreadsheet programs write a character XML cannot carry (a carriage return, an escape) as
// "_xHHHH_", and a text that itself holds such a pattern with its underscore as "_x005F_".
QString decodeCharacterEscapes(const QString& text) {
    if (!text.contains(u"_x")) {
        return text;
    }
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_' &&
            hex(text.at(i + 2)) && hex(text.at(i + 3)) && hex(text.at(i + 4)) && hex(text.at(i + 5))) {
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// Text of an <si> or <is> element: its <t> runs, without the phonetic guide (<rPh>).
QString readRichText(QXmlStreamReader& xml, QStringView endName) {
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh") {
                ++phonetic;
            } else if (xml.name() == u"t" && phonetic == 0) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh") {
                --phonetic;
            } else if (xml.name() == endName) {
                break;
            }
        }
    }
    return text;
}

// Decodes the five named entities and numeric character references of XML text.
// Line ends written as CR LF or a lone CR are one LF to an XML reader; a CR the text really holds
// comes as a reference (&#13;) or an escape (_x000D_).
QString xmlText(const char* begin, const char* end) {
    const size_t size = static_cast<size_t>(end - begin);
    if (memchr(begin, '&', size) == nullptr && memchr(begin, '\r', size) == nullptr) {
        return QString::fromUtf8(begin, end - begin);
    }
    QByteArray out;
    out.reserve(end - begin);
    const char* p = begin;
    while (p < end) {
        if (*p == '\r') {
            out += '\n';
            p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            continue;
        }
        if (*p != '&') {
            out += *p++;
            continue;
        }
        const char* semi = static_cast<const char*>(memchr(p, ';', static_cast<size_t>(end - p)));
        if (semi == nullptr) {
            out += *p++;
            continue;
        }
        const QByteArrayView name(p + 1, semi - p - 1);
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.startsWith('#')) {
            bool ok = false;
            const QByteArray digits(name.data() + 1, name.size() - 1);
            const uint code = digits.startsWith('x') ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
            if (ok) {
                const char32_t ucs = static_cast<char32_t>(code);
                out += QString::fromUcs4(&ucs, 1).toUtf8();
            }
        } else {
            out.append(p, semi - p + 1);
        }
        p = semi + 1;
    }
    return QString::fromUtf8(out);
}

// The rows of a worksheet part read straight from its bytes. Spreadsheet programs write this part
// in one plain shape (row elements holding c elements with v, is/t and f children, no prefixes),
// and a general XML reader spends most of its time on what that shape never uses.
class SheetScanner {
public:
    explicit SheetScanner(const QByteArray& data)
        : m_p(data.constData())
        , m_end(data.constData() + data.size()) {
        const qsizetype start = data.indexOf("<sheetData");
        m_p = start < 0 ? m_end : m_p + start;
    }

    struct Cell {
        int column = -1;
        QByteArrayView type;
        int style = 0;
        const char* value = nullptr; // <v> text
        const char* valueEnd = nullptr;
        QString valueText; // <v> text held in a CDATA section
        bool hasValueText = false;
        QString inlineText;
    };

    // The next row's number (0 when absent), or false at the end of the sheet data.
    bool nextRow(int* rowNumber) {
        for (;;) {
            const char* lt = find('<');
            if (lt == nullptr) {
                return false;
            }
            m_p = lt + 1;
            if (startsWith("/sheetData")) {
                m_p = m_end;
                return false;
            }
            if (startsWith("row") && (m_p[3] == ' ' || m_p[3] == '>' || m_p[3] == '/')) {
                m_p += 3;
                *rowNumber = 0;
                bool closed = false;
                readAttributes(
                    [&](QByteArrayView name, QByteArrayView value) {
                        if (name == "r") {
                            *rowNumber = QByteArray(value.data(), value.size()).toInt();
                        }
                    },
                    &closed);
                m_rowEmpty = closed;
                return true;
            }
        }
    }

    // The next cell of the current row, or false at its end.
    bool nextCell(Cell& cell) {
        if (m_rowEmpty) {
            return false;
        }
        for (;;) {
            const char* lt = find('<');
            if (lt == nullptr) {
                return false;
            }
            m_p = lt + 1;
            if (startsWith("/row>")) {
                m_p += 5;
                return false;
            }
            if (*m_p == 'c' && (m_p[1] == ' ' || m_p[1] == '>' || m_p[1] == '/')) {
                ++m_p;
                cell = Cell();
                bool closed = false;
                readAttributes(
                    [&](QByteArrayView name, QByteArrayView value) {
                        if (name == "r") {
                            cell.column = columnOfBytes(value);
                        } else if (name == "t") {
                            cell.type = value;
                        } else if (name == "s") {
                            cell.style = QByteArray(value.data(), value.size()).toInt();
                        }
                    },
                    &closed);
                if (!closed) {
                    readCellContent(cell);
                }
                return true;
            }
        }
    }

private:
    const char* find(char c) const {
        return static_cast<const char*>(memchr(m_p, c, static_cast<size_t>(m_end - m_p)));
    }
    bool startsWith(const char* text) const {
        const size_t n = strlen(text);
        return static_cast<size_t>(m_end - m_p) >= n && memcmp(m_p, text, n) == 0;
    }

    // Attributes up to the end of the start tag; *closed when it ends with "/>".
    template <class F>
    void readAttributes(F&& take, bool* closed) {
        while (m_p < m_end) {
            while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
                ++m_p;
            }
            if (m_p >= m_end) {
                return;
            }
            if (*m_p == '>') {
                ++m_p;
                return;
            }
            if (*m_p == '/') {
                *closed = true;
                m_p = std::min(m_p + 2, m_end);
                return;
            }
            const char* nameStart = m_p;
            while (m_p < m_end && *m_p != '=' && *m_p != ' ' && *m_p != '>' && *m_p != '/') {
                ++m_p;
            }
            const QByteArrayView name(nameStart, m_p - nameStart);
            if (m_p >= m_end || *m_p != '=') {
                continue;
            }
            ++m_p;
            if (m_p >= m_end || (*m_p != '"' && *m_p != '\'')) {
                continue;
            }
            const char quote = *m_p++;
            const char* valueStart = m_p;
            const char* valueEnd = static_cast<const char*>(memchr(m_p, quote, static_cast<size_t>(m_end - m_p)));
            if (valueEnd == nullptr) {
                m_p = m_end;
                return;
            }
            take(name, QByteArrayView(valueStart, valueEnd - valueStart));
            m_p = valueEnd + 1;
        }
    }

    // From after <c ...> to after </c>: the value, the inline text (its t runs, not the phonetic
    // guide), formulas skipped.
    void readCellContent(Cell& cell) {
        int phonetic = 0;
        bool inInline = false;
        for (;;) {
            const char* lt = find('<');
            if (lt == nullptr) {
                m_p = m_end;
                return;
            }
            m_p = lt + 1;
            if (startsWith("/c>")) {
                m_p += 3;
                return;
            }
            bool closed = false;
            if (*m_p == 'v' && (m_p[1] == '>' || m_p[1] == ' ')) {
                ++m_p;
                readAttributes([](QByteArrayView, QByteArrayView) {}, &closed);
                if (!closed) {
                    const char* end = find('<');
                    end = end != nullptr ? end : m_end;
                    if (end + 1 < m_end && end[1] == '!') {
                        cell.valueText = characterData();
                        cell.hasValueText = true;
                    } else {
                        cell.value = m_p;
                        cell.valueEnd = end;
                        m_p = end;
                    }
                }
            } else if (startsWith("is>") || startsWith("is ")) {
                inInline = true;
                m_p += 2;
                readAttributes([](QByteArrayView, QByteArrayView) {}, &closed);
            } else if (startsWith("/is>")) {
                inInline = false;
                m_p += 4;
            } else if (startsWith("rPh")) {
                ++phonetic;
                m_p += 3;
                readAttributes([](QByteArrayView, QByteArrayView) {}, &closed);
                if (closed) {
                    --phonetic;
                }
            } else if (startsWith("/rPh>")) {
                --phonetic;
                m_p += 5;
            } else if (*m_p == 't' && (m_p[1] == '>' || m_p[1] == ' ' || m_p[1] == '/')) {
                ++m_p;
                readAttributes([](QByteArrayView, QByteArrayView) {}, &closed);
                if (!closed) {
                    const QString text = characterData();
                    if (inInline && phonetic == 0) {
                        cell.inlineText += text;
                    }
                }
            } else if (*m_p == 'f' && (m_p[1] == '>' || m_p[1] == ' ' || m_p[1] == '/')) {
                ++m_p;
                readAttributes([](QByteArrayView, QByteArrayView) {}, &closed);
                if (!closed) {
                    const char* end = find('<');
                    m_p = end != nullptr ? end : m_end;
                }
            }
        }
    }

    // Character data up to the next tag, CDATA sections in it taken as they stand.
    QString characterData() {
        QString text;
        for (;;) {
            const char* lt = find('<');
            const char* end = lt != nullptr ? lt : m_end;
            text += xmlText(m_p, end);
            m_p = end;
            if (lt == nullptr || !startsWith("<![CDATA[")) {
                return text;
            }
            m_p += 9;
            const char* close = m_p;
            while (close + 2 < m_end && !(close[0] == ']' && close[1] == ']' && close[2] == '>')) {
                ++close;
            }
            close = close + 2 < m_end ? close : m_end;
            QByteArray raw(m_p, close - m_p);
            raw.replace("\r\n", "\n").replace('\r', '\n');
            text += QString::fromUtf8(raw);
            m_p = close == m_end ? m_end : close + 3;
        }
    }

    const char* m_p;
    const char* m_end;
    bool m_rowEmpty = false;
};

// The t attribute of a cell.
enum class XlsxType { Number, Shared, Inline, Formula, Error, Boolean, IsoDate };

template <class View>
XlsxType xlsxType(View t) {
    if (t.isEmpty() || t == QLatin1String("n")) {
        return XlsxType::Number;
    }
    if (t == QLatin1String("s")) {
        return XlsxType::Shared;
    }
    if (t == QLatin1String("inlineStr")) {
        return XlsxType::Inline;
    }
    if (t == QLatin1String("str")) {
        return XlsxType::Formula;
    }
    if (t == QLatin1String("e")) {
        return XlsxType::Error;
    }
    if (t == QLatin1String("b")) {
        return XlsxType::Boolean;
    }
    if (t == QLatin1String("d")) {
        return XlsxType::IsoDate;
    }
    return XlsxType::Number;
}

bool holdsValue(const QStringList& cells) {
    return std::any_of(cells.cbegin(), cells.cend(), [](const QString& cell) { return !cell.isEmpty(); });
}

// What a worksheet part needs from the rest of its workbook.
struct XlsxContext {
    QStringList strings;
    QList<quint8> styleKinds; // the numberformat::Kind of each cell style
    bool date1904 = false;
};

class XlsxCursor final : public SheetCursor {
public:
    // The last row a worksheet has: a row number past it is damage, not a million blank rows to read.
    static constexpr int MaxRow = 1048576;

    XlsxCursor(QByteArray xml, const XlsxContext* context, bool cells)
        : m_data(std::move(xml))
        , m_context(context)
        , m_values(cells ? CellValues::Exact : CellValues::Import)
        , m_cells(cells)
        , m_xml(m_data)
        , m_scanner(m_data)
        , m_fast(m_data.contains("<sheetData")) {}

    bool start() {
        // Every row element is a row: text never holds a raw "<row" (it would be escaped).
        int rows = 0;
        const char* p = m_data.constData();
        const char* end = p + m_data.size();
        while ((p = static_cast<const char*>(memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
            // An element name may carry a namespace prefix ("x:row").
            const char* q = p + 1;
            const char* name = q;
            while (q < end && q - name < 16 &&
                   ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9'))) {
                ++q;
            }
            if (q < end && *q == ':') {
                name = q + 1;
            }
            if (end - name > 3 && name[0] == 'r' && name[1] == 'o' && name[2] == 'w' &&
                (name[3] == ' ' || name[3] == '>' || name[3] == '/')) {
                ++rows;
            }
            ++p;
        }
        if (m_cells) {
            m_rowCount = rows;
            return true;
        }
        // Rows above the header that hold nothing (a title row given only a height, say) are skipped.
        SheetRow header;
        int read = 0;
        do {
            if (!readRow(header)) {
                return m_error.isEmpty(); // an empty worksheet: no columns, no rows
            }
            ++read;
        } while (!holdsValue(header.cells));
        m_columns = headerNames(header.cells);
        m_headerRow = header.sheetRow;
        m_rowCount = std::max(0, rows - read);
        return true;
    }

    bool next(SheetRow& row) override {
        if (m_cells) {
            while (readRow(row)) {
                while (!row.cells.isEmpty() && row.cells.constLast().isEmpty()) {
                    row.cells.removeLast();
                }
                if (!row.cells.isEmpty()) {
                    return true;
                }
            }
            return false;
        }
        if (m_columns.isEmpty()) {
            return false;
        }
        // Rows missing from the file are blank rows of the worksheet.
        if (m_pending.sheetRow != 0) {
            if (m_expected < m_pending.sheetRow) {
                row.sheetRow = m_expected++;
                row.cells = QStringList(m_columns.size());
                return true;
            }
            row = std::move(m_pending);
            m_pending = {};
            m_expected = row.sheetRow + 1;
            fit(row);
            return true;
        }
        if (!readRow(m_pending)) {
            return false;
        }
        if (m_expected == 0) {
            m_expected = m_headerRow + 1;
        }
        return next(row);
    }

private:
    void fit(SheetRow& row) const { row.cells.resize(m_columns.size()); }

    bool readRow(SheetRow& row) {
        if (m_fast) {
            return scanRow(row);
        }
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement && m_xml.name() == u"row") {
                row.cells.clear();
                const QStringView r = m_xml.attributes().value(QLatin1String("r"));
                row.sheetRow = r.isEmpty() ? m_lastRow + 1 : r.toInt();
                if (row.sheetRow <= m_lastRow || row.sheetRow > MaxRow) {
                    row.sheetRow = m_lastRow + 1;
                }
                m_lastRow = row.sheetRow;
                readCells(row.cells);
                return !m_xml.hasError() || fail();
            }
        }
        if (m_xml.hasError()) {
            return fail();
        }
        return false;
    }

    bool scanRow(SheetRow& row) {
        int number = 0;
        if (!m_scanner.nextRow(&number)) {
            return false;
        }
        row.cells.clear();
        row.sheetRow = number > m_lastRow && number <= MaxRow ? number : m_lastRow + 1;
        m_lastRow = row.sheetRow;
        SheetScanner::Cell cell;
        int position = 0;
        while (m_scanner.nextCell(cell)) {
            const int column = cell.column >= 0 ? cell.column : position;
            position = column + 1;
            if (column > 16383) {
                continue;
            }
            if (row.cells.size() <= column) {
                row.cells.resize(column + 1);
            }
            const XlsxType type = xlsxType(QLatin1String(cell.type.data(), cell.type.size()));
            if (type == XlsxType::Number && cell.value != nullptr &&
                isPlainWholeNumber(cell.style, cell.value, cell.valueEnd)) {
                // Most numbers of a book list: shown as written, nothing to convert.
                row.cells[column] = QString::fromLatin1(cell.value, cell.valueEnd - cell.value);
                continue;
            }
            const QString value = cell.value != nullptr ? xmlText(cell.value, cell.valueEnd) : cell.valueText;
            row.cells[column] = cellText(type, cell.style, value, cell.inlineText);
        }
        return true;
    }

    // A whole number written as digits in a cell of no date or time format: cellText() would give
    // back the digits as they stand.
    bool isPlainWholeNumber(int style, const char* begin, const char* end) const {
        if (style < 0 ||
            (style < m_context->styleKinds.size() && m_context->styleKinds.at(style) != numberformat::Plain)) {
            return false;
        }
        const char* p = begin < end && *begin == '-' ? begin + 1 : begin;
        if (p == end) {
            return false;
        }
        return std::all_of(p, end, [](char c) { return c >= '0' && c <= '9'; });
    }

    bool fail() {
        m_error = u"工作表内容无法读取："_s + m_xml.errorString();
        return false;
    }

    void readCells(QStringList& cells) {
        int position = 0;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement && m_xml.name() == u"row") {
                return;
            }
            if (token != QXmlStreamReader::StartElement || m_xml.name() != u"c") {
                continue;
            }
            const QXmlStreamAttributes attributes = m_xml.attributes();
            int column = columnOfReference(attributes.value(QLatin1String("r")));
            if (column < 0) {
                column = position;
            }
            position = column + 1;
            const XlsxType type = xlsxType(attributes.value(QLatin1String("t")));
            const int style = attributes.value(QLatin1String("s")).toInt();
            QString value;
            QString inlineText;
            while (!m_xml.atEnd()) {
                const auto inner = m_xml.readNext();
                if (inner == QXmlStreamReader::EndElement && m_xml.name() == u"c") {
                    break;
                }
                if (inner == QXmlStreamReader::StartElement) {
                    if (m_xml.name() == u"v") {
                        value = m_xml.readElementText();
                    } else if (m_xml.name() == u"is") {
                        inlineText = readRichText(m_xml, u"is");
                    } else if (m_xml.name() == u"f") {
                        m_xml.skipCurrentElement();
                    }
                }
            }
            if (column > 16383) {
                continue;
            }
            if (cells.size() <= column) {
                cells.resize(column + 1);
            }
            cells[column] = cellText(type, style, value, inlineText);
        }
    }

    QString cellText(XlsxType type, int style, const QString& value, const QString& inlineText) const {
        switch (type) {
        case XlsxType::Inline:
            return decodeCharacterEscapes(inlineText);
        case XlsxType::Formula:
            return decodeCharacterEscapes(value);
        case XlsxType::Error:
            return value;
        default:
            break;
        }
        if (value.isEmpty()) {
            return {}; // an empty <v/> is no value, not the first shared string or a zero
        }
        switch (type) {
        case XlsxType::Shared: {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            return ok && index >= 0 && index < m_context->strings.size() ? m_context->strings.at(index) : QString();
        }
        case XlsxType::Boolean:
            return booleanText(value.trimmed() == u"1" || value.trimmed() == u"true", m_values);
        case XlsxType::IsoDate:
            return isoDateText(value);
        default:
            break;
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) {
            return value;
        }
        const auto kind = style >= 0 && style < m_context->styleKinds.size()
                              ? numberformat::Kind(m_context->styleKinds.at(style))
                              : numberformat::Plain;
        return numberCellText(number, value, kind, m_context->date1904, m_values);
    }

    QByteArray m_data;
    const XlsxContext* m_context;
    CellValues m_values = CellValues::Import;
    bool m_cells = false;
    QXmlStreamReader m_xml;
    SheetScanner m_scanner;
    bool m_fast = false;
    SheetRow m_pending;
    int m_headerRow = 1;
    int m_lastRow = 0;
    int m_expected = 0;
};

// A part named by a relationship: relative to the folder of the part that names it, or absolute.
// Some writers separate the folders with backslashes.
QString resolvePart(const QString& folder, QString target) {
    target.replace(u'\\', u'/');
    QStringList parts = target.startsWith(u'/') ? QStringList() : folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

struct Relationship {
    QString type;
    QString target;
};

// The main namespaces of a workbook part, transitional and strict; elements of the same local name in
// extension namespaces (x15:workbookPr) say something else.
bool isMainNamespace(QStringView uri) {
    return uri.isEmpty() || uri == u"http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           uri == u"http://purl.oclc.org/ooxml/spreadsheetml/main";
}

class XlsxWorkbook final : public Workbook {
public:
    explicit XlsxWorkbook(const QString& path)
        : m_zip(path) {
        m_path = path;
    }

    bool load(QString* error) {
        if (!m_zip.isOpen()) {
            *error = u"文件无法打开，或不是Excel工作簿。"_s;
            return false;
        }
        // The workbook part is where the package's relationships say; most writers put it at
        // xl/workbook.xml, which serves when they say nothing.
        QString part = u"xl/workbook.xml"_s;
        for (const Relationship& r : relationships(m_zip.read(u"_rels/.rels"_s))) {
            if (r.type.endsWith(u"/officeDocument") && m_zip.contains(resolvePart({}, r.target))) {
                part = resolvePart({}, r.target);
                break;
            }
        }
        bool ok = false;
        const QByteArray workbook = m_zip.read(part, &ok);
        if (!ok) {
            *error = u"文件不是Excel工作簿(缺少工作簿目录)。"_s;
            return false;
        }
        const qsizetype slash = part.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : part.first(slash);
        const QHash<QString, Relationship> targets =
            relationships(m_zip.read(resolvePart(folder, u"_rels/"_s + part.mid(slash + 1) + u".rels"_s)));
        m_stringsPart = resolvePart(folder, u"sharedStrings.xml"_s);
        m_stylesPart = resolvePart(folder, u"styles.xml"_s);
        for (const Relationship& r : targets) {
            if (r.type.endsWith(u"/sharedStrings")) {
                m_stringsPart = resolvePart(folder, r.target);
            } else if (r.type.endsWith(u"/styles")) {
                m_stylesPart = resolvePart(folder, r.target);
            }
        }
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (xml.name() == u"workbookPr" && isMainNamespace(xml.namespaceUri())) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                m_context.date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                const QXmlStreamAttributes a = xml.attributes();
                QString rid;
                for (const QXmlStreamAttribute& attribute : a) {
                    if (attribute.name() == u"id") {
                        rid = attribute.value().toString();
                    }
                }
                const QString target = targets.value(rid).target;
                m_sheets << a.value(QLatin1String("name")).toString();
                m_parts << (target.isEmpty() ? QString() : resolvePart(folder, target));
            }
        }
        if (xml.hasError()) {
            *error = u"工作簿目录无法读取："_s + xml.errorString();
            return false;
        }
        return true;
    }

protected:
    std::unique_ptr<SheetCursor> open(const QString& name, bool cells, QString* error) override {
        const qsizetype index = m_sheets.indexOf(name);
        if (index < 0) {
            *error = u"工作簿中没有工作表 "_s + name;
            return nullptr;
        }
        if (!m_sharedLoaded) {
            loadSharedStrings();
            loadStyles();
            m_sharedLoaded = true;
        }
        bool ok = false;
        QByteArray data = m_zip.read(m_parts.at(index), &ok);
        if (!ok) {
            *error = u"工作表 "_s + name + u" 无法读取。"_s;
            return nullptr;
        }
        auto cursor = std::make_unique<XlsxCursor>(std::move(data), &m_context, cells);
        if (!cursor->start()) {
            *error = cursor->error();
            return nullptr;
        }
        return cursor;
    }

private:
    static QHash<QString, Relationship> relationships(const QByteArray& data) {
        QHash<QString, Relationship> out;
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1String("TargetMode")) != u"External") {
                out.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                           Relationship{xml.attributes().value(QLatin1String("Type")).toString(),
                                        xml.attributes().value(QLatin1String("Target")).toString()});
            }
        }
        return out;
    }

    void loadSharedStrings() {
        QXmlStreamReader xml(m_zip.read(m_stringsPart));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                m_context.strings << decodeCharacterEscapes(readRichText(xml, u"si"));
            }
        }
    }

    void loadStyles() {
        QXmlStreamReader xml(m_zip.read(m_stylesPart));
        QHash<int, QString> formats;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"numFmt") {
                    formats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                   xml.attributes().value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    m_context.styleKinds << numberformat::kindOf(id, formats.value(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    }

    ZipArchive m_zip;
    QStringList m_parts;
    QString m_stringsPart;
    QString m_stylesPart;
    XlsxContext m_context;
    bool m_sharedLoaded = false;
};

// ---- .xls ----

// .xls is read by lendora-xlsread in a child process (see xlsanswer.h): whatever a damaged file does
// to the reading must end the child, never the desk.
QString xlsReaderProgram() {
#ifdef Q_OS_WIN
    const QString name = u"lendora-xlsread.exe"_s;
#else
    const QString name = u"lendora-xlsread"_s;
#endif
    const QString chosen = qEnvironmentVariable("LENDORA_XLS_READER");
    if (!chosen.isEmpty()) {
        return chosen;
    }
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
        if (QFileInfo(beside).isExecutable()) {
            return beside;
        }
    }
    // Programs, tests and fuzzers run from the build tree find the one built with them.
    return QStringLiteral(LENDORA_XLS_READER_BUILD_PATH);
}

// Far more than any .xls answers (65536 rows of 256 cells); an answer that grows past it comes from
// a child gone wrong, and is not kept in memory.
constexpr qsizetype kMaxXlsAnswer = qsizetype(256) * 1024 * 1024;
constexpr int kXlsReaderTimeoutMs = 60000;

// The child's exit code when it ended by itself within its time and within the answer size, with
// its answer in *answer; -1 when it could not be started, crashed, hung or said too much.
int runXlsReader(const QStringList& arguments, QByteArray* answer) {
    QProcess child;
    child.setProgram(xlsReaderProgram());
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(kXlsReaderTimeoutMs)) {
        return -1;
    }
    const QDeadlineTimer deadline(kXlsReaderTimeoutMs);
    bool failed = false;
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || answer->size() > kMaxXlsAnswer) {
            failed = true;
            break;
        }
        child.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        answer->append(child.readAllStandardOutput());
    }
    if (failed) {
        child.kill();
        child.waitForFinished(kXlsReaderTimeoutMs);
        return -1;
    }
    answer->append(child.readAllStandardOutput());
    if (child.exitStatus() != QProcess::NormalExit || answer->size() > kMaxXlsAnswer) {
        return -1;
    }
    return child.exitCode();
}

// The rows of an .xls worksheet from the child's answer: the rows that hold a value, in order.
class XlsCursor final : public SheetCursor {
public:
    XlsCursor(QList<SheetRow> rows, bool cells)
        : m_rows(std::move(rows))
        , m_cells(cells) {
        if (m_cells) {
            m_rowCount = static_cast<int>(m_rows.size());
            return;
        }
        if (!m_rows.isEmpty()) {
            m_columns = headerNames(m_rows.first().cells);
            m_expected = m_rows.first().sheetRow + 1;
            m_rowCount = m_rows.constLast().sheetRow - m_rows.first().sheetRow;
            m_at = 1;
        }
    }
    bool next(SheetRow& row) override {
        if (m_at >= m_rows.size()) {
            return false;
        }
        if (m_cells) {
            row = m_rows.at(m_at++);
            return true;
        }
        // Blank rows between the used ones are rows of the worksheet too.
        if (m_expected < m_rows.at(m_at).sheetRow) {
            row.sheetRow = m_expected++;
            row.cells = QStringList(m_columns.size());
            return true;
        }
        row = m_rows.at(m_at++);
        row.cells.resize(m_columns.size());
        m_expected = row.sheetRow + 1;
        return true;
    }

private:
    QList<SheetRow> m_rows;
    bool m_cells = false;
    qsizetype m_at = 0;
    int m_expected = 0;
};

class XlsWorkbook final : public Workbook {
public:
    explicit XlsWorkbook(const QString& path) { m_path = path; }

    bool load(QString* error) {
        QByteArray bytes;
        const int code = runXlsReader({m_path}, &bytes);
        xlsanswer::Answer answer;
        if (code == xlsanswer::DirectoryUnreadable) {
            *error = u"工作簿目录无法读取。"_s;
            return false;
        }
        if (code == xlsanswer::Encrypted) {
            *error = u"工作簿设有密码保护，无法读取：请在Excel中取消密码后另存。"_s;
            return false;
        }
        if (code != xlsanswer::Ok || !xlsanswer::decode(bytes, &answer) || answer.hasSheet) {
            *error = u"文件无法作为Excel工作簿(.xls)读取。"_s;
            return false;
        }
        m_sheets = std::move(answer.sheets);
        return true;
    }

protected:
    std::unique_ptr<SheetCursor> open(const QString& name, bool cells, QString* error) override {
        const qsizetype index = m_sheets.indexOf(name);
        QByteArray bytes;
        const int code =
            index < 0 ? int(xlsanswer::NoSuchSheet) : runXlsReader({m_path, QString::number(index)}, &bytes);
        if (code == xlsanswer::NoSuchSheet) {
            *error = u"工作簿中没有工作表 "_s + name;
            return nullptr;
        }
        xlsanswer::Answer answer;
        // Other sheet names mean the file was replaced since it was opened: the index is not this sheet's.
        if (code != xlsanswer::Ok ||
            !xlsanswer::decode(bytes, &answer, cells ? CellValues::Exact : CellValues::Import) || !answer.hasSheet ||
            answer.sheets != m_sheets) {
            *error = u"工作表 "_s + name + u" 无法读取。"_s;
            return nullptr;
        }
        return std::make_unique<XlsCursor>(std::move(answer.rows), cells);
    }
};

} // namespace

namespace xlsanswer {

bool decode(QByteArrayView bytes, Answer* answer, CellValues values) {
    qsizetype at = 0;
    const auto take = [&](qsizetype count, QByteArrayView* part) {
        if (count < 0 || bytes.size() - at < count) {
            return false;
        }
        *part = bytes.sliced(at, count);
        at += count;
        return true;
    };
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
            last = qint64(row << 8 | column);
            QString cell;
            switch (type) {
            case Number: {
                quint64 kind = 0;
                if (!number(8, &value) || !number(1, &kind) || kind > numberformat::Elapsed) {
                    return false;
                }
                double real = 0;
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
            if (result.rows.isEmpty() || result.rows.constLast().sheetRow != int(row) + 1) {
                result.rows.append(SheetRow{int(row) + 1, {}});
            }
            QStringList& cells = result.rows.last().cells;
            cells.resize(qsizetype(column) + 1);
            cells.last() = std::move(cell);
        }
    }
    if (!take(4, &part) || part != QByteArrayView(kEnd, 4) || at != bytes.size()) {
        return false;
    }
    *answer = std::move(result);
    return true;
}

} // namespace xlsanswer

std::unique_ptr<Workbook> Workbook::open(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"文件无法打开："_s + path;
        return nullptr;
    }
    const QByteArray magic = file.read(8);
    file.close();
    if (magic.startsWith("PK")) {
        auto book = std::make_unique<XlsxWorkbook>(path);
        if (!book->load(error)) {
            return nullptr;
        }
        return book;
    }
    if (magic.startsWith("\xD0\xCF\x11\xE0")) {
        auto book = std::make_unique<XlsWorkbook>(path);
        if (!book->load(error)) {
            return nullptr;
        }
        return book;
    }
    *error = u"文件不是Excel工作簿：只能读取 .xlsx 和 .xls 文件。"_s;
    return nullptr;
}

namespace {

bool isPlainNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 15 || (text.startsWith(u'0') && text.size() > 1 && text.at(1) != u'.')) {
        return false; // numbers with leading zeros stay text, as they were typed
    }
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.contains(u'e', Qt::CaseInsensitive) && !text.startsWith(u'+') && !text.contains(u' ');
}

} // namespace

bool writeWorkbook(const QString& path, const QList<SheetData>& sheets, QString* error) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (book == nullptr) {
        *error = u"无法创建文件："_s + path;
        return false;
    }
    for (const SheetData& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        if (ws == nullptr) {
            workbook_close(book);
            *error = u"无法创建工作表："_s + sheet.name;
            return false;
        }
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QString& text = row.at(c);
                if (text.isEmpty()) {
                    continue;
                }
                const auto rr = static_cast<lxw_row_t>(r);
                const auto cc = static_cast<lxw_col_t>(c);
                if (r > 0 && isPlainNumber(text)) {
                    worksheet_write_number(ws, rr, cc, text.toDouble(), nullptr);
                } else {
                    worksheet_write_string(ws, rr, cc, text.toUtf8().constData(), nullptr);
                }
            }
        }
    }
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        *error = u"无法写入文件："_s + path + u" ("_s + QString::fromUtf8(lxw_strerror(result)) + u')';
        return false;
    }
    return true;
}

} // namespace lendora::maintenance
