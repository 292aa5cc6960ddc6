#include "cataloguing/marc/marcdump.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"

#include <QStringDecoder>

namespace catalix::marc {

namespace {

bool isGap(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\0' || c == '\t';
}

// Well-formed UTF-8 as Qt's decoder accepts it: no overlong forms, no surrogates, nothing past
// U+10FFFF. Stops at the first fault, or after the given number of multi-byte sequences.
bool isUtf8(QByteArrayView bytes, int sequences = -1) {
    const auto* p = reinterpret_cast<const quint8*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const quint8 b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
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
            return false;
        }
        if (end - p <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (p[i] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        p += more + 1;
        if (--sequences == 0) {
            return true;
        }
    }
    return true;
}

qsizetype firstNonAscii(QByteArrayView bytes) {
    const auto it =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return it - bytes.begin();
}

} // namespace

TIsoReader::TIsoReader(QByteArrayView bytes)
    : m_bytes(bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        m_utf16 = true;
        m_pos = 2;
    } else if (bytes.size() >= 2 && bytes[1] == '\0' && bytes[0] != '\0') {
        m_utf16 = true;
    }
}

bool TIsoReader::next(QString* record, TMarcCode* unit) {
    if (m_utf16) {
        // Two bytes per unit: the gap and the terminator are whole units.
        while (m_pos + 1 < m_bytes.size() && m_bytes[m_pos + 1] == '\0' && isGap(m_bytes[m_pos])) {
            m_pos += 2;
        }
        if (m_pos + 1 >= m_bytes.size()) {
            m_pos = m_bytes.size();
            return false;
        }
        qsizetype end = m_pos;
        while (end + 1 < m_bytes.size() && !(m_bytes[end] == '\x1D' && m_bytes[end + 1] == '\0')) {
            end += 2;
        }
        end = std::min(end + 2, m_bytes.size() & ~qsizetype(1));
        m_recordOffset = m_pos;
        const QByteArrayView chunk = m_bytes.sliced(m_pos, end - m_pos);
        *record = QString(reinterpret_cast<const QChar*>(chunk.data()), chunk.size() / 2);
        *unit = TcUnicode;
        m_pos = end;
        return true;
    }

    while (m_pos < m_bytes.size() && isGap(m_bytes[m_pos])) {
        ++m_pos;
    }
    if (m_pos >= m_bytes.size()) {
        return false;
    }
    qsizetype end = m_bytes.indexOf('\x1D', m_pos);
    end = end < 0 ? m_bytes.size() : end + 1;
    m_recordOffset = m_pos;
    const QByteArrayView chunk = m_bytes.sliced(m_pos, end - m_pos);
    m_pos = end;

    if (!m_encoding.isEmpty()) {
        QStringDecoder decoder(m_encoding.constData(), QStringConverter::Flag::Stateless);
        *record = decoder.decode(chunk);
        *unit = TcUnicode;
        return true;
    }
    const qsizetype firstHigh = firstNonAscii(chunk);
    if (firstHigh == chunk.size()) {
        *record = QString::fromLatin1(chunk);
        *unit = TcAnsi;
        return true;
    }
    // A record whose first eight non-ASCII characters are well-formed UTF-8 is decoded as UTF-8 right
    // away (GBK text passes that test about once in a hundred million); the decoder marks every
    // fault with U+FFFD, and only then is the whole checked.
    if (isUtf8(chunk.sliced(firstHigh), 8)) {
        QString text = QString::fromUtf8(chunk);
        if (!text.contains(QChar::ReplacementCharacter) || isUtf8(chunk)) {
            *record = std::move(text);
            *unit = TcUtf8;
            return true;
        }
    }
    bool sameLength = false;
    QString gbk = fromGbk(chunk, &sameLength);
    if (sameLength) {
        *record = std::move(gbk);
        *unit = TcAnsi;
    } else {
        *record = QString::fromUtf8(chunk);
        *unit = TcUtf8;
    }
    return true;
}

bool TIsoReader::setEncoding(const QString& name) {
    const QByteArray encoding = name.toLatin1();
    if (!QStringDecoder(encoding.constData()).isValid()) {
        return false;
    }
    m_encoding = encoding;
    return true;
}

QString DumpRecordLines(const TMarc& marc) {
    QString out = marc.LDR();
    out += u'\n';
    for (const auto& field : marc.Fields()) {
        out += field->Name;
        out += u' ';
        if (field->IsControl()) {
            out += field->Data();
        } else {
            out += field->Indicator1;
            out += field->Indicator2;
            if (field->SubFieldsCount() == 0) {
                out += u' ';
                out += field->Data();
            }
            for (const auto& sub : field->SubFields()) {
                out += u" $";
                out += sub->Name;
                out += u' ';
                out += sub->Data;
            }
        }
        out += u'\n';
    }
    out += u'\n';
    return out;
}

} // namespace catalix::marc
