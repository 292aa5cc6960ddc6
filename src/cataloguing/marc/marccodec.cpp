/*
 * Converts MARC text between QString and the units a record is measured in: GBK bytes, UTF-8
 * bytes, or UTF-16 units for the Unicode and MARC-8 codes. GBK goes through two tables built once
 * from Qt's own converter, and that converter is called only for what the tables cannot answer.
 * UTF-8 is hand-coded in the Into functions. The length functions count units without converting,
 * and TUnitCutter uses them to cut text by unit offset and length. The Into functions write into a
 * buffer sized by the caller and return -1 for input they do not convert.
 */
#include "cataloguing/marc/marccodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>

namespace catalix::marc {

namespace {

constexpr const char* GbkName = "GBK";

// Code page 936 as the platform's converter does it, kept in two tables built once from that
// converter so that the common case needs no call into it: the bytes of every BMP character on its
// own, and the character of every two-byte sequence. Anything outside the tables (surrogates,
// invalid or cut sequences, the single bytes 0x80 and 0xFF) goes to the converter itself.
struct GbkTables {
    std::array<quint16, 0x10000> encodeBytes{}; // lead << 8 | trail, or the single byte
    std::array<quint8, 0x10000> encodeLength{}; // 0, 1 or 2 bytes
    std::array<char16_t, 126 * 191> decode{};   // lead 0x81-0xFE, trail 0x40-0xFE; 0 = not a character

    // Encodes every non-surrogate character from 0x80 up in a single converter call, then splits
    // the result at the line feeds. The stretch between two line feeds is that character's bytes,
    // stored as lead << 8 | trail with its length. A stretch longer than two bytes leaves the
    // length at 0. Entries below 0x80 stay 0, because every caller handles ASCII before looking
    // here.
    GbkTables() {
        // Each non-ASCII character followed by a line feed, which no two-byte sequence contains.
        QString all;
        all.reserve(2 * 0x10000);
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (!QChar::isSurrogate(c)) {
                all += QChar(char16_t(c));
                all += u'\n';
            }
        }
        QStringEncoder encoder(GbkName, QStringConverter::Flag::Stateless);
        const QByteArray encoded = encoder.encode(all);
        qsizetype pos = 0;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c)) {
                continue;
            }
            const qsizetype end = encoded.indexOf('\n', pos);
            // If fewer line feeds come back than characters went in, the remaining characters keep
            // length 0.
            if (end < 0) {
                break;
            }
            if (end - pos <= 2) {
                encodeLength[c] = quint8(end - pos);
                quint16 bytes = 0;
                for (qsizetype i = pos; i < end; ++i) {
                    bytes = quint16(bytes << 8 | quint8(encoded[i]));
                }
                encodeBytes[c] = bytes;
            }
            pos = end + 1;
        }

        // Decodes all 126 × 191 lead/trail pairs in one call, again separated by line feeds. A
        // pair's index is (lead - 0x81) * 191 + (trail - 0x40), as fromGbk computes it. For
        // example, lead 0x82 with trail 0x41 lands at 191 + 1 = 192.
        QByteArray pairs;
        pairs.reserve(126 * 191 * 3);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                pairs += char(lead);
                pairs += char(trail);
                pairs += '\n';
            }
        }
        QStringDecoder decoder(GbkName, QStringConverter::Flag::Stateless);
        const QString decoded = decoder.decode(pairs);
        pos = 0;
        for (size_t index = 0; index < decode.size(); ++index) {
            const qsizetype end = decoded.indexOf(u'\n', pos);
            if (end < 0) {
                break;
            }
            // A pair is kept only when it decodes to exactly one character that is neither U+FFFD
            // nor a surrogate. Anything else stays 0, which the decoders take as "ask the
            // converter".
            if (end - pos == 1 && decoded[pos] != QChar::ReplacementCharacter && !decoded[pos].isSurrogate()) {
                decode[index] = decoded[pos].unicode();
            }
            pos = end + 1;
        }
    }
};

// A function-local static is initialised exactly once, even when several threads reach it first
// together.
const GbkTables& gbkTables() {
    static const GbkTables tables;
    return tables;
}

// Characters below 0x80 and in the 0x4E00-0x9FA5 range are answered without building the tables.
int gbkCharLength(char16_t c) {
    if (c < 0x80) {
        return 1;
    }
    if (c >= 0x4E00 && c <= 0x9FA5) { // the CJK block GBK holds whole
        return 2;
    }
    return gbkTables().encodeLength[c];
}

// Units of the character at text[i]; a surrogate pair counts on its low half so that a cut never
// starts between the halves. Lone surrogates convert to one "?" in GBK and to U+FFFD in UTF-8.
int charUnits(QStringView text, qsizetype i, TMarcCode code) {
    const char16_t c = text[i].unicode();
    // Unicode and MARC-8 count UTF-16 units, so every unit counts 1, surrogate halves included.
    if (c < 0x80 || code == TcUnicode || code == TcMarc8) {
        return 1;
    }
    const bool high = QChar::isHighSurrogate(c);
    const bool low = QChar::isLowSurrogate(c);
    if (high && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        // In a valid pair the high half counts 0 and the low half carries the whole pair: 4 bytes
        // in UTF-8, 1 in GBK.
        return 0;
    }
    if (low && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())) {
        return code == TcUtf8 ? 4 : 1;
    }
    if (high || low) {
        // A lone half counts 3 in UTF-8, the byte size of U+FFFD.
        return code == TcUtf8 ? 3 : 1;
    }
    if (code == TcUtf8) {
        return c < 0x800 ? 2 : 3;
    }
    return gbkCharLength(c);
}

// Empty text also counts as plain.
bool isPlain(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

// Sizes the buffer for the worst case of two bytes per UTF-16 unit, then truncates to what was
// written. A character whose table length is 0 writes nothing.
QByteArray toGbk(QStringView text) {
    const GbkTables& tables = gbkTables();
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        // The tables have no surrogate entries, so the whole text goes to the converter and the
        // bytes written so far are dropped.
        if (QChar::isSurrogate(c)) {
            QStringEncoder encoder(GbkName, QStringConverter::Flag::Stateless);
            return encoder.encode(text);
        }
        const quint16 code = tables.encodeBytes[c];
        if (tables.encodeLength[c] == 2) {
            *out++ = char(code >> 8);
        }
        if (tables.encodeLength[c] >= 1) {
            *out++ = char(code & 0xFF);
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// Discards the flag that says whether the text re-encodes to the same number of bytes.
QString fromGbk(QByteArrayView bytes) {
    bool sameLength = false;
    return fromGbk(bytes, &sameLength);
}

// *sameLength is true when encoding the result back to GBK gives as many bytes as came in. An
// ASCII byte always does, and a pair does when its character's table length is 2. For example, one
// ASCII byte plus one valid pair gives two characters, and the flag is true.
QString fromGbk(QByteArrayView bytes, bool* sameLength) {
    const GbkTables& tables = gbkTables();
    bool pairsOnly = true;
    // There is at most one character per byte, so a buffer sized to the byte count is never
    // overrun; it is truncated at the end.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const quint8*>(bytes.data());
    const auto* end = in + bytes.size();
    while (in < end) {
        if (*in < 0x80) {
            *out++ = QChar(char16_t(*in++));
            continue;
        }
        char16_t c = 0;
        // The trail byte is read only if one remains, so a lead byte at the very end falls through
        // to the converter.
        if (*in >= 0x81 && *in <= 0xFE && in + 1 < end && in[1] >= 0x40 && in[1] <= 0xFE) {
            c = tables.decode[size_t((in[0] - 0x81) * 191 + (in[1] - 0x40))];
        }
        if (c == 0) {
            // Invalid, cut or single-byte sequences: the converter decides what they become.
            QStringDecoder decoder(GbkName, QStringConverter::Flag::Stateless);
            // The converter decodes the whole input, not just the rest. The flag then compares the
            // GBK length of its result with the input size.
            QString decoded = decoder.decode(bytes);
            *sameLength = gbkLength(decoded) == bytes.size();
            return decoded;
        }
        pairsOnly = pairsOnly && tables.encodeLength[c] == 2;
        *out++ = QChar(c);
        in += 2;
    }
    text.truncate(out - text.constData());
    *sameLength = pairsOnly;
    return text;
}

// Runs the same table walk as fromGbk but has no fallback. It returns -1 at the first pair the
// tables cannot decode, and output may already be partly written by then. The buffer needs one
// QChar per input byte.
qsizetype fromGbkInto(QByteArrayView bytes, QChar* out) {
    const GbkTables& tables = gbkTables();
    QChar* const first = out;
    const auto* in = reinterpret_cast<const quint8*>(bytes.data());
    const auto* end = in + bytes.size();
    while (in < end) {
        if (*in < 0x80) {
            *out++ = QChar(char16_t(*in++));
            continue;
        }
        char16_t c = 0;
        if (*in >= 0x81 && *in <= 0xFE && in + 1 < end && in[1] >= 0x40 && in[1] <= 0xFE) {
            c = tables.decode[size_t((in[0] - 0x81) * 191 + (in[1] - 0x40))];
        }
        if (c == 0) {
            return -1;
        }
        *out++ = QChar(c);
        in += 2;
    }
    return out - first;
}

// Strict decoding: overlong forms, code points above 0x10FFFF, encoded surrogates, stray
// continuation bytes and a sequence cut off at the end all return -1. The output needs at most one
// QChar per byte, since a four-byte sequence gives two units.
qsizetype fromUtf8Into(QByteArrayView bytes, QChar* out) {
    const auto* in = reinterpret_cast<const quint8*>(bytes.data());
    const auto* end = in + bytes.size();
    // Qt's decoder drops a byte order mark at the start.
    if (end - in >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
        return -1;
    }
    QChar* const first = out;
    while (in < end) {
        const quint8 b = *in;
        if (b < 0x80) {
            *out++ = QChar(char16_t(b));
            ++in;
            continue;
        }
        char32_t c = 0;
        int more = 0;
        char32_t min = 0;
        // 0xC0 and 0xC1 are left out because they can only start an overlong two-byte form.
        if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            more = 1;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            more = 2;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            more = 3;
            min = 0x10000;
        } else {
            return -1;
        }
        // end - in includes the lead byte, so a three-byte sequence (more = 2) needs at least 3
        // bytes left.
        if (end - in <= more) {
            return -1;
        }
        for (int i = 1; i <= more; ++i) {
            if ((in[i] & 0xC0) != 0x80) {
                return -1;
            }
            c = c << 6 | (in[i] & 0x3F);
        }
        // For example, E0 80 80 builds 0, which is below the minimum 0x800, so it is rejected as
        // overlong.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return -1;
        }
        in += more + 1;
        // Code points above the BMP become a surrogate pair: U+1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            *out++ = QChar(QChar::highSurrogate(c));
            *out++ = QChar(QChar::lowSurrogate(c));
        } else {
            *out++ = QChar(char16_t(c));
        }
    }
    return out - first;
}

// Writes at most two bytes per UTF-16 unit, and returns -1 at any surrogate. *terminator reports
// whether the text contains 0x1D or 0x1E, the MARC record and field terminators. It is only set
// when the conversion succeeds.
qsizetype toGbkInto(QStringView text, char* out, bool* terminator) {
    const GbkTables& tables = gbkTables();
    char* const first = out;
    bool found = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            *out++ = char(c);
            found = found || c == 0x1D || c == 0x1E;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            return -1;
        }
        const quint16 code = tables.encodeBytes[c];
        if (tables.encodeLength[c] == 2) {
            *out++ = char(code >> 8);
        }
        if (tables.encodeLength[c] >= 1) {
            *out++ = char(code & 0xFF);
        }
    }
    *terminator = found;
    return out - first;
}

// The buffer needs at most three bytes per UTF-16 unit; a surrogate pair gives four bytes for two
// units. A lone half of either kind returns -1 and leaves *terminator unset.
qsizetype toUtf8Into(QStringView text, char* out, bool* terminator) {
    char* const first = out;
    bool found = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            *out++ = char(c);
            found = found || c == 0x1D || c == 0x1E;
        } else if (c < 0x800) {
            *out++ = char(0xC0 | c >> 6);
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode())) {
                return -1;
            }
            // Consumes the low half as well, so the loop does not visit it again.
            const char32_t u = QChar::surrogateToUcs4(c, text[++i].unicode());
            *out++ = char(0xF0 | u >> 18);
            *out++ = char(0x80 | (u >> 12 & 0x3F));
            *out++ = char(0x80 | (u >> 6 & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xE0 | c >> 12);
            *out++ = char(0x80 | (c >> 6 & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    *terminator = found;
    return out - first;
}

// For Unicode and MARC-8 the raw UTF-16 units are returned in host byte order, two bytes per unit.
QByteArray toUnitBytes(QStringView text, TMarcCode code) {
    switch (code) {
    case TcAnsi:
        return toGbk(text);
    case TcUtf8: {
        QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        return encoder.encode(text);
    }
    case TcUnicode:
    case TcMarc8:
        break;
    }
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// In the raw case, dividing by two drops an odd trailing byte.
QString fromUnitBytes(QByteArrayView bytes, TMarcCode code) {
    switch (code) {
    case TcAnsi:
        return fromGbk(bytes);
    case TcUtf8:
        return QString::fromUtf8(bytes);
    case TcUnicode:
    case TcMarc8:
        break;
    }
    // A cut through the middle of a UTF-16 unit cannot happen: offsets are whole units.
    return QString(reinterpret_cast<const QChar*>(bytes.data()), bytes.size() / 2);
}

qsizetype unitLength(QStringView text, TMarcCode code) {
    switch (code) {
    case TcAnsi:
        return gbkLength(text);
    case TcUtf8:
        return utf8Length(text);
    case TcUnicode:
    case TcMarc8:
        break;
    }
    return text.size();
}

// The two counts below run over every record read and written, hence the loops of their own.
qsizetype gbkLength(QStringView text) {
    const GbkTables& tables = gbkTables();
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++total;
        } else if (c >= 0x4E00 && c <= 0x9FA5) {
            total += 2;
        } else if (!QChar::isSurrogate(c)) {
            total += tables.encodeLength[c];
        } else {
            // Surrogates follow the per-character rule, so a valid pair counts once.
            total += charUnits(text, i, TcAnsi);
        }
    }
    return total;
}

// Counts both encodings in one pass. For "a" followed by U+00E9, the UTF-8 count is 1 + 2 = 3, and
// the GBK count is 1 plus the table length of U+00E9.
void byteLengths(QStringView text, qsizetype* gbk, qsizetype* utf8) {
    const GbkTables& tables = gbkTables();
    qsizetype gbkTotal = 0;
    qsizetype utf8Total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++gbkTotal;
            ++utf8Total;
        } else if (QChar::isSurrogate(c)) {
            gbkTotal += charUnits(text, i, TcAnsi);
            utf8Total += charUnits(text, i, TcUtf8);
        } else {
            gbkTotal += c >= 0x4E00 && c <= 0x9FA5 ? 2 : tables.encodeLength[c];
            utf8Total += c < 0x800 ? 2 : 3;
        }
    }
    *gbk = gbkTotal;
    *utf8 = utf8Total;
}

// Only ASCII units can be terminators, so the non-ASCII branches skip that test.
qsizetype unitLengthAndTerminator(QStringView text, TMarcCode code, bool* terminator) {
    const GbkTables& tables = gbkTables();
    qsizetype total = 0;
    bool found = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++total;
            found = found || c == 0x1D || c == 0x1E;
        } else if (code == TcUnicode || code == TcMarc8) {
            ++total;
        } else if (QChar::isSurrogate(c)) {
            total += charUnits(text, i, code);
        } else if (code == TcUtf8) {
            total += c < 0x800 ? 2 : 3;
        } else {
            total += c >= 0x4E00 && c <= 0x9FA5 ? 2 : tables.encodeLength[c];
        }
    }
    *terminator = found;
    return total;
}

qsizetype utf8Length(QStringView text) {
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            ++total;
        } else if (c < 0x800) {
            total += 2;
        } else if (!QChar::isSurrogate(c)) {
            total += 3;
        } else {
            total += charUnits(text, i, TcUtf8);
        }
    }
    return total;
}

// MARC-8 is cut like Unicode, by UTF-16 units. All-ASCII text has one unit per character in either
// byte code, so offsets index the text directly. The cutter keeps only a view, so the text must
// outlive it.
TUnitCutter::TUnitCutter(QStringView text, TMarcCode code)
    : m_text(text)
    , m_code(code == TcMarc8 ? TcUnicode : code) {
    m_plain = m_code == TcUnicode || isPlain(text);
}

// Gives the same per-character count as unitLengthAndTerminator and is used to step the cursor one
// character at a time.
int TUnitCutter::units(qsizetype i) const {
    const char16_t c = m_text[i].unicode();
    if (c < 0x80) {
        return 1;
    }
    if (QChar::isSurrogate(c)) {
        return charUnits(m_text, i, m_code);
    }
    if (m_code == TcUtf8) {
        return c < 0x800 ? 2 : 3;
    }
    return c >= 0x4E00 && c <= 0x9FA5 ? 2 : gbkTables().encodeLength[c];
}

qsizetype TUnitCutter::unitCount() const {
    return m_plain ? m_text.size() : unitLength(m_text, m_code);
}

// Moves a cursor kept between calls until it reaches or passes unitOffset, or the text ends. A
// target behind the cursor restarts from 0, so cuts taken in rising order cost one pass in total.
// Ending above the target means the target falls inside a character: in GBK text "中a", seek(1)
// stops at character 1 with the cursor at unit 2.
void TUnitCutter::seek(qsizetype unitOffset) const {
    if (unitOffset < m_cursorUnit) {
        m_cursorChar = 0;
        m_cursorUnit = 0;
    }
    m_passedEmpty = false;
    while (m_cursorChar < m_text.size() && m_cursorUnit < unitOffset) {
        const int n = units(m_cursorChar);
        // A character of no bytes (GBK drops a few invisible ones) has no offset of its own; the
        // first half of a surrogate pair counts nothing only because the second counts for both.
        if (n == 0 && !QChar::isHighSurrogate(m_text[m_cursorChar].unicode())) {
            m_passedEmpty = true;
        }
        m_cursorUnit += n;
        ++m_cursorChar;
    }
}

// Returns an owned copy, which outlives both the cutter and its text.
QString TUnitCutter::cut(qsizetype start, qsizetype length) const {
    QString storage;
    return cutView(start, length, &storage).toString();
}

// Returns a view of the text when both ends fall on character boundaries. Otherwise it decodes the
// cut bytes into *storage and returns a view of that, so the result is valid only while the text
// and *storage both live. Example in UTF-8 "aéb": cut(1,2) gives "é" straight from the text, while
// cut(2,2) starts inside "é" and decodes its second byte together with "b".
QStringView TUnitCutter::cutView(qsizetype start, qsizetype length, QString* storage) const {
    if (start < 0 || length <= 0) {
        return {};
    }
    if (m_plain) {
        return start < m_text.size() ? m_text.mid(start, std::min(length, m_text.size() - start)) : QStringView();
    }
    seek(start);
    // A start at or past the last unit gives an empty result.
    if (m_cursorUnit <= start && m_cursorChar == m_text.size()) {
        return {};
    }
    const bool exactStart = m_cursorUnit == start;
    const qsizetype from = m_cursorChar;
    seek(start + length);
    // The end is a boundary, or the text ends before it.
    const bool exactEnd = m_cursorUnit <= start + length;
    if (exactStart && exactEnd && !m_passedEmpty) {
        return m_text.mid(from, m_cursorChar - from);
    }
    // The whole text is converted once and kept for every later cut that misses a boundary.
    if (m_bytes.isEmpty()) {
        m_bytes = toUnitBytes(m_text, m_code);
    }
    // Only GBK and UTF-8 reach this point, because Unicode cutters are plain, so unit offsets are
    // byte offsets into m_bytes.
    if (start >= m_bytes.size()) {
        return {};
    }
    // A cut reaching past the end is shortened: with 10 bytes, start 8 and length 5 take 2 bytes.
    const qsizetype available = std::min(start + length, m_bytes.size()) - start;
    *storage = fromUnitBytes(QByteArrayView(m_bytes).sliced(start, available), m_code);
    return *storage;
}

} // namespace catalix::marc
