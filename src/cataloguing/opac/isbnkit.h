#pragma once

#include <QString>
#include <QStringList>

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

// The text of an ISBN or ISSN box made readable: compatibility folding (NFKC turns the full-width
// digits, letters, hyphens and blanks of a Chinese input method into plain ones), every dash form
// (U+2010 to U+2015, minus signs, small and full-width hyphens, soft hyphens) made "-", blanks
// trimmed. Nothing else changes.
QString NormaliseNumberInput(const QString& text);

// The 13-digit form of the ISBN in `source`: the text is normalised as above, a leading "ISBN" label
// and a trailing qualifier in brackets or after a colon ("(平装)", ":CNY45.00") are set aside,
// hyphens and blanks are ignored, a valid ISBN-10 becomes 978 + its first nine digits + the EAN check
// digit, a valid ISBN-13 comes back as its 13 digits. Anything else comes back unchanged and *valid
// (when given) is false.
QString IsbnToEan(const QString& source, bool* valid = nullptr);

// The outcome of checking a standard number: the normalised form when valid, else why not, in the
// desk's words.
struct StandardNumber {
    bool valid = false;
    QString normalised; // the 13-digit ISBN or the 8-character ISSN (check character "X" upper-case)
    QString reason;     // empty when valid
};

// An ISBN-10 or ISBN-13, read as IsbnToEan reads it.
StandardNumber CheckIsbn(const QString& text);
// An ISSN: seven digits and a check character (a digit or "X"), with or without its hyphen and an
// "ISSN" label.
StandardNumber CheckIssn(const QString& text);

// What two ISBNs are compared by: the 13-digit form of a valid ISBN (so an ISBN-10 equals its ISBN-13),
// otherwise the digits and "X" of the text, upper-cased. Empty when the text holds neither.
QString IsbnKey(const QString& text);
// The stored forms a lookup by IsbnKey must try: the key itself, and for a valid 978 ISBN-13 also
// its ISBN-10 form, all without separators.
QStringList IsbnForms(const QString& text);

// The price number out of a price statement ("CNY25.80", "￥25.80元", "25.80 元", "CNY48.00(全3册)",
// "CNY1,280.00"): the number after the currency mark when there is one, else the first number, as
// digits with at most one decimal point; commas between groups of three digits are skipped. "0" when the text holds no
// number; *found (when given) then is false.
QString GetPrice(const QString& source, bool* found = nullptr);

} // namespace catalix::isbnkit
