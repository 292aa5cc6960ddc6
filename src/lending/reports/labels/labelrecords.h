#pragma once

#include "db/database.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>

namespace lendora::reports::labels {

// What an item's labels show.
struct ItemLabel {
    QString number;      // 书籍编号: the barcode
    QString title;       // 书籍名称
    QString site;        // 馆藏地
    QString callNumber;  // 索取号
    QString classNumber; // 中图分类
    QString sequence;    // 种次号
    QString volume;      // 分卷册号
};

// What a reader's card shows.
struct ReaderCard {
    QString number; // 读者编号: the barcode
    QString name;
    QString type;
    QString department;
    QDate validUntil; // the last day the card is valid: the day before 有效日期
    QByteArray photo; // picture file bytes, empty when none
};

// The lines of a spine label, top to bottom: the class number, the book-sequence number and the
// volume when there is one. The call number is split at its first "/"; without one (or when it
// is empty) the class number and book-sequence number columns are used.
QStringList spineLines(const ItemLabel& item);

// Reads what labels and cards show. Numbers come back in the order asked for; numbers that name
// no record are listed in `missing`.
class LabelSource {
public:
    explicit LabelSource(db::Database& db)
        : m_db(db) {}

    template <class T>
    struct Found {
        QList<T> records;
        QStringList missing;
    };

    // Books (书籍资料) first; numbers that name no book are looked for among the periodicals.
    db::DbResult<Found<ItemLabel>> items(const QStringList& numbers);
    db::DbResult<Found<ReaderCard>> readers(const QStringList& numbers);

    // Numbers from FROM to TO inclusive, in number order. Numbers of the same width compare as
    // texts, so "B0009".."B0012" holds B0010; a range over numbers of the width of FROM and TO.
    db::DbResult<QStringList> itemNumbersInRange(const QString& from, const QString& to);
    db::DbResult<QStringList> readerNumbersInRange(const QString& from, const QString& to);
    // Items catalogued (入库时间) and cards issued (办证日期) from `from` to `to`, inclusive.
    db::DbResult<QStringList> itemNumbersAdded(const QDate& from, const QDate& to);
    db::DbResult<QStringList> readerNumbersIssued(const QDate& from, const QDate& to);
    // The first column of a single read-only query, in its order; the engine refuses any write
    // while it runs. Empty values are skipped and repeats kept once.
    db::DbResult<QStringList> numbersOfQuery(const QString& statement);

private:
    db::DbResult<QStringList> numbers(const QString& sql, const QVariantList& params);
    db::Database& m_db;
};

// Parses "FROM..TO"; nothing when either end is empty or the separator is missing.
std::optional<std::pair<QString, QString>> parseRange(const QString& text);

} // namespace lendora::reports::labels
