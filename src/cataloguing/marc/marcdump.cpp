#include "cataloguing/marc/marcdump.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace catalix::marc {

namespace {

constexpr qsizetype ReadBlock = 64 * 1024;
// A record that runs this long without its terminator is cut here: ISO 2709 counts at most 99999
// units, so no real record comes near, and the reader's memory stays bounded whatever it is given.
constexpr qsizetype MaxRecordBytes = 1024 * 1024;
// How long a pipe may stay silent before its input counts as ended.
constexpr int PipeWaitMs = 30000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isGap(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\0' || c == '\t';
}

// The UTF-8 reading of a record's bytes as a table-driven automaton, so that telling UTF-8 from GBK
// costs a table look-up per byte instead of a branch that mispredicts on every other GBK byte. It
// finds the sequences Qt's decoder accepts (no overlong forms, no surrogates, nothing past U+10FFFF)
// left to right; a sequence that breaks off makes its lead and the continuation bytes taken so far
// faulty, and the byte that broke it starts afresh.
struct Utf8Automaton {
    // Byte classes.
    enum : quint8 { Ascii, Cont80, Cont90, ContA0, Invalid, Lead2, LeadE0, Lead3, LeadED, LeadF0, Lead4, LeadF4 };
    static constexpr int Classes = 16; // a row per state
    // States, each with the bytes of its unfinished sequence taken so far.
    enum : quint8 { Start, Need1Of2, NeedE0, Need2Of3, NeedED, Need1Of3, NeedF0, Need3Of4, NeedF4, Need2Of4, Need1Of4 };
    static constexpr int States = 11;

    std::array<quint8, 256> byteClass{};
    // Entry: the next state's row offset, bit 8 a sequence completed, bits 9 up the faulty bytes.
    std::array<quint16, States * Classes> step{};
    std::array<quint8, States> taken{};

    constexpr Utf8Automaton() {
        for (int b = 0; b < 256; ++b) {
            byteClass[size_t(b)] = b < 0x80    ? Ascii
                                   : b < 0x90  ? Cont80
                                   : b < 0xA0  ? Cont90
                                   : b < 0xC0  ? ContA0
                                   : b < 0xC2  ? Invalid
                                   : b < 0xE0  ? Lead2
                                   : b == 0xE0 ? LeadE0
                                   : b == 0xED ? LeadED
                                   : b < 0xF0  ? Lead3
                                   : b == 0xF0 ? LeadF0
                                   : b < 0xF4  ? Lead4
                                   : b == 0xF4 ? LeadF4
                                               : Invalid;
        }
        const quint8 takenBy[States] = {0, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3};
        for (int s = 0; s < States; ++s) {
            taken[size_t(s)] = takenBy[s];
        }
        // From the start: a lead opens its sequence, any other high byte is faulty.
        quint8 fromStart[Classes] = {};
        quint8 startFaulty[Classes] = {};
        for (int c = 0; c < Classes; ++c) {
            fromStart[c] = Start;
            startFaulty[c] = c == Cont80 || c == Cont90 || c == ContA0 || c == Invalid ? 1 : 0;
        }
        fromStart[Lead2] = Need1Of2;
        fromStart[LeadE0] = NeedE0;
        fromStart[Lead3] = Need2Of3;
        fromStart[LeadED] = NeedED;
        fromStart[LeadF0] = NeedF0;
        fromStart[Lead4] = Need3Of4;
        fromStart[LeadF4] = NeedF4;
        const auto entry = [](int next, int completed, int faulty) {
            return quint16(next * Classes | completed << 8 | faulty << 9);
        };
        for (int s = 0; s < States; ++s) {
            for (int c = 0; c < Classes; ++c) {
                // A byte the state does not take: the unfinished sequence is faulty, the byte starts afresh.
                step[size_t(s * Classes + c)] = entry(fromStart[c], 0, takenBy[s] + startFaulty[c]);
            }
        }
        const auto accept = [this, &entry](int s, std::initializer_list<int> classes, int next, int completed) {
            for (const int c : classes) {
                step[size_t(s * Classes + c)] = entry(next, completed, 0);
            }
        };
        accept(Need1Of2, {Cont80, Cont90, ContA0}, Start, 1);
        accept(NeedE0, {ContA0}, Need1Of3, 0);
        accept(Need2Of3, {Cont80, Cont90, ContA0}, Need1Of3, 0);
        accept(NeedED, {Cont80, Cont90}, Need1Of3, 0);
        accept(Need1Of3, {Cont80, Cont90, ContA0}, Start, 1);
        accept(NeedF0, {Cont90, ContA0}, Need2Of4, 0);
        accept(Need3Of4, {Cont80, Cont90, ContA0}, Need2Of4, 0);
        accept(NeedF4, {Cont80}, Need2Of4, 0);
        accept(Need2Of4, {Cont80, Cont90, ContA0}, Need1Of4, 0);
        accept(Need1Of4, {Cont80, Cont90, ContA0}, Start, 1);
    }
};

constexpr Utf8Automaton Utf8Steps;

constexpr quint64 HighBits = 0x8080808080808080ULL;

quint64 word(const quint8* p) {
    quint64 w = 0;
    std::memcpy(&w, p, 8);
    return w;
}

qsizetype highByteCount(const quint8* p, const quint8* end) {
    qsizetype count = 0;
    while (end - p >= 8) {
        // The top bits moved to the bottom of each byte and summed into the highest byte.
        count += qsizetype((((word(p) & HighBits) >> 7) * 0x0101010101010101ULL) >> 56);
        p += 8;
    }
    for (; p < end; ++p) {
        count += *p >> 7;
    }
    return count;
}

const quint8* firstHighByte(const quint8* p, const quint8* end) {
    while (end - p >= 8 && (word(p) & HighBits) == 0) {
        p += 8;
    }
    while (p < end && *p < 0x80) {
        ++p;
    }
    return p;
}

} // namespace

TMarcCode DetectRecordUnit(QByteArrayView record) {
    if (record.isEmpty()) {
        return TcAnsi;
    }
    const auto* p = reinterpret_cast<const quint8*>(record.data());
    const auto* const end = p + record.size();
    p = firstHighByte(p, end);
    if (p == end) {
        return TcAnsi;
    }
    if (record.size() > 9 && record[9] == 'a') {
        return TcUtf8; // the leader's word decides whatever the bytes hold
    }
    // Bytes of 0x80 and above still to come: every sequence takes two of them at least, so once
    // those left cannot bring the sequences past the faults, the answer is known.
    const qsizetype high = highByteCount(p, end);
    qsizetype seen = 0;
    qsizetype wellFormed = 0;
    qsizetype faulty = 0;
    unsigned state = Utf8Automaton::Start;
    while (p < end) {
        const quint8 b = *p;
        if (b < 0x80 && state == Utf8Automaton::Start) {
            ++p;
            while (end - p >= 8 && (word(p) & HighBits) == 0) {
                p += 8;
            }
            continue;
        }
        ++p;
        seen += b >> 7;
        const quint16 step = Utf8Steps.step[state + Utf8Steps.byteClass[b]];
        state = step & 0xFF;
        wellFormed += (step >> 8) & 1;
        faulty += step >> 9;
        // An unfinished sequence may still complete: one more than the bytes left could make.
        if (faulty > wellFormed + 1 + (high - seen) / 2) {
            return TcAnsi;
        }
    }
    faulty += Utf8Steps.taken[state / Utf8Automaton::Classes];
    if (faulty == 0) {
        return TcUtf8;
    }
    // GBK text read as UTF-8 is mostly faults (about one character in seven happens to form a
    // sequence), UTF-8 text with a damaged byte mostly sequences.
    return wellFormed > faulty ? TcUtf8 : TcAnsi;
}

TIsoReader::TIsoReader(QByteArrayView bytes)
    : m_bytes(bytes)
    , m_atEnd(true) {}

TIsoReader::TIsoReader(QIODevice* device)
    : m_device(device)
    , m_atEnd(device == nullptr) {}

bool TIsoReader::setEncoding(const QString& name) {
    const QByteArray encoding = name.toLatin1();
    if (!QStringDecoder(encoding.constData()).isValid()) {
        return false;
    }
    m_encoding = encoding;
    return true;
}

bool TIsoReader::available(qsizetype count) {
    while (m_bytes.size() - m_pos < count && !m_atEnd) {
        // What lies before the record being read is done with.
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_bufferStart += m_pos;
            m_pos = 0;
        }
        const qsizetype have = m_buffer.size();
        const qsizetype want = std::max(ReadBlock, count - have);
        m_buffer.resize(have + want);
        qint64 got = m_device->read(m_buffer.data() + have, want);
        if (got == 0 && m_device->isSequential() && !m_device->atEnd() && m_device->waitForReadyRead(PipeWaitMs)) {
            got = m_device->read(m_buffer.data() + have, want);
        }
        m_buffer.resize(have + std::max<qint64>(got, 0));
        m_atEnd = got <= 0;
        m_bytes = m_buffer;
    }
    return m_bytes.size() - m_pos >= count;
}

void TIsoReader::begin() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (available(2)) {
        if (static_cast<unsigned char>(m_bytes[m_pos]) == 0xFF &&
            static_cast<unsigned char>(m_bytes[m_pos + 1]) == 0xFE) {
            m_utf16 = true;
            m_pos += 2;
        } else if (m_bytes[m_pos + 1] == '\0' && m_bytes[m_pos] != '\0') {
            m_utf16 = true;
        }
    }
}

bool TIsoReader::nextBytes(QByteArrayView* record) {
    for (;;) {
        // A record starts with its length: five digits.
        for (;;) {
            if (!available(5)) {
                m_skipped += m_bytes.size() - m_pos;
                m_pos = m_bytes.size();
                return false;
            }
            const char* p = m_bytes.data() + m_pos;
            if (isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) && isDigit(p[4])) {
                break;
            }
            ++m_pos;
            ++m_skipped;
        }

        qsizetype length = -1;
        bool terminated = false;
        qsizetype searched = 0; // bytes from m_pos known to hold no terminator
        for (;;) {
            const QByteArrayView rest = m_bytes.sliced(m_pos);
            if (const qsizetype at = rest.indexOf('\x1D', searched); at >= 0) {
                terminated = at < MaxRecordBytes;
                length = std::min(at + 1, MaxRecordBytes);
                break;
            }
            searched = rest.size();
            if (searched >= MaxRecordBytes) {
                length = MaxRecordBytes;
                break;
            }
            if (!available(searched + 1)) {
                length = m_bytes.size() - m_pos;
                break;
            }
        }
        const QByteArrayView bytes = m_bytes.sliced(m_pos, length);
        // Without its terminator only a whole leader, its base address in digits, is taken for a
        // record; a few stray bytes at the end of a file are none.
        if (!terminated &&
            (bytes.size() < LeaderLength || !std::all_of(bytes.begin() + 12, bytes.begin() + 17, isDigit))) {
            m_skipped += length;
            m_pos += length;
            continue;
        }
        m_recordOffset = m_bufferStart + m_pos;
        m_pos += length;
        *record = bytes;
        return true;
    }
}

bool TIsoReader::nextUtf16(QString* record) {
    // Two bytes per unit: the gap and the terminator are whole units.
    for (;;) {
        if (!available(2)) {
            m_skipped += m_bytes.size() - m_pos;
            m_pos = m_bytes.size();
            return false;
        }
        if (m_bytes[m_pos + 1] != '\0' || !isGap(m_bytes[m_pos])) {
            break;
        }
        m_pos += 2;
    }
    qsizetype length = 0;
    while (length < MaxRecordBytes && available(length + 2)) {
        const char* p = m_bytes.data() + m_pos + length;
        length += 2;
        if (p[0] == '\x1D' && p[1] == '\0') {
            break;
        }
    }
    // The units are copied out: the bytes need not lie on a two-byte boundary.
    QString text(length / 2, Qt::Uninitialized);
    std::memcpy(text.data(), m_bytes.data() + m_pos, size_t(length / 2 * 2));
    *record = std::move(text);
    m_recordOffset = m_bufferStart + m_pos;
    m_pos += length;
    return true;
}

bool TIsoReader::next(TMarc& marc) {
    begin();
    if (m_utf16) {
        QString text;
        if (!nextUtf16(&text)) {
            return false;
        }
        marc.SetMarcCode(TcUnicode);
        marc.SetMarc(text);
        return true;
    }
    QByteArrayView bytes;
    if (!nextBytes(&bytes)) {
        return false;
    }
    if (!m_encoding.isEmpty()) {
        marc.ReadIso2709Bytes(bytes, TcUnicode, m_encoding);
    } else {
        marc.ReadIso2709Bytes(bytes, DetectRecordUnit(bytes));
    }
    return true;
}

bool TIsoReader::next(QString* record, TMarcCode* unit) {
    begin();
    if (m_utf16) {
        if (!nextUtf16(record)) {
            return false;
        }
        *unit = TcUnicode;
        return true;
    }
    QByteArrayView bytes;
    if (!nextBytes(&bytes)) {
        return false;
    }
    if (!m_encoding.isEmpty()) {
        QStringDecoder decoder(m_encoding.constData(), QStringConverter::Flag::Stateless);
        *record = decoder.decode(bytes);
        *unit = TcUnicode;
        return true;
    }
    *unit = DetectRecordUnit(bytes);
    *record = *unit == TcUtf8 ? QString::fromUtf8(bytes) : fromGbk(bytes);
    return true;
}

QString DumpRecordLines(const TMarc& marc) {
    // The lines' length first (a bound: a control field has no indicators), so the text is written
    // in place without growing.
    qsizetype size = marc.LDR().size() + 2;
    for (const auto& field : marc.Fields()) {
        size += field->Name.size() + 5;
        if (field->IsControl() || field->SubFieldsCount() == 0) {
            size += field->Data().size();
        } else {
            for (const auto& sub : field->SubFields()) {
                size += 3 + sub->Name.size() + sub->Data.size();
            }
        }
    }
    QString out(size, Qt::Uninitialized);
    QChar* at = out.data();
    const auto put = [&at](QStringView text) {
        // An empty name or value may have no storage at all; memcpy must not see its null pointer.
        if (text.isEmpty()) {
            return;
        }
        std::memcpy(static_cast<void*>(at), text.data(), size_t(text.size()) * sizeof(QChar));
        at += text.size();
    };
    put(marc.LDR());
    *at++ = u'\n';
    for (const auto& field : marc.Fields()) {
        put(field->Name);
        *at++ = u' ';
        if (field->IsControl()) {
            put(field->Data());
        } else {
            *at++ = field->Indicator1;
            *at++ = field->Indicator2;
            if (field->SubFieldsCount() == 0) {
                *at++ = u' ';
                put(field->Data());
            }
            for (const auto& sub : field->SubFields()) {
                *at++ = u' ';
                *at++ = u'$';
                put(sub->Name);
                *at++ = u' ';
                put(sub->Data);
            }
        }
        *at++ = u'\n';
    }
    *at++ = u'\n';
    out.truncate(at - out.constData());
    return out;
}

bool AppendRecordLinesUtf8(const TMarc& marc, QByteArray& out) {
    // Three bytes at most for each character of the lines, counted as DumpRecordLines counts them.
    qsizetype size = marc.LDR().size() + 2;
    for (const auto& field : marc.Fields()) {
        size += field->Name.size() + 5;
        if (field->IsControl() || field->SubFieldsCount() == 0) {
            size += field->Data().size();
        } else {
            for (const auto& sub : field->SubFields()) {
                size += 3 + sub->Name.size() + sub->Data.size();
            }
        }
    }
    const qsizetype mark = out.size();
    out.resize(mark + 3 * size);
    char* at = out.data() + mark;
    bool terminator = false;
    const auto put = [&at, &terminator](QStringView text) {
        const qsizetype n = toUtf8Into(text, at, &terminator);
        at += std::max<qsizetype>(n, 0);
        return n >= 0;
    };
    bool fits = put(marc.LDR());
    *at++ = '\n';
    for (const auto& field : marc.Fields()) {
        fits = fits && put(field->Name);
        *at++ = ' ';
        if (field->IsControl()) {
            fits = fits && put(field->Data());
        } else {
            const QChar indicators[2] = {field->Indicator1, field->Indicator2};
            fits = fits && put(QStringView(indicators, 2));
            if (field->SubFieldsCount() == 0) {
                *at++ = ' ';
                fits = fits && put(field->Data());
            }
            for (const auto& sub : field->SubFields()) {
                *at++ = ' ';
                *at++ = '$';
                fits = fits && put(sub->Name);
                *at++ = ' ';
                fits = fits && put(sub->Data);
            }
        }
        *at++ = '\n';
    }
    *at++ = '\n';
    out.truncate(fits ? at - out.constData() : mark);
    return fits;
}

} // namespace catalix::marc
