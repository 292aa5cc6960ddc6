/*
 * Checks ItemService, which adds, edits, renumbers, withdraws, removes, searches and loads book
 * and periodical records and proposes accession numbers from a running counter kept in the system
 * table. init gives every case a new TestDatabase and cleanup drops it, so no case sees another's
 * rows or counter; a single MockClock is the time source for the fixture's services. Helpers set
 * the numbering columns, build a full record from the kind's field defaults, pre-store numbered
 * rows and read columns back. Each case checks the ItemOutcome first, then the stored rows and
 * counter directly. One case runs several threads, each on its own connection, to show concurrent
 * adds never store one number twice.
 */
#include "lending/catalogue/itemservice.h"
#include "support/testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

using namespace lendora;
using namespace lendora::catalogue;
using namespace Qt::StringLiterals;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

// Writes prefix, an empty suffix, width and running counter into the kind's numbering columns of
// the system table. The column names come from accessionColumns, so one helper serves books and
// periodicals. On failure QVERIFY records it and returns from this helper, not from the calling
// test.
void setNumbering(db::Database& db, const ItemKind& kind, const QString& prefix, int width, qint64 counter) {
    const db::AccessionColumns& c = db::accessionColumns(kind.accession);
    QVERIFY(db.exec(u"UPDATE system SET %1 = ?, %2 = '', %3 = ?, %4 = ?"_s.arg(c.prefixColumn, c.suffixColumn,
                                                                               c.widthColumn, c.counterColumn),
                    {prefix, width, counter})
                .ok());
}

// Builds a complete record for a kind: each field gets its opening value, or its clear value when
// it has no opening value. Then the number, the title, the price as the text 25.50, an intake date
// and not-withdrawn are laid over it. The price is text so the service's own number parsing runs;
// rowCountOptions expects it stored as 25.5.
QVariantHash record(const ItemKind& kind, const QString& number, const QString& title = u"红楼梦"_s) {
    QVariantHash v;
    for (const ItemField& f : kind.fields) {
        v.insert(f.column, f.openingValue.isEmpty() ? f.clearValue : f.openingValue);
    }
    v.insert(kind.numberColumn, number);
    v.insert(kind.titleColumn, title);
    v.insert(u"价格"_s, u"25.50"_s);
    v.insert(u"入库时间"_s, QDate(2026, 3, 2));
    v.insert(u"是否注销"_s, false);
    return v;
}

// An add of one row of `record`.
AddRequest adding(const ItemKind& kind, const QString& number, const QString& title = u"红楼梦"_s) {
    AddRequest r;
    r.values = record(kind, number, title);
    return r;
}

// Runs the query and returns the first column of every row as text, in query order; no rows gives
// an empty list.
QStringList column(db::Database& db, const QString& sql) {
    db::Query q(db, sql);
    q.exec();
    QStringList list;
    while (q.next()) {
        list << q.value(0).toString();
    }
    return list;
}

// Reads the kind's running counter straight from the system table, bypassing the service.
qint64 counter(db::Database& db, const ItemKind& kind) {
    return db.scalar(u"SELECT %1 FROM system"_s.arg(db::accessionColumns(kind.accession).counterColumn))
        .value()
        .toLongLong();
}

// Stores book rows numbered like the desk's own (TS + 6 digits) for the running numbers of `ranges`:
// "1-3,11" stores 1, 2, 3 and 11, as an import or a typed save would have left them.
bool storeNumbers(db::Database& db, const QString& ranges) {
    // Every row of the batch is written in one transaction, and true is returned only when all
    // inserts and the commit succeed.
    db::Transaction tx(db);
    for (const QString& part : ranges.split(u',', Qt::SkipEmptyParts)) {
        // A part with no dash has the same first and last end, so "11" stores the single number
        // 11.
        const QStringList ends = part.split(u'-');
        for (qint64 n = ends.first().toLongLong(); n <= ends.last().toLongLong(); ++n) {
            // Width 8 counts the prefix, so running number 4 becomes TS000004.
            if (!db.exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES (?, '已有')"_s,
                         {db::formatAccessionNumber(u"TS"_s, n, {}, 8)})
                     .ok()) {
                return false;
            }
        }
    }
    return tx.commit().ok();
}

// Writes a file of exactly size bytes of 'x' into the temporary directory; the size is in the name
// so files of different sizes do not collide.
QString fileOfSize(QTemporaryDir& dir, qint64 size) {
    const QString path = dir.filePath(u"cover%1.jpg"_s.arg(size));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return path;
}

} // namespace

class TestItemService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Shared by every service the fixture builds; the threaded case gives each desk its own clock.
    const MockClock m_clock;

    db::Database& db() { return m_db->db(); }

private slots:
    // Every case starts on a library database of its own.
    void init() {
        m_db = std::make_unique<TestDatabase>();
        LENDORA_VERIFY_DB(*m_db);
    }
    void cleanup() { m_db.reset(); }

    // Every row-count option writes its rows with their numbers, volume labels and sequence
    // numbers, and moves the counter past them.
    void rowCountOptions_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("volumes");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<qint64>("counterAfter");
        // Sequence modes travel through the data table as ints and are cast back to
        // db::SequenceMode in the test.
        const int inc = int(db::SequenceMode::Increment);
        const int keep = int(db::SequenceMode::Keep);
        // clang-format off
        QTest::newRow("single, typed number") << int(RowOption::Single) << QString() << QString() << inc
            << QStringList{u"MY-1"_s} << QStringList{u"精装本"_s} << QStringList{u"I247/5"_s} << qint64(41);
        // Three copies from counter 40 take TS000040 to TS000042; under Increment each copy's
        // sequence number and call number go up by one from 5, and the counter ends at 43.
        QTest::newRow("three copies, increment") << int(RowOption::Copies) << u"3"_s << QString() << inc
            << QStringList{u"TS000040"_s, u"TS000041"_s, u"TS000042"_s}
            << QStringList{u"精装本"_s, u"精装本"_s, u"精装本"_s}
            << QStringList{u"I247/5"_s, u"I247/6"_s, u"I247/7"_s} << qint64(43);
        // Volumes label each row 第N plus the unit; Keep gives every row the same call number
        // I247/5.
        QTest::newRow("two volumes 集, keep") << int(RowOption::Volumes) << u"2"_s << u"集"_s << keep
            << QStringList{u"TS000040"_s, u"TS000041"_s} << QStringList{u"第1集"_s, u"第2集"_s}
            << QStringList{u"I247/5"_s, u"I247/5"_s} << qint64(42);
        QTest::newRow("上下册") << int(RowOption::TwoParts) << QString() << QString() << keep
            << QStringList{u"TS000040"_s, u"TS000041"_s} << QStringList{u"上册"_s, u"下册"_s}
            << QStringList{u"I247/5"_s, u"I247/5"_s} << qint64(42);
        QTest::newRow("上中下册") << int(RowOption::ThreeParts) << QString() << QString() << keep
            << QStringList{u"TS000040"_s, u"TS000041"_s, u"TS000042"_s} << QStringList{u"上册"_s, u"中册"_s, u"下册"_s}
            << QStringList{u"I247/5"_s, u"I247/5"_s, u"I247/5"_s} << qint64(43);
        // clang-format on
    }
    void rowCountOptions() {
        QFETCH(int, option);
        QFETCH(QString, count);
        QFETCH(QString, unit);
        QFETCH(int, mode);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, volumes);
        QFETCH(QStringList, calls);
        QFETCH(qint64, counterAfter);
        // All rows start from the same request: class I247, sequence 5, call number I247/5 and the
        // volume label 精装本, which only Single and Copies keep.
        const ItemKind& kind = bookKind();
        setNumbering(db(), kind, u"TS"_s, 8, 40);
        ItemService s(db(), m_clock, kind);
        AddRequest r = adding(kind, u"MY-1"_s);
        r.values.insert(u"中图分类"_s, u"I247"_s);
        r.values.insert(u"种次号"_s, u"5"_s);
        r.values.insert(u"索取号"_s, u"I247/5"_s);
        r.values.insert(u"分卷册号"_s, u"精装本"_s);
        r.option = RowOption(option);
        r.count = count;
        r.unit = unit;
        r.mode = db::SequenceMode(mode);
        // The counter value the desk was shown; the generated numbers start here and the counter
        // ends at taken plus the number of rows.
        r.taken = 40;
        const ItemOutcome o = s.add(r);
        QVERIFY2(o.ok(), qPrintable(o.message + o.notice.text));
        QCOMPARE(o.message, u"保存成功"_s);
        QCOMPARE(column(db(), u"SELECT 书籍编号 FROM 书籍资料 ORDER BY 书籍编号"_s), numbers);
        QCOMPARE(column(db(), u"SELECT 分卷册号 FROM 书籍资料 ORDER BY 书籍编号"_s), volumes);
        QCOMPARE(column(db(), u"SELECT 索取号 FROM 书籍资料 ORDER BY 书籍编号"_s), calls);
        // The price text 25.50 is stored as the number 25.5 in 价格 and as the text 25.5 in 书籍价格.
        QCOMPARE(column(db(), u"SELECT 价格 FROM 书籍资料"_s).first().toDouble(), 25.5);
        QCOMPARE(column(db(), u"SELECT 书籍价格 FROM 书籍资料"_s).first(), u"25.5"_s);
        QCOMPARE(column(db(), u"SELECT 选中 FROM 书籍资料"_s).first().toInt(), 0);
        QCOMPARE(counter(db(), kind), counterAfter);
    }

    // Refusals write nothing and leave the counter alone: a stored number in the middle of a
    // multi-row add, the typed number of a single book, the same add twice, and bad fields.
    void refusalsWriteNothing_data() {
        // Each case starts with counter 40 and TS000041 already stored; count is 3, so a Copies
        // add would need TS000040 to TS000042.
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        const int invalid = ItemOutcome::Invalid;
        const int refused = ItemOutcome::Refused;
        // clang-format off
        QTest::newRow("second generated number stored") << int(RowOption::Copies) << u"TS000040"_s << u"1"_s << invalid
            << u"自动生成的编号TS000041有重复,请重新输入"_s << u"txtBH"_s;
        QTest::newRow("typed number stored")            << int(RowOption::Single) << u"TS000041"_s << u"1"_s << refused
            << u"TS000041已存在!"_s << u"txtBH"_s;
        // A number of only blanks counts as empty.
        QTest::newRow("empty number")                   << int(RowOption::Single) << u" "_s        << u"1"_s << invalid
            << u"编号不能够为空"_s << u"txtBH"_s;
        // A price that is not a number is Invalid and moves the focus to the price box txtJG.
        QTest::newRow("price not a number")             << int(RowOption::Single) << u"N1"_s       << u"abc"_s << invalid
            << u"请输入数字"_s << u"txtJG"_s;
        // clang-format on
    }
    void refusalsWriteNothing() {
        QFETCH(int, option);
        QFETCH(QString, typed);
        QFETCH(QString, price);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        setNumbering(db(), bookKind(), u"TS"_s, 8, 40);
        QVERIFY(db().exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES ('TS000041', '已有')"_s).ok());
        ItemService s(db(), m_clock, bookKind());
        AddRequest r = adding(bookKind(), typed);
        r.values.insert(u"价格"_s, price);
        r.option = RowOption(option);
        r.count = u"3"_s;
        r.taken = 40;
        const ItemOutcome o = s.add(r);
        QCOMPARE(int(o.kind), kind);
        // Invalid outcomes carry their text in message, Refused ones in the notice.
        QCOMPARE(kind == ItemOutcome::Invalid ? o.message : o.notice.text, text);
        QCOMPARE(o.focus, focus);
        if (kind == ItemOutcome::Refused) {
            QCOMPARE(o.notice.durationMs, 2000);
            QCOMPARE(o.notice.sound, Sound::Warning);
        }
        // Only the row stored before the add remains and the counter is still 40, whatever the
        // reason for the refusal.
        QCOMPARE(column(db(), u"SELECT 书籍编号 FROM 书籍资料"_s), QStringList{u"TS000041"_s});
        QCOMPARE(counter(db(), bookKind()), qint64(40));
    }

    // A save the database refuses shows its error, not "保存成功", and leaves rows and counter alone.
    void failedSaveWritesNothing() {
        setNumbering(db(), bookKind(), u"TS"_s, 8, 40);
        ItemService s(db(), m_clock, bookKind());
        AddRequest r = adding(bookKind(), u"TS000040"_s);
        // A 300-character 备注 makes the database reject the insert; ThreeParts means three rows
        // were attempted and none may remain.
        r.values.insert(u"备注"_s, QString(300, u'长'));
        r.option = RowOption::ThreeParts;
        r.taken = 40;
        const ItemOutcome o = s.add(r);
        QCOMPARE(o.kind, ItemOutcome::Failed);
        QCOMPARE(o.notice.text, u"记录内容太多!"_s);
        QVERIFY(o.message.isEmpty());
        QCOMPARE(db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toInt(), 0);
        QCOMPARE(counter(db(), bookKind()), qint64(40));
    }

    // Two multi-row adds without a new number in between build the same numbers; the second is refused.
    void secondAddWithTheSameRunningNumberIsRefused() {
        setNumbering(db(), bookKind(), u"TS"_s, 8, 40);
        ItemService s(db(), m_clock, bookKind());
        AddRequest r = adding(bookKind(), u"TS000040"_s);
        // Two parts from 40 store TS000040 and TS000041 and move the counter to 42.
        r.option = RowOption::TwoParts;
        r.taken = 40;
        QVERIFY(s.add(r).ok());
        // Same request with the same taken value builds TS000040 again, so it is refused and the
        // counter stays at 42.
        const ItemOutcome again = s.add(r);
        QCOMPARE(again.kind, ItemOutcome::Refused);
        QCOMPARE(again.notice.text, u"TS000040已存在!"_s);
        QCOMPARE(counter(db(), bookKind()), qint64(42));
        // 生成编号 now reads the counter as stored.
        QCOMPARE(s.generateNumber().value().number, u"TS000042"_s);
    }

    // 生成编号 never proposes a number a row holds: numbers imported or typed ahead of the counter
    // are stepped over, the add that follows succeeds, and the counter ends past them too, so the
    // next proposal is free again.
    void numberingStepsOverTakenNumbers_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("counterBefore");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<qint64>("counterAfter");
        QTest::addColumn<QString>("proposedAfter");
        // clang-format off
        QTest::newRow("imported from 1")          << u"1-3"_s     << qint64(1)  << u"TS000004"_s << qint64(5)    << u"TS000005"_s;
        // With 1-2 and 4-6 stored and counter 1, the first free number is 3; after saving it the
        // counter moves past 4-6 to 7.
        QTest::newRow("gap used, then past it")   << u"1-2,4-6"_s << qint64(1)  << u"TS000003"_s << qint64(7)    << u"TS000007"_s;
        // Counter 10 with 11 stored: 10 is proposed, and after the save the counter skips 11 and
        // ends at 12.
        QTest::newRow("typed save one ahead")     << u"11"_s      << qint64(10) << u"TS000010"_s << qint64(12)   << u"TS000012"_s;
        QTest::newRow("nothing in the way")       << u"1-9"_s     << qint64(10) << u"TS000010"_s << qint64(11)   << u"TS000011"_s;
        // A run of 1300 stored numbers must be stepped over all the way to 1301.
        QTest::newRow("a run longer than a batch")<< u"1-1300"_s  << qint64(1)  << u"TS001301"_s << qint64(1302) << u"TS001302"_s;
        // clang-format on
    }
    void numberingStepsOverTakenNumbers() {
        QFETCH(QString, stored);
        QFETCH(qint64, counterBefore);
        QFETCH(QString, proposed);
        QFETCH(qint64, counterAfter);
        QFETCH(QString, proposedAfter);
        setNumbering(db(), bookKind(), u"TS"_s, 8, counterBefore);
        QVERIFY(storeNumbers(db(), stored));
        ItemService s(db(), m_clock, bookKind());
        const auto p = s.generateNumber();
        QVERIFY(p.ok());
        QCOMPARE(p.value().number, proposed);
        AddRequest r = adding(bookKind(), p.value().number);
        // The add is tied to the counter value the proposal read.
        r.taken = p.value().taken;
        const ItemOutcome o = s.add(r);
        QVERIFY2(o.ok(), qPrintable(o.message + o.notice.text));
        QCOMPARE(counter(db(), bookKind()), counterAfter);
        // The outcome reports the counter as the service stored it, which must match the table.
        QCOMPARE(o.counter, counterAfter);
        QCOMPARE(s.generateNumber().value().number, proposedAfter);
    }

    // Several desks pressing 生成编号 and saving at once over numbers imported out of order: each
    // number is stored once, a desk beaten to a number is told so and gets a free one on its next
    // press, and the counter ends past everything stored.
    void desksAddingAtOnceNeverShareANumber() {
        // Counter 1 with 3, 10 to 20 and 40 stored: 13 rows exist before any desk adds.
        setNumbering(db(), bookKind(), u"TS"_s, 8, 1);
        QVERIFY(storeNumbers(db(), u"3,10-20,40"_s));
        constexpr int kDesks = 3;
        constexpr int kAddsPerDesk = 10;
        QString failures[kDesks];
        // Each desk opens its own connection from this config; none uses the fixture's connection.
        const db::ConnectionConfig config = m_db->config();
        // Each thread writes only its own failures slot, so the array needs no lock; the join
        // below happens before it is read.
        auto desk = [&](int which) {
            auto opened = db::Database::open(config);
            if (!opened) {
                failures[which] = opened.error().description;
                return;
            }
            MockClock clock;
            ItemService s(*opened.value(), clock, bookKind());
            // A desk stops with a failure after more than 200 tries, so a desk that keeps losing
            // cannot loop forever.
            for (int added = 0, tries = 0; added < kAddsPerDesk; ++tries) {
                if (tries > 20 * kAddsPerDesk) {
                    failures[which] = u"no free number after many tries"_s;
                    return;
                }
                const auto p = s.generateNumber();
                if (!p) {
                    failures[which] = p.error().description;
                    return;
                }
                AddRequest r = adding(bookKind(), p.value().number);
                r.taken = p.value().taken;
                const ItemOutcome o = s.add(r);
                if (o.ok()) {
                    ++added;
                } else if (o.kind != ItemOutcome::Refused || o.notice.text != p.value().number + u"已存在!"_s) {
                    failures[which] = o.message + o.notice.text;
                    return;
                }
            }
        };
        std::vector<std::thread> desks;
        for (int i = 0; i < kDesks; ++i) {
            desks.emplace_back(desk, i);
        }
        for (std::thread& d : desks) {
            d.join();
        }
        for (const QString& f : failures) {
            QVERIFY2(f.isEmpty(), qPrintable(f));
        }
        const qint64 all = db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toLongLong();
        const qint64 distinct = db().scalar(u"SELECT COUNT(DISTINCT 书籍编号) FROM 书籍资料"_s).value().toLongLong();
        // 13 pre-stored rows plus 3 desks times 10 adds gives 43 rows, and all must have distinct
        // numbers.
        QCOMPARE(all, qint64(13 + kDesks * kAddsPerDesk));
        QCOMPARE(distinct, all);
        // The pre-stored rows keep their 已有 title, so no desk overwrote one.
        QCOMPARE(db().scalar(u"SELECT COUNT(*) FROM 书籍资料 WHERE 书籍名称 = '已有'"_s).value().toLongLong(),
                 qint64(13));
        const qint64 next = counter(db(), bookKind());
        // The number the final counter would produce is not stored, so the next proposal is free.
        QVERIFY(
            !db::accessionNumberExists(db(), db::AccessionKind::Book, db::formatAccessionNumber(u"TS"_s, next, {}, 8))
                 .value());
    }

    // An edit leaves alone what the window showed as Null and the operator left empty (given as an
    // invalid QVariant), even a count or the price text, and stores what was typed over it.
    void editLeavesUntouchedNullsAsStored() {
        // Price 0, the price text and the counts are stored as NULL or zero, as an older record
        // might hold them.
        QVERIFY(
            db().exec(
                    u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 价格, 书籍价格, 馆藏总量, 馆内剩余, 主题词, 出版地点) "
                    u"VALUES ('N1', '旧', 0, NULL, NULL, NULL, NULL, NULL)"_s)
                .ok());
        ItemService s(db(), m_clock, bookKind());
        QVariantHash v = record(bookKind(), u"N1"_s, u"新"_s);
        // An invalid QVariant marks a field that was shown as Null and left empty.
        for (const QString& c : {u"价格"_s, u"馆藏总量"_s, u"馆内剩余"_s, u"主题词"_s}) {
            v.insert(c, QVariant());
        }
        v.insert(u"出版地点"_s, u"北京"_s);
        // edit takes the record's current number, the new values and a third argument passed empty
        // here.
        const ItemOutcome o = s.edit(u"N1"_s, v, {});
        QVERIFY2(o.ok(), qPrintable(o.message + o.notice.text));
        const QVariantHash stored = s.load(u"N1"_s).value();
        QCOMPARE(stored.value(u"书籍名称"_s).toString(), u"新"_s);
        QCOMPARE(stored.value(u"出版地点"_s).toString(), u"北京"_s);
        // The price text and counts stay NULL instead of being filled with defaults.
        for (const QString& c : {u"书籍价格"_s, u"馆藏总量"_s, u"馆内剩余"_s, u"主题词"_s}) {
            QVERIFY2(stored.value(c).isNull(), qPrintable(c));
        }
        // Adding is strict: a new record gives its price and counts.
        AddRequest r;
        r.values = v;
        r.values.insert(bookKind().numberColumn, u"N2"_s);
        // The same values as a new record are refused, and the focus goes to the price box txtJG.
        QCOMPARE(s.add(r).focus, u"txtJG"_s);
    }

    // Periodicals: QK0012, then the counter is 13; the sequence proposal is numeric.
    void periodicalNumbering() {
        // Width 6 with the prefix QK leaves four digits, so counter 12 gives QK0012.
        setNumbering(db(), periodicalKind(), u"QK"_s, 6, 12);
        ItemService s(db(), m_clock, periodicalKind());
        const auto p = s.generateNumber();
        QCOMPARE(p.value().number, u"QK0012"_s);
        AddRequest r = adding(periodicalKind(), p.value().number, u"读者"_s);
        r.values.insert(u"中图分类"_s, u"G2"_s);
        r.values.insert(u"种次号"_s, u"9"_s);
        r.taken = p.value().taken;
        QVERIFY(s.add(r).ok());
        QCOMPARE(counter(db(), periodicalKind()), qint64(13));
        r.values.insert(periodicalKind().numberColumn, u"QK0013"_s);
        r.values.insert(u"种次号"_s, u"10"_s);
        // The typed number QK0013 goes with taken 13, the counter value after the first add.
        r.taken = 13;
        QVERIFY(s.add(r).ok());
        // With sequences 9 and 10 stored under G2, Increment proposes 11.
        QCOMPARE(s.proposeSequence(u"G2"_s, db::SequenceMode::Increment, {}).value(), qint64(11));
    }

    // Covers: books store up to 5,120,000 bytes and say nothing of a larger file; periodicals warn
    // above 512,000 bytes and still store up to the limit.
    void coverLimits_data() {
        QTest::addColumn<bool>("periodical");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("warned");
        // Books: 6,000,000 bytes is over the limit, so nothing is stored and there is no warning.
        QTest::newRow("book 6,000,000") << false << qint64(6'000'000) << false << false;
        QTest::newRow("book 600,000") << false << qint64(600'000) << true << false;
        // Periodicals: 600,000 bytes is above 512,000, so there is a warning, but it is still
        // under the limit and stored.
        QTest::newRow("periodical 600,000") << true << qint64(600'000) << true << true;
        QTest::newRow("periodical 6,000,000") << true << qint64(6'000'000) << false << true;
        QTest::newRow("periodical 500,000") << true << qint64(500'000) << true << false;
    }
    void coverLimits() {
        QFETCH(bool, periodical);
        QFETCH(qint64, size);
        QFETCH(bool, stored);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        const ItemKind& kind = periodical ? periodicalKind() : bookKind();
        ItemService s(db(), m_clock, kind);
        AddRequest r = adding(kind, u"C1"_s);
        r.coverPath = fileOfSize(dir, size);
        // An empty coverWarning means no warning is shown for that file.
        QCOMPARE(s.coverWarning(r.coverPath).isEmpty(), !warned);
        const ItemOutcome o = s.add(r);
        QVERIFY(o.ok());
        QCOMPARE(o.message, u"保存成功"_s);
        const QVariant bytes = s.load(u"C1"_s).value().value(u"封面图片"_s);
        // A cover over the limit leaves the field empty while the add still succeeds.
        QCOMPARE(bytes.toByteArray().size(), stored ? size : 0);
        QVERIFY(s.clearCover(u"C1"_s).ok());
        QVERIFY(s.load(u"C1"_s).value().value(u"封面图片"_s).isNull());
    }

    // Renumbering carries the loans in one transaction; a taken number is refused and changes nothing.
    void renumberingCarriesTheLoans() {
        ItemService s(db(), m_clock, bookKind());
        AddRequest r = adding(bookKind(), u"B1"_s);
        QVERIFY(s.add(r).ok());
        r.values = record(bookKind(), u"B2"_s);
        QVERIFY(s.add(r).ok());
        // An open loan of B1, which must follow the book when it is renumbered.
        QVERIFY(db().exec(u"INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 是否归还) VALUES ('R1', 'B1', '否')"_s).ok());

        QVariantHash v = record(bookKind(), u"B2"_s);
        // Renumbering B1 to the stored B2 is refused, and the loan still names B1.
        ItemOutcome taken = s.edit(u"B1"_s, v, {});
        QCOMPARE(taken.kind, ItemOutcome::Refused);
        QCOMPARE(taken.notice.text, u"B2已存在！请重新设定编号！"_s);
        QCOMPARE(column(db(), u"SELECT 书籍编号 FROM 书籍借阅记录"_s), QStringList{u"B1"_s});

        // The new number is given with blanks around it and stored as B9.
        v = record(bookKind(), u" B9 "_s, u"新书名"_s);
        v.insert(u"所属语种"_s, u"eng"_s);
        v.insert(u"是否注销"_s, true);
        const ItemOutcome o = s.edit(u"B1"_s, v, {});
        QVERIFY(o.ok());
        QCOMPARE(o.message, u"修改成功"_s);
        // The loan row now names B9, written together with the book row.
        QCOMPARE(column(db(), u"SELECT 书籍编号 FROM 书籍借阅记录"_s), QStringList{u"B9"_s});
        const QVariantHash stored = s.load(u"B9"_s).value();
        QCOMPARE(stored.value(u"书籍名称"_s).toString(), u"新书名"_s);
        QCOMPARE(stored.value(u"所属语种"_s).toString(), u"eng"_s);
        QVERIFY(!db::toYesNo(stored.value(u"是否注销"_s))); // withdrawal has its own window
        // Loading the old number gives an empty record.
        QVERIFY(s.load(u"B1"_s).value().isEmpty());

        // Deleting a lent book leaves its loan rows.
        QVERIFY(s.remove(u"B9"_s).ok());
        QCOMPARE(column(db(), u"SELECT 书籍编号 FROM 书籍借阅记录"_s), QStringList{u"B9"_s});
    }

    // A periodical edit stores what its enabled controls show: sequence and call number, frequency
    // and the withdrawn flag.
    void periodicalEditStoresEveryField() {
        ItemService s(db(), m_clock, periodicalKind());
        AddRequest r = adding(periodicalKind(), u"Q1"_s, u"读者"_s);
        r.values.insert(u"种次号"_s, u"3"_s);
        r.values.insert(u"索取号"_s, u"G2/3"_s);
        r.values.insert(u"期刊刊期"_s, u"月刊"_s);
        QVERIFY(s.add(r).ok());
        // The edit starts from exactly what was added, so only the four changed fields differ.
        QVariantHash v = r.values;
        v.insert(u"种次号"_s, u"4"_s);
        v.insert(u"索取号"_s, u"G2/4"_s);
        v.insert(u"期刊刊期"_s, u"半月刊"_s);
        v.insert(u"是否注销"_s, true);
        QVERIFY(s.edit(u"Q1"_s, v, {}).ok());
        const QVariantHash stored = s.load(u"Q1"_s).value();
        QCOMPARE(stored.value(u"种次号"_s).toString(), u"4"_s);
        QCOMPARE(stored.value(u"索取号"_s).toString(), u"G2/4"_s);
        QCOMPARE(stored.value(u"期刊刊期"_s).toString(), u"半月刊"_s);
        // Unlike a book edit, a periodical edit stores the withdrawn flag.
        QVERIFY(db::toYesNo(stored.value(u"是否注销"_s)));
    }

    // An edit changes the copy counts by what the operator typed over the record shown, so a copy
    // lent or returned at another desk while the record was open is not undone by the save.
    void editKeepsCopiesLentMeanwhile_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("storedTotal");
        QTest::addColumn<int>("storedLeft");
        // clang-format off
        QTest::newRow("title edited")              << u"B1"_s << u"3"_s << u"3"_s << 3 << 2;
        QTest::newRow("renumbered")                << u"B7"_s << u"3"_s << u"3"_s << 3 << 2;
        // Typing 4/4 over 3/3 adds one to each, so the stored 3/2 becomes 4/3.
        QTest::newRow("a copy added by the operator") << u"B1"_s << u"4"_s << u"4"_s << 4 << 3;
        // Typing 2/2 over 3/3 takes one from each while renumbering to B7: 3/2 becomes 2/1.
        QTest::newRow("a copy written off")        << u"B7"_s << u"2"_s << u"2"_s << 2 << 1;
        // clang-format on
    }
    void editKeepsCopiesLentMeanwhile() {
        QFETCH(QString, number);
        QFETCH(QString, total);
        QFETCH(QString, left);
        QFETCH(int, storedTotal);
        QFETCH(int, storedLeft);
        ItemService s(db(), m_clock, bookKind());
        AddRequest r = adding(bookKind(), u"B1"_s);
        r.values.insert(u"馆藏总量"_s, u"3"_s);
        r.values.insert(u"馆内剩余"_s, u"3"_s);
        QVERIFY(s.add(r).ok());
        const QVariantHash shown = r.values;

        // The lending desk takes a copy while the record window has the book open.
        QVERIFY(db().exec(u"UPDATE 书籍资料 SET 馆内剩余 = 馆内剩余 - 1 WHERE 书籍编号 = 'B1'"_s).ok());

        QVariantHash v = shown;
        v.insert(u"书籍编号"_s, number);
        v.insert(u"书籍名称"_s, u"新书名"_s);
        v.insert(u"馆藏总量"_s, total);
        v.insert(u"馆内剩余"_s, left);
        // The fourth argument is the record as the window showed it; the counts change by the
        // difference between it and v.
        QVERIFY(s.edit(u"B1"_s, v, {}, shown).ok());
        const QVariantHash stored = s.load(number).value();
        QCOMPARE(stored.value(u"书籍名称"_s).toString(), u"新书名"_s);
        QCOMPARE(stored.value(u"馆藏总量"_s).toInt(), storedTotal);
        QCOMPARE(stored.value(u"馆内剩余"_s).toInt(), storedLeft);
    }

    // No withdrawal while lent; "不可借" and an already withdrawn item can be withdrawn.
    void withdrawal_data() {
        QTest::addColumn<bool>("periodical");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("already");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("book lent")            << false << u"借出"_s   << false << false << u"该书籍已经借出，无法注销！"_s;
        // A 不可借 book is not lent, so it can be withdrawn.
        QTest::newRow("book not for loan")    << false << u"不可借"_s << false << true  << u"已经注销"_s;
        // Withdrawing a book already withdrawn succeeds again with the same 已经注销 message.
        QTest::newRow("book withdrawn again") << false << u"在馆"_s   << true  << true  << u"已经注销"_s;
        QTest::newRow("periodical lent")      << true  << u"借出"_s   << false << false << u"该期刊已经借出，无法注销！"_s;
        QTest::newRow("periodical in")        << true  << u"在馆"_s   << false << true  << u"注销成功"_s;
        // clang-format on
    }
    void withdrawal() {
        QFETCH(bool, periodical);
        QFETCH(QString, status);
        QFETCH(bool, already);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        const ItemKind& kind = periodical ? periodicalKind() : bookKind();
        ItemService s(db(), m_clock, kind);
        AddRequest r = adding(kind, u"W1"_s);
        r.values.insert(u"在馆状态"_s, status);
        r.values.insert(u"馆藏总量"_s, u"3"_s);
        r.values.insert(u"馆内剩余"_s, u"2"_s);
        r.values.insert(u"是否注销"_s, already);
        QVERIFY(s.add(r).ok());
        const ItemOutcome o = s.withdraw(u"W1"_s);
        QCOMPARE(o.ok(), ok);
        QCOMPARE(o.message, message);
        const QVariantHash stored = s.load(u"W1"_s).value();
        // The flag is set after a successful withdrawal, or it was already set.
        QCOMPARE(db::toYesNo(stored.value(u"是否注销"_s)), ok || already);
        QCOMPARE(stored.value(u"在馆状态"_s).toString(), status);
        // Withdrawal leaves the status and the remaining count as they were.
        QCOMPARE(stored.value(u"馆内剩余"_s).toInt(), 2);
        // A number with no record fails instead of being refused.
        QCOMPARE(s.withdraw(u"none"_s).kind, ItemOutcome::Failed);
    }

    // Searches bind their texts; the book list opens on what came in since yesterday.
    void searchAndOpeningList() {
        ItemService s(db(), m_clock, bookKind());
        AddRequest r = adding(bookKind(), u"B1"_s, u"O'Brien 的书"_s);
        QVERIFY(s.add(r).ok());
        r.values = record(bookKind(), u"B2"_s, u"旧书"_s);
        // An older intake date keeps B2 out of the opening list.
        r.values.insert(u"入库时间"_s, QDate(2025, 1, 1));
        QVERIFY(s.add(r).ok());
        // A title containing a quote is found, so the search text is bound and not pasted into the
        // SQL.
        QCOMPARE(s.count(s.searchSql({{}, {}, u"O'Brien"_s})).value(), qint64(1));
        // A single b in the first search field matches both B1 and B2.
        QCOMPARE(s.count(s.searchSql({u"b"_s, {}, {}})).value(), qint64(2));
        // SQL text in a search field matches nothing and runs nothing; the table is still there
        // for the count below.
        QCOMPARE(s.count(s.searchSql({u"%"_s, {}, u"'; DROP TABLE 书籍资料; --"_s})).value(), qint64(0));
        // The opening list holds only B1, the record with the recent intake date.
        QCOMPARE(s.count(s.openingSql({})).value(), qint64(1));
    }
};

QTEST_GUILESS_MAIN(TestItemService)
#include "tst_itemservice.moc"
