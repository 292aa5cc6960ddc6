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
    QTest::newRow("isbn-10 hyphens")         << u"7-5436-3260-8"_s      << u"9787543632608"_s << true;
    QTest::newRow("isbn-10 blanks around")   << u" 7 5436 3260 8 "_s    << u"9787543632608"_s << true;
    QTest::newRow("isbn-10 check digit X")   << u"7-115-10090-X"_s      << u"9787115100900"_s << true;
    QTest::newRow("isbn-10 check digit x")   << u"711510090x"_s         << u"9787115100900"_s << true;
    QTest::newRow("isbn-13 kept")            << u"9787115431356"_s      << u"9787115431356"_s << true;
    QTest::newRow("isbn-13 hyphens dropped") << u"978-7-5115-8887-6"_s  << u"9787511588876"_s << true;
    QTest::newRow("isbn-13 979")             << u"979-10-90636-07-1"_s  << u"9791090636071"_s << true;
    // not an ISBN: the text comes back as it was
    QTest::newRow("isbn-10 bad check")       << u"7-5436-3260-7"_s      << u"7-5436-3260-7"_s << false;
    QTest::newRow("isbn-13 bad check")       << u"978-7-5115-8887-5"_s  << u"978-7-5115-8887-5"_s << false;
    QTest::newRow("X inside isbn-10")        << u"7X40048809"_s         << u"7X40048809"_s << false;
    QTest::newRow("X closing isbn-13")       << u"978711510090X"_s      << u"978711510090X"_s << false;
    QTest::newRow("13 digits not 978/979")   << u"4006381333931"_s      << u"4006381333931"_s << false;
    QTest::newRow("nine digits")             << u"704004880"_s          << u"704004880"_s << false;
    QTest::newRow("issn")                    << u"1000-0135"_s          << u"1000-0135"_s << false;
    QTest::newRow("empty")                   << QString()               << QString() << false;
    QTest::newRow("full-width digits")       << u"７０４００４８８０９"_s << u"７０４００４８８０９"_s << false;
    // clang-format on
}

void TestIsbnkit::isbnToEan() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(bool, valid);
    bool isValid = !valid;
    QCOMPARE(IsbnToEan(source, &isValid), expected);
    QCOMPARE(isValid, valid);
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
    QTest::newRow("trailing point")        << u"25.元"_s               << u"25"_s << true;
    QTest::newRow("no number")             << u"赠送"_s                << u"0"_s << false;
    QTest::newRow("empty")                 << QString()                << u"0"_s << false;
    // clang-format on
}

void TestIsbnkit::getPrice() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(bool, found);
    bool wasFound = !found;
    QCOMPARE(GetPrice(source, &wasFound), expected);
    QCOMPARE(wasFound, found);
}

void TestIsbnkit::readIni_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray gbk = QStringEncoder("GBK").encode(u"[system]\r\nDataPath=D:\\图书\\bookdata.dat\r\n"_s);
    const QByteArray link = "[system]\r\nissqlserver=1\r\nServerIp = 10.0.0.5\r\nServerPwd=s3cret\r\n";
    // clang-format off
    QTest::newRow("gbk value")                << gbk  << u"system"_s << u"DataPath"_s    << u"D:\\图书\\bookdata.dat"_s;
    QTest::newRow("utf-8 value")              << u"[system]\nDataPath=/srv/图书.dat\n"_s.toUtf8()
                                              << u"system"_s << u"DataPath"_s << u"/srv/图书.dat"_s;
    QTest::newRow("blanks around value")      << link << u"system"_s << u"ServerIp"_s    << u"10.0.0.5"_s;
    QTest::newRow("key in another case")      << link << u"SYSTEM"_s << u"ISSQLSERVER"_s << u"1"_s;
    QTest::newRow("leading blank in the key") << link << u"system"_s << u" ServerPwd"_s  << u"s3cret"_s;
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
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QCOMPARE(ReadIni(path, section, key), expected);
}

void TestIsbnkit::checkInternetOnline() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QVERIFY(CheckInternetOnline(u"127.0.0.1"_s, server.serverPort(), 2000));
    const quint16 closedPort = server.serverPort();
    server.close();
    QVERIFY(!CheckInternetOnline(u"127.0.0.1"_s, closedPort, 2000));
    QVERIFY(!CheckInternetOnline(QString(), 80, 2000));
}

QTEST_GUILESS_MAIN(TestIsbnkit)
#include "tst_isbnkit.moc"
