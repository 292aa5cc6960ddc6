#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace catalix::opac {

// Hash table from string to string with a bucket count fixed at creation. Each bucket is a chain whose
// head is the item added last; GetKeys lists the buckets from 0 and each chain from its head, so the
// order of the keys depends on the bucket count and on the order of the Add calls.
class TStringDictionary {
public:
    // size: number of buckets; a size below 1 is taken as 1.
    explicit TStringDictionary(qsizetype size = 32);

    // Hash of a key: from 0, for each UTF-16 code unit rotate left by 2 bits and exclusive-or the unit.
    static std::uint32_t HashOf(QStringView key);
    // The bucket a key falls in for a given bucket count.
    static qsizetype BucketOf(QStringView key, qsizetype bucketCount);

    // Puts the pair at the head of its chain without looking for the key: the latest Add is found first.
    void Add(const QString& key, const QString& value);
    // Replaces the value of the first item found with this key, or adds the pair.
    void AddOrSetValue(const QString& key, const QString& value);
    // Replaces the value of the first item found; returns whether there was one.
    bool Modify(const QString& key, const QString& value);
    // Removes the first item found with this key; returns whether there was one.
    bool Remove(QStringView key);
    // The value of the first item found (keys compare exactly), empty when absent.
    QString ValueOf(QStringView key) const;
    bool ContainsKey(QStringView key) const;
    void Clear();
    // All keys, bucket by bucket from bucket 0, each chain from its head (duplicates included).
    QStringList GetKeys() const;

    qsizetype Count() const { return m_count; }
    qsizetype BucketCount() const { return static_cast<qsizetype>(m_heads.size()); }

private:
    static constexpr qsizetype NoItem = -1;

    struct THashItem {
        qsizetype Next = NoItem;
        QString Key;
        QString Value;
    };

    qsizetype find(QStringView key) const;

    std::vector<qsizetype> m_heads;
    std::vector<THashItem> m_items; // removed items are recycled through m_free
    qsizetype m_free = NoItem;
    qsizetype m_count = 0;
};

} // namespace catalix::opac
