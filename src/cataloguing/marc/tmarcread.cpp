// TMarc: reading a record from its ISO 2709 text or bytes into the field list.
#include "cataloguing/marc/tmarc.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarcdigits.h"

#include <QStringDecoder>

#include <algorithm>

namespace catalix::marc {

namespace {

// `n` bytes from `pos`, clipped to the bytes there are (QByteArrayView has no mid() in Qt 6.4).
QByteArrayView slice(QByteArrayView bytes, qsizetype pos, qsizetype n) {
    if (pos < 0 || pos >= bytes.size() || n <= 0) {
        return {};
    }
    return bytes.sliced(pos, std::min(n, bytes.size() - pos));
}

} // namespace

QString TMarc::Marc() const {
    if (m_marcPending) {
        m_marc = decodeBytes(m_lastBytes);
        m_marcPending = false;
    }
    return m_marc;
}

QString TMarc::Address() const {
    if (!m_lastBytes.isEmpty()) {
        return decodeBytes(slice(m_lastBytes, LeaderLength, m_addressLength));
    }
    return m_lastRead.mid(LeaderLength, m_addressLength);
}

QString TMarc::DataArea() const {
    if (!m_lastBytes.isEmpty()) {
        return m_dataStart < m_lastBytes.size() ? decodeBytes(QByteArrayView(m_lastBytes).sliced(m_dataStart))
                                                : QString();
    }
    return m_dataStart < m_lastRead.size() ? m_lastRead.mid(m_dataStart) : QString();
}

QString TMarc::decodeBytes(QByteArrayView bytes) const {
    if (!m_bytesCodec.isEmpty()) {
        QStringDecoder decoder(m_bytesCodec.constData(), QStringConverter::Flag::Stateless);
        return decoder.decode(bytes);
    }
    return m_bytesUnit == TcUtf8 ? QString::fromUtf8(bytes) : fromGbk(bytes);
}

QStringView TMarc::decodeView(QByteArrayView bytes) {
    if (m_bytesCodec.isEmpty() && !bytes.isEmpty()) {
        // Neither decoding makes more characters than there are bytes.
        if (m_decoded.size() < bytes.size()) {
            m_decoded.resize(bytes.size());
        }
        const qsizetype length =
            m_bytesUnit == TcUtf8 ? fromUtf8Into(bytes, m_decoded.data()) : fromGbkInto(bytes, m_decoded.data());
        if (length >= 0) {
            return QStringView(m_decoded.constData(), length);
        }
    }
    // Faulty bytes, or another codec: the converter decides.
    m_decoded = decodeBytes(bytes);
    return m_decoded;
}

void TMarc::SetMarc(const QString& text) {
    m_marc = text;
    m_marcPending = false;
    if (text.isEmpty()) {
        return;
    }
    m_lastBytes.clear();
    m_fields.ClearAll();
    m_head = text.left(LeaderLength);
    m_marcLen = digitsValue(QStringView(text).mid(0, 5));
    m_addLen = digitsValue(QStringView(text).mid(12, 5));
    if (m_addLen == 0) {
        // Nothing of an earlier record may come back through ChangeMarcCategory.
        m_lastRead.clear();
        m_lastBytes.clear();
        m_addressLength = 0;
        m_dataStart = 0;
        m_fieldsCountRead = 0;
        fillGrid();
        return;
    }
    m_lastRead = text;
    m_addressLength = std::clamp<qsizetype>(text.size() - LeaderLength, 0, std::max(0, m_addLen - (LeaderLength + 1)));
    // A directory never holds a field terminator: with a base address past the real directory the
    // entries stop there instead of reading the data area as directory.
    if (const qsizetype end = QStringView(text).mid(LeaderLength, m_addressLength).indexOf(FieldTerminator); end >= 0) {
        m_addressLength = end;
    }
    m_dataStart = m_addLen;
    // Entries past the end of a cut-short text would only be empty fields.
    m_fieldsCountRead = static_cast<int>(m_addressLength / DirectoryEntryLength);
    const QStringView address = QStringView(m_lastRead).mid(LeaderLength, m_addressLength);

    // The unit whose count of the whole text matches the leader. ANSI is tried first, so a record of
    // ASCII characters reads as TcAnsi.
    qsizetype gbk = 0;
    qsizetype utf8 = 0;
    byteLengths(text, &gbk, &utf8);
    if (gbk == m_marcLen) {
        m_marcCode = TcAnsi;
    } else if (text.size() == m_marcLen) {
        m_marcCode = TcUnicode;
    } else if (utf8 == m_marcLen) {
        m_marcCode = TcUtf8;
    }

    bool has245 = false;
    bool has200 = false;
    for (int i = 0; i < m_fieldsCountRead; ++i) {
        const QStringView tag = address.mid(i * DirectoryEntryLength, 3);
        has245 = has245 || tag == u"245";
        has200 = has200 || tag == u"200";
    }
    setKindByTags(has245, has200);
    readFields();
    afterFieldsRead();
}

void TMarc::ReadIso2709Bytes(QByteArrayView record, TMarcCode unit, const QByteArray& codec) {
    if (record.isEmpty()) {
        SetMarc(QString());
        return;
    }
    const auto number = [&record](qsizetype from, qsizetype length) {
        int value = 0;
        if (from + length > record.size()) {
            return 0;
        }
        for (qsizetype i = from; i < from + length; ++i) {
            if (record[i] < '0' || record[i] > '9') {
                return 0;
            }
            value = value * 10 + (record[i] - '0');
        }
        return value;
    };
    // Into the storage of the record before: reading a file takes no allocation per record.
    if (m_lastBytes.isDetached() && m_lastBytes.capacity() >= record.size()) {
        m_lastBytes.resize(record.size());
        std::copy(record.begin(), record.end(), m_lastBytes.data());
    } else {
        m_lastBytes = record.toByteArray();
    }
    m_bytesUnit = unit;
    m_bytesCodec = codec;
    m_marcCode = unit;
    m_marc.clear();
    m_marcPending = true;
    m_lastRead.clear();
    m_fields.ClearAll();
    AssignText(m_head, decodeView(slice(record, 0, LeaderLength)));
    m_marcLen = number(0, 5);
    m_addLen = number(12, 5);
    m_addressLength = 0;
    m_dataStart = 0;
    m_fieldsCountRead = 0;
    if (m_addLen > 0) {
        m_addressLength =
            std::clamp<qsizetype>(record.size() - LeaderLength, 0, std::max(0, m_addLen - (LeaderLength + 1)));
        if (const qsizetype end = slice(record, LeaderLength, m_addressLength).indexOf('\x1E'); end >= 0) {
            m_addressLength = end;
        }
        m_dataStart = m_addLen;
        m_fieldsCountRead = static_cast<int>(m_addressLength / DirectoryEntryLength);
    }
    const QByteArrayView address = slice(record, LeaderLength, m_addressLength);
    bool has245 = false;
    bool has200 = false;
    for (int i = 0; i < m_fieldsCountRead; ++i) {
        const QByteArrayView tag = slice(address, i * DirectoryEntryLength, 3);
        has245 = has245 || tag == "245";
        has200 = has200 || tag == "200";
    }
    setKindByTags(has245, has200);
    readFieldsFromBytes();
    afterFieldsRead();
}

// A record with a 245 is USMARC, one with a 200 CNMARC; the kind picks the verifiers.
void TMarc::setKindByTags(bool has245, bool has200) {
    m_marcType = has245 ? mcUSMarc : (has200 ? mcCNMarc : mcUnKnown);
    m_verifiers = m_marcType == mcUSMarc ? &UsMarcVerifiers() : &CnMarcVerifiers();
}

void TMarc::afterFieldsRead() {
    m_marcId.clear();
    for (const auto& field : m_fields) {
        if (field->Name == QLatin1String("001")) {
            m_marcId = field->Data();
            break;
        }
    }
    fillGrid();
}

void TMarc::readFieldsFromBytes() {
    m_fields.ClearAll();
    const QByteArrayView record(m_lastBytes);
    const QByteArrayView address = slice(record, LeaderLength, m_addressLength);
    const QByteArrayView dataArea = m_dataStart < record.size() ? record.sliced(m_dataStart) : QByteArrayView();
    const auto number = [](QByteArrayView digits) {
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return 0;
            }
            value = value * 10 + (c - '0');
        }
        return digits.isEmpty() ? 0 : value;
    };
    for (int i = 0; i < m_fieldsCountRead; ++i) {
        const QByteArrayView entry = slice(address, i * DirectoryEntryLength, DirectoryEntryLength);
        const int length = number(slice(entry, 3, 4));
        const int start = number(slice(entry, 7, 5));
        // The stated length counts the field terminator, which is left out.
        QByteArrayView bytes;
        if (length > 1 && start < dataArea.size()) {
            bytes = dataArea.sliced(start, std::min<qsizetype>(length - 1, dataArea.size() - start));
        }
        const QStringView text = decodeView(bytes);

        TField* field = m_fields.AddNew();
        const QByteArrayView tag = slice(entry, 0, 3);
        if (tag.size() == 3 && std::all_of(tag.begin(), tag.end(), [](char c) { return c > 0 && c < 0x7F; })) {
            // ASCII tags are looked up without a string of their own.
            const char16_t wide[3] = {char16_t(tag[0]), char16_t(tag[1]), char16_t(tag[2])};
            field->Name = InternedName(QStringView(wide, 3));
        } else if (std::all_of(tag.begin(), tag.end(), [](char c) { return c > 0 && c < 0x7F; })) {
            field->Name = InternedName(QString::fromLatin1(tag));
        } else {
            field->Name = InternedName(decodeBytes(tag));
        }
        if (IsCtrlField(field->Name)) {
            field->SetControl(true);
            field->SetData(text);
        } else {
            const auto found = std::find(text.begin(), text.end(), SubFieldDelimiter);
            const qsizetype delimiter = found == text.end() ? -1 : found - text.begin();
            if (delimiter == 2 || (delimiter < 0 && text.size() == 2)) {
                field->Indicator1 = text.at(0);
                field->Indicator2 = text.at(1);
                field->SetData(text.mid(2));
            } else {
                field->SetData(delimiter < 0 ? text : text.mid(delimiter));
            }
        }
    }
}

void TMarc::readFields() {
    if (!m_lastBytes.isEmpty()) {
        readFieldsFromBytes();
        return;
    }
    m_fields.ClearAll();
    const QStringView address = QStringView(m_lastRead).mid(LeaderLength, m_addressLength);
    const QStringView dataArea =
        m_dataStart < m_lastRead.size() ? QStringView(m_lastRead).mid(m_dataStart) : QStringView();
    const TUnitCutter cutter(dataArea, m_marcCode);
    QString storage;
    for (int i = 0; i < m_fieldsCountRead; ++i) {
        const QStringView entry = address.mid(i * DirectoryEntryLength, DirectoryEntryLength);
        const int length = digitsValue(entry.mid(3, 4));
        const int start = digitsValue(entry.mid(7, 5));
        // The stated length counts the field terminator, which is left out.
        const QStringView text = cutter.cutView(start, length - 1, &storage);

        TField* field = m_fields.AddNew();
        field->Name = InternedName(entry.left(3));
        if (IsCtrlField(field->Name)) {
            field->SetControl(true);
            field->SetData(text);
        } else {
            const qsizetype delimiter = text.indexOf(SubFieldDelimiter);
            if (delimiter == 2 || (delimiter < 0 && text.size() == 2)) {
                // A field of two indicators and no subfields keeps them as indicators only: taken as
                // content too they would be written again after themselves.
                field->Indicator1 = text.at(0);
                field->Indicator2 = text.at(1);
                field->SetData(text.mid(2));
            } else {
                field->SetData(delimiter < 0 ? text : text.mid(delimiter));
            }
        }
    }
}

} // namespace catalix::marc
