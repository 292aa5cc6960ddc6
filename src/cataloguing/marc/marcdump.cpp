#include "cataloguing/marc/marcdump.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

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

// Length of the well-formed UTF-8 sequence starting at `p`, as Qt's decoder accepts it (no overlong
// forms, no surrogates, nothing past U+10FFFF); 0 when it is faulty.
int utf8SequenceLength(const quint8* p, const quint8* end) {
    const quint8 b = *p;
    int more = 0;
    quint32 min = 0;
    quint32 c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        min = 0x80;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        min = 0x800;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        min = 0x10000;
        c = b & 0x07;
    } else {
        return 0;
    }
    if (end - p <= more) {
        return 0;
    }
    for (int i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return more + 1;
}

qsizetype highByteCount(const quint8* p, const quint8* end) {
    qsizetype count = 0;
    while (end - p >= 8) {
        quint64 word = 0;
        std::memcpy(&word, p, 8);
        // The top bits moved to the bottom of each byte and summed into the highest byte.
        count += qsizetype((((word & 0x8080808080808080ULL) >> 7) * 0x0101010101010101ULL) >> 56);
        p += 8;
    }
    for (; p < end; ++p) {
        count += *p >> 7;
    }
    return count;
}

} // namespace

TMarcCode DetectRecordUnit(QByteArrayView record) {
    const auto* p = reinterpret_cast<const quint8*>(record.data());
    const auto* const end = p + record.size();
    p = std::find_if(p, end, [](quint8 b) { return b >= 0x80; });
    if (p == end) {
        return TcAnsi;
    }
    if (record.size() > 9 && record[9] == 'a') {
        return TcUtf8; // the leader's word decides whatever the bytes hold
    }
    // Bytes of 0x80 and above still to come: every sequence takes two of them at least, so once
    // those left cannot bring the sequences past the faults, the answer is known.
    qsizetype high = highByteCount(p, end);
    qsizetype wellFormed = 0;
    qsizetype faulty = 0;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        if (const int length = utf8SequenceLength(p, end); length > 0) {
            ++wellFormed;
            p += length;
            high -= length;
        } else {
            ++faulty;
            ++p;
            --high;
            if (wellFormed + high / 2 <= faulty) {
                return TcAnsi;
            }
        }
    }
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

} // namespace catalix::marc
