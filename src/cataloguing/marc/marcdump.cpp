#include "cataloguing/marc/marcdump.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"

#include <QStringDecoder>

namespace catalix::marc {

namespace {

bool isGap(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\0' || c == '\t';
}

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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
    if (isAscii(chunk)) {
        *record = QString::fromLatin1(chunk);
        *unit = TcAnsi;
        return true;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(chunk);
    if (!utf8.hasError()) {
        *record = std::move(text);
        *unit = TcUtf8;
        return true;
    }
    QString gbk = fromGbk(chunk);
    if (gbkLength(gbk) == chunk.size()) {
        *record = std::move(gbk);
        *unit = TcAnsi;
    } else {
        *record = std::move(text);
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
