/*
 * Reads the rows and cells of a worksheet straight from its XML bytes by moving one cursor, m_p,
 * toward m_end with memchr and memcmp instead of using a general XML parser. The constructor
 * places the cursor at sheetData; callers then call nextRow and, for that row, nextCell until it
 * returns false. Any cells not read are passed over by the next nextRow, since it only stops at a
 * row tag. readAttributes consumes each start tag, readCellContent walks one cell's children, and
 * characterData with xmlText turns text into strings. The scanned QByteArray must outlive the
 * scanner and its cells, which point into it.
 */
#include "lending/maintenance/sheetscanner.h"

#include <algorithm>
#include <cstring>

namespace lendora::maintenance::detail {

// "AB12" → 27 (zero-based column 27); -1 without letters.
int columnOfBytes(QByteArrayView ref) {
    // Letters are read as a base-26 number with digits 1 to 26: "AB" gives A → 1, then 1 × 26 + 2
    // = 28, and 28 - 1 = 27. The row digits end the loop.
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
    // i is the count of letters read. A capped reference comes back as 16384, beyond every real
    // zero-based column.
    return i == 0 ? -1 : column - 1;
}

// Decodes the five named entities and numeric character references of XML text.
// Line ends written as CR LF or a lone CR are one LF to an XML reader; a CR the text really holds
// comes as a reference (&#13;) or an escape (_x000D_).
QString xmlText(const char* begin, const char* end) {
    const size_t size = static_cast<size_t>(end - begin);
    // With neither an entity nor a CR in the range, the bytes already are the text, so they are
    // decoded directly without a copy.
    if (memchr(begin, '&', size) == nullptr && memchr(begin, '\r', size) == nullptr) {
        return QString::fromUtf8(begin, end - begin);
    }
    QByteArray out;
    out.reserve(end - begin);
    const char* p = begin;
    while (p < end) {
        if (*p == '\r') {
            out += '\n';
            // A CR followed by LF is consumed as a pair, so it gives a single LF.
            p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            continue;
        }
        if (*p != '&') {
            out += *p++;
            continue;
        }
        const char* semi = static_cast<const char*>(memchr(p, ';', static_cast<size_t>(end - p)));
        // An '&' with no ';' after it anywhere is kept as a literal character.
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
            // "#x41" is read as hex 41 and "#65" as decimal 65. Both give 'A'.
            const uint code = digits.startsWith('x') ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
            // A numeric reference whose digits do not parse adds nothing to the text.
            if (ok) {
                const char32_t ucs = static_cast<char32_t>(code);
                out += QString::fromUcs4(&ucs, 1).toUtf8();
            }
        } else {
            // An unknown entity is copied unchanged, including its '&' and ';'.
            out.append(p, semi - p + 1);
        }
        p = semi + 1;
    }
    return QString::fromUtf8(out);
}

SheetScanner::SheetScanner(const QByteArray& data)
    : m_p(data.constData())
    , m_end(data.constData() + data.size()) {
    // Without a sheetData element the cursor starts at the end, so the first nextRow returns
    // false.
    const qsizetype start = data.indexOf("<sheetData");
    m_p = start < 0 ? m_end : m_p + start;
}

bool SheetScanner::nextRow(int* rowNumber) {
    for (;;) {
        const char* lt = find('<');
        if (lt == nullptr) {
            return false;
        }
        m_p = lt + 1;
        // The cursor moves to the end, so every later call also returns false.
        if (startsWith("/sheetData")) {
            m_p = m_end;
            return false;
        }
        // The character after "row" must end the name, so longer tag names that begin with "row"
        // are not taken as rows.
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
            // A self-closed "<row/>" has no cells. Without this flag, nextCell would go on to read
            // the following row's cells.
            m_rowEmpty = closed;
            return true;
        }
    }
}

bool SheetScanner::nextCell(Cell& cell) {
    if (m_rowEmpty) {
        return false;
    }
    for (;;) {
        const char* lt = find('<');
        if (lt == nullptr) {
            return false;
        }
        m_p = lt + 1;
        // Leaves the cursor after "</row>", ready for nextRow.
        if (startsWith("/row>")) {
            m_p += 5;
            return false;
        }
        if (*m_p == 'c' && (m_p[1] == ' ' || m_p[1] == '>' || m_p[1] == '/')) {
            ++m_p;
            // Resets every field, so values from the previous cell do not carry over.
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
            // A self-closed cell such as "<c r=\"B2\"/>" has no children, so its value stays null.
            if (!closed) {
                readCellContent(cell);
            }
            return true;
        }
    }
}

const char* SheetScanner::find(char c) const {
    return static_cast<const char*>(memchr(m_p, c, static_cast<size_t>(m_end - m_p)));
}

bool SheetScanner::startsWith(const char* text) const {
    const size_t n = strlen(text);
    // The length check comes first, so memcmp never reads past m_end.
    return static_cast<size_t>(m_end - m_p) >= n && memcmp(m_p, text, n) == 0;
}

template <class F>
void SheetScanner::readAttributes(F&& take, bool* closed) {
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
        // Skips the "/>" pair, clamped to the end of the data.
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
        // A name with no '=' after it is dropped, and scanning goes on with the next attribute.
        if (m_p >= m_end || *m_p != '=') {
            continue;
        }
        ++m_p;
        if (m_p >= m_end || (*m_p != '"' && *m_p != '\'')) {
            continue;
        }
        const char quote = *m_p++;
        const char* valueStart = m_p;
        // The value ends only at the same kind of quote, so a double-quoted value may contain
        // single quotes.
        const char* valueEnd = static_cast<const char*>(memchr(m_p, quote, static_cast<size_t>(m_end - m_p)));
        if (valueEnd == nullptr) {
            m_p = m_end;
            return;
        }
        // Values go to take undecoded, still holding any entities.
        take(name, QByteArrayView(valueStart, valueEnd - valueStart));
        m_p = valueEnd + 1;
    }
}

void SheetScanner::readCellContent(Cell& cell) {
    // Nesting depth of phonetic guide runs. Text inside them is not part of the cell's inline
    // text.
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
                // Text followed by "<!" starts a CDATA section, so it is decoded into valueText.
                // Otherwise value and valueEnd mark the raw, undecoded bytes.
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
            // A self-closed rPh contains no text, so the depth it added is taken back.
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
                // Only t runs inside is and outside any rPh count. Several runs are joined in
                // order.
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

QString SheetScanner::characterData() {
    QString text;
    for (;;) {
        const char* lt = find('<');
        const char* end = lt != nullptr ? lt : m_end;
        text += xmlText(m_p, end);
        m_p = end;
        // Stops at the first tag that is not a CDATA section.
        if (lt == nullptr || !startsWith("<![CDATA[")) {
            return text;
        }
        m_p += 9;
        const char* close = m_p;
        // Looks for the "]]>" that closes the section.
        while (close + 2 < m_end && !(close[0] == ']' && close[1] == ']' && close[2] == '>')) {
            ++close;
        }
        // A section with no "]]>" takes the rest of the data.
        close = close + 2 < m_end ? close : m_end;
        QByteArray raw(m_p, close - m_p);
        // CDATA content is not entity-decoded. Only its line ends are folded, in the same way
        // xmlText folds them.
        raw.replace("\r\n", "\n").replace('\r', '\n');
        text += QString::fromUtf8(raw);
        m_p = close == m_end ? m_end : close + 3;
    }
}

} // namespace lendora::maintenance::detail
