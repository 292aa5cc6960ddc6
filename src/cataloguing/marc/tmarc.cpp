#include "cataloguing/marc/tmarc.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarcgrid.h"

#include <QDateTime>
#include <QStringDecoder>

#include <algorithm>

namespace catalix::marc {

namespace {

// A number made of ASCII digits only; anything else reads as 0.
int digitsValue(QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Tags that are no number count as local fields.
int tagNumber(const QString& tag) {
    if (tag.isEmpty() || !std::all_of(tag.begin(), tag.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 900;
    }
    return digitsValue(tag);
}

// `n` bytes from `pos`, clipped to the bytes there are (QByteArrayView has no mid() in Qt 6.4).
QByteArrayView slice(QByteArrayView bytes, qsizetype pos, qsizetype n) {
    if (pos < 0 || pos >= bytes.size() || n <= 0) {
        return {};
    }
    return bytes.sliced(pos, std::min(n, bytes.size() - pos));
}

bool isAsciiTag(const QString& tag) {
    return tag.size() == 3 &&
           std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

QString indicatorMessage(const QString& allowed, QChar actual) {
    if (allowed.isEmpty()) {
        return QStringLiteral("不允许存在指示符");
    }
    if (allowed == QLatin1String("_")) {
        return actual == u' ' ? QString() : QStringLiteral("未定义指示符");
    }
    if (!allowed.contains(actual, Qt::CaseInsensitive)) {
        return actual == u' ' ? QStringLiteral("缺少指示符") : QStringLiteral("错误的指示符");
    }
    return {};
}

} // namespace

TMarc::TMarc(QObject* AOwner)
    : QObject(AOwner)
    , m_verifiers(&CnMarcVerifiers()) {}

TMarc::~TMarc() = default;

bool TMarc::IsCtrlField(const QString& Name, TMarcCategory category) {
    if (Name.size() != 3) {
        return false;
    }
    if (Name.at(0) == u'L' && Name.at(1) == u'D' && Name.at(2) == u'R') {
        return category != mcUnKnown;
    }
    if (Name.at(0) != u'0' || Name.at(1) != u'0' || Name.at(2) < u'1' || Name.at(2) > u'9') {
        return false;
    }
    switch (category) {
    case mcCNMarc:
        return true;
    case mcUSMarc:
        return Name.at(2) == u'1' || Name.at(2) == u'3' || (Name.at(2) >= u'5' && Name.at(2) <= u'8');
    case mcUnKnown:
        break;
    }
    return false;
}

bool TMarc::IsCtrlField(const QString& Name) const {
    return IsCtrlField(Name, m_marcType);
}

void TMarc::setCategory(TMarcCategory category) {
    m_marcType = category;
    if (category == mcCNMarc) {
        m_verifiers = &CnMarcVerifiers();
    } else if (category == mcUSMarc) {
        m_verifiers = &UsMarcVerifiers();
    }
}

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

void TMarc::fillGrid() {
    if (m_grid && m_gridObject && (m_marcPending || !m_marc.isEmpty())) {
        m_grid->FillGrid(*this);
    }
}

void TMarc::SetAdvGrid(TMarcGrid* grid) {
    if (m_gridObject) {
        disconnect(m_gridObject, &QObject::destroyed, this, nullptr);
    }
    m_grid = grid;
    m_gridObject = grid ? grid->GridObject() : nullptr;
    if (!m_grid) {
        return;
    }
    connect(m_gridObject, &QObject::destroyed, this, [this] {
        m_grid = nullptr;
        m_gridObject = nullptr;
    });
    m_grid->FormatGrid();
    fillGrid();
}

TMarcGrid* TMarc::AdvGrid() const {
    return m_gridObject ? m_grid : nullptr;
}

void TMarc::AddNewMarc(TMarcCategory category) {
    AddNewMarc(category, QDateTime::currentDateTime());
}

void TMarc::AddNewMarc(TMarcCategory category, const QDateTime& now) {
    m_fields.ClearAll();
    setCategory(category);
    if (category == mcUnKnown) {
        return;
    }
    m_head = QString::fromUtf16(category == mcCNMarc ? CnMarcLeaderTemplate : UsMarcLeaderTemplate);
    AddFieldByData(QStringLiteral("001"),
                   m_marcId.isEmpty() ? now.time().toString(QStringLiteral("hhmmss")) : m_marcId);
    AddFieldByData(QStringLiteral("005"), now.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".0"));
}

void TMarc::AddField(const QString& FieldName, QChar Indicator1, QChar Indicator2) {
    auto* field = new TField;
    field->Name = FieldName;
    field->SetControl(IsCtrlField(FieldName));
    if (!field->IsControl()) {
        field->Indicator1 = Indicator1;
        field->Indicator2 = Indicator2;
    }
    m_fields.Add(field);
}

void TMarc::AddFieldByData(const QString& Name, const QString& Data, QChar Indicator1, QChar Indicator2) {
    AddField(Name, Indicator1, Indicator2);
    m_fields.Items(m_fields.Count() - 1)->SetData(Data);
}

void TMarc::AddSubField(const QString& SubName, const QString& SubData) {
    if (TField* last = m_fields.Items(m_fields.Count() - 1)) {
        last->AddSubField(SubName, SubData);
    }
}

void TMarc::AddSubField(const QString& FieldName, const QString& SubName, const QString& SubData, bool IsNewF,
                        QChar Indicator1, QChar Indicator2) {
    const bool exists = std::any_of(m_fields.begin(), m_fields.end(),
                                    [&FieldName](const auto& field) { return field->Name == FieldName; });
    if (IsNewF && exists) {
        AddField(FieldName, Indicator1, Indicator2);
        AddSubField(SubName, SubData);
        return;
    }
    if (!exists) {
        AddField(FieldName, Indicator1, Indicator2);
    }
    for (const auto& field : m_fields) {
        if (field->Name == FieldName) {
            field->AddSubField(SubName, SubData);
        }
    }
}

void TMarc::UpdateField(const QString& FN, const QString& NewData) {
    for (const auto& field : m_fields) {
        if (field->Name == FN) {
            field->SetData(NewData);
        }
    }
}

void TMarc::UpdateField(int Index, const QString& NewData) {
    if (TField* field = m_fields.Items(Index)) {
        field->SetData(NewData);
    }
}

void TMarc::UpdateSubField(const QString& FN, QChar SN, const QString& NewSubData) {
    for (const auto& field : m_fields) {
        if (field->Name == FN) {
            field->UptSubField(SN, NewSubData);
        }
    }
}

void TMarc::UpdateSubField(int FieldIndex, int SubFieldIndex, const QString& NewSubData) {
    if (TField* field = m_fields.Items(FieldIndex)) {
        field->UptSubField(SubFieldIndex, NewSubData);
    }
}

void TMarc::DelField(const QString& FieldName) {
    m_fields.RemoveIf([&FieldName](const TField& field) { return field.Name == FieldName; });
}

void TMarc::DelField(int Index) {
    m_fields.Delete(Index);
}

void TMarc::DelSubField(const QString& FieldName, QChar SubFiledName) {
    m_fields.RemoveIf([&FieldName, SubFiledName](TField& field) {
        if (field.Name != FieldName) {
            return false;
        }
        field.DelSubField(SubFiledName);
        return field.SubFieldsCount() == 0;
    });
}

void TMarc::DelSubField(int Index, QChar SubFiledName) {
    if (TField* field = m_fields.Items(Index)) {
        field->DelSubField(SubFiledName);
    }
}

void TMarc::DelSubField(int FieldIndex, int SubFieldIndex) {
    if (TField* field = m_fields.Items(FieldIndex)) {
        field->DelSubField(SubFieldIndex);
    }
}

TField* TMarc::GetField(int Index) const {
    return m_fields.Items(Index);
}

TStrArr TMarc::GetFieldData(const QString& Name) const {
    TStrArr values;
    for (const auto& field : m_fields) {
        if (field->Name == Name) {
            values << field->Data();
        }
    }
    if (values.isEmpty()) {
        values << QString();
    }
    return values;
}

QString TMarc::GetFieldData(int Index) const {
    const TField* field = m_fields.Items(Index);
    return field ? field->Data() : QString();
}

TStrArr TMarc::GetSubFieldData(const QString& Name, const QString& SubName) const {
    TStrArr values;
    const QString tag = TrimBlanks(Name);
    if (!tag.isEmpty() && !SubName.isEmpty()) {
        const QChar code = SubName.front();
        for (const auto& field : m_fields) {
            if (field->Name != tag) {
                continue;
            }
            for (const auto& sub : field->SubFields()) {
                if (IsCode(sub->Name, code)) {
                    values << TrimBlanks(sub->Data);
                }
            }
        }
    }
    if (values.isEmpty()) {
        values << QString();
    }
    return values;
}

bool TMarc::IsExistsField(const QString& Field, QChar subfield) const {
    for (const auto& field : m_fields) {
        if (field->Name != Field) {
            continue;
        }
        if (subfield == u' ') {
            return true;
        }
        if (std::any_of(field->SubFields().begin(), field->SubFields().end(),
                        [subfield](const auto& sub) { return IsCode(sub->Name, subfield); })) {
            return true;
        }
    }
    return false;
}

void TMarc::SortField(const QString& FieldName) {
    for (const auto& field : m_fields) {
        if (field->Name == FieldName) {
            field->SortSubField();
        }
    }
}

void TMarc::Synthesize(bool IsSortF, bool IsSortSF) {
    if (IsSortF) {
        m_fields.StableSort([](const TField& a, const TField& b) { return a.Name < b.Name; });
    }
    if (IsSortSF) {
        for (const auto& field : m_fields) {
            if (!IsCtrlField(field->Name)) {
                field->SortSubField();
            }
        }
    }
    SetMarc(WriteIso2709());
}

QString TMarc::WriteIso2709() {
    m_lastError.clear();
    const TMarcCode code = m_marcCode == TcMarc8 ? TcUnicode : m_marcCode;
    const QString leader = m_head.size() == LeaderLength ? m_head : m_head.leftJustified(LeaderLength, u' ', true);
    if (!std::all_of(leader.begin(), leader.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; })) {
        m_lastError = QStringLiteral("记录头标区含有非 ASCII 字符");
        return {};
    }

    // First the size of every field, so that the record is built in one piece without growing.
    qsizetype count = 0;
    qsizetype dataChars = 0;
    for (const auto& field : m_fields) {
        if (m_delGc && tagNumber(field->Name) >= 900) {
            continue;
        }
        if (!isAsciiTag(field->Name)) {
            m_lastError = QStringLiteral("字段名“%1”不是三个 ASCII 字符").arg(field->Name);
            return {};
        }
        ++count;
        dataChars += 1;
        if (IsCtrlField(field->Name) || field->SubFieldsCount() == 0) {
            dataChars += (IsCtrlField(field->Name) ? 0 : 2) + field->Data().size();
        } else {
            dataChars += 2;
            for (const auto& sub : field->SubFields()) {
                dataChars += 1 + sub->Name.size() + sub->Data.size();
            }
        }
    }
    const qsizetype base = LeaderLength + count * DirectoryEntryLength + 1;
    QString record(base + dataChars + 1, Qt::Uninitialized);
    QChar* const begin = record.data();
    QChar* directory = begin + LeaderLength;
    QChar* data = begin + base;
    const auto put = [&data](QStringView text) {
        std::copy(text.begin(), text.end(), data);
        data += text.size();
    };
    const auto putNumber = [](QChar*& at, qsizetype value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            at[i] = QChar(char16_t(u'0' + value % 10));
            value /= 10;
        }
        at += width;
    };

    qsizetype position = 0;
    for (const auto& field : m_fields) {
        if (m_delGc && tagNumber(field->Name) >= 900) {
            continue;
        }
        QChar* const start = data;
        if (IsCtrlField(field->Name)) {
            put(field->Data());
        } else {
            *data++ = field->Indicator1;
            *data++ = field->Indicator2;
            if (field->SubFieldsCount() == 0) {
                put(field->Data());
            }
            // The content as Data() would rebuild it, straight into the data area.
            for (const auto& sub : field->SubFields()) {
                *data++ = SubFieldDelimiter;
                put(sub->Name);
                put(sub->Data);
            }
        }
        bool terminator = false;
        const qsizetype length = unitLengthAndTerminator(QStringView(start, data), code, &terminator) + 1;
        *data++ = FieldTerminator;
        if (terminator) {
            m_lastError = QStringLiteral("字段 %1 含有字段或记录结束符").arg(field->Name);
            return {};
        }
        if (length > MaxFieldLength) {
            m_lastError = QStringLiteral("字段 %1 长 %2，超过 ISO 2709 允许的 %3")
                              .arg(field->Name)
                              .arg(length)
                              .arg(MaxFieldLength);
            return {};
        }
        std::copy(field->Name.cbegin(), field->Name.cend(), directory);
        directory += 3;
        putNumber(directory, length, 4);
        putNumber(directory, std::min<qsizetype>(position, MaxRecordLength), 5);
        position += length;
    }
    const qsizetype total = base + position + 1;
    if (total > MaxRecordLength) {
        m_lastError = QStringLiteral("记录长 %1，超过 ISO 2709 允许的 %2").arg(total).arg(MaxRecordLength);
        return {};
    }
    *directory = FieldTerminator;
    *data = RecordTerminator;
    QChar* head = begin;
    putNumber(head, total, 5);
    std::copy(leader.begin() + 5, leader.begin() + 12, head);
    head += 7;
    putNumber(head, base, 5);
    std::copy(leader.begin() + 17, leader.end(), head);
    return record;
}

bool TMarc::AppendIso2709Bytes(QByteArray& out) {
    const TMarcCode code = m_marcCode == TcMarc8 ? TcUnicode : m_marcCode;
    // The text's own way for what the byte writer below does not cover: UTF-16, and text holding
    // a surrogate, whose bytes the converter decides.
    const auto throughText = [this, &out, code] {
        const QString text = WriteIso2709();
        if (text.isEmpty()) {
            return false;
        }
        out += toUnitBytes(text, code);
        return true;
    };
    if (code == TcUnicode) {
        return throughText();
    }
    m_lastError.clear();
    const QString leader = m_head.size() == LeaderLength ? m_head : m_head.leftJustified(LeaderLength, u' ', true);
    if (!std::all_of(leader.begin(), leader.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; })) {
        m_lastError = QStringLiteral("记录头标区含有非 ASCII 字符");
        return false;
    }
    // The tags first, as WriteIso2709 does, with a bound of the data area's bytes.
    qsizetype count = 0;
    qsizetype dataChars = 0;
    for (const auto& field : m_fields) {
        if (m_delGc && tagNumber(field->Name) >= 900) {
            continue;
        }
        if (!isAsciiTag(field->Name)) {
            m_lastError = QStringLiteral("字段名“%1”不是三个 ASCII 字符").arg(field->Name);
            return false;
        }
        ++count;
        dataChars += 3;
        if (IsCtrlField(field->Name) || field->SubFieldsCount() == 0) {
            dataChars += field->Data().size();
        }
        for (const auto& sub : field->SubFields()) {
            dataChars += 1 + sub->Name.size() + sub->Data.size();
        }
    }
    const qsizetype bytesPerChar = code == TcUtf8 ? 3 : 2;
    if (m_encoded.size() < dataChars * bytesPerChar) {
        m_encoded.resize(dataChars * bytesPerChar);
    }
    char* const area = m_encoded.data();
    char* data = area;
    bool terminator = false; // of the field being written
    // False for text holding a surrogate.
    const auto put = [&data, &terminator, code](QStringView text) {
        bool found = false;
        const qsizetype n = code == TcUtf8 ? toUtf8Into(text, data, &found) : toGbkInto(text, data, &found);
        if (n < 0) {
            return false;
        }
        data += n;
        terminator = terminator || found;
        return true;
    };

    const qsizetype base = LeaderLength + count * DirectoryEntryLength + 1;
    const qsizetype mark = out.size();
    out.resize(mark + base);
    char* directory = out.data() + mark + LeaderLength;
    const auto putNumber = [](char*& at, qsizetype value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            at[i] = char('0' + value % 10);
            value /= 10;
        }
        at += width;
    };
    const auto refuse = [&out, mark](const QString& message, QString* error) {
        out.truncate(mark);
        *error = message;
        return false;
    };
    qsizetype position = 0;
    for (const auto& field : m_fields) {
        if (m_delGc && tagNumber(field->Name) >= 900) {
            continue;
        }
        char* const start = data;
        terminator = false;
        bool fits = true;
        if (IsCtrlField(field->Name)) {
            fits = put(field->Data());
        } else {
            const QChar indicators[2] = {field->Indicator1, field->Indicator2};
            fits = put(QStringView(indicators, 2));
            if (field->SubFieldsCount() == 0) {
                fits = fits && put(field->Data());
            }
            // The content as Data() would rebuild it, straight into the data area.
            for (const auto& sub : field->SubFields()) {
                *data++ = char(SubFieldDelimiter.unicode());
                fits = fits && put(sub->Name) && put(sub->Data);
            }
        }
        if (!fits) {
            out.truncate(mark);
            return throughText();
        }
        const qsizetype length = data - start + 1;
        *data++ = char(FieldTerminator.unicode());
        if (terminator) {
            return refuse(QStringLiteral("字段 %1 含有字段或记录结束符").arg(field->Name), &m_lastError);
        }
        if (length > MaxFieldLength) {
            return refuse(QStringLiteral("字段 %1 长 %2，超过 ISO 2709 允许的 %3")
                              .arg(field->Name)
                              .arg(length)
                              .arg(MaxFieldLength),
                          &m_lastError);
        }
        // Read through a view: a non-const walk would give the shared tag text a copy of its own.
        for (const QChar c : QStringView(field->Name)) {
            *directory++ = char(c.unicode());
        }
        putNumber(directory, length, 4);
        putNumber(directory, std::min<qsizetype>(position, MaxRecordLength), 5);
        position += length;
    }
    const qsizetype total = base + position + 1;
    if (total > MaxRecordLength) {
        return refuse(QStringLiteral("记录长 %1，超过 ISO 2709 允许的 %2").arg(total).arg(MaxRecordLength),
                      &m_lastError);
    }
    *directory = char(FieldTerminator.unicode());
    char* head = out.data() + mark;
    putNumber(head, total, 5);
    for (qsizetype i = 5; i < 12; ++i) {
        *head++ = char(leader[i].unicode());
    }
    putNumber(head, base, 5);
    for (qsizetype i = 17; i < LeaderLength; ++i) {
        *head++ = char(leader[i].unicode());
    }
    out.append(area, position);
    out.append(char(RecordTerminator.unicode()));
    return true;
}

void TMarc::ChangeMarcCategory(TMarcCategory MarcCategory) {
    setCategory(MarcCategory);
    readFields();
    fillGrid();
}

int TMarc::GetVerifierIndex(const QString& Name) const {
    for (int i = 0; i < m_verifiers->size(); ++i) {
        if (m_verifiers->at(i).Name == Name) {
            return i;
        }
    }
    return -1;
}

TVerifier TMarc::GetVerifier(int Index, const TVerifier& fallback) const {
    return Index >= 0 && Index < m_verifiers->size() ? m_verifiers->at(Index) : fallback;
}

QString TMarc::GetFieldDsp(const QString& Name) const {
    const int index = GetVerifierIndex(Name);
    return index < 0 ? QStringLiteral("非标准字段") : m_verifiers->at(index).Dsp;
}

void TMarc::SetFieldDsp(TField& field) const {
    const int index = GetVerifierIndex(field.Name);
    if (index < 0) {
        field.ChineseName = QStringLiteral("非标准字段");
        field.Dsp = field.ChineseName;
    } else {
        field.ChineseName = m_verifiers->at(index).ChineseName;
        field.Dsp = m_verifiers->at(index).Dsp;
    }
}

void TMarc::SetAdvGridDsp() {
    if (TMarcGrid* grid = AdvGrid()) {
        grid->SetGridDsp(*this);
    }
}

void TMarc::SortGrid() {
    if (TMarcGrid* grid = AdvGrid()) {
        grid->SortGridRows();
    }
}

void TMarc::SynthesizeGrid() {
    TMarcGrid* grid = AdvGrid();
    if (!grid || grid->GridRowCount() == 0) {
        return;
    }
    grid->SortGridRows();
    grid->GridToFields(*this);
    m_fields.StableSort([](const TField& a, const TField& b) { return a.Name < b.Name; });
    for (const auto& field : m_fields) {
        if (!IsCtrlField(field->Name)) {
            field->SortSubField();
        }
    }
    m_marc = WriteIso2709();
    m_marcPending = false;
}

TMarcErrors TMarc::Verify(const TMarcFields& fields) const {
    TMarcErrors errors;
    if (m_marc.isEmpty() && !m_marcPending) {
        return errors;
    }
    const auto add = [&errors](const QString& tag, const QString& message) {
        errors << TMarcError{ShortString(tag), ShortString(message)};
    };
    // Control fields are told by the dialect of the table: a record read without 200 or 245 has no
    // dialect, and its 001 would otherwise be taken for a data field without indicators.
    const TMarcCategory dialect = m_verifiers == &UsMarcVerifiers() ? mcUSMarc : mcCNMarc;
    for (const TVerifier& definition : *m_verifiers) {
        if (definition.Name == QLatin1String("LDR")) {
            continue;
        }
        QList<const TField*> gathered;
        for (const auto& field : fields) {
            if (field->Name.compare(definition.Name, Qt::CaseInsensitive) == 0) {
                gathered << field.get();
            }
        }
        if (definition.IsNeed && gathered.isEmpty()) {
            add(definition.Name, QStringLiteral("缺少必备字段"));
        }
        if (!definition.IsRepeat && gathered.size() > 1) {
            add(definition.Name, QStringLiteral("不可重复字段"));
        }
        for (const TField* field : gathered) {
            if (!IsCtrlField(field->Name, dialect)) {
                if (const QString message = indicatorMessage(definition.Indicator1, field->Indicator1);
                    !message.isEmpty()) {
                    add(definition.Name, message + u'1');
                }
                if (const QString message = indicatorMessage(definition.Indicator2, field->Indicator2);
                    !message.isEmpty()) {
                    add(definition.Name, message + u'2');
                }
            }
            for (const TSubVerifier& subDefinition : definition.SubVerifiers) {
                const auto count =
                    std::count_if(field->SubFields().begin(), field->SubFields().end(),
                                  [&subDefinition](const auto& sub) { return sub->Name == subDefinition.Name; });
                if (subDefinition.IsNeed && count == 0) {
                    add(definition.Name, QStringLiteral("缺少必备子字段") + subDefinition.Name);
                }
                if (!subDefinition.IsRepeat && count > 1) {
                    add(definition.Name, QStringLiteral("不可重复子字段") + subDefinition.Name);
                }
            }
        }
    }
    return errors;
}

TMarcErrors TMarc::VerifyMarc() {
    m_verifiers = m_marcType == mcUSMarc ? &UsMarcVerifiers() : &CnMarcVerifiers();
    return Verify(m_fields);
}

TMarcErrors TMarc::VerifyGrid() {
    TMarcGrid* grid = AdvGrid();
    if (!grid) {
        return {};
    }
    grid->GridToFields(*this);
    return Verify(m_fields);
}

} // namespace catalix::marc
