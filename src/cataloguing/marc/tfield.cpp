#include "cataloguing/marc/tfield.h"

namespace catalix::marc {

QString TrimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20) {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= 0x20) {
        --last;
    }
    return text.mid(first, last - first).toString();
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
    m_data = text;
    if (m_control || text.isEmpty()) {
        return;
    }
    const qsizetype firstDelimiter = text.indexOf(SubFieldDelimiter);
    if (firstDelimiter < 0) {
        // Text without subfields leaves the subfields as they are.
        return;
    }
    m_subFields.ClearAll();
    // The text is meant to begin with the delimiter: its first character is dropped whatever it is,
    // and every piece up to the next delimiter (or the end) is one subfield, code first.
    const QStringView rest = QStringView(text).mid(1);
    qsizetype start = 0;
    while (start <= rest.size()) {
        qsizetype next = rest.indexOf(SubFieldDelimiter, start);
        if (next < 0) {
            next = rest.size();
        }
        const QStringView piece = rest.mid(start, next - start);
        auto* sub = new TSubField;
        sub->Name = piece.left(1).toString();
        sub->Data = TrimBlanks(piece.mid(1));
        m_subFields.Add(sub);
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

} // namespace catalix::marc
