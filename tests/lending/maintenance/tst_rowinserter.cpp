#include "core/money.h"
#include "lending/maintenance/rowinserter.h"
#include "support/testdatabase.h"

#include <QSqlRecord>
#include <QTest>

using namespace lendora;
using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

namespace {

// The book columns an import writes, one of each kind of column.
const QStringList kColumns{u"书籍编号"_s, u"书籍名称"_s, u"馆藏总量"_s, u"价格"_s,
                           u"入库时间"_s, u"是否注销"_s, u"备注"_s,     u"选中"_s};

// A stored row as the engine gives it back, each value with its type, without the key.
QString storedRow(db::Database& db, const QString& key) {
    // Every column but the key, in kColumns order, so rows A and B compare as equal when their
    // values match; a missing row reads as <no row>.
    db::Query q(db, u"SELECT "_s + kColumns.mid(1).join(u", "_s) + u" FROM 书籍资料 WHERE 书籍编号 = ?"_s, {key});
    if (!q.exec() || !q.next()) {
        return u"<no row>"_s;
    }
    QStringList values;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        const QVariant v = record.value(i);
        // The type name goes before the value, so an int 3 and a string "3" render differently,
        // and null is kept apart from empty text.
        values << (v.isNull() ? u"<null>"_s : QString::fromLatin1(v.typeName()) + u':' + v.toString());
    }
    return values.join(u" | "_s);
}

int rowCount(db::Database& db, const QString& table) {
    return db.scalar(u"SELECT COUNT(*) FROM "_s + table).value().toInt();
}

} // namespace

// Lets QVariantList serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(QVariantList)

// Rows stored by the import's inserter: the same values as a plain INSERT stores, and a failing row
// named wherever it falls in the batches the server gets.
class tst_RowInserter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedAsAPlainInsertStoresThem_data();
    void storedAsAPlainInsertStoresThem();
    void failingRowIsNamed_data();
    void failingRowIsNamed();
};

void tst_RowInserter::storedAsAPlainInsertStoresThem_data() {
    QTest::addColumn<QVariantList>("values"); // after the key, in kColumns order
    const QVariant nullText = QVariant(QString());
    const QVariant emptyText = QVariant(QString::fromLatin1("", 0));
    // Values after the key: name, total, price as Money, date, the cancelled flag, the note and
    // the selected flag.
    QTest::newRow("the import's own kinds") << QVariantList{
        u"红楼梦"_s, qint64(3), QVariant::fromValue(Money::fromYuan(25)), QDate(2024, 3, 5), false, emptyText, 0};
    // 价格 is the one column that refuses no value.
    QTest::newRow("null and empty texts, no values") << QVariantList{
        emptyText, QVariant(), QVariant::fromValue(Money()), QVariant(), QVariant(), nullText, QVariant()};
    // Plain int, double and QDateTime where the import's own kinds would go, with padded and
    // multi-line text.
    QTest::newRow("int, double, date and time, yes") << QVariantList{
        u"  留空格  "_s, 7, 12.75, QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)), true, u"备注\n第二行"_s, qint64(1)};
    QTest::newRow("texts where numbers go")
        << QVariantList{u"书"_s, u"5"_s, u"3.5"_s, u"2001-05-01"_s, u"0"_s, u"x"_s, u"1"_s};
}

void tst_RowInserter::storedAsAPlainInsertStoresThem() {
    QFETCH(QVariantList, values);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    db::Database& db = t.db();
    {
        db::Transaction transaction(db);
        // Row A goes in by plain INSERT, row B through the inserter, both in the same transaction,
        // which commits only after finish.
        const QVariantList plain = QVariantList{u"A"_s} + values;
        QVERIFY(db.exec(u"INSERT INTO 书籍资料 ("_s + kColumns.join(u", "_s) + u") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                        plain));
        RowInserter inserter(db, u"书籍资料"_s, kColumns);
        // add and finish give back no failure when the row is stored; finish writes whatever the
        // batches still hold.
        QVERIFY(!inserter.add(1, QVariantList{u"B"_s} + values));
        QVERIFY(!inserter.finish());
        QVERIFY(transaction.commit().ok());
    }
    QCOMPARE(storedRow(db, u"B"_s), storedRow(db, u"A"_s));
}

void tst_RowInserter::failingRowIsNamed_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("failing"); // 0: none
    // 2 * batch + 7 rows fill two whole batches and leave 7 for the short one; the failing rows
    // sit at 1, batch, batch + 1 and 2 * batch + 5, each edge of a batch.
    const int batch = RowInserter::kServerBatchRows;
    QTest::newRow("all stored, the last batch short") << 2 * batch + 7 << 0;
    QTest::newRow("first row") << 2 * batch + 7 << 1;
    QTest::newRow("last row of a full batch") << 2 * batch + 7 << batch;
    QTest::newRow("first row of the next batch") << 2 * batch + 7 << batch + 1;
    QTest::newRow("in the short batch written at the end") << 2 * batch + 7 << 2 * batch + 5;
}

void tst_RowInserter::failingRowIsNamed() {
    QFETCH(int, rows);
    QFETCH(int, failing);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    db::Database& db = t.db();
    QVERIFY(db.exec(u"CREATE TABLE 导入检查 (编号 INTEGER NOT NULL UNIQUE, 名称 VARCHAR(20))"_s));
    // Key 0 already exists, so the failing row, which writes key 0, breaks the unique rule.
    QVERIFY(db.exec(u"INSERT INTO 导入检查 (编号, 名称) VALUES (?, ?)"_s, {0, u"已有"_s}));
    const bool embedded = db.engine() == db::Engine::Sqlite;
    // cache_size is read only on SQLite, to compare after the import.
    const QVariant cacheBefore = embedded ? db.scalar(u"PRAGMA cache_size"_s).value() : QVariant();

    std::optional<RowInserter::Failure> failure;
    {
        db::Transaction transaction(db);
        RowInserter inserter(db, u"导入检查"_s, {u"编号"_s, u"名称"_s});
        // Worksheet rows are numbered from 2, under the header.
        for (int i = 1; i <= rows && !failure; ++i) {
            // For example, failing = batch + 1 sends key 0 as worksheet row batch + 2; the loop
            // stops at the first failure.
            failure = inserter.add(i + 1, {i == failing ? 0 : i, u"第%1行"_s.arg(i)});
        }
        // finish runs only when every add succeeded, and the commit only when finish did too;
        // otherwise the transaction leaves scope uncommitted, and the count of 1 below shows that
        // no row stayed.
        if (!failure) {
            failure = inserter.finish();
        }
        if (!failure) {
            QVERIFY(transaction.commit().ok());
        }
    }
    if (failing == 0) {
        QVERIFY2(!failure, failure ? qPrintable(failure->error.description) : "");
        // rows + 1 counts the row that was there before; the last row's name shows the short batch
        // was written by finish.
        QCOMPARE(rowCount(db, u"导入检查"_s), rows + 1);
        QCOMPARE(db.scalar(u"SELECT 名称 FROM 导入检查 WHERE 编号 = ?"_s, {rows}).value().toString(),
                 u"第%1行"_s.arg(rows));
    } else {
        QVERIFY(failure);
        // The failure names the worksheet row, which is one more than the loop index.
        QCOMPARE(failure->row, qint64(failing + 1));
        QCOMPARE(failure->error.code, int(db::DbError::Duplicate));
        QVERIFY(!failure->error.description.isEmpty());
        QCOMPARE(rowCount(db, u"导入检查"_s), 1);
    }
    if (embedded) {
        // The larger page cache is the import's alone.
        QCOMPARE(db.scalar(u"PRAGMA cache_size"_s).value(), cacheBefore);
    }
}

QTEST_GUILESS_MAIN(tst_RowInserter)
#include "tst_rowinserter.moc"
