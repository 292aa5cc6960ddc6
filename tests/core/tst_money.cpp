/*
 * Checks Money's parsing, display and sums. Amounts are held as whole units of one ten-thousandth,
 * e.g. 12 becomes 120000 and 0.0125 becomes 125, and toString rounds them to two decimals. The
 * tests cover accepted and rejected text, exact accumulation, and conversion of values as a
 * database returns them.
 */
#include "core/money.h"

#include <QTest>

using lendora::Money;

class TestMoney : public QObject {
    Q_OBJECT

private slots:
    void parseAndShow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("whole")               << "12"        << true  << qint64(120000) << "12.00";
        QTest::newRow("two decimals")        << "25.80"     << true  << qint64(258000) << "25.80";
        // All four decimals are kept as 125 units, but the display shows only 0.01.
        QTest::newRow("four decimals")       << "0.0125"    << true  << qint64(125)    << "0.01";
        // 50 units is half a cent; the display rounds it away from zero, up to 0.01 here and down
        // to -0.01 in the negative row.
        QTest::newRow("half cent rounds up") << "0.005"     << true  << qint64(50)     << "0.01";
        // A fifth decimal is rounded at parse time: 1.00005 is 10000.5 units, stored as 10001.
        QTest::newRow("fifth decimal")       << "1.00005"   << true  << qint64(10001)  << "1.00";
        QTest::newRow("negative")            << "-3.5"      << true  << qint64(-35000) << "-3.50";
        QTest::newRow("negative half cent")  << "-0.005"    << true  << qint64(-50)    << "-0.01";
        QTest::newRow("blanks around")       << " 7.1 "     << true  << qint64(71000)  << "7.10";
        QTest::newRow("leading point")       << ".5"        << true  << qint64(5000)   << "0.50";
        // Rejected text gives an empty optional; units and shown are then not compared.
        QTest::newRow("empty")               << ""          << false << qint64(0)      << "";
        QTest::newRow("currency sign")       << "CNY25"     << false << qint64(0)      << "";
        QTest::newRow("two points")          << "1.2.3"     << false << qint64(0)      << "";
        // Only ASCII digits are accepted; full-width digits are refused.
        QTest::newRow("full-width digits")   << "２５"      << false << qint64(0)      << "";
        // clang-format on
    }
    void parseAndShow() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, units);
        QFETCH(QString, shown);
        const auto m = Money::parse(text);
        QCOMPARE(m.has_value(), valid);
        if (valid) {
            QCOMPARE(m->units(), units);
            QCOMPARE(m->toString(), shown);
        }
    }

    // Sums of many small amounts stay exact where doubles drift.
    void sumsAreExact() {
        // Starts at zero; 100000 additions of 1000 units give exactly 100000000 units, shown as
        // 10000.00.
        Money total;
        for (int i = 0; i < 100000; ++i) {
            total += *Money::parse(QStringLiteral("0.10"));
        }
        QCOMPARE(total.toString(), QStringLiteral("10000.00"));
        QCOMPARE(total, Money::fromYuan(10000));
    }

    void fromDatabaseValues_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("double") << QVariant(25.8) << "25.80";
        // 0.1 + 0.2 is a double slightly above 0.3, yet fromVariant still shows 0.30.
        QTest::newRow("double noise") << QVariant(0.1 + 0.2) << "0.30";
        QTest::newRow("int") << QVariant(3) << "3.00";
        QTest::newRow("numeric text") << QVariant(QStringLiteral("12.3400")) << "12.34";
        // A null variant counts as zero.
        QTest::newRow("null") << QVariant() << "0.00";
    }
    void fromDatabaseValues() {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QCOMPARE(Money::fromVariant(value).toString(), shown);
    }
};

QTEST_APPLESS_MAIN(TestMoney)
#include "tst_money.moc"
