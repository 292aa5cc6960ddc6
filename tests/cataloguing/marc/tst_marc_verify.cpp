/*
 * Checks the field verifier tables and TMarc::VerifyMarc. Each table is read from a .def resource,
 * one verifier per line, and ParseVerifierLine turns a comma-separated line into a TVerifier with
 * its TSubVerifier list. VerifyMarc checks a synthesized record against the table of its dialect
 * and returns one TMarcError per problem. The message tests start from a record that passes, apply
 * one change and synthesize before verifying, because an unsynthesized record gives no messages.
 */
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"

#include <QFile>
#include <QTest>

using namespace catalix::marc;

namespace {

// Replaces each '$' with SubFieldDelimiter, so subfields can be written as readable literals.
QString sf(QString text) {
    return text.replace(QLatin1Char('$'), SubFieldDelimiter);
}

// One "Name Error" line per error, joined by newlines. No errors gives an empty string, which the
// valid rows expect.
QString joined(const TMarcErrors& errors) {
    QStringList lines;
    for (const TMarcError& error : errors) {
        lines << error.Name + u' ' + error.Error;
    }
    return lines.join(u'\n');
}

// A CNMARC record that satisfies the table: every mandatory field and subfield, allowed indicators.
void fillValidCnRecord(TMarc& marc) {
    // Under the ANSI code the record is measured in GBK bytes. The leader is a fixed CNMARC one,
    // and each field carries indicators the table allows.
    marc.SetMarcCode(TcAnsi);
    marc.SetLDR(QStringLiteral("00423nam0 2200229   450 "));
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("012345"));
    marc.AddFieldByData(QStringLiteral("010"), sf(QStringLiteral("$a978-7-02-000220-7$dCNY59.70")));
    marc.AddFieldByData(QStringLiteral("100"), sf(QStringLiteral("$a20240315d2024    em y0chiy50      ea")));
    marc.AddFieldByData(QStringLiteral("101"), sf(QStringLiteral("$achi")), u'0');
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a红楼梦$f曹雪芹著")), u'1');
    marc.AddFieldByData(QStringLiteral("801"), sf(QStringLiteral("$aCN$b北京图书馆$c20240315")), u' ', u'0');
}

} // namespace

class TestMarcVerify : public QObject {
    Q_OBJECT

private slots:
    void tablesAsCarried_data();
    void tablesAsCarried();
    void tellingRows();
    void parseLine_data();
    void parseLine();
    void shortStringsAreCut();
    void messages_data();
    void messages();
    void emptyTextGivesNoMessages();
    void verifyMarcPicksTableByDialect();
};

// Both resources are expected to end with the 998 row.
void TestMarcVerify::tablesAsCarried_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("last");
    QTest::newRow("CNMARC") << QStringLiteral(":/catalix/marc/cnmarc.def") << QStringLiteral("998");
    QTest::newRow("USMARC") << QStringLiteral(":/catalix/marc/usmarc.def") << QStringLiteral("998");
}

// The table is picked by whether the path contains "cn". Equal counts of "\r\n" and '\n' mean
// there is no bare line feed, and the GBK round trip shows every byte decodes and re-encodes
// unchanged. The table size equals the line count, so each line yields one verifier, and names
// must be unique with non-empty texts.
void TestMarcVerify::tablesAsCarried() {
    QFETCH(QString, resource);
    QFETCH(QString, last);
    const TVerifiers& table = resource.contains(QLatin1String("cn")) ? CnMarcVerifiers() : UsMarcVerifiers();
    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // GBK with CRLF line ends, one definition per line, the leader first.
    QCOMPARE(bytes.count("\r\n"), 183);
    QCOMPARE(bytes.count('\n'), 183);
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(toGbk(fromGbk(bytes)), bytes);
    QCOMPARE(table.size(), 183);
    QCOMPARE(table.first().Name, QStringLiteral("LDR"));
    QCOMPARE(table.last().Name, last);
    QStringList seen;
    for (const TVerifier& verifier : table) {
        QVERIFY2(!seen.contains(verifier.Name), qPrintable(verifier.Name));
        seen << verifier.Name;
        QVERIFY2(!verifier.ChineseName.isEmpty() && !verifier.Dsp.isEmpty(), qPrintable(verifier.Name));
    }
}

// CNMARC makes the leader mandatory and USMARC does not. The 010 row has four subfield rules, the
// third's display text is checked and the fourth is repeatable.
void TestMarcVerify::tellingRows() {
    const TVerifiers& cn = CnMarcVerifiers();
    const TVerifiers& us = UsMarcVerifiers();
    QVERIFY(cn.at(0).IsNeed);
    QVERIFY(!us.at(0).IsNeed);

    TMarc marc;
    const TVerifier isbn = marc.GetVerifier(marc.GetVerifierIndex(QStringLiteral("010")));
    QCOMPARE(isbn.ChineseName, QStringLiteral("ISBN号"));
    QCOMPARE(isbn.Dsp, QStringLiteral("国际标准书号"));
    QCOMPARE(isbn.SubVerifiersCount(), 4);
    QCOMPARE(isbn.SubVerifiers.at(2).Dsp, QStringLiteral("获得方式和/或定价"));
    QVERIFY(isbn.SubVerifiers.at(3).IsRepeat);

    // Indicator1 holds the string of allowed characters, blank included, here "012 ".
    const TVerifier language = marc.GetVerifier(marc.GetVerifierIndex(QStringLiteral("101")));
    QCOMPARE(language.Indicator1, QStringLiteral("012 "));
    QCOMPARE(language.SubVerifiers.at(0).Name, QStringLiteral("a"));
    QVERIFY(language.SubVerifiers.at(0).IsNeed && language.SubVerifiers.at(0).IsRepeat);

    // 558 is no MARC 21 field: the USMARC table keeps its line without mandatory parts.
    marc.ChangeMarcCategory(mcUSMarc);
    const TVerifier local = marc.GetVerifier(marc.GetVerifierIndex(QStringLiteral("558")));
    QVERIFY(!local.IsNeed);
    for (const TSubVerifier& sub : local.SubVerifiers) {
        QVERIFY(!sub.IsNeed);
    }
}

// The expected form is Name|ChineseName|Dsp|flags|Indicator1|Indicator2|subfields, with flags as
// IsNeed then IsRepeat digits, and each subfield as its code, two flags and Dsp. Only '1' counts
// as yes, and an empty entry ends the subfield list. A final entry not followed by a comma is
// dropped, and a short line leaves the missing texts empty and both flags 0.
void TestMarcVerify::parseLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parsed");

    // clang-format off
    QTest::newRow("leader row")
        << QStringLiteral("LDR,记录头标区,记录头标区,10,,,") << QStringLiteral("LDR|记录头标区|记录头标区|10|||");
    QTest::newRow("071 row")
        << QStringLiteral("071,出版者作品号,出版者作品号（录音和音乐）,01,0123,01,a10出版者作品号,b00来源,")
        << QStringLiteral("071|出版者作品号|出版者作品号（录音和音乐）|01|0123|01|a10出版者作品号|b00来源");
    QTest::newRow("empty entry ends the subfields")
        << QStringLiteral("200,a,b,11,01,_,a11x,,b00y,") << QStringLiteral("200|a|b|11|01|_|a11x");
    QTest::newRow("entry without comma is not a subfield")
        << QStringLiteral("200,a,b,00,_,_,a00x,b00y") << QStringLiteral("200|a|b|00|_|_|a00x");
    QTest::newRow("short line gives empty texts")
        << QStringLiteral("999,name") << QStringLiteral("999|||00|||");
    QTest::newRow("flag other than 1 means no")
        << QStringLiteral("300,a,b,x1,_,_,aY1z,") << QStringLiteral("300|a|b|01|_|_|a01z");
    // clang-format on
}

// When there are no subfields an empty part is appended, so the expected string ends with "|" as
// in the data rows.
void TestMarcVerify::parseLine() {
    QFETCH(QString, line);
    QFETCH(QString, parsed);
    const TVerifier v = ParseVerifierLine(line);
    QStringList parts{v.Name,       v.ChineseName,
                      v.Dsp,        QString::number(int(v.IsNeed)) + QString::number(int(v.IsRepeat)),
                      v.Indicator1, v.Indicator2};
    for (const TSubVerifier& sub : v.SubVerifiers) {
        parts << sub.Name + QString::number(int(sub.IsNeed)) + QString::number(int(sub.IsRepeat)) + sub.Dsp;
    }
    if (v.SubVerifiers.isEmpty()) {
        parts << QString();
    }
    QCOMPARE(parts.join(u'|'), parsed);
}

// 200 characters of 2 GBK bytes each make 400 bytes; the parsed name keeps 127 characters, 254
// bytes.
void TestMarcVerify::shortStringsAreCut() {
    const QString long200 = QString(200, QChar(0x4E2D)); // 400 GBK bytes
    const TVerifier v = ParseVerifierLine(QStringLiteral("200,") + long200 + QStringLiteral(",x,00,_,_,"));
    QCOMPARE(v.ChineseName.size(), 127);
    QCOMPARE(gbkLength(v.ChineseName), 254);
}

// Each change is a small script read by messages(). "del 200" and "add 001" remove or duplicate a
// field, "ind TAG XY" sets the two indicators from positions 8 and 9, and "071 XY" adds a 071 with
// those indicators. "200 noa" and "010 twoa" drop or double subfield a, and "ldr field" adds a
// field named LDR, which draws no message.
void TestMarcVerify::messages_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("valid record")                 << QString()                    << QString();
    QTest::newRow("200 missing")                  << QStringLiteral("del 200")    << QStringLiteral("200 缺少必备字段");
    QTest::newRow("two 001")                      << QStringLiteral("add 001")    << QStringLiteral("001 不可重复字段");
    QTest::newRow("010 first indicator 1")        << QStringLiteral("ind 010 1 ") << QStringLiteral("010 未定义指示符1");
    QTest::newRow("010 second indicator x")       << QStringLiteral("ind 010  x") << QStringLiteral("010 未定义指示符2");
    QTest::newRow("071 blank first indicator")    << QStringLiteral("071  0")     << QStringLiteral("071 缺少指示符1");
    QTest::newRow("071 first indicator 9")        << QStringLiteral("071 90")     << QStringLiteral("071 错误的指示符1");
    QTest::newRow("071 first indicator 2")        << QStringLiteral("071 20")     << QString();
    QTest::newRow("071 second indicator 2")       << QStringLiteral("071 22")     << QStringLiteral("071 错误的指示符2");
    QTest::newRow("101 blank indicator allowed")  << QStringLiteral("ind 101   ") << QString();
    QTest::newRow("200 without a")                << QStringLiteral("200 noa")    << QStringLiteral("200 缺少必备子字段a");
    QTest::newRow("010 two a")                    << QStringLiteral("010 twoa")   << QStringLiteral("010 不可重复子字段a");
    QTest::newRow("field with no indicators")     << QStringLiteral("ldr field")  << QString();
    // clang-format on
}

void TestMarcVerify::messages() {
    QFETCH(QString, change);
    QFETCH(QString, expected);
    TMarc marc;
    fillValidCnRecord(marc);
    // Index of the first field with the tag, or -1 when none. The changes below only look up tags
    // the valid record contains.
    const auto indexOf = [&marc](const QString& tag) {
        for (int i = 0; i < marc.FieldsCount(); ++i) {
            if (marc.GetField(i)->Name == tag) {
                return i;
            }
        }
        return -1;
    };
    if (change == QLatin1String("del 200")) {
        marc.DelField(QStringLiteral("200"));
    } else if (change == QLatin1String("add 001")) {
        marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("9"));
    } else if (change.startsWith(QLatin1String("ind "))) {
        TField* field = marc.GetField(indexOf(change.mid(4, 3)));
        field->Indicator1 = change.at(8);
        field->Indicator2 = change.at(9);
    } else if (change.startsWith(QLatin1String("071 "))) {
        marc.AddFieldByData(QStringLiteral("071"), sf(QStringLiteral("$aSD-1001")), change.at(4), change.at(5));
    } else if (change == QLatin1String("200 noa")) {
        marc.GetField(indexOf(QStringLiteral("200")))->DelSubField(QChar(u'a'));
    } else if (change == QLatin1String("010 twoa")) {
        marc.GetField(indexOf(QStringLiteral("010")))->AddSubField(QStringLiteral("a"), QStringLiteral("7-02"));
    } else if (change == QLatin1String("ldr field")) {
        marc.AddFieldByData(QStringLiteral("LDR"), QStringLiteral("leader as a field"));
    }
    // VerifyMarc works on the synthesized text, so each change is made to the fields and then
    // synthesized, and the record must still synthesize.
    marc.Synthesize(false, false);
    QVERIFY(!marc.Marc().isEmpty());
    QCOMPARE(joined(marc.VerifyMarc()), expected);
}

// Two 001 fields would be reported once synthesized, but without Synthesize Marc() is empty and
// VerifyMarc returns nothing.
void TestMarcVerify::emptyTextGivesNoMessages() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("1"));
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("2"));
    QVERIFY(marc.Marc().isEmpty());
    QCOMPARE(marc.VerifyMarc().size(), 0);
}

// The dialect is never set here. After Synthesize the record reads as USMARC, so the USMARC table
// is used and reports the missing 008, 245 without $a and 650's second indicator 9.
void TestMarcVerify::verifyMarcPicksTableByDialect() {
    TMarc marc;
    marc.SetMarcCode(TcUtf8);
    marc.SetLDR(QStringLiteral("00357cam  2200205 a 4500"));
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("ocm1"));
    marc.AddFieldByData(QStringLiteral("245"), sf(QStringLiteral("$bno title proper")), u'1', u'0');
    marc.AddFieldByData(QStringLiteral("650"), sf(QStringLiteral("$aTopic")), u' ', u'9');
    marc.Synthesize(false, false);
    QCOMPARE(marc.MarcType(), mcUSMarc);
    QCOMPARE(joined(marc.VerifyMarc()), QStringLiteral("008 缺少必备字段\n245 缺少必备子字段a\n650 错误的指示符2"));
    QCOMPARE(&marc.Verifiers(), &UsMarcVerifiers());
}

QTEST_GUILESS_MAIN(TestMarcVerify)
#include "tst_marc_verify.moc"
