/*
 * Table-driven tests for the isbnkit helpers: ISBN and ISSN normalisation and validation,
 * comparison keys and lookup forms for ISBNs, price extraction from catalogue text, reading one
 * value from an INI file in GBK or UTF-8, and a TCP reachability probe. Each data function feeds
 * rows to its test, which calls one helper and compares every output the helper gives, out-flags
 * included. The INI and network tests build their inputs at run time, in a temporary directory and
 * on a local listening socket.
 */
#include "cataloguing/opac/isbnkit.h"

#include <QFile>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace catalix::isbnkit;

class TestIsbnkit : public QObject {
    Q_OBJECT

private slots:
    void isbnToEan_data();
    void isbnToEan();
    void checkStandardNumbers_data();
    void checkStandardNumbers();
    void isbnKeys_data();
    void isbnKeys();
    void getPrice_data();
    void getPrice();
    void readIni_data();
    void readIni();
    void checkInternetOnline();
};

void TestIsbnkit::isbnToEan_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("valid");

    // clang-format off
    // ISBN-10 to ISBN-13: the check digit is computed again, not carried over
    QTest::newRow("isbn-10")                 << u"7040048809"_s         << u"9787040048803"_s << true;
    // For the row above, 7040048809 weighted 10 down to 1 sums to 187, a multiple of 11, so it is
    // valid; then 978704004880 weighted 1,3,1,3… sums to 107, giving the new check digit 3.
    QTest::newRow("isbn-10 hyphens")         << u"7-5436-3260-8"_s      << u"9787543632608"_s << true;
    QTest::newRow("isbn-10 blanks around")   << u" 7 5436 3260 8 "_s    << u"9787543632608"_s << true;
    // X as an ISBN-10 check digit stands for ten and is not carried over: 978711510090 weighted
    // 1,3,1,3… sums to 80, so the new check digit is 0.
    QTest::newRow("isbn-10 check digit X")   << u"7-115-10090-X"_s      << u"9787115100900"_s << true;
    QTest::newRow("isbn-10 check digit x")   << u"711510090x"_s         << u"9787115100900"_s << true;
    QTest::newRow("isbn-13 kept")            << u"9787115431356"_s      << u"9787115431356"_s << true;
    QTest::newRow("isbn-13 hyphens dropped") << u"978-7-5115-8887-6"_s  << u"9787511588876"_s << true;
    QTest::newRow("isbn-13 979")             << u"979-10-90636-07-1"_s  << u"9791090636071"_s << true;
    // not an ISBN: the text comes back as it was
    QTest::newRow("isbn-10 bad check")       << u"7-5436-3260-7"_s      << u"7-5436-3260-7"_s << false;
    // A failing value must come back exactly as given, hyphens and all, not as a partly cleaned
    // copy.
    QTest::newRow("isbn-13 bad check")       << u"978-7-5115-8887-5"_s  << u"978-7-5115-8887-5"_s << false;
    QTest::newRow("X inside isbn-10")        << u"7X40048809"_s         << u"7X40048809"_s << false;
    QTest::newRow("X closing isbn-13")       << u"978711510090X"_s      << u"978711510090X"_s << false;
    // These thirteen digits pass the EAN check but still fail, because they begin with neither 978
    // nor 979.
    QTest::newRow("13 digits not 978/979")   << u"4006381333931"_s      << u"4006381333931"_s << false;
    QTest::newRow("nine digits")             << u"704004880"_s          << u"704004880"_s << false;
    // Eight digits are not an ISBN, so IsbnToEan leaves ISSNs alone; those go through CheckIssn.
    QTest::newRow("issn")                    << u"1000-0135"_s          << u"1000-0135"_s << false;
    QTest::newRow("empty")                   << QString()               << QString() << false;
    // what a Chinese input method or a pasted page gives is the same number
    QTest::newRow("full-width digits")       << u"７０４００４８８０９"_s << u"9787040048803"_s << true;
    QTest::newRow("full-width isbn-13")      << u"９７８７５３２７８８５５２"_s << u"9787532788552"_s << true;
    QTest::newRow("full-width hyphens")      << u"978－7－5327－8855－2"_s << u"9787532788552"_s << true;
    QTest::newRow("U+2010 hyphens")          << u"978\u20107\u20105327\u20108855\u20102"_s << u"9787532788552"_s << true;
    QTest::newRow("en dashes")               << u"978\u20137\u20135327\u20138855\u20132"_s << u"9787532788552"_s << true;
    QTest::newRow("ideographic blanks")      << u"\u3000978 7 5327 8855 2\u3000"_s << u"9787532788552"_s << true;
    // A full-width X counts as the check digit just like an ASCII one.
    QTest::newRow("full-width X")            << u"7-5300-0008-Ｘ"_s    << u"9787530000083"_s << true;
    QTest::newRow("ISBN label")              << u"ISBN 978-7-5327-8855-2"_s << u"9787532788552"_s << true;
    QTest::newRow("ISBN label, wide colon")  << u"ISBN：978-7-5327-8855-2"_s << u"9787532788552"_s << true;
    QTest::newRow("qualifier in brackets")   << u"978-7-5327-8855-2 (平装)"_s << u"9787532788552"_s << true;
    // Text after the number, here a price behind a full-width colon, is ignored, yet an extra
    // digit group joined by a hyphen, as in the next row, makes the whole value invalid.
    QTest::newRow("price after a colon")     << u"978-7-5327-8855-2：CNY45.00"_s << u"9787532788552"_s << true;
    QTest::newRow("one digit too many")      << u"978-7-5327-8855-2-1"_s << u"978-7-5327-8855-2-1"_s << false;
    // Letters touching the number make it invalid instead of being stripped, unlike the ISBN label
    // and the bracketed qualifier above.
    QTest::newRow("letters around")          << u"OSX 9780826497529.pdf"_s << u"OSX 9780826497529.pdf"_s << false;
    // clang-format on
}

void TestIsbnkit::isbnToEan() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(bool, valid);
    // The flag starts at the opposite of the expected result, so the test fails unless IsbnToEan
    // writes it in both the valid and the invalid case.
    bool isValid = !valid;
    QCOMPARE(IsbnToEan(source, &isValid), expected);
    QCOMPARE(isValid, valid);
}

void TestIsbnkit::checkStandardNumbers_data() {
    QTest::addColumn<bool>("issn");
    QTest::addColumn<QString>("text");
    // An empty normalised column means the check must fail; the test also needs an empty reason on
    // success and an empty normalised value on failure.
    QTest::addColumn<QString>("normalised"); // empty: not valid
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("isbn-13")                << false << u"978-7-5327-8855-2"_s  << u"9787532788552"_s << QString();
    QTest::newRow("isbn-10 to 13")          << false << u"7-5327-8855-5"_s      << u"9787532788552"_s << QString();
    QTest::newRow("isbn wrong check digit") << false << u"9787532788550"_s      << QString() << u"ISBN校验位错误，应为2"_s;
    // X is allowed here but is the wrong check digit: 753278855 weighted 10 down to 2 sums to 292,
    // which leaves 6 mod 11, so the check digit must be 11 − 6 = 5.
    QTest::newRow("isbn-10 wrong check")    << false << u"7-5327-8855-X"_s      << QString() << u"ISBN校验位错误，应为5"_s;
    QTest::newRow("isbn twelve digits")     << false << u"978-7-5327-8855"_s    << QString() << u"ISBN应为10位或13位，这里是12位"_s;
    QTest::newRow("isbn not 978/979")       << false << u"4006381333931"_s      << QString() << u"13位ISBN应以978或979开头"_s;
    QTest::newRow("isbn with a letter")     << false << u"978-7-5327-885S-2"_s  << QString() << u"ISBN中有无效字符“S”"_s;
    QTest::newRow("isbn X inside")          << false << u"7X40048809"_s         << QString() << u"10位ISBN只有最后一位可以是X"_s;
    // Ordinary and ideographic blanks are removed before anything else, so this value is reported
    // as empty rather than as invalid characters.
    QTest::newRow("isbn empty")             << false << u" \u3000 "_s           << QString() << u"ISBN为空"_s;
    QTest::newRow("issn")                   << true  << u"1000-0135"_s          << u"10000135"_s << QString();
    QTest::newRow("issn check X")           << true  << u"1050-124x"_s          << u"1050124X"_s << QString();
    // The ISSN label, the full-width digits and the full-width hyphen are all removed before the
    // check.
    QTest::newRow("issn full-width")        << true  << u"ISSN １０００－０１３５"_s << u"10000135"_s << QString();
    // 1000013 weighted 8 down to 2 sums to 17, which leaves 6 mod 11, so the check digit must be
    // 5, as the valid row above shows.
    QTest::newRow("issn wrong check")       << true  << u"1000-0136"_s          << QString() << u"ISSN校验位错误，应为5"_s;
    QTest::newRow("issn seven digits")      << true  << u"1000-013"_s           << QString() << u"ISSN应为8位，这里是7位"_s;
    // clang-format on
}

void TestIsbnkit::checkStandardNumbers() {
    QFETCH(bool, issn);
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QFETCH(QString, reason);
    const StandardNumber checked = issn ? CheckIssn(text) : CheckIsbn(text);
    QCOMPARE(checked.valid, !normalised.isEmpty());
    QCOMPARE(checked.normalised, normalised);
    QCOMPARE(checked.reason, reason);
}

// Two ISBNs are the same book when their keys are equal, however they were written.
void TestIsbnkit::isbnKeys_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // clang-format off
    QTest::newRow("hyphens, bad check digit") << u"978-7-5327-8855-0"_s << u"9787532788550"_s << true;
    QTest::newRow("isbn-10 and its 13")       << u"7-5327-8855-5"_s     << u"9787532788552"_s << true;
    QTest::newRow("full-width and plain")     << u"９７８７５３２７８８５５２"_s << u"978-7-5327-8855-2"_s << true;
    // Lower-case and upper-case X give the same key.
    QTest::newRow("x and X")                  << u"7-5300-0008-x"_s     << u"753000008X"_s << true;
    QTest::newRow("other book")               << u"9787532788552"_s     << u"9787532788545"_s << false;
    // A 979 number has no ISBN-10 form, so it shares no key with a 10-digit value whose conversion
    // would begin with 978.
    QTest::newRow("10 digits and 13 unrelated") << u"7532788555"_s      << u"9797532788552"_s << false;
    // clang-format on
}

void TestIsbnkit::isbnKeys() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(IsbnKey(a) == IsbnKey(b), same);
    // Every row, including the one with a bad check digit, must still produce a key.
    QVERIFY(!IsbnKey(a).isEmpty());
    // Whatever form is stored, one of the forms a lookup tries is it, without separators.
    if (same) {
        QVERIFY(IsbnForms(a).contains(IsbnKey(b)) || IsbnForms(b).contains(IsbnKey(a)));
    }
    // For a valid ISBN-10, IsbnForms lists the 13-digit form first and then the 10-digit form
    // without hyphens; this check does not depend on the row data.
    QCOMPARE(IsbnForms(u"7-5327-8855-5"_s), (QStringList{u"9787532788552"_s, u"7532788555"_s}));
}

void TestIsbnkit::getPrice_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("found");

    // clang-format off
    QTest::newRow("CNY")                   << u"CNY25.80"_s            << u"25.80"_s << true;
    QTest::newRow("CNY blank")             << u"CNY 25.80"_s           << u"25.80"_s << true;
    QTest::newRow("full-width yuan sign")  << u"￥25.80元"_s           << u"25.80"_s << true;
    QTest::newRow("yuan sign")             << u"¥9"_s                  << u"9"_s << true;
    QTest::newRow("number then 元")        << u"25.80 元"_s            << u"25.80"_s << true;
    QTest::newRow("bare number")           << u"26.5"_s                << u"26.5"_s << true;
    QTest::newRow("set of volumes")        << u"CNY155.00(全3册)"_s    << u"155.00"_s << true;
    QTest::newRow("count before currency") << u"2册 CNY45.00"_s        << u"45.00"_s << true;
    QTest::newRow("RMB lower case")        << u"rmb12.00"_s            << u"12.00"_s << true;
    QTest::newRow("full-width digits")     << u"２５．８０元"_s        << u"25.80"_s << true;
    // A decimal point with no digits after it is dropped from the result.
    QTest::newRow("trailing point")        << u"25.元"_s               << u"25"_s << true;
    QTest::newRow("thousands separator")   << u"CNY1,280.00"_s         << u"1280.00"_s << true;
    QTest::newRow("two separators")        << u"CNY1,280,000"_s        << u"1280000"_s << true;
    QTest::newRow("full-width comma")      << u"CNY1，280.00"_s        << u"1280.00"_s << true;
    // A comma counts as a thousands separator only when three digits follow it, as in the rows
    // above; otherwise reading stops at the comma, which gives 12 here.
    QTest::newRow("comma not a separator") << u"CNY12,50"_s            << u"12"_s << true;
    // Only the first price in a list is returned.
    QTest::newRow("list of prices")        << u"CNY12.00,CNY15.00"_s   << u"12.00"_s << true;
    // When no number is found the result is "0" and the flag is false.
    QTest::newRow("no number")             << u"赠送"_s                << u"0"_s << false;
    QTest::newRow("empty")                 << QString()                << u"0"_s << false;
    // clang-format on
}

void TestIsbnkit::getPrice() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(bool, found);
    // Same inverted start as in isbnToEan, so a GetPrice that leaves the flag untouched fails.
    bool wasFound = !found;
    QCOMPARE(GetPrice(source, &wasFound), expected);
    QCOMPARE(wasFound, found);
}

void TestIsbnkit::readIni_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // GBK bytes with CRLF line endings: ReadIni must decode them back to the same Chinese path,
    // while the next row gives the same kind of value as UTF-8.
    const QByteArray gbk = QStringEncoder("GBK").encode(u"[system]\r\nDataPath=D:\\图书\\bookdata.dat\r\n"_s);
    const QByteArray link = "[system]\r\nissqlserver=1\r\nServerIp = 10.0.0.5\r\nServerPwd=s3cret\r\n";
    // clang-format off
    QTest::newRow("gbk value")                << gbk  << u"system"_s << u"DataPath"_s    << u"D:\\图书\\bookdata.dat"_s;
    QTest::newRow("utf-8 value")              << u"[system]\nDataPath=/srv/图书.dat\n"_s.toUtf8()
                                              << u"system"_s << u"DataPath"_s << u"/srv/图书.dat"_s;
    QTest::newRow("blanks around value")      << link << u"system"_s << u"ServerIp"_s    << u"10.0.0.5"_s;
    // Section and key names match in any case, and blanks around a value or in front of the
    // requested key are trimmed.
    QTest::newRow("key in another case")      << link << u"SYSTEM"_s << u"ISSQLSERVER"_s << u"1"_s;
    QTest::newRow("leading blank in the key") << link << u"system"_s << u" ServerPwd"_s  << u"s3cret"_s;
    // A missing key, a missing section and a missing file all give an empty string.
    QTest::newRow("missing key")              << link << u"system"_s << u"ServerUser"_s  << QString();
    QTest::newRow("missing section")          << link << u"App"_s    << u"ServerIp"_s    << QString();
    QTest::newRow("missing file")             << QByteArray() << u"system"_s << u"ServerIp"_s << QString();
    // clang-format on
}

void TestIsbnkit::readIni() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"linkdata.ini"_s);
    // Empty contents means no file is written at all, which is how the missing-file row is made.
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QCOMPARE(ReadIni(path, section, key), expected);
}

void TestIsbnkit::checkInternetOnline() {
    QTcpServer server;
    // Port 0 lets the system choose a free port; the probe must report that listening port
    // reachable.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(CheckInternetOnline(u"127.0.0.1"_s, server.serverPort(), 2000));
    // The port number is kept before closing, so the second probe targets a port known to have
    // just stopped listening.
    const quint16 closedPort = server.serverPort();
    server.close();
    QVERIFY(!CheckInternetOnline(u"127.0.0.1"_s, closedPort, 2000));
    // An empty host must be reported unreachable.
    QVERIFY(!CheckInternetOnline(QString(), 80, 2000));
}

QTEST_GUILESS_MAIN(TestIsbnkit)
#include "tst_isbnkit.moc"
