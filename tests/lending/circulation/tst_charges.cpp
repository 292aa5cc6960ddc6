/*
 * Checks computeCharge, totalsOf and the two money formatters without a GUI. The data-driven case
 * fixes a loan made 2024-01-01 and due 2024-01-31, and varies the return day and the rates. Its
 * expected rows show rent counted only up to the due date and fines only for the days after it.
 * The totals case checks empty totals and the sum of two rows in both formats.
 */
#include "lending/circulation/circulation.h"

#include <QTest>

using lendora::Money;
using namespace lendora::circulation;

namespace {
QString t(const char* text) {
    return QString::fromLatin1(text);
}
Money yuan(const char* amount) {
    // Dereferences the parse result directly, so it is only for amounts written in this file that
    // are known to parse.
    return *Money::parse(QString::fromLatin1(amount));
}
} // namespace

class tst_Charges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A loan of 2024-01-01 due 2024-01-31, returned on `returned`.
    void rentAndFine_data() {
        QTest::addColumn<QDate>("returned");
        QTest::addColumn<QString>("rentRate");
        QTest::addColumn<QString>("fineRate");
        QTest::addColumn<int>("daysOut");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<QString>("fine");
        // clang-format off
        QTest::newRow("before the due date")  << QDate(2024, 1, 10) << t("0.10") << t("0.50") << 9  << t("0.90") << 0 << t("0.00");
        // 35 days out, but rent stops at the due date, so 30 × 0.10 = 3.00; the 5 late days give 5
        // × 0.50 = 2.50.
        QTest::newRow("overdue by five days") << QDate(2024, 2, 5)  << t("0.10") << t("0.50") << 35 << t("3.00") << 5 << t("2.50");
        QTest::newRow("on the due date")      << QDate(2024, 1, 31) << t("0.10") << t("0.50") << 30 << t("3.00") << 0 << t("0.00");
        QTest::newRow("on the loan day")      << QDate(2024, 1, 1)  << t("0.10") << t("0.50") << 0  << t("0.00") << 0 << t("0.00");
        // One day past the due date: rent stays at 3.00 and a single late day costs 0.50.
        QTest::newRow("day after due")        << QDate(2024, 2, 1)  << t("0.10") << t("0.50") << 31 << t("3.00") << 1 << t("0.50");
        QTest::newRow("free of charge")       << QDate(2024, 3, 1)  << t("0")    << t("0")    << 60 << t("0.00") << 30 << t("0.00");
        // 3 × 0.125 = 0.375 is expected as 0.38 once rounded to cents.
        QTest::newRow("rent rounds to cents") << QDate(2024, 1, 4)  << t("0.125") << t("0")   << 3  << t("0.38") << 0 << t("0.00");
        // 2024 is a leap year, so 31 + 29 = 60 days out; 31 January to 1 March is 30 late days,
        // and 30 × 0.10 = 3.00.
        QTest::newRow("leap day counts")      << QDate(2024, 3, 1)  << t("0")    << t("0.10") << 60 << t("0.00") << 30 << t("3.00");
        // clang-format on
    }
    void rentAndFine() {
        QFETCH(QDate, returned);
        QFETCH(QString, rentRate);
        QFETCH(QString, fineRate);
        QFETCH(int, daysOut);
        QFETCH(QString, rent);
        QFETCH(int, overdue);
        QFETCH(QString, fine);
        const Charge c = computeCharge(QDate(2024, 1, 1), QDate(2024, 1, 31), returned, *Money::parse(rentRate),
                                       *Money::parse(fineRate));
        QCOMPARE(c.daysOut, qint64(daysOut));
        // Amounts are compared through their SQL text form rather than as Money values.
        QCOMPARE(c.rent.toSqlText(), Money::parse(rent)->toSqlText());
        QCOMPARE(c.overdueDays, qint64(overdue));
        QCOMPARE(c.fine.toSqlText(), Money::parse(fine)->toSqlText());
    }

    void totalsAndTheirFormats() {
        QList<ReturnRow> rows(2);
        // formatRentTotal shows at least three decimals, while formatAmount shows two; both show
        // zero for an empty list.
        QCOMPARE(formatRentTotal(totalsOf({}).rent), QStringLiteral("0.000"));
        QCOMPARE(formatAmount(totalsOf({}).total()), QStringLiteral("0.00"));
        rows[0].charge.rent = yuan("3.00");
        rows[0].charge.fine = yuan("2.50");
        rows[1].charge.rent = yuan("0.38");
        rows[1].charge.fine = yuan("0.05");
        const Totals t = totalsOf(rows);
        QCOMPARE(formatRentTotal(t.rent), QStringLiteral("3.380"));
        QCOMPARE(formatRentTotal(t.fine), QStringLiteral("2.550"));
        // 3.38 rent + 2.55 fine = 5.93; the last two checks show a fourth decimal kept and a whole
        // number padded to three.
        QCOMPARE(formatAmount(t.total()), QStringLiteral("5.93"));
        QCOMPARE(formatRentTotal(yuan("0.1234")), QStringLiteral("0.1234"));
        QCOMPARE(formatRentTotal(yuan("12")), QStringLiteral("12.000"));
    }
};

QTEST_GUILESS_MAIN(tst_Charges)
#include "tst_charges.moc"
