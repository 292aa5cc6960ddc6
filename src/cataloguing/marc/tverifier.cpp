/*
 * Loads the CNMARC and USMARC definition tables from resources built into the library. Each
 * GBK-encoded line is parsed into one TVerifier, holding a tag's name, display text, required and
 * repeatable flags, allowed indicators, and a TSubVerifier per subfield. Each table is loaded on
 * first use and then kept. A resource that cannot be opened gives an empty table. ShortString
 * keeps every stored text within 255 GBK bytes.
 */
#include "cataloguing/marc/tverifier.h"

#include "cataloguing/marc/marccodec.h"

#include <QFile>

// Resources of a static library have to be pulled in by name.
static void initMarcResources() {
    Q_INIT_RESOURCE(marcdefs);
}

namespace catalix::marc {

namespace {

constexpr qsizetype ShortStringBytes = 255;

// The resources are registered before the file is opened, because a static library's resources are
// not registered on their own.
TVerifiers loadTable(const QString& path) {
    initMarcResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ParseVerifiers(file.readAll());
}

} // namespace

QString ShortString(const QString& text) {
    // Taking two bytes as the most a GBK character needs, texts up to 127 characters pass without
    // being measured. Longer texts are cut after the last whole character that fits. For example,
    // 200 two-byte characters keep 127, which is 254 bytes.
    if (text.size() * 2 <= ShortStringBytes || gbkLength(text) <= ShortStringBytes) {
        return text;
    }
    qsizetype bytes = 0;
    qsizetype keep = 0;
    while (keep < text.size()) {
        const qsizetype next = bytes + gbkLength(QStringView(text).mid(keep, 1));
        if (next > ShortStringBytes) {
            break;
        }
        bytes = next;
        ++keep;
    }
    return text.left(keep);
}

TVerifier ParseVerifierLine(const QString& line) {
    TVerifier verifier;
    verifier.Name = line.left(3);

    // Entry k is the text between comma k-1 and comma k; only entries ended by a comma count.
    QList<QStringView> entries;
    qsizetype start = 0;
    // Text after the last comma is never an entry.
    for (qsizetype comma = line.indexOf(u','); comma >= 0; comma = line.indexOf(u',', start)) {
        entries << QStringView(line).mid(start, comma - start);
        start = comma + 1;
    }
    const auto entry = [&entries](int k) {
        return k < entries.size() ? entries.at(k).toString() : QString();
    };

    verifier.ChineseName = ShortString(entry(1));
    verifier.Dsp = ShortString(entry(2));
    // The flags are the two characters right after the third comma.
    const QString flags = entry(3);
    // A flag counts only as the character '1'. A missing character reads as false.
    verifier.IsNeed = flags.size() > 0 && flags.at(0) == u'1';
    verifier.IsRepeat = flags.size() > 1 && flags.at(1) == u'1';
    verifier.Indicator1 = ShortString(entry(4));
    verifier.Indicator2 = ShortString(entry(5));
    // Each subfield entry is a name character, a required flag, a repeatable flag and a display
    // text. The first empty entry ends the list.
    for (int k = 6; k < entries.size(); ++k) {
        const QStringView sub = entries.at(k);
        if (sub.isEmpty()) {
            break;
        }
        TSubVerifier subVerifier;
        subVerifier.Name = sub.left(1).toString();
        subVerifier.IsNeed = sub.size() > 1 && sub.at(1) == u'1';
        subVerifier.IsRepeat = sub.size() > 2 && sub.at(2) == u'1';
        subVerifier.Dsp = ShortString(sub.mid(3).toString());
        verifier.SubVerifiers << subVerifier;
    }
    return verifier;
}

TVerifiers ParseVerifiers(const QByteArray& gbkText) {
    TVerifiers table;
    const QString text = fromGbk(gbkText);
    // Lines end at LF, a trailing CR is removed, and empty lines are skipped.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            table << ParseVerifierLine(line.toString());
        }
    }
    return table;
}

const TVerifiers& CnMarcVerifiers() {
    // A function-local static is initialized once, on first call, even across threads.
    static const TVerifiers table = loadTable(QStringLiteral(":/catalix/marc/cnmarc.def"));
    return table;
}

const TVerifiers& UsMarcVerifiers() {
    static const TVerifiers table = loadTable(QStringLiteral(":/catalix/marc/usmarc.def"));
    return table;
}

} // namespace catalix::marc
