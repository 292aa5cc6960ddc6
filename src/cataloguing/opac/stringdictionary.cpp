/*
 * A string-to-string hash table with separate chaining. Items live in one vector, and each bucket
 * head and each Next holds an index into it, with NoItem ending a chain. Removed slots are
 * threaded through Next into a free list that Add reuses before growing the vector. The buckets
 * are sized once in the constructor and only refilled by Clear, so chains lengthen as items are
 * added.
 */
#include "cataloguing/opac/stringdictionary.h"

#include <algorithm>
#include <bit>

namespace catalix::opac {

// A size of zero or less still gives one bucket, so BucketOf never divides by zero.
TStringDictionary::TStringDictionary(qsizetype size)
    : m_heads(static_cast<std::size_t>(std::max<qsizetype>(size, 1)), NoItem) {}

std::uint32_t TStringDictionary::HashOf(QStringView key) {
    std::uint32_t hash = 0;
    for (const QChar c : key) {
        // Each UTF-16 unit is XORed into the hash after a two-bit left rotation: "AB" gives 0x41,
        // then 0x104 ^ 0x42 = 0x146.
        hash = std::rotl(hash, 2) ^ c.unicode();
    }
    return hash;
}

qsizetype TStringDictionary::BucketOf(QStringView key, qsizetype bucketCount) {
    // With seven buckets, 0x146 (326) falls into bucket 326 % 7 = 4.
    return static_cast<qsizetype>(HashOf(key) % static_cast<std::uint32_t>(std::max<qsizetype>(bucketCount, 1)));
}

// Add does not look for the key first. A second Add of the same key puts a newer item in front,
// which find returns. Once that item is removed, the older one is found again, and m_count counts
// both.
void TStringDictionary::Add(const QString& key, const QString& value) {
    qsizetype index = m_free;
    if (index != NoItem) {
        m_free = m_items[static_cast<std::size_t>(index)].Next;
    } else {
        index = static_cast<qsizetype>(m_items.size());
        m_items.emplace_back();
    }
    qsizetype& head = m_heads[static_cast<std::size_t>(BucketOf(key, BucketCount()))];
    // The item reference is taken after emplace_back, because growing the vector can move its
    // elements.
    THashItem& item = m_items[static_cast<std::size_t>(index)];
    item.Key = key;
    item.Value = value;
    item.Next = head;
    head = index;
    ++m_count;
}

qsizetype TStringDictionary::find(QStringView key) const {
    qsizetype index = m_heads[static_cast<std::size_t>(BucketOf(key, BucketCount()))];
    while (index != NoItem) {
        const THashItem& item = m_items[static_cast<std::size_t>(index)];
        if (item.Key == key) {
            return index;
        }
        index = item.Next;
    }
    return NoItem;
}

void TStringDictionary::AddOrSetValue(const QString& key, const QString& value) {
    if (!Modify(key, value)) {
        Add(key, value);
    }
}

bool TStringDictionary::Modify(const QString& key, const QString& value) {
    const qsizetype index = find(key);
    if (index == NoItem) {
        return false;
    }
    m_items[static_cast<std::size_t>(index)].Value = value;
    return true;
}

bool TStringDictionary::Remove(QStringView key) {
    // Holding a pointer to the link being followed lets one step unlink a match, whether it is the
    // bucket head or a Next inside the chain.
    qsizetype* link = &m_heads[static_cast<std::size_t>(BucketOf(key, BucketCount()))];
    while (*link != NoItem) {
        const qsizetype index = *link;
        THashItem& item = m_items[static_cast<std::size_t>(index)];
        if (item.Key == key) {
            *link = item.Next;
            // The strings are released, but the slot stays in m_items for Add to reuse.
            item.Key.clear();
            item.Value.clear();
            item.Next = m_free;
            m_free = index;
            --m_count;
            return true;
        }
        link = &item.Next;
    }
    return false;
}

QString TStringDictionary::ValueOf(QStringView key) const {
    const qsizetype index = find(key);
    return index == NoItem ? QString() : m_items[static_cast<std::size_t>(index)].Value;
}

bool TStringDictionary::ContainsKey(QStringView key) const {
    return find(key) != NoItem;
}

void TStringDictionary::Clear() {
    std::fill(m_heads.begin(), m_heads.end(), NoItem);
    // Dropping every item resets the indices, so the free list must be emptied as well.
    m_items.clear();
    m_free = NoItem;
    m_count = 0;
}

QStringList TStringDictionary::GetKeys() const {
    QStringList keys;
    keys.reserve(m_count);
    // Keys come out bucket by bucket, newest first within each bucket, not in insertion order.
    for (const qsizetype head : m_heads) {
        for (qsizetype index = head; index != NoItem; index = m_items[static_cast<std::size_t>(index)].Next) {
            keys << m_items[static_cast<std::size_t>(index)].Key;
        }
    }
    return keys;
}

} // namespace catalix::opac
