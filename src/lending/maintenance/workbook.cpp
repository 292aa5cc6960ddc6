#include "lending/maintenance/workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <freexl.h>
#include <xlsxwriter.h>
#include <zip.h>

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

// Spreadsheet serial day numbers count from 1899-12-30 (or 1904-01-01 in Mac workbooks).
QString serialDateText(double serial, bool date1904) {
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double days = std::floor(serial);
    const QDate day = base.addDays(static_cast<qint64>(days));
    const double fraction = serial - days;
    if (fraction <= 0.0) {
        return day.toString(u"yyyy-MM-dd"_s);
    }
    const auto seconds = static_cast<int>(std::lround(fraction * 86400.0));
    return QDateTime(day, QTime(0, 0)).addSecs(seconds).toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

// ---- .xlsx ----

class ZipArchive {
public:
    static constexpr qsizetype MaxPartBytes = 256 * 1024 * 1024;

    explicit ZipArchive(const QString& path) {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    ~ZipArchive() {
        if (m_zip != nullptr) {
            zip_discard(m_zip);
        }
    }
    Q_DISABLE_COPY_MOVE(ZipArchive)

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const QString& name) const {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }
    // The whole entry; empty when missing or unreadable.
    QByteArray read(const QString& name, bool* ok = nullptr) const {
        if (ok != nullptr) {
            *ok = false;
        }
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            return {};
        }
        zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) {
            return {};
        }
        // The size the archive states is not trusted for the allocation: a damaged or hostile file
        // can claim gigabytes. The part is read as it comes, up to a limit no real workbook reaches.
        QByteArray data;
        zip_stat_t st;
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
            data.reserve(static_cast<qsizetype>(std::min<zip_uint64_t>(st.size, 16 * 1024 * 1024)));
        }
        char chunk[64 * 1024];
        zip_int64_t got = 0;
        while ((got = zip_fread(file, chunk, sizeof chunk)) > 0 && data.size() + got <= MaxPartBytes) {
            data.append(chunk, static_cast<qsizetype>(got));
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
    zip_t* m_zip = nullptr;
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

bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
        return true;
    }
    if (code.isEmpty()) {
        return false;
    }
    // Quoted text, escapes and colour or condition brackets do not make a date.
    QString plain;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'[') {
            bracket = true;
        } else if (!quoted && c == u']') {
            bracket = false;
        } else if (!quoted && c == u'\\') {
            ++i;
        } else if (!quoted && !bracket) {
            plain += c.toLower();
        }
    }
    return plain.contains(u'y') || plain.contains(u'd') || plain.contains(u"m/"_s) || plain.contains(u"/m"_s);
}

// Decodes the five named entities and numeric character references of XML text.
QString xmlText(const char* begin, const char* end) {
    const char* amp = static_cast<const char*>(memchr(begin, '&', static_cast<size_t>(end - begin)));
    if (amp == nullptr) {
        return QString::fromUtf8(begin, end - begin);
    }
    QByteArray out;
    out.reserve(end - begin);
    const char* p = begin;
    while (p < end) {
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
                    cell.value = m_p;
                    const char* end = find('<');
                    cell.valueEnd = end != nullptr ? end : m_end;
                    m_p = cell.valueEnd;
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
                    const char* end = find('<');
                    end = end != nullptr ? end : m_end;
                    if (inInline && phonetic == 0) {
                        cell.inlineText += xmlText(m_p, end);
                    }
                    m_p = end;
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

    const char* m_p;
    const char* m_end;
    bool m_rowEmpty = false;
};

class XlsxCursor final : public SheetCursor {
public:
    // The last row a worksheet has: a row number past it is damage, not a million blank rows to read.
    static constexpr int MaxRow = 1048576;

    XlsxCursor(QByteArray xml, const QStringList* strings, const QSet<int>* dateStyles, bool date1904)
        : m_data(std::move(xml))
        , m_strings(strings)
        , m_dateStyles(dateStyles)
        , m_date1904(date1904)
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
                (name[3] == ' ' || name[3] == '>')) {
                ++rows;
            }
            ++p;
        }
        SheetRow header;
        if (!readRow(header)) {
            if (!m_error.isEmpty()) {
                return false;
            }
            return true; // an empty worksheet: no columns, no rows
        }
        m_columns = headerNames(header.cells);
        m_headerRow = header.sheetRow;
        m_rowCount = std::max(0, rows - 1);
        return true;
    }

    bool next(SheetRow& row) override {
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
            const QString value = cell.value != nullptr ? xmlText(cell.value, cell.valueEnd) : QString();
            row.cells[column] =
                cellText(QString::fromLatin1(cell.type.data(), cell.type.size()), cell.style, value, cell.inlineText);
        }
        return true;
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
            const QString type = attributes.value(QLatin1String("t")).toString();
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

    QString cellText(const QString& type, int style, const QString& value, const QString& inlineText) const {
        if (type == u"s") {
            const qsizetype index = value.toLongLong();
            return index >= 0 && index < m_strings->size() ? m_strings->at(index) : QString();
        }
        if (type == u"inlineStr") {
            return inlineText;
        }
        if (type == u"str" || type == u"e") {
            return value;
        }
        if (type == u"b") {
            return value.isEmpty() ? QString() : (value == u"1" ? u"True"_s : u"False"_s);
        }
        if (value.isEmpty()) {
            return {};
        }
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) {
            return value;
        }
        // Serial days up to 9999-12-31: beyond that no date exists, and the day count would overflow.
        if (m_dateStyles->contains(style) && number >= 1.0 && number < 2958466.0) {
            return serialDateText(number, m_date1904);
        }
        // Whole numbers stay exactly as written (long numbers are not cut to 15 digits).
        if (!value.contains(u'.') && !value.contains(u'E') && !value.contains(u'e')) {
            return value;
        }
        return numberText(number);
    }

    QByteArray m_data;
    const QStringList* m_strings;
    const QSet<int>* m_dateStyles;
    bool m_date1904 = false;
    QXmlStreamReader m_xml;
    SheetScanner m_scanner;
    bool m_fast = false;
    SheetRow m_pending;
    int m_headerRow = 1;
    int m_lastRow = 0;
    int m_expected = 0;
};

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
        bool ok = false;
        const QByteArray workbook = m_zip.read(u"xl/workbook.xml"_s, &ok);
        if (!ok) {
            *error = u"文件不是Excel工作簿(缺少工作簿目录)。"_s;
            return false;
        }
        const QHash<QString, QString> targets = relationships(m_zip.read(u"xl/_rels/workbook.xml.rels"_s));
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (xml.name() == u"workbookPr") {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                m_date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                const QXmlStreamAttributes a = xml.attributes();
                QString rid;
                for (const QXmlStreamAttribute& attribute : a) {
                    if (attribute.name() == u"id") {
                        rid = attribute.value().toString();
                    }
                }
                QString target = targets.value(rid);
                if (target.startsWith(u'/')) {
                    target = target.mid(1);
                } else if (!target.isEmpty()) {
                    target = u"xl/"_s + target;
                }
                m_sheets << a.value(QLatin1String("name")).toString();
                m_parts << target;
            }
        }
        if (xml.hasError()) {
            *error = u"工作簿目录无法读取："_s + xml.errorString();
            return false;
        }
        return true;
    }

    std::unique_ptr<SheetCursor> openSheet(const QString& name, QString* error) override {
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
        auto cursor = std::make_unique<XlsxCursor>(std::move(data), &m_strings, &m_dateStyles, m_date1904);
        if (!cursor->start()) {
            *error = cursor->error();
            return nullptr;
        }
        return cursor;
    }

private:
    static QHash<QString, QString> relationships(const QByteArray& data) {
        QHash<QString, QString> out;
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                out.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                           xml.attributes().value(QLatin1String("Target")).toString());
            }
        }
        return out;
    }

    void loadSharedStrings() {
        QXmlStreamReader xml(m_zip.read(u"xl/sharedStrings.xml"_s));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                m_strings << readRichText(xml, u"si");
            }
        }
    }

    void loadStyles() {
        QXmlStreamReader xml(m_zip.read(u"xl/styles.xml"_s));
        QHash<int, QString> formats;
        bool inCellXfs = false;
        int xfIndex = 0;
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
                    if (isDateFormat(id, formats.value(id))) {
                        m_dateStyles.insert(xfIndex);
                    }
                    ++xfIndex;
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    }

    ZipArchive m_zip;
    QStringList m_parts;
    QStringList m_strings;
    QSet<int> m_dateStyles;
    bool m_date1904 = false;
    bool m_sharedLoaded = false;
};

// ---- .xls ----

class XlsCursor final : public SheetCursor {
public:
    XlsCursor(QStringList columns, QList<SheetRow> rows) {
        m_columns = std::move(columns);
        m_rows = std::move(rows);
        m_rowCount = static_cast<int>(m_rows.size());
    }
    bool next(SheetRow& row) override {
        if (m_at >= m_rows.size()) {
            return false;
        }
        row = m_rows.at(m_at++);
        return true;
    }

private:
    QList<SheetRow> m_rows;
    qsizetype m_at = 0;
};

// The shared strings of a BIFF8 workbook stream: every string's characters, formatting runs and
// extension lie within the SST record and its CONTINUE records. `records` are the data of those
// records in order.
bool sharedStringsFit(const QList<QByteArrayView>& records) {
    qsizetype record = 0;
    qsizetype at = 8; // past the two counts
    if (records.isEmpty() || records.first().size() < 8) {
        return records.isEmpty();
    }
    const auto left = [&] {
        return records.at(record).size() - at;
    };
    // Moves to the next CONTINUE record when the current one is used up.
    const auto advance = [&] {
        while (record < records.size() && at >= records.at(record).size()) {
            ++record;
            at = 0;
        }
        return record < records.size();
    };
    const auto u8 = [&](quint32* value) {
        if (!advance()) {
            return false;
        }
        *value = quint8(records.at(record)[at++]);
        return true;
    };
    const auto skip = [&](qint64 count) {
        while (count > 0) {
            if (!advance()) {
                return false;
            }
            const qint64 step = std::min<qint64>(count, left());
            at += step;
            count -= step;
        }
        return true;
    };
    const quint32 unique = quint32(quint8(records.first()[4])) | quint32(quint8(records.first()[5])) << 8 |
                           quint32(quint8(records.first()[6])) << 16 | quint32(quint8(records.first()[7])) << 24;
    for (quint32 i = 0; i < unique && advance(); ++i) {
        quint32 b0 = 0, b1 = 0, flags = 0;
        if (!u8(&b0) || !u8(&b1) || !u8(&flags)) {
            return false;
        }
        qint64 characters = b0 | b1 << 8;
        qint64 runs = 0;
        qint64 extension = 0;
        if (flags & 0x08) {
            quint32 r0 = 0, r1 = 0;
            if (!u8(&r0) || !u8(&r1)) {
                return false;
            }
            runs = r0 | r1 << 8;
        }
        if (flags & 0x04) {
            quint32 e[4] = {};
            for (quint32& byte : e) {
                if (!u8(&byte)) {
                    return false;
                }
            }
            extension = qint64(e[0] | e[1] << 8 | e[2] << 16) | qint64(e[3]) << 24;
        }
        // The characters may break into a CONTINUE record, which then starts with its own flags.
        bool wide = flags & 0x01;
        while (characters > 0) {
            if (!advance()) {
                return false;
            }
            const qint64 fit = std::min<qint64>(characters, wide ? left() / 2 : left());
            at += fit * (wide ? 2 : 1);
            characters -= fit;
            if (characters > 0) {
                if (fit == 0 && left() > 0) {
                    return false; // half a wide character at a record's end
                }
                ++record;
                at = 0;
                quint32 again = 0;
                if (!u8(&again)) {
                    return false;
                }
                wide = again & 0x01;
            }
        }
        if (!skip(runs * 4) || !skip(extension)) {
            return false;
        }
    }
    return true;
}

// FreeXL 1.0.6 trusts the lengths a damaged .xls states: it converts the name of a compound-file
// directory entry with the length the entry gives (from a 64-byte field), and copies shared strings
// with the lengths they give, reading past its buffers either way. Such a workbook is damaged anyway,
// so it is refused before FreeXL sees it. Only the header's FAT sectors are followed, and a workbook
// stream kept in the mini stream is left to FreeXL's own checks.
bool freexlCanReadSafely(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // FreeXL reports the file itself
    }
    const QByteArray bytes = file.readAll();
    const auto u16 = [&bytes](qsizetype at) {
        return at >= 0 && at + 2 <= bytes.size() ? quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) : quint16(0);
    };
    const auto u32 = [&](qsizetype at) {
        return quint32(u16(at)) | quint32(u16(at + 2)) << 16;
    };
    if (bytes.size() < 512) {
        return true;
    }
    const int shift = u16(0x1E);
    if (shift != 9 && shift != 12) {
        return true;
    }
    const qsizetype sectorSize = qsizetype(1) << shift;
    const auto sectorOffset = [&](quint32 sector) {
        return qsizetype(sector + 1) * sectorSize;
    };
    // The FAT, as far as the header's own list of FAT sectors reaches.
    QList<quint32> fat;
    const quint32 fatSectors = std::min<quint32>(u32(0x2C), 109);
    for (quint32 i = 0; i < fatSectors; ++i) {
        const quint32 sector = u32(0x4C + 4 * i);
        const qsizetype at = sectorOffset(sector);
        if (sector >= 0xFFFFFFFA || at + sectorSize > bytes.size()) {
            break;
        }
        for (qsizetype j = 0; j < sectorSize; j += 4) {
            fat.append(u32(at + j));
        }
    }
    // A chain's sectors in order; every sector at most once, so a chain that loops ends. A sector
    // outside the file breaks the chain (FreeXL would read whatever its buffer held before).
    bool broken = false;
    const auto chain = [&](quint32 sector) {
        QList<qsizetype> offsets;
        for (qsizetype steps = 0; sector < 0xFFFFFFFA && steps <= fat.size(); ++steps) {
            const qsizetype at = sectorOffset(sector);
            if (at + sectorSize > bytes.size()) {
                broken = true;
                break;
            }
            offsets.append(at);
            if (sector >= fat.size()) {
                break;
            }
            sector = fat.at(sector);
        }
        return offsets;
    };
    const QList<qsizetype> directory = chain(u32(0x30));
    if (broken || directory.isEmpty()) {
        return false;
    }
    quint32 streamStart = 0xFFFFFFFE;
    quint32 streamSize = 0;
    for (const qsizetype at : directory) {
        for (qsizetype entry = at; entry < at + sectorSize; entry += 128) {
            // An entry in use holds a name of at least its terminator; FreeXL takes one unit off the
            // length, so an empty name in use wraps round to 65535 units.
            const quint16 nameLength = u16(entry + 0x40);
            if (nameLength > 64 || (quint8(bytes[entry + 0x42]) != 0 && nameLength < 2)) {
                return false;
            }
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + entry),
                                                    std::max(0, nameLength / 2 - 1));
            if (quint8(bytes[entry + 0x42]) == 2 && (name == u"Workbook" || name == u"Book")) {
                streamStart = u32(entry + 0x74);
                streamSize = u32(entry + 0x78);
            }
        }
    }
    if (streamStart >= 0xFFFFFFFA || streamSize < u32(0x38)) {
        return true;
    }
    QByteArray stream;
    for (const qsizetype at : chain(streamStart)) {
        stream.append(bytes.constData() + at, sectorSize);
    }
    if (broken) {
        return false;
    }
    stream.truncate(std::min<qsizetype>(stream.size(), streamSize));
    // The records; the shared strings are checked as one table with their CONTINUE records, the
    // other texts FreeXL copies (number formats, sheet names, text cells) each within its record.
    QList<QByteArrayView> strings;
    bool inStrings = false;
    bool biff8 = true;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = quint16(quint8(stream[at]) | quint8(stream[at + 1]) << 8);
        const quint16 length = quint16(quint8(stream[at + 2]) | quint8(stream[at + 3]) << 8);
        const QByteArrayView data =
            QByteArrayView(stream).sliced(at + 4, std::min<qsizetype>(length, stream.size() - at - 4));
        const auto byteAt = [&data](qsizetype i) {
            return i < data.size() ? quint8(data[i]) : quint8(0);
        };
        // A text of `count` characters whose flags byte (BIFF8) or first character is at `from`.
        const auto textFits = [&](qsizetype count, qsizetype from) {
            if (!biff8) {
                return from + count <= data.size();
            }
            return from + 1 + count * ((byteAt(from) & 0x01) ? 2 : 1) <= data.size();
        };
        if (length > 8224) {
            return false; // longer than any BIFF record may be
        }
        // FreeXL reads the fixed part of these records without looking at their length.
        static const QHash<quint16, int> fixedPart = {
            {0x0809, 4}, {0x0200, 10}, {0x0208, 16}, {0x00FD, 10}, {0x0203, 14}, {0x027E, 10}, {0x00BD, 6},
            {0x0205, 8}, {0x0006, 20}, {0x00E0, 16}, {0x0022, 2},  {0x0042, 2},  {0x00FC, 8},  {0x0085, 8},
            {0x041E, 5}, {0x0204, 9},  {0x003C, 0},  {0x0031, 14}, {0x0201, 6},
        };
        if (const auto it = fixedPart.constFind(type); it != fixedPart.cend() && length < *it) {
            return false;
        }
        if (type == 0x0200 && biff8 && length < 14) {
            return false; // BIFF8 dimensions count rows in four bytes
        }
        if (type == 0x0809 && data.size() >= 2) {
            biff8 = (byteAt(0) | byteAt(1) << 8) == 0x0600;
        } else if (type == 0x041E) {
            if (!(biff8 ? textFits(byteAt(2) | byteAt(3) << 8, 4) : textFits(byteAt(2), 3))) {
                return false;
            }
        } else if (type == 0x0085 && !textFits(byteAt(6), 7)) {
            return false;
        } else if (type == 0x0204 && !textFits(byteAt(6) | byteAt(7) << 8, 8)) {
            return false;
        }
        if (type == 0x00FC) {
            if (!sharedStringsFit(strings)) {
                return false;
            }
            strings = {data};
            inStrings = true;
        } else if (type == 0x003C && inStrings) {
            strings.append(data);
        } else {
            inStrings = false;
        }
        at += 4 + length;
    }
    return sharedStringsFit(strings);
}

class XlsWorkbook final : public Workbook {
public:
    explicit XlsWorkbook(const QString& path) { m_path = path; }
    ~XlsWorkbook() override {
        if (m_handle != nullptr) {
            freexl_close(m_handle);
        }
    }
    Q_DISABLE_COPY_MOVE(XlsWorkbook)

    bool load(QString* error) {
        if (!freexlCanReadSafely(m_path)) {
            *error = u"文件无法作为Excel工作簿(.xls)读取。"_s;
            return false;
        }
        if (freexl_open(QFile::encodeName(m_path).constData(), &m_handle) != FREEXL_OK) {
            m_handle = nullptr;
            *error = u"文件无法作为Excel工作簿(.xls)读取。"_s;
            return false;
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            *error = u"工作簿目录无法读取。"_s;
            return false;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
                *error = u"工作簿目录无法读取。"_s;
                return false;
            }
            m_sheets << QString::fromUtf8(name);
        }
        return true;
    }

    std::unique_ptr<SheetCursor> openSheet(const QString& name, QString* error) override {
        const qsizetype index = m_sheets.indexOf(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (index < 0 || freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
            *error = u"工作簿中没有工作表 "_s + name;
            return nullptr;
        }
        QStringList header;
        QList<SheetRow> data;
        for (unsigned int r = 0; r < rows; ++r) {
            QStringList cells(columns);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(m_handle, r, c, &cell) != FREEXL_OK) {
                    *error = u"工作表 "_s + name + u" 无法读取。"_s;
                    return nullptr;
                }
                cells[c] = cellText(cell);
            }
            if (r == 0) {
                header = headerNames(cells);
            } else {
                data.append(SheetRow{static_cast<int>(r) + 1, std::move(cells)});
            }
        }
        return std::make_unique<XlsCursor>(std::move(header), std::move(data));
    }

private:
    static QString cellText(const FreeXL_CellValue& cell) {
        switch (cell.type) {
        case FREEXL_CELL_INT:
            return QString::number(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return QString::fromUtf8(cell.value.text_value);
        default:
            return {};
        }
    }

    const void* m_handle = nullptr;
};

} // namespace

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
