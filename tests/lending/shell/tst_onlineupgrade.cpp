/*
 * Tests the online-upgrade check in two parts. upgradeHost turns the System/UpgradeHost setting
 * into a host and port. checkOnlineUpgrade probes that host, here on loopback, and turns the
 * outcome into a message. The data rows cover no setting, a bare host, host:port, a bracketed IPv6
 * address and an out-of-range port. The reachability test runs the check with nothing configured,
 * then against a listening QTcpServer, then after that server has closed.
 */
#include "lending/shell/onlineupgrade.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

// "在线升级": a reachability check of the configured host only, on loopback here.
class tst_OnlineUpgrade : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void host_data();
    void host();
    void reachableAndUnreachable();
};

void tst_OnlineUpgrade::host_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // With no usable port in the setting the port falls back to 443, as in every row that gives
    // none.
    QTest::newRow("none") << QString() << QString() << 443;
    QTest::newRow("host only") << u"update.example"_s << u"update.example"_s << 443;
    QTest::newRow("host and port") << u"127.0.0.1:8080"_s << u"127.0.0.1"_s << 8080;
    QTest::newRow("IPv6 in brackets") << u"[::1]:81"_s << u"::1"_s << 81;
    // 99999 does not fit a 16-bit port, so the whole text stays the host and 443 applies.
    QTest::newRow("bad port ignored") << u"host:99999"_s << u"host:99999"_s << 443;
}

void tst_OnlineUpgrade::host() {
    QFETCH(QString, setting);
    QFETCH(QString, host);
    QFETCH(int, port);
    QTemporaryDir dir;
    db::SettingsStore settings(dir.filePath(u"s.ini"_s));
    // Rows without a setting leave the key unwritten instead of storing an empty string.
    if (!setting.isEmpty()) {
        settings.setValue(u"System"_s, u"UpgradeHost"_s, setting);
    }
    const UpgradeHost h = upgradeHost(settings);
    QCOMPARE(h.host, host);
    QCOMPARE(int(h.port), port);
}

void tst_OnlineUpgrade::reachableAndUnreachable() {
    QTemporaryDir dir;
    db::SettingsStore settings(dir.filePath(u"s.ini"_s));
    // Nothing configured: no probe at all, and no claim of an upgrade.
    QVERIFY(checkOnlineUpgrade(settings).contains(u"本版本没有在线升级功能"_s));

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The server listened without a port, so serverPort reads back the free port it was given.
    const quint16 open = server.serverPort();
    settings.setValue(u"System"_s, u"UpgradeHost"_s, u"127.0.0.1:%1"_s.arg(open));
    const QString reached = checkOnlineUpgrade(settings, 2000);
    QCOMPARE(reached, onlineUpgradeMessage(true, true));
    // Reaching the host must not be reported as a finished upgrade.
    QVERIFY(!reached.contains(u"升级成功"_s));

    // Once the server is closed the same port refuses connections, so the third call gets the
    // no-connection message.
    server.close();
    QCOMPARE(checkOnlineUpgrade(settings, 2000), u"计算机未能连接互联网,请联网后重试！"_s);
}

QTEST_GUILESS_MAIN(tst_OnlineUpgrade)
#include "tst_onlineupgrade.moc"
