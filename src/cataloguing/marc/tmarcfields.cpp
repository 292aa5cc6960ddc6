// TMarc: adding, changing, finding and deleting fields and subfields.
#include "cataloguing/marc/tmarc.h"

#include <QDateTime>

#include <algorithm>

namespace catalix::marc {

// Reads the clock here and uses the overload below.
void TMarc::AddNewMarc(TMarcCategory category) {
    AddNewMarc(category, QDateTime::currentDateTime());
}

// The old fields go to the list's spares. Under mcUnKnown nothing else changes, not even the
// leader. Field 001 takes m_marcId when set, else the time: at 14:05:09 it reads "140509".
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

// The control flag comes from the tag under the dialect in force, so set the dialect before adding
// fields. A control field ignores the indicators and keeps blanks.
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

// The new field is the last one, so its content is split into subfields only when it is a data
// field and the text holds U+001F.
void TMarc::AddFieldByData(const QString& Name, const QString& Data, QChar Indicator1, QChar Indicator2) {
    AddField(Name, Indicator1, Indicator2);
    m_fields.Items(m_fields.Count() - 1)->SetData(Data);
}

// On an empty list Items(-1) gives nullptr, so nothing is added. A control field also ignores the
// call.
void TMarc::AddSubField(const QString& SubName, const QString& SubData) {
    if (TField* last = m_fields.Items(m_fields.Count() - 1)) {
        last->AddSubField(SubName, SubData);
    }
}

// exists is taken before any field is added. With IsNewF, the new field is last, so the
// two-argument AddSubField fills only it. Otherwise a missing tag gets one new field, and the loop
// then reaches every field with the tag.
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

// A text without U+001F on a data field that already has subfields leaves them in place, and
// Data() keeps rebuilding from them.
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

// Removes every field with the tag.
void TMarc::DelField(const QString& FieldName) {
    m_fields.RemoveIf([&FieldName](const TField& field) { return field.Name == FieldName; });
}

void TMarc::DelField(int Index) {
    m_fields.Delete(Index);
}

// A field with the tag that ends with no subfields is removed. This includes a field that had none
// to begin with, such as a control field.
void TMarc::DelSubField(const QString& FieldName, QChar SubFiledName) {
    m_fields.RemoveIf([&FieldName, SubFiledName](TField& field) {
        if (field.Name != FieldName) {
            return false;
        }
        field.DelSubField(SubFiledName);
        return field.SubFieldsCount() == 0;
    });
}

// The field stays even when no subfield is left.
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

// The tag is trimmed before the exact comparison, and only the first character of SubName is used:
// "ab" looks for code a.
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

// A blank code matches any field with the tag. Control fields have no subfields, so with any other
// code they never match.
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

// Each field with the tag is sorted on its own. Codes outside a to z, A and 0 to 9 are dropped, as
// are empty a, A and 9 subfields.
void TMarc::SortField(const QString& FieldName) {
    for (const auto& field : m_fields) {
        if (field->Name == FieldName) {
            field->SortSubField();
        }
    }
}

} // namespace catalix::marc
