#include "cataloguing/marc/tfield.h"

#include <algorithm>
#include <array>

namespace catalix::marc {

namespace {

// The interned texts live in static arrays and are handed out as raw data: copies share the
// characters without counting references.
struct InternedNames {
    char16_t codeChars[128]{};
    char16_t tagChars[1000 * 3]{};
    std::array<QString, 128> codes;
    std::array<QString, 1000> tags;

    InternedNames() {
        for (char16_t c = 0; c < 128; ++c) {
            codeChars[c] = c;
            codes[c] = QString::fromRawData(reinterpret_cast<const QChar*>(&codeChars[c]), 1);
        }
        for (int i = 0; i < 1000; ++i) {
            char16_t* tag = &tagChars[i * 3];
            tag[0] = char16_t(u'0' + i / 100);
            tag[1] = char16_t(u'0' + i / 10 % 10);
            tag[2] = char16_t(u'0' + i % 10);
            tags[size_t(i)] = QString::fromRawData(reinterpret_cast<const QChar*>(tag), 3);
        }
    }
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Subfields are a few characters long: a plain walk beats the library's vector search, whose set-up
// costs more than such a piece.
qsizetype delimiterFrom(QStringView text, qsizetype from) {
    const auto found = std::find(text.begin() + from, text.end(), SubFieldDelimiter);
    return found == text.end() ? -1 : found - text.begin();
}

} // namespace

QString InternedName(QStringView name) {
    static const InternedNames names;
    if (name.size() == 1 && name[0].unicode() < 128) {
        return names.codes[name[0].unicode()];
    }
    if (name.size() == 3 && isDigit(name[0]) && isDigit(name[1]) && isDigit(name[2])) {
        return names.tags[size_t((name[0].unicode() - u'0') * 100 + (name[1].unicode() - u'0') * 10 +
                                 (name[2].unicode() - u'0'))];
    }
    return name.toString();
}

QStringView TrimmedBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20) {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= 0x20) {
        --last;
    }
    return text.mid(first, last - first);
}

QString TrimBlanks(QStringView text) {
    return TrimmedBlanks(text).toString();
}

void AssignText(QString& target, QStringView text) {
    // An empty text keeps toString()'s null or empty; a shared target is not written through.
    if (text.isEmpty() || !target.isDetached() || target.capacity() < text.size()) {
        target = text.toString();
        return;
    }
    target.resize(text.size());
    std::copy(text.begin(), text.end(), target.data());
}

QString TField::Data() const {
    if (m_control || m_subFields.Count() == 0) {
        return m_data;
    }
    qsizetype size = 0;
    for (const auto& sub : m_subFields) {
        size += 1 + sub->Name.size() + sub->Data.size();
    }
    QString text;
    text.reserve(size);
    for (const auto& sub : m_subFields) {
        text.append(SubFieldDelimiter);
        text.append(sub->Name);
        text.append(sub->Data);
    }
    m_data = text;
    return text;
}

void TField::SetData(const QString& text) {
    if (m_control || text.isEmpty() || !text.contains(SubFieldDelimiter)) {
        m_data = text;
        return;
    }
    SetData(QStringView(text));
}

void TField::SetData(QStringView text) {
    if (m_control || text.isEmpty()) {
        AssignText(m_data, text);
        return;
    }
    const qsizetype firstDelimiter = delimiterFrom(text, 0);
    if (firstDelimiter < 0) {
        // Text without subfields leaves the subfields as they are.
        AssignText(m_data, text);
        return;
    }
    // The text itself is never read back while there are subfields (Data() rebuilds it from them),
    // so it is not kept (its storage is, for the next text); the subfields below are never fewer
    // than one.
    m_data.truncate(0);
    m_subFields.ClearAll();
    // The text is meant to begin with the delimiter: its first character is dropped whatever it is,
    // and every piece up to the next delimiter (or the end) is one subfield, code first.
    const QStringView rest = text.mid(1);
    qsizetype start = 0;
    while (start <= rest.size()) {
        qsizetype next = start < rest.size() ? delimiterFrom(rest, start) : -1;
        if (next < 0) {
            next = rest.size();
        }
        const QStringView piece = rest.mid(start, next - start);
        TSubField* sub = m_subFields.AddNew();
        sub->Name = InternedName(piece.left(1));
        AssignText(sub->Data, TrimmedBlanks(piece.mid(1)));
        start = next + 1;
    }
}

void TField::AddSubField(const QString& SubName, const QString& SubData) {
    if (m_control) {
        return;
    }
    auto* sub = new TSubField;
    sub->Name = SubName;
    sub->Data = SubData;
    m_subFields.Add(sub);
}

TSubField* TField::GetSubField(int index) const {
    return m_subFields.Items(index);
}

TStrArr TField::GetSubFieldData(QChar SubName) const {
    TStrArr values;
    for (const auto& sub : m_subFields) {
        if (IsCode(sub->Name, SubName)) {
            values << sub->Data;
        }
    }
    if (values.isEmpty()) {
        values << QString();
    }
    return values;
}

bool TField::DelSubField(QChar SubFiledName) {
    const bool deleted =
        m_subFields.RemoveIf([SubFiledName](const TSubField& sub) { return IsCode(sub.Name, SubFiledName); }) > 0;
    if (deleted) {
        afterSubFieldRemoval();
    }
    return deleted;
}

bool TField::DelSubField(int Index) {
    if (!m_subFields.Items(Index)) {
        return false;
    }
    m_subFields.Delete(Index);
    afterSubFieldRemoval();
    return true;
}

bool TField::UptSubField(QChar SubFiledName, const QString& SubData) {
    bool changed = false;
    for (const auto& sub : m_subFields) {
        if (IsCode(sub->Name, SubFiledName)) {
            sub->Data = SubData;
            changed = true;
        }
    }
    return changed;
}

bool TField::UptSubField(int Index, const QString& SubData) {
    TSubField* sub = m_subFields.Items(Index);
    if (!sub) {
        return false;
    }
    sub->Data = SubData;
    return true;
}

void TField::ClearSubField() {
    m_subFields.ClearAll();
    afterSubFieldRemoval();
}

void TField::afterSubFieldRemoval() {
    // Without this the content would fall back to the text stored before the removal and bring the
    // removed subfields back into the written record.
    if (m_subFields.Count() == 0) {
        m_data.clear();
    }
}

void TField::SortSubField() {
    if (m_control) {
        return;
    }
    QString text;
    const auto appendWhere = [this, &text](auto&& wanted) {
        for (const auto& sub : m_subFields) {
            if (wanted(*sub)) {
                text.append(SubFieldDelimiter);
                text.append(sub->Name);
                text.append(sub->Data);
            }
        }
    };
    for (const QChar lead : {QChar(u'a'), QChar(u'A'), QChar(u'9')}) {
        appendWhere([lead](const TSubField& sub) { return IsCode(sub.Name, lead) && !sub.Data.isEmpty(); });
    }
    for (char16_t letter = u'b'; letter <= u'z'; ++letter) {
        appendWhere([letter](const TSubField& sub) { return sub.Name.startsWith(QChar(letter)); });
    }
    for (char16_t digit = u'0'; digit <= u'8'; ++digit) {
        appendWhere([digit](const TSubField& sub) { return IsCode(sub.Name, QChar(digit)); });
    }
    if (text.isEmpty()) {
        // Every subfield was dropped: an empty text would otherwise leave them all in place.
        ClearSubField();
        return;
    }
    SetData(text);
}

void TField::Exchange(int Index1, int Index2) {
    m_subFields.Exchange(Index1, Index2);
}

void TField::Recycle() {
    Name.clear();
    Dsp.clear();
    ChineseName.clear();
    Indicator1 = u' ';
    Indicator2 = u' ';
    m_data.truncate(0);
    m_subFields.ClearAll();
    m_control = false;
}

} // namespace catalix::marc
