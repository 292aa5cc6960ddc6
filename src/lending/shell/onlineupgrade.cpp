/*
 * Implements the online-upgrade menu entry, which only checks whether the network is reachable.
 * upgradeHost reads System/UpgradeHost from the settings, probeReachable tries a TCP connection
 * within a time limit, and onlineUpgradeMessage turns the outcome into one of three texts.
 * checkOnlineUpgrade runs these in that order and skips the probe when no host is set.
 */
#include "lending/shell/onlineupgrade.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lendora::shell {

UpgradeHost upgradeHost(const db::SettingsStore& settings) {
    UpgradeHost out;
    const QString value = settings.value(u"System"_s, u"UpgradeHost"_s).trimmed();
    if (value.isEmpty()) {
        return out;
    }
    out.host = value;
    // "host:port", but an IPv6 address in brackets keeps its colons.
    const qsizetype colon = value.lastIndexOf(u':');
    const bool bracketed = value.startsWith(u'[');
    // "name:8080" splits into "name" and 8080. A bracketed address splits only at the colon right
    // after "]". An unbracketed value with several colons is kept whole, with port 443.
    if (colon > 0 && (bracketed ? value.at(colon - 1) == u']' : value.count(u':') == 1)) {
        bool ok = false;
        const uint port = value.mid(colon + 1).toUInt(&ok);
        // A port that is not a number, or lies outside 1..65535, leaves the whole value as the
        // host and keeps port 443.
        if (ok && port > 0 && port <= 65535) {
            out.host = value.left(colon);
            out.port = static_cast<quint16>(port);
        }
    }
    // The brackets come off after the split, also when no port followed them.
    if (bracketed && out.host.endsWith(u']')) {
        out.host = out.host.mid(1, out.host.size() - 2);
    }
    return out;
}

bool probeReachable(const QString& host, quint16 port, int timeoutMs) {
    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(host, port);
    timer.start(timeoutMs);
    // connectToHost may already have connected or failed before returning; only a connection still
    // pending waits in the loop.
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
        // User input is excluded while waiting, so the operator's clicks and keys are not handled
        // during the probe; timers and socket events still run.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool reached = socket.state() == QAbstractSocket::ConnectedState;
    // abort() drops the connection at once instead of waiting for a graceful close.
    socket.abort();
    return reached;
}

QString onlineUpgradeMessage(bool configured, bool reachable) {
    if (!configured) {
        return u"没有设置检查网络用的升级服务器（System/UpgradeHost）。本版本没有在线升级功能，请向供应商索取新版本。"_s;
    }
    if (!reachable) {
        return u"计算机未能连接互联网,请联网后重试！"_s;
    }
    return u"网络连接正常。本版本没有在线升级功能，请向供应商索取新版本。"_s;
}

QString checkOnlineUpgrade(const db::SettingsStore& settings, int timeoutMs) {
    const UpgradeHost host = upgradeHost(settings);
    if (host.host.isEmpty()) {
        return onlineUpgradeMessage(false, false);
    }
    return onlineUpgradeMessage(true, probeReachable(host.host, host.port, timeoutMs));
}

} // namespace lendora::shell
