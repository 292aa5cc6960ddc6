// TMarc: writing the record as ISO 2709 text or bytes, and the syntheses that sort and write it.
#include "cataloguing/marc/tmarc.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarcdigits.h"
#include "cataloguing/marc/tmarcgrid.h"

#include <algorithm>

namespace catalix::marc {

namespace {

// Tags that are no number count as local fields.
int tagNumber(const QString& tag) {
    // Empty tags and tags that are not all digits count as 900, so m_delGc drops them along with
    // the 9XX fields. For example, "9AB" gives 900 and "245" gives 245.
    if (tag.isEmpty() || !std::all_of(tag.begin(), tag.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 900;
    }
    return digitsValue(tag);
}

// A tag is copied unchanged into the directory, so it must be exactly three printable ASCII
// characters, and a blank is refused.
bool isAsciiTag(const QString& tag) {
    return tag.size() == 3 &&
           std::all_of(tag.begin(), tag.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

} // namespace

// Sorting the fields is stable, so fields with equal tags keep their order. Writing and then
// SetMarc reparses the text, which rebuilds the fields, kind, 001 id and grid. If writing fails,
// SetMarc gets an empty text, which only clears m_marc and keeps the fields; m_lastError holds the
// reason.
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
    // MARC-8 is written as Unicode, and the directory counts lengths in this unit.
    const TMarcCode code = m_marcCode == TcMarc8 ? TcUnicode : m_marcCode;
    // The leader is padded with blanks or cut down to LeaderLength.
    const QString leader = m_head.size() == LeaderLength ? m_head : m_head.leftJustified(LeaderLength, u' ', true);
    if (!std::all_of(leader.begin(), leader.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; })) {
        m_lastError = QStringLiteral("记录头标区含有非 ASCII 字符");
        return {};
    }

    // First the size of every field, so that the record is built in one piece without growing.
    qsizetype count = 0;
    // Counts characters, not units. Each field takes 1 for its terminator and a data field takes 2
    // for its indicators. The content is Data() for control fields and data fields without
    // subfields, and otherwise delimiter, name and data for each subfield. For example, subfields
    // a "Title" and b "x" give 1+2+7+3 = 13.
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
    // The base address is the leader plus one entry per written field plus the directory
    // terminator. The extra 1 in the size below is the record terminator.
    const qsizetype base = LeaderLength + count * DirectoryEntryLength + 1;
    // Left uninitialized because the writes below fill every position: the leader in four pieces,
    // the directory, the data and both terminators. This holds only while the counts above match
    // what is written.
    QString record(base + dataChars + 1, Qt::Uninitialized);
    QChar* const begin = record.data();
    QChar* directory = begin + LeaderLength;
    QChar* data = begin + base;
    const auto put = [&data](QStringView text) {
        std::copy(text.begin(), text.end(), data);
        data += text.size();
    };
    // Writes value right-aligned with leading zeros in width digits, and any higher digits are
    // dropped. For example, 61 in width 5 becomes "00061".
    const auto putNumber = [](QChar*& at, qsizetype value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            at[i] = QChar(char16_t(u'0' + value % 10));
            value /= 10;
        }
        at += width;
    };

    // The start of the next field, measured from the base address in units of code.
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
        // The length is counted in the record's unit, plus one for the terminator. Going by the
        // message below, the flag marks a field or record terminator inside the content.
        const qsizetype length = unitLengthAndTerminator(QStringView(start, data), code, &terminator) + 1;
        *data++ = FieldTerminator;
        // The terminator is already written, but on this failure the whole record is dropped.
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
        // Capping keeps the start within five digits. A record this long is refused below anyway.
        putNumber(directory, std::min<qsizetype>(position, MaxRecordLength), 5);
        position += length;
    }
    // Here base counts characters, and these match units because the leader and directory are
    // ASCII.
    const qsizetype total = base + position + 1;
    if (total > MaxRecordLength) {
        m_lastError = QStringLiteral("记录长 %1，超过 ISO 2709 允许的 %2").arg(total).arg(MaxRecordLength);
        return {};
    }
    *directory = FieldTerminator;
    *data = RecordTerminator;
    // The leader is rebuilt with the total length in positions 0–4, positions 5–11 copied, the
    // base address in 12–16, and the rest copied.
    QChar* head = begin;
    putNumber(head, total, 5);
    std::copy(leader.begin() + 5, leader.begin() + 12, head);
    head += 7;
    putNumber(head, base, 5);
    std::copy(leader.begin() + 17, leader.end(), head);
    return record;
}

// Appends the encoded record to out and returns true. On any failure it returns false, leaves out
// at its earlier size and sets m_lastError. Units other than Unicode are encoded straight into
// bytes, with UTF-8 for TcUtf8 and the GBK writer for all others.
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
    // An upper bound in characters. Every field takes 3 for its indicators and terminator, even a
    // control field. Content is counted as in WriteIso2709.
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
    // The bound assumes at most 3 UTF-8 bytes or 2 GBK bytes per character. Text holding a
    // surrogate goes the text way instead. m_encoded only grows, so later records reuse it.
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
    // The leader and directory are reserved in out and filled in place. The data area is appended
    // from m_encoded only after every field has passed.
    const qsizetype mark = out.size();
    out.resize(mark + base);
    // out is not resized again before the end, so this pointer stays valid.
    char* directory = out.data() + mark + LeaderLength;
    const auto putNumber = [](char*& at, qsizetype value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            at[i] = char('0' + value % 10);
            value /= 10;
        }
        at += width;
    };
    // Drops all that this call appended and records the message.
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
        // A surrogate was met: everything appended is dropped and the record is written again as
        // text.
        if (!fits) {
            out.truncate(mark);
            return throughText();
        }
        // Here the length is in bytes, taken straight from the encoded data, plus the terminator.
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
    // The total is in bytes, since the leader and directory are single-byte.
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
    // position is exactly the number of bytes written to the area.
    out.append(area, position);
    out.append(char(RecordTerminator.unicode()));
    return true;
}

// Does nothing without a grid or without rows. The sorted rows replace the fields, which are then
// sorted by tag and by subfield.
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
    // Stored directly rather than through SetMarc, so the fields are not reparsed and the grid is
    // not refilled. A failed write leaves m_marc empty and m_lastError set.
    m_marc = WriteIso2709();
    m_marcPending = false;
}

} // namespace catalix::marc
