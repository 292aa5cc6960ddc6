/*
 * Tests accession numbering and class-sequence proposals against a test database. Each kind keeps
 * its prefix, suffix, width and counter in its own columns of the system table.
 * formatAccessionNumber renders a number and readAccessionSettings loads the settings.
 * reserveAccessionNumbers runs inside a Transaction, names the first duplicate in a list and
 * advances the counter. The later tests use a second connection or two threads to show that two
 * desks never store one number twice.
 */
#include "db/accession.h"
#include "support/testdatabase.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace lendora;
using namespace lendora::db;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

// Writes one kind's numbering into every row of the system table; accessionColumns supplies the
// column names, so the same helper serves books, periodicals and readers. A failed check here
// returns from this helper only, and the caller carries on.
void setNumbering(Database& db, AccessionKind kind, const QString& prefix, const QString& suffix, int width,
                  qint64 counter) {
    const AccessionColumns& c = accessionColumns(kind);
    const DbResult<int> r = db.exec(u"UPDATE system SET %1 = ?, %2 = ?, %3 = ?, %4 = ?"_s.arg(
                                        c.prefixColumn, c.suffixColumn, c.widthColumn, c.counterColumn),
                                    {prefix, suffix, width, counter});
    QVERIFY2(r.ok(), qPrintable(r.error().description));
}

// Reads the stored counter straight from the system table rather than through
// readAccessionSettings.
qint64 counterOf(Database& db, AccessionKind kind) {
    return db.scalar(u"SELECT %1 FROM system"_s.arg(accessionColumns(kind).counterColumn)).value().toLongLong();
}

// Inserts a book with a fixed title; class number and ISBN default to empty. It returns false
// instead of failing the test, so the desk threads can report it.
bool insertBook(Database& db, const QString& number, const QString& classNumber = {}, const QString& isbn = {}) {
    return db
        .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 中图分类, 标准ISBN) VALUES (?, ?, ?, ?)"_s,
              {number, u"书"_s, classNumber, isbn})
        .ok();
}

} // namespace

class TestAccession : public QObject {
    Q_OBJECT

private slots:
    void format_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("padded to the width")        << u"TS"_s << QString() << 8 << qint64(15)      << u"TS000015"_s;
        QTest::newRow("wider than its room, full")  << u"TS"_s << QString() << 8 << qint64(1234567) << u"TS1234567"_s;
        // The suffix counts too: 8 minus TS minus -B leaves 4 digits, 0007.
        QTest::newRow("suffix counts in the width") << u"TS"_s << u"-B"_s   << 8 << qint64(7)       << u"TS0007-B"_s;
        // A number longer than its room is never cut; 123456 keeps all 6 digits where 4 would fit.
        QTest::newRow("suffix, number overflows")   << u"TS"_s << u"-B"_s   << 8 << qint64(123456)  << u"TS123456-B"_s;
        QTest::newRow("periodical")                 << u"QK"_s << QString() << 6 << qint64(12)      << u"QK0012"_s;
        // ABC alone fills width 3, so 9 gets no zeros; the next row shows affixes wider than the
        // width get none either.
        QTest::newRow("affixes fill the width")     << u"ABC"_s << QString() << 3 << qint64(9)      << u"ABC9"_s;
        QTest::newRow("affixes longer than width")  << u"图书馆"_s << u"号"_s << 2 << qint64(5)     << u"图书馆5号"_s;
        QTest::newRow("no width")                   << QString() << QString() << 0 << qint64(42)    << u"42"_s;
        // clang-format on
    }
    void format() {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(int, width);
        QFETCH(qint64, number);
        QFETCH(QString, expected);
        QCOMPARE(formatAccessionNumber(prefix, number, suffix, width), expected);
    }

    // Settings as stored, the next number, and the counter after a one-row add.
    void periodicalNumberAndCounter() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        setNumbering(t.db(), AccessionKind::Periodical, u"QK"_s, QString(), 6, 12);
        const DbResult<AccessionSettings> s = readAccessionSettings(t.db(), AccessionKind::Periodical);
        QVERIFY(s.ok());
        // The stored counter is the next number to hand out, so 12 formats as QK0012.
        QCOMPARE(s.value().next(), u"QK0012"_s);

        Transaction tx(t.db());
        const DbResult<AccessionReservation> r =
            reserveAccessionNumbers(t.db(), AccessionKind::Periodical, s.value().counter, {s.value().next()});
        QVERIFY(r.ok());
        QVERIFY(r.value().ok());
        QCOMPARE(r.value().counter, qint64(13));
        QVERIFY(tx.commit().ok());
        QCOMPARE(counterOf(t.db(), AccessionKind::Periodical), qint64(13));
    }

    // A number already stored, or repeated in the list, is named with its position; rolling back
    // leaves the counter where it was.
    void duplicatesAreNamed_data() {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("duplicate");
        QTest::addColumn<int>("index");
        QTest::newRow("stored, in the middle") << QStringList{u"B40"_s, u"B41"_s, u"B42"_s} << u"B41"_s << 1;
        // Blanks around a number are trimmed before it is checked against stored numbers.
        QTest::newRow("stored, trimmed") << QStringList{u" B41 "_s} << u"B41"_s << 0;
        // Within the list, the later repeat is the one named: index 2, not 0.
        QTest::newRow("repeated in the list") << QStringList{u"B50"_s, u"B51"_s, u"B50"_s} << u"B50"_s << 2;
    }
    void duplicatesAreNamed() {
        QFETCH(QStringList, numbers);
        QFETCH(QString, duplicate);
        QFETCH(int, index);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        setNumbering(t.db(), AccessionKind::Book, u"B"_s, QString(), 0, 40);
        QVERIFY(insertBook(t.db(), u"B41"_s));
        {
            Transaction tx(t.db());
            // Never committed; the transaction ends with this block.
            const DbResult<AccessionReservation> r = reserveAccessionNumbers(t.db(), AccessionKind::Book, 40, numbers);
            QVERIFY(r.ok());
            QCOMPARE(r.value().duplicate, duplicate);
            QCOMPARE(r.value().duplicateIndex, index);
        }
        QCOMPARE(counterOf(t.db(), AccessionKind::Book), qint64(40));
    }

    // The counter only moves forward: a desk holding an old running number cannot pull it back,
    // and renumbering (no running number) leaves it alone.
    void counterNeverGoesBack_data() {
        QTest::addColumn<qint64>("taken");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("expected");
        // The new counter is the larger of the stored one and taken + rows: max(50, 10 + 3) = 50
        // and max(50, 60 + 3) = 63, while taken -1 leaves 50.
        QTest::newRow("behind the counter") << qint64(10) << 3 << qint64(50);
        QTest::newRow("ahead of it") << qint64(60) << 3 << qint64(63);
        QTest::newRow("renumbering") << qint64(-1) << 1 << qint64(50);
    }
    void counterNeverGoesBack() {
        QFETCH(qint64, taken);
        QFETCH(int, rows);
        QFETCH(qint64, expected);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        setNumbering(t.db(), AccessionKind::Reader, u"DZ"_s, QString(), 6, 50);
        QStringList numbers;
        for (int i = 0; i < rows; ++i) {
            numbers << u"R%1"_s.arg(i);
        }
        Transaction tx(t.db());
        const DbResult<AccessionReservation> r = reserveAccessionNumbers(t.db(), AccessionKind::Reader, taken, numbers);
        QVERIFY(r.ok());
        QVERIFY(r.value().ok());
        QCOMPARE(r.value().counter, expected);
        QVERIFY(tx.commit().ok());
        QCOMPARE(counterOf(t.db(), AccessionKind::Reader), expected);
    }

    // Two desks that loaded the same counter propose the same number; the one that saves second is
    // told it is taken.
    void secondDeskWithTheSameNumberIsRefused() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        setNumbering(t.db(), AccessionKind::Book, u"TS"_s, QString(), 8, 15);
        // A second connection to the same database stands for another desk.
        auto other = t.openAnother();
        QVERIFY(other);
        const QString a = readAccessionSettings(t.db(), AccessionKind::Book).value().next();
        const QString b = readAccessionSettings(*other, AccessionKind::Book).value().next();
        // Both desks read counter 15 before either saves, so both propose TS000015.
        QCOMPARE(a, b);
        {
            Transaction tx(t.db());
            // The first desk reserves, stores and commits, which moves the counter to 16.
            QVERIFY(reserveAccessionNumbers(t.db(), AccessionKind::Book, 15, {a}).value().ok());
            QVERIFY(insertBook(t.db(), a));
            QVERIFY(tx.commit().ok());
        }
        {
            Transaction tx(*other);
            // The second desk still passes taken 15 and is refused; its uncommitted transaction
            // leaves the counter at 16.
            const DbResult<AccessionReservation> r = reserveAccessionNumbers(*other, AccessionKind::Book, 15, {b});
            QVERIFY(r.ok());
            QCOMPARE(r.value().duplicate, u"TS000015"_s);
        }
        QCOMPARE(counterOf(t.db(), AccessionKind::Book), qint64(16));
    }

    // Two desks adding at the same moment, each with the counter it last read: no number is ever
    // stored twice, and the counter ends past every number stored.
    void concurrentAddsNeverStoreOneNumberTwice() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        setNumbering(t.db(), AccessionKind::Book, u"C"_s, QString(), 6, 1);
        constexpr int kAddsPerDesk = 25;
        QString failures[2];
        std::atomic<int> refused{0};
        const ConnectionConfig config = t.config();
        // Each thread opens its own connection from the copied config and writes only its own
        // failures slot, so the two threads share just the database and the atomic counter.
        auto desk = [&](int which) {
            auto opened = Database::open(config);
            if (!opened) {
                failures[which] = opened.error().description;
                return;
            }
            Database& db = *opened.value();
            for (int i = 0; i < kAddsPerDesk; ++i) {
                const DbResult<AccessionSettings> s = readAccessionSettings(db, AccessionKind::Book);
                if (!s) {
                    failures[which] = s.error().description;
                    return;
                }
                // Alternates one and two numbers per add, so reservations of different sizes
                // interleave.
                const int rows = 1 + (i % 2);
                QStringList numbers;
                for (int r = 0; r < rows; ++r) {
                    // Consecutive numbers from the counter just read, e.g. counter 7 gives C00007
                    // and C00008.
                    numbers << s.value().format(s.value().counter + r);
                }
                Transaction tx(db);
                const DbResult<AccessionReservation> r =
                    reserveAccessionNumbers(db, AccessionKind::Book, s.value().counter, numbers);
                if (!r) {
                    failures[which] = r.error().description;
                    return;
                }
                // The other desk took a number first; this add is dropped uncommitted and the next
                // pass reads fresh settings.
                if (!r.value().ok()) {
                    ++refused;
                    continue;
                }
                for (const QString& n : numbers) {
                    // Numbers are stored only after a successful reservation and within the same
                    // transaction.
                    if (!insertBook(db, n)) {
                        failures[which] = u"insert failed"_s;
                        return;
                    }
                }
                if (DbStatus c = tx.commit(); !c) {
                    failures[which] = c.error.description;
                    return;
                }
            }
        };
        std::thread a(desk, 0);
        std::thread b(desk, 1);
        a.join();
        b.join();
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        const qint64 all = t.db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toLongLong();
        const qint64 distinct = t.db().scalar(u"SELECT COUNT(DISTINCT 书籍编号) FROM 书籍资料"_s).value().toLongLong();
        // Equal counts mean no book number was stored twice.
        QCOMPARE(distinct, all);
        QVERIFY(all > 0);
        // Numbers were handed out from 1 on without gaps in what was stored.
        QVERIFY(counterOf(t.db(), AccessionKind::Book) >= all + 1);
        // The number the counter would hand out next, C padded to five digits, must not be stored
        // yet.
        QVERIFY(!accessionNumberExists(t.db(), AccessionKind::Book,
                                       u"C%1"_s.arg(counterOf(t.db(), AccessionKind::Book), 5, 10, QLatin1Char('0')))
                     .value());
    }

    // Proposals of the book-sequence number in both modes: ISBNs X, Y and Z in the class.
    void bookSequence_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("classNumber");
        QTest::addColumn<QString>("isbn");
        QTest::addColumn<qint64>("expected");
        const int inc = int(SequenceMode::Increment);
        const int keep = int(SequenceMode::Keep);
        // clang-format off
        QTest::newRow("increment: every row counts")     << inc  << u"I247"_s   << QString() << qint64(6);
        QTest::newRow("increment: class trimmed")        << inc  << u" I247 "_s << QString() << qint64(6);
        QTest::newRow("increment: empty class")          << inc  << u"K20"_s    << QString() << qint64(1);
        QTest::newRow("keep: ISBN X among X, Y, Z")      << keep << u"I247"_s   << u"X"_s    << qint64(3);
        // Keep mode counts distinct ISBNs instead: X, Y and Z make three, so a new W gets 4 and
        // the existing X gets 3.
        QTest::newRow("keep: a new ISBN after X, Y, Z")  << keep << u"I247"_s   << u"W"_s    << qint64(4);
        QTest::newRow("keep: empty class")               << keep << u"K20"_s    << u"X"_s    << qint64(1);
        // clang-format on
    }
    void bookSequence() {
        QFETCH(int, mode);
        QFETCH(QString, classNumber);
        QFETCH(QString, isbn);
        QFETCH(qint64, expected);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // X twice, Y, Z, and a row without ISBN: five rows of I247; one of another class.
        int n = 0;
        for (const QString& i : {u"X"_s, u"X"_s, u"Y"_s, u"Z"_s, QString()}) {
            QVERIFY(insertBook(t.db(), u"B%1"_s.arg(++n), u"I247"_s, i));
        }
        // A row of another class that must not be counted.
        QVERIFY(insertBook(t.db(), u"B99"_s, u"I248"_s, u"Q"_s));
        const DbResult<qint64> r = proposeBookSequence(t.db(), classNumber, SequenceMode(mode), isbn);
        QVERIFY(r.ok());
        QCOMPARE(r.value(), expected);
    }

    // The periodical proposal compares numbers, not text; what is not a whole number counts as 0.
    void periodicalSequence_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<qint64>("expected");
        // clang-format off
        QTest::newRow("empty class")             << QStringList{}                         << qint64(1);
        QTest::newRow("largest 7")               << QStringList{u"3"_s, u"7"_s}           << qint64(8);
        QTest::newRow("10 beats 9")              << QStringList{u"9"_s, u"10"_s, u"2"_s}  << qint64(11);
        // 3a and x9 count as 0, so the largest is 4 and the proposal is 5.
        QTest::newRow("not numbers count as 0")  << QStringList{u"3a"_s, u"4"_s, u"x9"_s} << qint64(5);
        QTest::newRow("only non-numbers")        << QStringList{u"甲"_s, u"1.5"_s}         << qint64(1);
        // Blanks around a number are trimmed, so 12 is read and 13 proposed.
        QTest::newRow("blanks around a number")  << QStringList{u" 12 "_s}                << qint64(13);
        // clang-format on
    }
    void periodicalSequence() {
        QFETCH(QStringList, stored);
        QFETCH(qint64, expected);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        int n = 0;
        for (const QString& s : stored) {
            QVERIFY(t.db()
                        .exec(u"INSERT INTO 期刊资料 (期刊编号, 中图分类, 种次号) VALUES (?, 'G2', ?)"_s,
                              {u"Q%1"_s.arg(++n), s})
                        .ok());
        }
        // A larger number in class G3 that must not affect G2's proposal.
        QVERIFY(t.db().exec(u"INSERT INTO 期刊资料 (期刊编号, 中图分类, 种次号) VALUES ('Q99', 'G3', '99')"_s).ok());
        const DbResult<qint64> r = proposePeriodicalSequence(t.db(), u"G2"_s);
        QVERIFY(r.ok());
        QCOMPARE(r.value(), expected);
        // callNumber joins class and sequence with a slash, e.g. G2/8.
        QCOMPARE(callNumber(u"G2"_s, r.value()), u"G2/"_s + QString::number(expected));
    }
};

QTEST_GUILESS_MAIN(TestAccession)
#include "tst_accession.moc"
