#pragma once

#include <QString>

// The four helpers the cataloguing desk has always imported from its small outside library: one INI
// value, a reachability probe, the 13-digit form of an ISBN and the number out of a price statement.
namespace catalix::isbnkit {

// The value of `key` in `section` of the INI file (GBK or UTF-8); empty when the file, the section or
// the key is missing. Section and key are compared without regard to case, and blanks around the key
// are not part of it, so " ServerPwd" finds "ServerPwd".
QString ReadIni(const QString& fileName, const QString& section, const QString& key);

// True when a TCP connection to the host and port opens within `timeoutMs`. The caller names the host
// it is about to use (the catalogue's), so the answer says whether that service can be reached.
bool CheckInternetOnline(const QString& host, quint16 port, int timeoutMs = 3000);

// The 13-digit form of the ISBN in `source`: hyphens and blanks are ignored, a valid ISBN-10 becomes
// 978 + its first nine digits + the EAN check digit, a valid ISBN-13 comes back as its 13 digits.
// Anything else comes back unchanged and *valid (when given) is false.
QString IsbnToEan(const QString& source, bool* valid = nullptr);

// The price number out of a price statement ("CNY25.80", "￥25.80元", "25.80 元", "CNY48.00(全3册)"):
// the number after the currency mark when there is one, else the first number, as digits with at
// most one decimal point. "0" when the text holds no number; *found (when given) then is false.
QString GetPrice(const QString& source, bool* found = nullptr);

} // namespace catalix::isbnkit
