#pragma once

#include "cataloguing/marc/marcconst.h"

#include <QString>

#include <memory>
#include <vector>

namespace catalix::marc {

// An ordered list that owns its items: deleting, replacing or clearing frees them. Index arguments
// outside the list are ignored (and Items gives nullptr) instead of failing.
template <typename T>
class TOwnedList {
public:
    TOwnedList() = default;
    Q_DISABLE_COPY_MOVE(TOwnedList)

    // Appends the item, taking ownership; returns its index.
    int Add(T* item) {
        m_items.emplace_back(item);
        return static_cast<int>(m_items.size()) - 1;
    }
    void Delete(int index) {
        if (valid(index)) {
            m_items.erase(m_items.begin() + index);
        }
    }
    // Empties the list. The items are kept aside and handed out again by AddNew, which is what
    // reading record after record into one object lives on.
    void ClearAll() {
        for (auto& item : m_items) {
            m_spare.push_back(std::move(item));
        }
        m_items.clear();
    }
    // Appends a new item in its initial state and returns it.
    T* AddNew() {
        if (m_spare.empty()) {
            m_items.push_back(std::make_unique<T>());
        } else {
            m_items.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
            m_items.back()->Recycle();
        }
        return m_items.back().get();
    }
    void Exchange(int index1, int index2) {
        if (valid(index1) && valid(index2)) {
            std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
        }
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    T* Items(int index) const { return valid(index) ? m_items[static_cast<size_t>(index)].get() : nullptr; }
    // Replaces the item at the index, freeing the old one.
    void SetItems(int index, T* item) {
        if (valid(index)) {
            m_items[static_cast<size_t>(index)].reset(item);
        } else {
            delete item;
        }
    }

    // Range access for loops over the items in order.
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    // Reorders the items, keeping equal ones in their order.
    template <typename Less>
    void StableSort(Less less) {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&less](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return less(*a, *b); });
    }
    // Removes the items the predicate selects; returns how many went.
    template <typename Pred>
    int RemoveIf(Pred pred) {
        const auto first = std::remove_if(m_items.begin(), m_items.end(),
                                          [&pred](const std::unique_ptr<T>& item) { return pred(*item); });
        const int removed = static_cast<int>(m_items.end() - first);
        m_items.erase(first, m_items.end());
        return removed;
    }

private:
    bool valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_items.size(); }

    std::vector<std::unique_ptr<T>> m_items;
    std::vector<std::unique_ptr<T>> m_spare;
};

class TSubField {
public:
    QString Name; // the one-character subfield code
    QString Dsp;  // display name; nothing fills it yet
    QString Data; // the value

    // Back to the initial state, but for the storage of the value: the next record read into the
    // subfield writes its value there without allocating.
    void Recycle() {
        Name.clear();
        Dsp.clear();
        Data.truncate(0);
    }
};

using Tsubfields = TOwnedList<TSubField>;

// One field: a tag, two indicators and either subfields (data field) or raw content (control field).
class TField {
public:
    TField() = default;
    Q_DISABLE_COPY_MOVE(TField)

    QString Name;        // the tag, three characters
    QString Dsp;         // long display name from the definition table
    QString ChineseName; // short display name from the definition table
    QChar Indicator1{u' '};
    QChar Indicator2{u' '};

    // Content: for a data field each subfield as U+001F, code and value; for a control field the raw
    // text. Writing it on a data field splits it into subfields when it holds U+001F; reading it
    // rebuilds the text from the subfields when there is at least one.
    QString Data() const;
    void SetData(const QString& text);
    void SetData(QStringView text);

    // A control field keeps its content as written and has no subfields. The record sets this from
    // the tag and its dialect when it creates the field.
    bool IsControl() const { return m_control; }
    void SetControl(bool control) { m_control = control; }

    Tsubfields& SubFields() { return m_subFields; }
    const Tsubfields& SubFields() const { return m_subFields; }
    int SubFieldsCount() const { return m_subFields.Count(); }

    void AddSubField(const QString& SubName, const QString& SubData);
    // nullptr when the index is outside the list.
    TSubField* GetSubField(int index) const;
    // The values of every subfield with the code, in order; one empty string when there is none.
    TStrArr GetSubFieldData(QChar SubName) const;
    // Deletes every subfield with the code; true when one was deleted.
    bool DelSubField(QChar SubFiledName);
    // Deletes the subfield at the index; false when the index is outside the list.
    bool DelSubField(int Index);
    // Sets the value of every subfield with the code; true when one was changed.
    bool UptSubField(QChar SubFiledName, const QString& SubData);
    bool UptSubField(int Index, const QString& SubData);
    // A code written as u'a' would otherwise pick the index overloads.
    bool DelSubField(char16_t SubFiledName) { return DelSubField(QChar(SubFiledName)); }
    bool UptSubField(char16_t SubFiledName, const QString& SubData) {
        return UptSubField(QChar(SubFiledName), SubData);
    }
    void ClearSubField();
    // Puts the subfields in cataloguing order: non-empty a, A and 9 first, then b to z, then 0 to 8.
    // Subfields of any other code and empty a, A and 9 are dropped.
    void SortSubField();
    void Exchange(int Index1, int Index2);

    // Back to the initial state.
    void Recycle();

private:
    void afterSubFieldRemoval();

    mutable QString m_data;
    Tsubfields m_subFields;
    bool m_control = false;
};

using TMarcFields = TOwnedList<TField>;

// Shared copies of the texts every record repeats (one-character subfield codes, three-digit tags),
// so that reading a record does not allocate them again and again.
QString InternedName(QStringView name);

// Removes characters up to U+0020 (blanks and control characters) from both ends.
QString TrimBlanks(QStringView text);
QStringView TrimmedBlanks(QStringView text);
// target = text.toString(), in the storage the target already has when it is its own and large enough.
void AssignText(QString& target, QStringView text);
// True when the subfield code is exactly the character.
inline bool IsCode(const QString& name, QChar code) {
    return name.size() == 1 && name.front() == code;
}

} // namespace catalix::marc
