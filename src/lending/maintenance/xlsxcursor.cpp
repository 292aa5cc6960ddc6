/*
 * Turns the XML of one .xlsx worksheet into rows of cell texts behind the SheetCursor interface.
 * openXlsxSheet builds an XlsxCursor and calls start(), which counts the row elements and, when
 * whole rows are not asked for, reads up to the first row that holds a value and takes it as the
 * header; next() then hands out the rows. Rows come from SheetScanner when the data holds
 * "<sheetData", and from QXmlStreamReader otherwise; both paths keep row numbers rising through
 * m_lastRow. Cell texts come from cellText(), using the shared strings and style kinds of the
 * XlsxContext, which the cursor points to and so must outlive it.
 */
#include "lending/maintenance/xlsxcursor.h"

#include "lending/maintenance/celltext.h"
#include "lending/maintenance/numberformat.h"
#include "lending/maintenance/sheetscanner.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lendora::maintenance::detail {

namespace {

// Zero-based column from the leading letters of a reference: "B7" gives 1 and "AA3" gives 26
// (1*26+1, minus 1); with no leading letter it gives -1, so the caller uses the running position.
// Past 16384 the value is held at 16385, so any longer reference comes out as 16384, which callers
// drop.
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

// The t attribute of a cell.
enum class XlsxType { Number, Shared, Inline, Formula, Error, Boolean, IsoDate };

// An empty, "n" or unknown t all read as a number.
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

class XlsxCursor final : public SheetCursor {
public:
    // The last row a worksheet has: a row number past it is damage, not a million blank rows to read.
    static constexpr int MaxRow = 1048576;

    // m_data is declared first, so it holds the moved XML before m_xml and m_scanner are built
    // over it. With cells, rows come back as written, with exact values; without, a header row is
    // taken and values are given for import.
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
        // A raw byte count of row elements, used only for m_rowCount; "<rows" is not counted,
        // because the fourth letter must be a space, '>' or '/'.
        while ((p = static_cast<const char*>(memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
            // An element name may carry a namespace prefix ("x:row").
            const char* q = p + 1;
            const char* name = q;
            while (q < end && q - name < 16 &&
                   ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9'))) {
                ++q;
            }
            // Skips a prefix of up to 16 letters or digits, so "<x:row>" counts as a row.
            if (q < end && *q == ':') {
                name = q + 1;
            }
            // end - name > 3 keeps name[3] inside the data.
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
        // Blank rows before the header are consumed; running out of rows with no parse error means
        // an empty sheet, which still opens.
        do {
            if (!readRow(header)) {
                return m_error.isEmpty(); // an empty worksheet: no columns, no rows
            }
            ++read;
        } while (!holdsValue(header.cells));
        m_columns = headerNames(header.cells);
        m_headerRow = header.sheetRow;
        // With 10 row elements and the header found in the third one read, 7 rows remain.
        m_rowCount = std::max(0, rows - read);
        return true;
    }

    // In cells mode, trailing empty cells are cut and rows left with none are skipped. Otherwise
    // m_pending holds the row read ahead, and gaps before it are given as blank rows: a header in
    // row 1 followed by r="4" yields rows 2 and 3 blank, then row 4.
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
        // This recursion happens once at most: readRow always sets a sheetRow of 1 or more, so the
        // next call takes the m_pending branch.
        return next(row);
    }

private:
    // Pads a row, or cuts it, to the width of the header.
    void fit(SheetRow& row) const { row.cells.resize(m_columns.size()); }

    bool readRow(SheetRow& row) {
        if (m_fast) {
            return scanRow(row);
        }
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement && m_xml.name() == u"row") {
                row.cells.clear();
                const QStringView r = m_xml.attributes().value(QLatin1String("r"));
                // A missing r, an r that does not parse (toInt gives 0), or an r not above the
                // last row or above MaxRow becomes the last row plus one: r="5" then r="3" read as
                // 5 and 6.
                row.sheetRow = r.isEmpty() ? m_lastRow + 1 : r.toInt();
                if (row.sheetRow <= m_lastRow || row.sheetRow > MaxRow) {
                    row.sheetRow = m_lastRow + 1;
                }
                m_lastRow = row.sheetRow;
                readCells(row.cells);
                // A row is still returned unless the XML broke while its cells were read; then
                // fail() records why.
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
        // The same row number rule as the XML path.
        row.sheetRow = number > m_lastRow && number <= MaxRow ? number : m_lastRow + 1;
        m_lastRow = row.sheetRow;
        SheetScanner::Cell cell;
        int position = 0;
        while (m_scanner.nextCell(cell)) {
            const int column = cell.column >= 0 ? cell.column : position;
            position = column + 1;
            // Cells past column 16383 are dropped, but position still moves past them.
            if (column > 16383) {
                continue;
            }
            if (row.cells.size() <= column) {
                row.cells.resize(column + 1);
            }
            const XlsxType type = xlsxType(QLatin1String(cell.type.data(), cell.type.size()));
            // Plain whole numbers are copied as bytes, skipping the XML decoding and the number
            // conversion.
            if (type == XlsxType::Number && cell.value != nullptr &&
                isPlainWholeNumber(cell.style, cell.value, cell.valueEnd)) {
                // Most numbers of a book list: shown as written, nothing to convert.
                row.cells[column] = QString::fromLatin1(cell.value, cell.valueEnd - cell.value);
                continue;
            }
            // A value given as raw bytes still needs its XML entities decoded; otherwise the
            // scanner's decoded text is used.
            const QString value = cell.value != nullptr ? xmlText(cell.value, cell.valueEnd) : cell.valueText;
            row.cells[column] = cellText(type, cell.style, value, cell.inlineText);
        }
        return true;
    }

    // A whole number written as digits in a cell of no date or time format: cellText() would give
    // back the digits as they stand.
    bool isPlainWholeNumber(int style, const char* begin, const char* end) const {
        // A negative style is refused, and a style past the known kinds passes as Plain. "-42"
        // passes, while "-", "" and "1.5" do not.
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

    // The message stays in m_error; start() then returns false and openXlsxSheet hands it on.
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
            // A missing s reads as style 0.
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
                        // Formula text is skipped; only the cached <v> value is shown.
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

    // Inline and formula texts have their _xHHHH_ escapes decoded, and error values are kept as
    // written; every other type needs a non-empty value.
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
            // An index that does not parse or lies outside the shared strings gives an empty cell.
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
        // A value that is not a number is shown as written.
        if (!ok) {
            return value;
        }
        // A style outside the known kinds is formatted as Plain.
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

} // namespace

// Spreadsheet programs write a character XML cannot carry (a carriage return, an escape) as
// "_xHHHH_", and a text that itself holds such a pattern with its underscore as "_x005F_".
QString decodeCharacterEscapes(const QString& text) {
    // Most texts hold no escape and are returned unchanged.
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
        // A match needs all seven characters "_x", four hex digits and "_"; i += 6 together with
        // the loop's ++i steps past them, so "_x005F_" becomes a single underscore.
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
    // A counter rather than a flag, so nested rPh elements stay skipped until the last one closes;
    // <t> runs inside them are not read.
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

// On a failed start, the cursor's error goes to *error and no cursor is returned.
std::unique_ptr<SheetCursor> openXlsxSheet(QByteArray xml, const XlsxContext* context, bool cells, QString* error) {
    auto cursor = std::make_unique<XlsxCursor>(std::move(xml), context, cells);
    if (!cursor->start()) {
        *error = cursor->error();
        return nullptr;
    }
    return cursor;
}

} // namespace lendora::maintenance::detail
