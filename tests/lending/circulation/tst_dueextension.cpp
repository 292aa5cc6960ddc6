/*
 * Tests `DueExtensionService` against a fixed set of loans around the span 2026-07-01 to
 * 2026-08-31. For each filter on reader type and department it previews, extends and checks
 * several things: that exactly the expected open loans carry the new due date, that one run with
 * its loans is recorded, and that repeating the request finds nothing. The refusal cases close one
 * weekday each week and check that an invalid request changes no loan and records no run.
 * `loans()` takes a sorted text snapshot of every loan row of both kinds, so any unexpected change
 * shows up as a list difference.
 */
#include "circulationfixture.h"
#include "lending/circulation/calendar.h"
#include "lending/circulation/dueextension.h"

#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {
// Text that is not a valid yyyy-MM-dd date gives an invalid `QDate`.
QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// 假期顺延 on both engines: exactly the open loans due in the span (of the type or department
// asked for) move, each is recorded, and a second run finds nothing.
class tst_DueExtension : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }

    void movesExactlyTheLoansInRange_data();
    void movesExactlyTheLoansInRange();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();

private:
    Database& db() { return m_db->db(); }
    // Every loan row as "table item reader state due", sorted: what must not change.
    QStringList loans() {
        QStringList rows;
        for (const ItemKind kind : {ItemKind::Book, ItemKind::Periodical}) {
            // Aliasing the number column as n lets both loan tables be read by the same name.
            lendora::db::Query q(
                db(),
                u8("SELECT %1 AS n, 读者编号, 是否归还, 应还日期 FROM %2").arg(numberColumn(kind), loanTable(kind)));
            // A query error returns a one-element list holding the error text, which cannot equal
            // a real snapshot, so the comparison fails.
            if (!q.exec()) {
                return {q.error().description};
            }
            while (q.next()) {
                // The fields are space-separated with the due date in ISO form, so the test can
                // split a row and match it against the "kind item old-due" strings in the data.
                rows << QStringList{kindName(kind), q.text(u8("n")), q.text(u8("读者编号")), q.text(u8("是否归还")),
                                    q.date(u8("应还日期")).toString(Qt::ISODate)}
                            .join(QLatin1Char(' '));
            }
        }
        // Sorting makes the snapshot independent of the order in which the query returns rows.
        rows.sort();
        return rows;
    }

    std::unique_ptr<TestDatabase> m_db;
    // `doneAt` is checked against this fixed time.
    MockClock m_clock{QDateTime(QDate(2026, 6, 28), QTime(15, 30))};
};

void tst_DueExtension::init() {
    TestDatabase::Options options;
    options.seed = false;
    m_db = std::make_unique<TestDatabase>(options);
    LENDORA_VERIFY_DB(*m_db);
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(addType(db(), u8("教师")));
    // S1 and T1 share class 1, while S1 and S2 share the student type; the filters in the data
    // rely on this.
    QVERIFY(addReader(db(), u8("S1"), u8("学生"), {{u8("部门"), u8("一年级1班")}}));
    QVERIFY(addReader(db(), u8("S2"), u8("学生"), {{u8("部门"), u8("一年级2班")}}));
    QVERIFY(addReader(db(), u8("T1"), u8("教师"), {{u8("部门"), u8("一年级1班")}}));
    const QDate lent = day("2026-06-01");
    // In the span 07-01..08-31: the first and the last day, one in the middle, a periodical.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B1"), lent, day("2026-07-10")));
    QVERIFY(addLoan(db(), ItemKind::Periodical, u8("S1"), u8("P1"), lent, day("2026-08-31")));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S2"), u8("B2"), lent, day("2026-07-01")));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("T1"), u8("B3"), lent, day("2026-07-15")));
    // Outside it: the day before, the day after, and a loan returned already.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B4"), lent, day("2026-06-30")));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S2"), u8("B5"), lent, day("2026-09-01")));
    // B6 is due inside the span but already returned, so it must never move.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S2"), u8("B6"), lent, day("2026-07-10"), 0, u8("已归还")));
}

void tst_DueExtension::movesExactlyTheLoansInRange_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("department");
    QTest::addColumn<QStringList>("moved"); // "kind item old-due"
    QTest::addColumn<QString>("summary");
    const QStringList all{u8("书籍 B1 2026-07-10"), u8("书籍 B2 2026-07-01"), u8("书籍 B3 2026-07-15"),
                          u8("期刊 P1 2026-08-31")};
    // The four open loans in the span are B1 (S1), P1 (S1), B2 (S2) and B3 (T1). With the type
    // filter "学生" only S1's and S2's loans qualify: 2 books, 1 periodical, 2 readers. With class
    // "一年级1班" only S1's and T1's loans qualify. With type "教师" and class "一年级1班" only B3
    // qualifies.
    QTest::newRow("every loan") << QString() << QString() << all
                                << u8("已顺延书籍3册、期刊1册，涉及读者3人，应还日期改为2026-09-07。");
    QTest::newRow("one reader type") << u8("学生") << QString() << QStringList{all.at(0), all.at(1), all.at(3)}
                                     << u8("已顺延书籍2册、期刊1册，涉及读者2人，应还日期改为2026-09-07。");
    QTest::newRow("one class") << QString() << u8("一年级1班") << QStringList{all.at(0), all.at(2), all.at(3)}
                               << u8("已顺延书籍2册、期刊1册，涉及读者2人，应还日期改为2026-09-07。");
    QTest::newRow("type and class") << u8("教师") << u8("一年级1班") << QStringList{all.at(2)}
                                    << u8("已顺延书籍1册、期刊0册，涉及读者1人，应还日期改为2026-09-07。");
}

void tst_DueExtension::movesExactlyTheLoansInRange() {
    QFETCH(QString, type);
    QFETCH(QString, department);
    QFETCH(QStringList, moved);
    QFETCH(QString, summary);
    // The span is inclusive of both days, so B2 (due 07-01) and P1 (due 08-31) are in it and B4
    // (06-30) and B5 (09-01) are not.
    const ExtensionRequest request{day("2026-07-01"), day("2026-08-31"), day("2026-09-07"), type, department};
    DueExtensionService service(db(), m_clock);

    // The summary before the run counts the same loans and changes nothing.
    const QStringList before = loans();
    const ExtensionOutcome preview = service.preview(request);
    QVERIFY2(preview, qPrintable(preview.error));
    QCOMPARE(preview.moved(), int(moved.size()));
    QCOMPARE(loans(), before);

    const ExtensionOutcome done = service.extend(request, u8("王五"));
    QVERIFY2(done, qPrintable(done.error));
    QCOMPARE(done.summary, summary);

    // Exactly those loans carry the new date; every other row is as it was.
    QStringList expected = before;
    for (const QString& m : moved) {
        const QStringList p = m.split(QLatin1Char(' '));
        for (QString& row : expected) {
            const QStringList r = row.split(QLatin1Char(' '));
            // Matching only rows in state "未归还" keeps the returned B6 out even though its item
            // appears in no moved list.
            if (r.at(0) == p.at(0) && r.at(1) == p.at(1) && r.at(3) == u8("未归还")) {
                row = QStringList{r.at(0), r.at(1), r.at(2), r.at(3), u8("2026-09-07")}.join(QLatin1Char(' '));
            }
        }
    }
    expected.sort();
    QCOMPARE(loans(), expected);

    // The record: one run by the operator at the clock's time, and each loan with its old date.
    lendora::db::DbResult<QList<ExtensionRun>> runs = service.runs();
    QVERIFY(runs);
    QCOMPARE(runs.value().size(), 1);
    QCOMPARE(runs.value().first().operatorName, u8("王五"));
    QCOMPARE(runs.value().first().doneAt, m_clock.now());
    QCOMPARE(runs.value().first().request.readerType, type);
    // The recorded loans are formatted like the moved strings and sorted, so the two lists compare
    // directly.
    lendora::db::DbResult<QList<ExtendedLoan>> recorded = service.loansOf(runs.value().first().key);
    QVERIFY(recorded);
    QStringList listed;
    for (const ExtendedLoan& l : recorded.value()) {
        QCOMPARE(l.newDue, day("2026-09-07"));
        listed << QStringList{l.kind, l.itemNumber, l.oldDue.toString(Qt::ISODate)}.join(QLatin1Char(' '));
    }
    listed.sort();
    QCOMPARE(listed, moved);

    // A second run of the same request finds nothing, records nothing and changes nothing.
    const ExtensionOutcome again = service.extend(request, u8("王五"));
    QVERIFY(again);
    QCOMPARE(again.moved(), 0);
    QCOMPARE(again.summary, u8("没有需要顺延的借阅记录。"));
    QCOMPARE(loans(), expected);
    // An empty run records nothing, so one run remains.
    QCOMPARE(service.runs().value().size(), 1);
}

void tst_DueExtension::refusalsChangeNothing_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("newDue");
    QTest::addColumn<QString>("error");
    QTest::newRow("span backwards") << day("2026-08-31") << day("2026-07-01") << day("2026-09-07")
                                    << u8("起始日期不能晚于截止日期！");
    QTest::newRow("new date not later") << day("2026-07-01") << day("2026-08-31") << day("2026-07-01")
                                        << u8("顺延后的应还日期必须晚于起始日期！");
    // 2026-09-06 falls on a Sunday, the day closed each week in the test below.
    QTest::newRow("new date on a closed day") << day("2026-07-01") << day("2026-08-31") << day("2026-09-06")
                                              << u8("顺延后的应还日期2026-09-06是闭馆日（每周闭馆），请另选一天！");
}

void tst_DueExtension::refusalsChangeNothing() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, newDue);
    QFETCH(QString, error);
    // Day 7 is Sunday in Qt's numbering. It is set before the snapshot, so the snapshot compares
    // only the effect of the refused extend.
    QVERIFY(CalendarService(db()).setWeeklyClosed({7}));
    const QStringList before = loans();
    DueExtensionService service(db(), m_clock);
    // An empty type and department apply no filter.
    const ExtensionOutcome o = service.extend({from, to, newDue, {}, {}}, u8("王五"));
    QVERIFY(!o);
    QCOMPARE(o.error, error);
    QCOMPARE(loans(), before);
    // A refused request leaves no run on record.
    QVERIFY(service.runs().value().isEmpty());
}

QTEST_GUILESS_MAIN(tst_DueExtension)
#include "tst_dueextension.moc"
