/*
 * Checks and normalises ISBN and ISSN input, extracts prices from free text, and wraps two small
 * helpers for INI lookups and TCP reachability. Each number check folds the input, cuts it down to
 * digits and X with `compactNumber`, checks its length and check character, and returns either the
 * canonical form or a reason for refusal. `IsbnKey` and `IsbnForms` build on `CheckIsbn` to
 * produce lookup keys, and fall back to the bare digits when the check fails.
 */
#include "cataloguing/opac/isbnkit.h"

#include "core/inifile.h"
#include "core/numberinput.h"

#include <QTcpSocket>

#include <algorithm>

namespace catalix::isbnkit {

QString ReadIni(const QString& fileName, const QString& section, const QString& key) {
    lendora::db::IniFile ini(fileName);
    // A file that fails to load gives an empty string.
    if (!ini.load()) {
        return {};
    }
    // The data module has always asked for " ServerPwd" with a leading blank; Windows trims key names
    // on lookup, and so do we, or that key could never be found.
    return ini.value(section.trimmed(), key.trimmed());
}

bool CheckInternetOnline(const QString& host, quint16 port, int timeoutMs) {
    // An empty host gives false without touching the network. Otherwise the result is true only
    // when a TCP connection opens within `timeoutMs`; the socket is closed at once and no data is
    // sent.
    if (host.isEmpty()) {
        return false;
    }
    QTcpSocket socket;
    socket.connectToHost(host, port);
    const bool connected = socket.waitForConnected(timeoutMs);
    socket.abort();
    return connected;
}

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isSeparator(QChar c) {
    return c == u'-' || c == u' ' || c == u'\t';
}

// The number part of a box's text: without an "ISBN"/"ISSN" label in front and without a qualifier
// behind ("(平装)", ":CNY45.00"), separators dropped. *stray receives the first character that belongs
// to none of these, or stays null.
QString compactNumber(const QString& normalised, QStringView label, QChar* stray) {
    QStringView text(normalised);
    // The label is stripped only at the very start, ignoring case; blanks, hyphens, tabs and
    // colons after it go with it.
    if (text.startsWith(label, Qt::CaseInsensitive)) {
        text = text.mid(label.size());
        while (!text.isEmpty() && (isSeparator(text.front()) || text.front() == u':')) {
            text = text.mid(1);
        }
    }
    QString compact;
    compact.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isSeparator(c)) {
            continue;
        }
        // A "(" or ":" ends the number only after at least one digit has been kept; before that it
        // is reported as a stray. For example, "7-5321-1234-5(平装)" gives "7532112345".
        if ((c == u'(' || c == u':') && !compact.isEmpty()) {
            break;
        }
        // "X" is accepted at any position here; the callers check that it stands only at the end.
        if (!isAsciiDigit(c) && c != u'X' && c != u'x') {
            *stray = c;
            break;
        }
        compact.append(c.toUpper());
    }
    return compact;
}

// Weights alternate 1 and 3, starting with the first digit. For "978030640615" the sum is 93, so
// the check digit is (10 - 3) % 10 = 7.
int eanCheckDigit(QStringView twelve) {
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += (twelve.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - sum % 10) % 10;
}

// The check character of an ISBN-10 from its first nine digits: a digit or "X".
QChar isbn10CheckChar(QStringView nine) {
    // Weights run from 10 down to 2. For "030640615" the sum is 130, 130 % 11 = 9, and 11 - 9 = 2,
    // so the check character is "2"; a result of 10 is written as X.
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += (nine.at(i).unicode() - u'0') * (10 - i);
    }
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QChar(u'X') : QChar(char16_t(u'0' + check));
}

QChar issnCheckChar(QStringView seven) {
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        // Weights run from 8 down to 2. For "0317847" the sum is 120, 120 % 11 = 10, and 11 - 10 =
        // 1, giving "03178471".
        sum += (seven.at(i).unicode() - u'0') * (8 - i);
    }
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? QChar(u'X') : QChar(char16_t(u'0' + check));
}

bool digitsOnly(QStringView text) {
    return std::all_of(text.begin(), text.end(), isAsciiDigit);
}

StandardNumber refusal(QString reason) {
    StandardNumber out;
    out.reason = std::move(reason);
    return out;
}

StandardNumber accepted(QString normalised) {
    StandardNumber out;
    out.valid = true;
    out.normalised = std::move(normalised);
    return out;
}

} // namespace

QString NormaliseNumberInput(const QString& text) {
    return lendora::db::foldNumberInput(text);
}

StandardNumber CheckIsbn(const QString& text) {
    const QString normalised = NormaliseNumberInput(text);
    if (normalised.isEmpty()) {
        return refusal(QStringLiteral("ISBN为空"));
    }
    QChar stray;
    const QString compact = compactNumber(normalised, u"ISBN", &stray);
    if (!stray.isNull()) {
        return refusal(QStringLiteral("ISBN中有无效字符“%1”").arg(stray));
    }
    // A valid ISBN-10 is returned in its 978 EAN form, so "0-306-40615-2" gives "9780306406157".
    if (compact.size() == 10) {
        if (!digitsOnly(QStringView(compact).left(9))) {
            return refusal(QStringLiteral("10位ISBN只有最后一位可以是X"));
        }
        const QChar check = isbn10CheckChar(QStringView(compact).left(9));
        if (compact.at(9) != check) {
            return refusal(QStringLiteral("ISBN校验位错误，应为%1").arg(check));
        }
        const QString twelve = QStringLiteral("978") + compact.left(9);
        return accepted(twelve + QChar(char16_t(u'0' + eanCheckDigit(twelve))));
    }
    if (compact.size() == 13) {
        if (!digitsOnly(compact)) {
            return refusal(QStringLiteral("13位ISBN只能由数字组成"));
        }
        if (!compact.startsWith(QLatin1String("978")) && !compact.startsWith(QLatin1String("979"))) {
            return refusal(QStringLiteral("13位ISBN应以978或979开头"));
        }
        const int check = eanCheckDigit(compact);
        // Here the expected check digit goes into the message as a number, because an EAN check is
        // never X.
        if (compact.at(12).unicode() - u'0' != check) {
            return refusal(QStringLiteral("ISBN校验位错误，应为%1").arg(check));
        }
        return accepted(compact);
    }
    return refusal(QStringLiteral("ISBN应为10位或13位，这里是%1位").arg(compact.size()));
}

StandardNumber CheckIssn(const QString& text) {
    const QString normalised = NormaliseNumberInput(text);
    if (normalised.isEmpty()) {
        return refusal(QStringLiteral("ISSN为空"));
    }
    QChar stray;
    const QString compact = compactNumber(normalised, u"ISSN", &stray);
    if (!stray.isNull()) {
        return refusal(QStringLiteral("ISSN中有无效字符“%1”").arg(stray));
    }
    if (compact.size() != 8) {
        return refusal(QStringLiteral("ISSN应为8位，这里是%1位").arg(compact.size()));
    }
    if (!digitsOnly(QStringView(compact).left(7))) {
        return refusal(QStringLiteral("ISSN只有最后一位可以是X"));
    }
    const QChar check = issnCheckChar(QStringView(compact).left(7));
    if (compact.at(7) != check) {
        return refusal(QStringLiteral("ISSN校验位错误，应为%1").arg(check));
    }
    // The accepted ISSN is the eight characters without a hyphen, with any x upper-cased.
    return accepted(compact);
}

QString IsbnToEan(const QString& source, bool* valid) {
    const StandardNumber isbn = CheckIsbn(source);
    if (valid) {
        *valid = isbn.valid;
    }
    // When the number is refused, the input comes back unchanged; `valid` may be null.
    return isbn.valid ? isbn.normalised : source;
}

QString IsbnKey(const QString& text) {
    const StandardNumber isbn = CheckIsbn(text);
    if (isbn.valid) {
        return isbn.normalised;
    }
    // The fallback key keeps only the digits and X or x from the folded text, so label letters and
    // separators vanish even when the number is wrong.
    QString key;
    for (const QChar c : NormaliseNumberInput(text)) {
        if (isAsciiDigit(c) || c == u'X' || c == u'x') {
            key.append(c.toUpper());
        }
    }
    return key;
}

QStringList IsbnForms(const QString& text) {
    const QString key = IsbnKey(text);
    if (key.isEmpty()) {
        return {};
    }
    QStringList forms{key};
    // Only a valid 978 number has an ISBN-10 form: "9780306406157" gives "9780306406157" and
    // "0306406152". A 979 number gives only its own form.
    if (key.size() == 13 && key.startsWith(QLatin1String("978")) && CheckIsbn(key).valid) {
        const QStringView nine = QStringView(key).mid(3, 9);
        forms << nine.toString() + isbn10CheckChar(nine);
    }
    return forms;
}

namespace {

// The number that starts at `from`: digits, then a decimal point and digits when they follow. A comma
// followed by exactly three digits separates thousands and is skipped ("1,280.00" is 1280.00).
QString numberAt(const QString& text, qsizetype from) {
    QString number;
    qsizetype end = from;
    const auto takeDigits = [&] {
        while (end < text.size() && isAsciiDigit(text.at(end))) {
            number += text.at(end++);
        }
    };
    takeDigits();
    // A comma is skipped only when exactly three digits follow it, then the end or a non-digit;
    // "1,2345" stops at "1".
    while (end + 3 < text.size() && text.at(end) == u',' && isAsciiDigit(text.at(end + 1)) &&
           isAsciiDigit(text.at(end + 2)) && isAsciiDigit(text.at(end + 3)) &&
           (end + 4 == text.size() || !isAsciiDigit(text.at(end + 4)))) {
        ++end;
        takeDigits();
    }
    // A decimal point is taken only when a digit follows it, so "12." gives "12".
    if (end + 1 < text.size() && text.at(end) == u'.' && isAsciiDigit(text.at(end + 1))) {
        number += text.at(end++);
        takeDigits();
    }
    return number;
}

qsizetype firstDigit(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (isAsciiDigit(text.at(i))) {
            return i;
        }
    }
    return -1;
}

} // namespace

QString GetPrice(const QString& source, bool* found) {
    // Compatibility folding turns full-width digits, points and the full-width yuan sign into their
    // plain forms, which is how prices typed on Chinese keyboards often arrive.
    const QString text = source.normalized(QString::NormalizationForm_KC);
    qsizetype start = -1;
    static const QString marks[] = {QStringLiteral("CNY"), QStringLiteral("RMB"), QStringLiteral("¥")};
    // The marks are tried in this order, each at its first occurrence only. A mark counts only
    // when a digit follows it after blanks or colons; otherwise the next mark is tried.
    for (const QString& mark : marks) {
        const qsizetype at = text.indexOf(mark, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            qsizetype next = at + mark.size();
            while (next < text.size() && (text.at(next).isSpace() || text.at(next) == u':')) {
                ++next;
            }
            if (next < text.size() && isAsciiDigit(text.at(next))) {
                start = next;
                break;
            }
        }
    }
    // With no usable mark, the first digit anywhere starts the number. With no digit at all, the
    // result is "0" and *found is false, so "CNY45.00" gives "45.00" while "免费" gives "0".
    if (start < 0) {
        start = firstDigit(text, 0);
    }
    if (found) {
        *found = start >= 0;
    }
    return start < 0 ? QStringLiteral("0") : numberAt(text, start);
}

} // namespace catalix::isbnkit
