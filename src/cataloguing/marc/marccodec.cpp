#include "cataloguing/marc/marccodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <atomic>

namespace catalix::marc {

namespace {

constexpr const char* GbkName = "GBK";

// GBK byte count of each BMP character, found by converting it once and remembered. 0 stands for
// "not known yet"; known lengths are stored plus one, since some characters convert to no byte.
std::array<std::atomic<quint8>, 0x10000>& gbkLengthTable() {
    static std::array<std::atomic<quint8>, 0x10000> table{};
    return table;
}

int gbkCharLength(char16_t c) {
    if (c < 0x80) {
        return 1;
    }
    if (c >= 0x4E00 && c <= 0x9FA5) { // the CJK block GBK holds whole
        return 2;
    }
    std::atomic<quint8>& slot = gbkLengthTable()[c];
    quint8 known = slot.load(std::memory_order_relaxed);
    if (known == 0) {
        QStringEncoder encoder(GbkName, QStringConverter::Flag::Stateless);
        const QChar ch(c);
        const QByteArray bytes = encoder.encode(QStringView(&ch, 1));
        known = static_cast<quint8>(bytes.size() + 1);
        slot.store(known, std::memory_order_relaxed);
    }
    return known - 1;
}

// Units of the character at text[i]; a surrogate pair counts on its low half so that a cut never
// starts between the halves. Lone surrogates convert to one "?" in GBK and to U+FFFD in UTF-8.
int charUnits(QStringView text, qsizetype i, TMarcCode code) {
    const char16_t c = text[i].unicode();
    if (c < 0x80 || code == TcUnicode || code == TcMarc8) {
        return 1;
    }
    const bool high = QChar::isHighSurrogate(c);
    const bool low = QChar::isLowSurrogate(c);
    if (high && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        return 0;
    }
    if (low && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode())) {
        return code == TcUtf8 ? 4 : 1;
    }
    if (high || low) {
        return code == TcUtf8 ? 3 : 1;
    }
    if (code == TcUtf8) {
        return c < 0x800 ? 2 : 3;
    }
    return gbkCharLength(c);
}

bool isPlain(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QByteArray toGbk(QStringView text) {
    QStringEncoder encoder(GbkName, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString fromGbk(QByteArrayView bytes) {
    QStringDecoder decoder(GbkName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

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
    if (code == TcUnicode || code == TcMarc8) {
        return text.size();
    }
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        total += charUnits(text, i, code);
    }
    return total;
}

qsizetype gbkLength(QStringView text) {
    return unitLength(text, TcAnsi);
}
qsizetype utf8Length(QStringView text) {
    return unitLength(text, TcUtf8);
}

TUnitCutter::TUnitCutter(QStringView text, TMarcCode code)
    : m_text(text)
    , m_code(code == TcMarc8 ? TcUnicode : code) {
    m_plain = m_code == TcUnicode || isPlain(text);
    if (m_plain) {
        m_total = text.size();
        return;
    }
    m_offsets.resize(static_cast<size_t>(text.size()) + 1);
    qsizetype offset = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        m_offsets[static_cast<size_t>(i)] = offset;
        const int units = charUnits(text, i, m_code);
        // A character of no bytes (GBK drops a few invisible ones) has no offset of its own.
        if (units == 0 && !QChar::isHighSurrogate(text[i].unicode())) {
            m_bytesOnly = true;
        }
        offset += units;
    }
    m_offsets.back() = offset;
    m_total = offset;
}

qsizetype TUnitCutter::charIndex(qsizetype unitOffset, bool* exact) const {
    const auto it = std::lower_bound(m_offsets.begin(), m_offsets.end(), unitOffset);
    if (it == m_offsets.end()) {
        *exact = false;
        return m_text.size();
    }
    *exact = *it == unitOffset;
    return it - m_offsets.begin();
}

QString TUnitCutter::cut(qsizetype start, qsizetype length) const {
    if (start < 0 || length <= 0 || start >= m_total) {
        return {};
    }
    const qsizetype end = std::min(m_total, start + length);
    if (m_plain) {
        return m_text.mid(start, end - start).toString();
    }
    if (!m_bytesOnly) {
        bool exactStart = false;
        bool exactEnd = false;
        const qsizetype from = charIndex(start, &exactStart);
        const qsizetype to = charIndex(end, &exactEnd);
        if (exactStart && exactEnd) {
            return m_text.mid(from, to - from).toString();
        }
    }
    if (m_bytes.isEmpty()) {
        m_bytes = toUnitBytes(m_text, m_code);
    }
    const qsizetype available = std::max<qsizetype>(0, std::min(end, m_bytes.size()) - start);
    return start < m_bytes.size() ? fromUnitBytes(QByteArrayView(m_bytes).sliced(start, available), m_code) : QString();
}

} // namespace catalix::marc
