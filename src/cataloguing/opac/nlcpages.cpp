#include "cataloguing/opac/nlcpages.h"

#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/htmlparser.h"

#include <QUrl>

namespace catalix::opac {

using catalix::marc::SubFieldDelimiter;
using catalix::marc::TField;
using catalix::marc::TMarc;

namespace {

const QString NoRecordText = QStringLiteral("数据库里没有这条请求记录");
const QString HitListMarker = QStringLiteral("<div class=itemtitle><a href=");
const QString MaxShownMarker = QStringLiteral("最大显示记录");
// What the catalogue displays of a hit list at most ("最大显示记录 1000 条").
constexpr int MaxListedHits = 1000;
const QString SetNumberMarker = QStringLiteral("<input type=hidden id=set_number value=");

// Characters of a session segment as the catalogue writes it (upper-case letters, digits, "-"); the
// other unreserved ones are let through so that a differently built identifier still works.
bool isSessionChar(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
           c == u'.' || c == u'~';
}

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void appendWithoutComments(const IHtmlElementPtr& element, QString& out) {
    if (element->GetTagName() == QLatin1String("#comment")) {
        return;
    }
    out += element->GetOrignal();
    for (qsizetype i = 0; i < element->GetChildrenCount(); ++i) {
        appendWithoutComments(element->GetChildren(i), out);
    }
    if (const IHtmlElementPtr close = element->GetCloseTag()) {
        out += close->GetOrignal();
    }
}

// The catalogue's templates carry field values inside comments; they are never the page's content.
QString withoutComments(const QString& page) {
    QString out;
    out.reserve(page.size());
    appendWithoutComments(ParseHtmlText(page), out);
    return out;
}

int wholeNumber(QStringView text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

int hitCount(const QString& page) {
    const qsizetype marker = page.indexOf(MaxShownMarker);
    if (marker < 0) {
        return 0;
    }
    const qsizetype from = std::max<qsizetype>(0, marker - 30);
    const QStringView before = QStringView(page).mid(from, marker - from);
    const qsizetype of = before.indexOf(u"of");
    if (of < 0) {
        return 0;
    }
    QStringView count = before.mid(of + 2);
    if (const qsizetype paren = count.indexOf(u'('); paren >= 0) {
        count = count.left(paren);
    }
    return wholeNumber(count);
}

// "(最大显示记录      1000 条)": entries past this number cannot be displayed; 0 when unreadable.
int maxShown(const QString& page) {
    const qsizetype marker = page.indexOf(MaxShownMarker);
    if (marker < 0) {
        return 0;
    }
    const QStringView after = QStringView(page).mid(marker + MaxShownMarker.size(), 30);
    const qsizetype end = after.indexOf(u'条');
    return end < 0 ? 0 : wholeNumber(after.left(end));
}

// The path and query of a link, whatever host it names: the record is always asked of the configured
// catalogue, never of a host a page points to.
QString targetOf(const QString& link) {
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || url.path().isEmpty()) {
        return {};
    }
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/')) {
        return {};
    }
    return url.hasQuery() ? path + u'?' + url.query(QUrl::FullyEncoded) : path;
}

QStringList hitListTargets(const QString& page) {
    int count = hitCount(page);
    if (count <= 1) {
        return {};
    }
    // Entries past what the catalogue can display cannot be fetched; a page that states no readable
    // limit (or an absurd one) is held to the catalogue's own, so that a hostile count never turns into
    // millions of requests.
    const int shown = maxShown(page);
    count = std::min({count, shown > 0 ? shown : MaxListedHits, MaxListedHits});
    const qsizetype start = page.indexOf(HitListMarker) + HitListMarker.size();
    const qsizetype end = page.indexOf(u'>', start);
    if (end < 0) {
        return {};
    }
    QString link = page.mid(start, end - start).trimmed();
    if (link.size() >= 2 && (link.front() == u'"' || link.front() == u'\'') && link.back() == link.front()) {
        link = link.mid(1, link.size() - 2);
    }
    link.remove(QStringLiteral("amp;"));
    link.replace(QStringLiteral("func=full-set-set"), QStringLiteral("func=full-set-set_body"));
    if (link.size() <= 17) {
        return {};
    }
    const QString stem = link.left(link.size() - 17);
    QStringList targets;
    targets.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const QString target =
            targetOf(stem + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) + QStringLiteral("&format=001"));
        if (target.isEmpty()) {
            return {};
        }
        targets.append(target);
    }
    return targets;
}

QStringList singleRecordTarget(const QString& page, const QString& session) {
    const qsizetype marker = page.indexOf(SetNumberMarker);
    if (marker < 0) {
        return {};
    }
    const qsizetype start = marker + SetNumberMarker.size() + 1;
    const qsizetype end = page.indexOf(u'>', start);
    if (end < 0) {
        return {};
    }
    const QString setNumber = page.mid(start, end - start - 1).trimmed();
    if (setNumber.isEmpty()) {
        return {};
    }
    return {QStringLiteral("/F/") + encoded(session) + QStringLiteral("?func=full-set-set_body&set_number=") +
            encoded(setNumber) + QStringLiteral("&set_entry=000001&format=001")};
}

bool isTagChar(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isNumericTag(QStringView tag) {
    return tag.size() == 3 && std::all_of(tag.begin(), tag.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The first line that is not part of the record: the catalogue's own rows and the local fields.
bool endsRecord(QStringView tag) {
    if (tag.compare(u"CAT", Qt::CaseInsensitive) == 0 || tag.compare(u"OWN", Qt::CaseInsensitive) == 0) {
        return true;
    }
    return isNumericTag(tag) && tag.toInt() > 801;
}

// The marker of a non-breaking space is a blank wherever it stands.
QChar indicator(QChar c) {
    return c == NbspMarker ? QChar(u' ') : c;
}

void addDisplayLine(TMarc& marc, const QString& line) {
    const QString tag = line.left(3);
    if (tag == QLatin1String("090") || tag == QLatin1String("096")) {
        return;
    }
    // Empty rows of the display (two non-breaking spaces) and rows of the page's own layout are no fields.
    if (tag.size() < 3 || !std::all_of(tag.begin(), tag.end(), isTagChar)) {
        return;
    }
    const qsizetype bar = line.indexOf(u'|');
    QChar first(u' ');
    QChar second(u' ');
    if (bar == 4) {
        first = indicator(line.at(3));
    } else if (bar == 5) {
        first = indicator(line.at(3));
        second = indicator(line.at(4));
    }
    if (tag.compare(QLatin1String("LDR"), Qt::CaseInsensitive) == 0) {
        // A blank between the tag cell and the leader would shift every position of the leader.
        QString leader = line.mid(3);
        while (!leader.isEmpty() && (leader.front() == u' ' || leader.front() == NbspMarker)) {
            leader.remove(0, 1);
        }
        leader.replace(u'-', u' ').replace(NbspMarker, u' ');
        marc.SetLDR(leader.leftJustified(catalix::marc::LeaderLength, u' ', true));
        return;
    }
    if (bar >= 0) {
        QString content = line.mid(bar);
        content.replace(u'|', SubFieldDelimiter)
            .replace(QStringLiteral("*-*"), QStringLiteral("'"))
            .replace(NbspMarker, u' ');
        marc.AddFieldByData(tag, content, first, second);
        // The display sets each value between blanks ("|a 小王子 |b 专著"); they are not part of it.
        TField* field = marc.GetField(marc.FieldsCount() - 1);
        for (const auto& sub : field->SubFields()) {
            sub->Data = catalix::marc::TrimBlanks(sub->Data);
        }
        return;
    }
    QString content = line.mid(3);
    content.replace(NbspMarker, u' ');
    marc.AddFieldByData(tag, catalix::marc::TrimBlanks(content));
}

// One field 200 with the subfields in cataloguing order, first indicator "1".
void rebuildTitleField(TMarc& marc) {
    if (!marc.IsExistsField(QStringLiteral("200"), u' ')) {
        return;
    }
    QString content;
    for (const QChar code : QStringLiteral("a9hivbcdefgz")) {
        const QStringList values = marc.GetSubFieldData(QStringLiteral("200"), QString(code));
        for (const QString& value : values) {
            if (!value.isEmpty()) {
                content += SubFieldDelimiter;
                content += code;
                content += value;
            }
        }
    }
    marc.DelField(QStringLiteral("200"));
    marc.AddFieldByData(QStringLiteral("200"), content, u'1', u' ');
}

// In the responsibility fields the "9" (the name in pinyin) follows its "a"; only the first one counts.
void placeNinesAfterNames(TMarc& marc) {
    static const QStringList tags = {QStringLiteral("700"), QStringLiteral("701"), QStringLiteral("702"),
                                     QStringLiteral("711"), QStringLiteral("712")};
    for (const auto& field : marc.Fields()) {
        if (!tags.contains(field->Name)) {
            continue;
        }
        QString nine;
        bool seen = false;
        for (const auto& sub : field->SubFields()) {
            if (!seen && catalix::marc::IsCode(sub->Name, u'9')) {
                nine = sub->Data;
                seen = true;
            }
        }
        QString content;
        for (const auto& sub : field->SubFields()) {
            if (catalix::marc::IsCode(sub->Name, u'9')) {
                continue;
            }
            content += SubFieldDelimiter + sub->Name + sub->Data;
            if (catalix::marc::IsCode(sub->Name, u'a') && !nine.isEmpty()) {
                content += SubFieldDelimiter + QStringLiteral("9") + nine;
            }
        }
        field->DelSubField(u'9');
        field->SetData(content);
    }
}

} // namespace

QString FindNlcSession(const QString& page, const QString& startPageAddress) {
    const qsizetype at = page.indexOf(startPageAddress, 0, Qt::CaseInsensitive);
    if (at < 0 || startPageAddress.isEmpty()) {
        return {};
    }
    const qsizetype start = at + startPageAddress.size();
    qsizetype end = start;
    while (end < page.size() && isSessionChar(page.at(end))) {
        ++end;
    }
    return page.mid(start, end - start);
}

QString SearchTarget(const QString& session, const QString& findCode, const QString& request, const QString& base) {
    return QStringLiteral("/F/") + encoded(session) + QStringLiteral("?func=find-b&find_code=") + encoded(findCode) +
           QStringLiteral("&request=") + encoded(request.trimmed().toUpper()) + QStringLiteral("&local_base=") +
           encoded(base);
}

QStringList RecordTargets(const QString& rawPage, const QString& session) {
    const QString page = withoutComments(rawPage);
    if (page.contains(NoRecordText)) {
        return {};
    }
    if (page.contains(HitListMarker)) {
        return hitListTargets(page);
    }
    return singleRecordTarget(page, session);
}

QStringList DisplayLines(const QString& page) {
    QString marked = page;
    marked.remove(NbspMarker);
    marked.replace(QStringLiteral("&nbsp;"), QString(NbspMarker));
    QStringList rows;
    GetHtmlTableRows(QStringLiteral("<TABLE><TBODY>") + marked + QStringLiteral("</TBODY></TABLE>"), rows);
    return rows;
}

QString DisplayToMarc(const QStringList& lines) {
    if (lines.size() < 6) {
        return {};
    }
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).left(3).compare(QLatin1String("LDR"), Qt::CaseInsensitive) == 0) {
            first = i;
            break;
        }
    }
    if (first < 0) {
        return {};
    }
    qsizetype end = first + 1;
    while (end < lines.size() && !endsRecord(QStringView(lines.at(end)).left(3))) {
        ++end;
    }
    if (end - first <= 5) {
        return {};
    }

    TMarc marc;
    marc.SetMarcCode(catalix::marc::TcAnsi);
    for (qsizetype i = first; i < end; ++i) {
        addDisplayLine(marc, lines.at(i));
    }
    rebuildTitleField(marc);
    placeNinesAfterNames(marc);
    marc.Synthesize(true, false);
    if (!marc.LastError().isEmpty() || marc.Marc().isEmpty() || marc.MarcLen() < 400 || marc.FieldsCount() < 13) {
        return {};
    }
    return marc.Marc();
}

} // namespace catalix::opac
