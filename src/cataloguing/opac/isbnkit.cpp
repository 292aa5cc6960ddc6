#include "cataloguing/opac/isbnkit.h"

#include "db/inifile.h"

#include <QTcpSocket>

namespace catalix::isbnkit {

QString ReadIni(const QString& fileName, const QString& section, const QString& key) {
    lendora::db::IniFile ini(fileName);
    if (!ini.load()) {
        return {};
    }
    // The data module has always asked for " ServerPwd" with a leading blank; Windows trims key names
    // on lookup, and so do we, or that key could never be found.
    return ini.value(section.trimmed(), key.trimmed());
}

bool CheckInternetOnline(const QString& host, quint16 port, int timeoutMs) {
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

QString digitsOnly(const QString& source) {
    QString compact;
    compact.reserve(source.size());
    for (const QChar c : source) {
        if (c != u'-' && c != u' ' && c != QChar(0x3000) && c != u'\t') {
            compact.append(c);
        }
    }
    return compact;
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int eanCheckDigit(const QString& twelve) {
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += (twelve.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - sum % 10) % 10;
}

bool validIsbn10(const QString& ten) {
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        const QChar c = ten.at(i);
        int value = 0;
        if (isAsciiDigit(c)) {
            value = c.unicode() - u'0';
        } else if (i == 9 && (c == u'X' || c == u'x')) {
            value = 10;
        } else {
            return false;
        }
        sum += value * (10 - i);
    }
    return sum % 11 == 0;
}

bool validIsbn13(const QString& thirteen) {
    if (!std::all_of(thirteen.begin(), thirteen.end(), isAsciiDigit)) {
        return false;
    }
    if (!thirteen.startsWith(QLatin1String("978")) && !thirteen.startsWith(QLatin1String("979"))) {
        return false;
    }
    return eanCheckDigit(thirteen) == thirteen.at(12).unicode() - u'0';
}

} // namespace

QString IsbnToEan(const QString& source, bool* valid) {
    const QString compact = digitsOnly(source);
    QString result;
    if (compact.size() == 10 && validIsbn10(compact)) {
        const QString twelve = QLatin1String("978") + compact.left(9);
        result = twelve + QChar(u'0' + eanCheckDigit(twelve));
    } else if (compact.size() == 13 && validIsbn13(compact)) {
        result = compact;
    }
    if (valid) {
        *valid = !result.isEmpty();
    }
    return result.isEmpty() ? source : result;
}

namespace {

// The number that starts at `from`: digits, then a decimal point and digits when they follow.
QString numberAt(const QString& text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && isAsciiDigit(text.at(end))) {
        ++end;
    }
    if (end + 1 < text.size() && text.at(end) == u'.' && isAsciiDigit(text.at(end + 1))) {
        ++end;
        while (end < text.size() && isAsciiDigit(text.at(end))) {
            ++end;
        }
    }
    return text.mid(from, end - from);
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
    if (start < 0) {
        start = firstDigit(text, 0);
    }
    if (found) {
        *found = start >= 0;
    }
    return start < 0 ? QStringLiteral("0") : numberAt(text, start);
}

} // namespace catalix::isbnkit
