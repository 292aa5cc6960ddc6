#pragma once

#include "db/settings.h"

#include <QString>

namespace lendora::shell {

// "在线升级". This build has no online update and downloads nothing; the entry checks whether the
// network is reachable, by opening a TCP connection to the host the settings name
// (System/UpgradeHost, "host" or "host:port", port 443 by default; never a built-in public site),
// and says so honestly.
struct UpgradeHost {
    QString host; // empty: none configured
    quint16 port = 443;
};
UpgradeHost upgradeHost(const db::SettingsStore& settings);

// Whether a TCP connection to host:port opens within `timeoutMs`. Keeps the event loop running.
bool probeReachable(const QString& host, quint16 port, int timeoutMs);

// The box's text for what the check found.
QString onlineUpgradeMessage(bool configured, bool reachable);

// The whole entry: the probe (3 s at most) and its message.
QString checkOnlineUpgrade(const db::SettingsStore& settings, int timeoutMs = 3000);

} // namespace lendora::shell
