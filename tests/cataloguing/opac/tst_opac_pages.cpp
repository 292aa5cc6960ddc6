/*
 * Tests the page handling for the library catalogue: finding the session in a start page, building
 * search and record request targets, and turning a record's display lines into MARC text. Each
 * MARC case starts from the sample record's display lines, changes one line with the helpers
 * below, runs DisplayToMarc, and reads the result back through TMarc. An empty string from
 * DisplayToMarc means no record was made. The subfields and indicators helpers render fields as
 * compact strings for comparison.
 */
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/nlcpages.h"
#include "fakes/fakecataloguepages.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace catalix::opac;
using catalix::marc::TMarc;
namespace pages = lendora::fakes::pages;

namespace {

const QString Origin = u"http://127.0.0.1:8080"_s;
const QString Sid = u"LI71B1H8QCABHQ2RCGUP144PX2PXYKAML638RP1PU87UUPXRCH"_s;

// The display lines of the sample record, as the client reads them off its page.
QStringList sampleLines() {
    return DisplayLines(pages::marcDisplayPage(pages::sampleRecordRows()));
}

// Replaces the line with the tag (first three characters) by `line`; appends it when absent.
QStringList withLine(QStringList lines, const QString& tag, const QString& line) {
    // Only the first line starting with the tag is replaced. When none matches, the line goes
    // three places before the end, so it stays ahead of the trailing lines of the display.
    for (QString& existing : lines) {
        if (existing.startsWith(tag)) {
            existing = line;
            return lines;
        }
    }
    lines.insert(lines.size() - 3, line);
    return lines;
}

qsizetype indexOfTag(const QStringList& lines, const QString& tag) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(tag)) {
            return i;
        }
    }
    // Returns lines.size() when the tag is absent, so inserting at the result appends.
    return lines.size();
}

// Display lines written with "~" for the page's non-breaking spaces, as they read in a test.
QString nb(QString line) {
    // Every "~" becomes NbspMarker, so a test can write non-breaking spaces visibly.
    return line.replace(u'~', NbspMarker);
}

bool readRecord(const QString& text, TMarc& marc) {
    // An empty text is how DisplayToMarc reports that no record was made, so it counts as a
    // failure here.
    if (text.isEmpty()) {
        return false;
    }
    marc.SetMarcCode(catalix::marc::TcAnsi);
    marc.SetMarc(text);
    return true;
}

// "a=value|9=value" for the subfields of the first field with the tag.
QString subfields(const TMarc& marc, const QString& tag) {
    // Only the first field with the tag is rendered; "(none)" is returned when the tag is absent.
    for (const auto& field : marc.Fields()) {
        if (field->Name == tag) {
            QStringList parts;
            for (const auto& sub : field->SubFields()) {
                parts << sub->Name + u'=' + sub->Data;
            }
            return parts.join(u'|');
        }
    }
    return u"(none)"_s;
}

QString indicators(const TMarc& marc, const QString& tag) {
    for (const auto& field : marc.Fields()) {
        if (field->Name == tag) {
            return QString(field->Indicator1) + field->Indicator2;
        }
    }
    return u"(none)"_s;
}

QStringList tags(const TMarc& marc) {
    QStringList names;
    for (const auto& field : marc.Fields()) {
        names << field->Name;
    }
    return names;
}

} // namespace

class TestOpacPages : public QObject {
    Q_OBJECT

private slots:
    void session_data();
    void session();
    void searchTargetEncodesTheRequest_data();
    void searchTargetEncodesTheRequest();
    void recordTargets_data();
    void recordTargets();
    void hitListOnRealShape();

    void sampleRecord();
    void keptLines_data();
    void keptLines();
    void indicatorPositions_data();
    void indicatorPositions();
    void titleRework_data();
    void titleRework();
    void responsibilityRework_data();
    void responsibilityRework();
    void leader_data();
    void leader();
    void sizeLimits_data();
    void sizeLimits();
    void tildesOfTheRecordStay();
};

// FindNlcSession returns the path segment that follows the start address. The host is matched
// without regard to case, the port must match exactly, and reading stops at '/' or '?'.
void TestOpacPages::session_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    const QString start = u"http://opac.nlc.cn:80/F/"_s;
    // clang-format off
    QTest::newRow("refresh header first")  << pages::startPage(u"http://opac.nlc.cn:80"_s, Sid) << Sid + u"-27323"_s;
    QTest::newRow("no question mark")      << u"<script>var tmp=\"http://opac.nlc.cn:80/F/ABC-1\";</script>"_s
                                           << u"ABC-1"_s;
    QTest::newRow("host in capitals")      << u"<a href=HTTP://OPAC.NLC.CN:80/F/ABC-2?func=x>"_s << u"ABC-2"_s;
    QTest::newRow("other port")            << u"<a href=http://opac.nlc.cn:8991/F/ABC-3?func=x>"_s << QString();
    QTest::newRow("no address")            << u"<html>维护中</html>"_s << QString();
    // With nothing after the start address there is no session, so the result is empty.
    QTest::newRow("address at the end")    << u"x http://opac.nlc.cn:80/F/"_s << QString();
    QTest::newRow("path characters stop")  << u"http://opac.nlc.cn:80/F/ABC-4/../x?y"_s << u"ABC-4"_s;
    // clang-format on
    Q_UNUSED(start)
}

void TestOpacPages::session() {
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(FindNlcSession(page, u"http://opac.nlc.cn:80/F/"_s), expected);
}

// The request is trimmed, upper-cased and percent-encoded. For example, " 7-115-10090-x " becomes
// "7-115-10090-X", and '&', '=', '#', '/', '?' and blanks are encoded, so local_base=nlc01 stays
// the only base parameter.
void TestOpacPages::searchTargetEncodesTheRequest_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("isbn upper-cased")  << u" 7-115-10090-x "_s
        << u"/F/S-1?func=find-b&find_code=isb&request=7-115-10090-X&local_base=nlc01"_s;
    QTest::newRow("parameter smuggled") << u"978&local_base=nlc09#x"_s
        << u"/F/S-1?func=find-b&find_code=isb&request=978%26LOCAL_BASE%3DNLC09%23X&local_base=nlc01"_s;
    QTest::newRow("path smuggled")      << u"../../admin?a b"_s
        << u"/F/S-1?func=find-b&find_code=isb&request=..%2F..%2FADMIN%3FA%20B&local_base=nlc01"_s;
    QTest::newRow("chinese")            << u"红楼梦"_s
        << u"/F/S-1?func=find-b&find_code=isb&request=%E7%BA%A2%E6%A5%BC%E6%A2%A6&local_base=nlc01"_s;
    // clang-format on
}

void TestOpacPages::searchTargetEncodesTheRequest() {
    QFETCH(QString, request);
    QFETCH(QString, expected);
    QCOMPARE(SearchTarget(u"S-1"_s, u"isb"_s, request, u"nlc01"_s), expected);
}

void TestOpacPages::recordTargets_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");

    // Builds a body-only target with set_entry padded to six digits, so entry 25 gives 000025; the
    // session comes from the page's links, not from the "S-1" passed in.
    const auto entry = [](const QString& set, int i) {
        return u"/F/%1-27381?func=full-set-set_body&set_number=%2&set_entry=%3&format=001"_s.arg(Sid, set).arg(
            i, 6, 10, QLatin1Char('0'));
    };
    QStringList twentyFive;
    for (int i = 1; i <= 25; ++i) {
        twentyFive << entry(u"052443"_s, i);
    }
    QStringList capped;
    for (int i = 1; i <= 3; ++i) {
        capped << entry(u"052443"_s, i);
    }
    const QString single = u"/F/S-1?func=full-set-set_body&set_number=052443&set_entry=000001&format=001"_s;

    // clang-format off
    QTest::newRow("no hit")                << pages::noHitPage(Origin, Sid) << QStringList();
    QTest::newRow("list of 25 hits")       << pages::hitListPage(Origin, Sid, u"052443"_s, 25) << twentyFive;
    // A list page with a single hit yields no targets.
    QTest::newRow("list of 1 hit")         << pages::hitListPage(Origin, Sid, u"052443"_s, 1) << QStringList();
    // The fake page reports 9151 hits but carries only three entries, and only those three are
    // expected.
    QTest::newRow("more than shown")       << pages::hitListPage(Origin, Sid, u"052443"_s, 9151, 3) << capped;
    QTest::newRow("single record")         << pages::singleRecordPage(Origin, Sid, u"052443"_s) << QStringList{single};
    // Blanks around the hidden set number are trimmed, and the page's own session is absent, so
    // the passed "S-1" is used with entry 000001.
    QTest::newRow("set number blank")      << u"<input type=hidden id=set_number value=\" 052443 \">"_s
                                           << QStringList{single};
    QTest::newRow("set number with &")     << u"<input type=hidden id=set_number value=\"05&x=1\">"_s
                                           << QStringList{u"/F/S-1?func=full-set-set_body&set_number=05%26x%3D1&set_entry=000001&format=001"_s};
    // A hidden field without a closing quote, or one inside an HTML comment, gives no target.
    QTest::newRow("set number unended")    << u"<input type=hidden id=set_number value=\"052443"_s << QStringList();
    QTest::newRow("set number commented")  << u"<!-- <input type=hidden id=set_number value=\"052443\"> -->"_s
                                           << QStringList();
    QTest::newRow("error page")            << u"<html><body>系统错误</body></html>"_s << QStringList();
    // Without a readable hit count a list link alone gives no targets.
    QTest::newRow("count unreadable")      << u"<div class=itemtitle><a href=http://h:80/F/X?func=full-set-set&set_number=1&set_entry=000001&format=999>"
                                              u" of many (最大显示记录 1000 条)"_s << QStringList();
    // The session is taken from the link whatever its host. The &amp; separators are read as '&',
    // and the count of 2 gives two entries.
    QTest::newRow("link of another host")  << u"<div class=itemtitle><a href=http://elsewhere.example:80/F/X-9?func=full-set-set&amp;set_number=7&amp;set_entry=000001&amp;format=999>t</a>"
                                              u" 1 - 2 of 2 (最大显示记录 1000 条)"_s
                                           << QStringList{u"/F/X-9?func=full-set-set_body&set_number=7&set_entry=000001&format=001"_s,
                                                          u"/F/X-9?func=full-set-set_body&set_number=7&set_entry=000002&format=001"_s};
    // clang-format on
}

void TestOpacPages::recordTargets() {
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QCOMPARE(RecordTargets(page, u"S-1"_s), expected);
}

// The count line and links of a list page as the catalogue writes them (padding, three links a hit).
void TestOpacPages::hitListOnRealShape() {
    const QString page =
        u"<div id=hitnum class=hitnum>\n     记录         1 -       10 of      9151 (最大显示记录      1000 条) \n"
        u"</div><!-- SET-NUMBER (3200)    = 052443 -->\n"
        u"<div class=itemtitle><a href=http://opac.nlc.cn:80/F/ABC-27373?func=full-set-set&set_number="
        u"052443&set_entry=000001&format=999>诗情“话”意&nbsp;[专著]</a></div>"_s;
    // The count line says 9151 hits with at most 1000 shown, so 1000 targets follow, from 000001
    // to 001000, under the link's session ABC-27373 rather than the passed ABC-27323.
    const QStringList targets = RecordTargets(page, u"ABC-27323"_s);
    QCOMPARE(targets.size(), 1000);
    QCOMPARE(targets.first(), u"/F/ABC-27373?func=full-set-set_body&set_number=052443&set_entry=000001&format=001"_s);
    QCOMPARE(targets.last(), u"/F/ABC-27373?func=full-set-set_body&set_number=052443&set_entry=001000&format=001"_s);
}

void TestOpacPages::sampleRecord() {
    TMarc marc;
    QVERIFY(readRecord(DisplayToMarc(sampleLines()), marc));
    // FMT before the leader, 096, and the catalogue's rows are left out; fields in tag order.
    QCOMPARE(tags(marc), QStringList({u"001"_s, u"005"_s, u"010"_s, u"100"_s, u"101"_s, u"102"_s, u"105"_s, u"106"_s,
                                      u"200"_s, u"210"_s, u"215"_s, u"330"_s, u"606"_s, u"690"_s, u"701"_s, u"801"_s}));
    QCOMPARE(marc.GetFieldData(u"001"_s).first(), u"011528318"_s);
    // The blanks the display sets around each value are not part of it.
    QCOMPARE(subfields(marc, u"010"_s), u"a=978-7-5115-8887-6|d=CNY48.00"_s);
    QCOMPARE(subfields(marc, u"105"_s), u"a=y   z   000yy"_s);
    QCOMPARE(indicators(marc, u"101"_s), u"0 "_s);
    QCOMPARE(indicators(marc, u"606"_s), u" 0"_s);
    QCOMPARE(subfields(marc, u"200"_s),
             u"a=诗情“话”意|9=shi qing hua yi|b=专著|e=跨文化交际视角看《红楼梦》|f=于红著"_s);
    // Lengths are counted in GBK bytes.
    QCOMPARE(marc.MarcLen(), QByteArray(QStringEncoder("GBK").encode(marc.Marc())).size());
}

void TestOpacPages::keptLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("tags"); // empty: "no marc"

    // Every row except the last three should yield these sixteen tags in this order.
    const QStringList sample = sampleLines();
    const QStringList allTags = {u"001"_s, u"005"_s, u"010"_s, u"100"_s, u"101"_s, u"102"_s, u"105"_s, u"106"_s,
                                 u"200"_s, u"210"_s, u"215"_s, u"330"_s, u"606"_s, u"690"_s, u"701"_s, u"801"_s};
    QStringList lowerLeader = sample;
    lowerLeader[1].replace(0, 3, u"ldr"_s);
    QStringList withLocal = sample;
    // An 802 line placed before CAT ends the kept fields, and the 905 appended after it is not
    // kept either, so the tags stay unchanged.
    withLocal.insert(indexOfTag(withLocal, u"CAT"_s), nb(u"802~~|a~11~|b~x"_s));
    withLocal << nb(u"905~~|a~NLC~|d~I207.411"_s);
    QStringList ownFirst = sample;
    // Without CAT, the OWN line ends the kept fields.
    ownFirst.removeAt(indexOfTag(ownFirst, u"CAT"_s));
    QStringList emptyRows = sample;
    // A row holding only non-breaking spaces and a wholly empty row are both skipped.
    emptyRows.insert(5, nb(u"~~"_s));
    emptyRows.insert(6, QString());

    // clang-format off
    QTest::newRow("sample")                     << sample << allTags;
    QTest::newRow("ldr in lower case")          << lowerLeader << allTags;
    QTest::newRow("802 ends, later 905 too")    << withLocal << allTags;
    QTest::newRow("OWN ends without CAT")       << ownFirst << allTags;
    QTest::newRow("empty display rows skipped") << emptyRows << allTags;
    // The leader plus four fields make five kept lines, which gives no record.
    QTest::newRow("kept exactly 5")
        << QStringList{u"FMT BK"_s, u"LDR-----nam0 22-----   450 "_s, u"001011528318"_s, u"0051|a x"_s,
                       u"2001 |a 小王子"_s, u"701 0|a 某"_s, u"CAT|a x"_s, u"OWN|a y"_s} << QStringList();
    // Dropping the first two lines removes the FMT line and the leader, and no record is made
    // without a leader.
    QTest::newRow("no LDR line")                << sample.mid(2) << QStringList();
    QTest::newRow("five lines in all")          << sample.mid(0, 5) << QStringList();
    // clang-format on
}

void TestOpacPages::keptLines() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, tags);
    TMarc marc;
    const QString text = DisplayToMarc(lines);
    if (tags.isEmpty()) {
        QCOMPARE(text, QString());
        return;
    }
    QVERIFY(readRecord(text, marc));
    QCOMPARE(::tags(marc), tags);
}

// The position of the first '|' sets the indicators. As the fourth character there are none, so
// both are blank; as the fifth, one; as the sixth, two; as the eighth, both are blank. "*-*" in a
// value becomes an apostrophe.
void TestOpacPages::indicatorPositions_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("indicators");
    QTest::addColumn<QString>("subfields");

    // clang-format off
    QTest::newRow("bar at 4: both blank")       << u"606|a 红楼梦"_s       << u"  "_s << u"a=红楼梦"_s;
    QTest::newRow("bar at 5: first only")       << u"6060|a 红楼梦"_s      << u"0 "_s << u"a=红楼梦"_s;
    QTest::newRow("bar at 6: both")             << u"60601|a 红楼梦"_s     << u"01"_s << u"a=红楼梦"_s;
    QTest::newRow("bar at 6: nbsp is blank")    << nb(u"606~1|a~红楼梦"_s) << u" 1"_s << u"a=红楼梦"_s;
    QTest::newRow("bar at 8: both blank")       << u"6060123|a 红楼梦"_s   << u"  "_s << u"a=红楼梦"_s;
    QTest::newRow("apostrophe")                 << u"60600|a Reader*-*s guide"_s << u"00"_s << u"a=Reader's guide"_s;
    QTest::newRow("two subfields")              << u"60600|a 红楼梦 |x 研究"_s << u"00"_s << u"a=红楼梦|x=研究"_s;
    // clang-format on
}

void TestOpacPages::indicatorPositions() {
    QFETCH(QString, line);
    QFETCH(QString, indicators);
    QFETCH(QString, subfields);
    TMarc marc;
    QVERIFY(readRecord(DisplayToMarc(withLine(sampleLines(), u"606"_s, line)), marc));
    QCOMPARE(::indicators(marc, u"606"_s), indicators);
    QCOMPARE(::subfields(marc, u"606"_s), subfields);
}

void TestOpacPages::titleRework_data() {
    QTest::addColumn<QStringList>("titleLines");
    QTest::addColumn<QString>("subfields");

    // clang-format off
    QTest::newRow("indicator 1 and blank kept") << QStringList{u"2001 |a 小王子 |f 圣埃克苏佩里著"_s}
                                                << u"a=小王子|f=圣埃克苏佩里著"_s;
    QTest::newRow("indicators made 1 blank")    << QStringList{u"20000|a 小王子"_s} << u"a=小王子"_s;
    QTest::newRow("code order")                 << QStringList{u"2001 |f 某著 |b 专著 |z eng |9 xiao |a 小王子 |e 童话 |h 上册"_s}
                                                << u"a=小王子|9=xiao|h=上册|b=专著|e=童话|f=某著|z=eng"_s;
    QTest::newRow("other codes and empties dropped")
                                                << QStringList{u"2001 |a 小王子 |x 不要 |c |d Le petit prince"_s}
                                                << u"a=小王子|d=Le petit prince"_s;
    QTest::newRow("two fields merged")          << QStringList{u"2001 |a 上 |f 甲"_s, u"2001 |a 下 |f 乙"_s}
                                                << u"a=上|a=下|f=甲|f=乙"_s;
    // clang-format on
}

void TestOpacPages::titleRework() {
    QFETCH(QStringList, titleLines);
    QFETCH(QString, subfields);
    // The first title line replaces the sample's 200, and the rest, joined, is inserted after it.
    // For a one-line row the inserted empty string is removed again.
    QStringList lines = withLine(sampleLines(), u"200"_s, titleLines.first());
    lines.insert(lines.indexOf(titleLines.first()) + 1, titleLines.mid(1).join(QString()));
    if (titleLines.size() == 1) {
        lines.removeAt(lines.indexOf(titleLines.first()) + 1);
    }
    TMarc marc;
    QVERIFY(readRecord(DisplayToMarc(lines), marc));
    // However many 200 lines come in, one 200 field with indicators "1 " comes out. Its codes are
    // put in a fixed order, with x and empty subfields dropped.
    QCOMPARE(marc.GetFieldData(u"200"_s).size(), 1);
    QCOMPARE(indicators(marc, u"200"_s), u"1 "_s);
    QCOMPARE(::subfields(marc, u"200"_s), subfields);
}

// In 701 and 712, subfields are reordered to a, 9, 4. Only the first 9 is kept, and it is repeated
// after each a, as "9 after each a" shows.
void TestOpacPages::responsibilityRework_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("subfields");

    // clang-format off
    QTest::newRow("a 9 4")            << u"701 0|a 于红 |9 yu hong |4 著"_s   << u"a=于红|9=yu hong|4=著"_s;
    QTest::newRow("a 4 9")            << u"701 0|a 于红 |4 著 |9 yu hong"_s   << u"a=于红|9=yu hong|4=著"_s;
    QTest::newRow("two 9: first kept") << u"701 0|9 yu hong |a 于红 |9 xx |4 著"_s << u"a=于红|9=yu hong|4=著"_s;
    QTest::newRow("no 9")             << u"701 0|a 于红 |4 著"_s              << u"a=于红|4=著"_s;
    QTest::newRow("9 after each a")   << u"701 0|a 于红 |a 于蓝 |9 yu"_s      << u"a=于红|9=yu|a=于蓝|9=yu"_s;
    QTest::newRow("712 too")          << u"712 2|a 人民日报社 |9 ren min |4 编"_s << u"a=人民日报社|9=ren min|4=编"_s;
    // clang-format on
}

void TestOpacPages::responsibilityRework() {
    QFETCH(QString, line);
    QFETCH(QString, subfields);
    TMarc marc;
    QVERIFY(readRecord(DisplayToMarc(withLine(sampleLines(), line.left(3), line)), marc));
    QCOMPARE(::subfields(marc, line.left(3)), subfields);
}

// Each line must yield a 24-character leader. In "nbsp end cut" the leader arrives as 23
// characters ending "450", yet positions 20 on must read "450 ", so it is padded with a blank.
void TestOpacPages::leader_data() {
    QTest::addColumn<QString>("line");

    // clang-format off
    QTest::newRow("tag and leader joined")  << u"LDR-----nam0 22-----   450 "_s;
    QTest::newRow("blank between")          << u"LDR -----nam0 22-----   450 "_s;
    QTest::newRow("nbsp everywhere")        << nb(u"LDR~-----nam0~22-----~~~450~"_s);
    QTest::newRow("nbsp end cut")           << nb(u"LDR~~-----nam0~22-----~~~450"_s);
    // clang-format on
}

void TestOpacPages::leader() {
    QFETCH(QString, line);
    TMarc marc;
    QVERIFY(readRecord(DisplayToMarc(withLine(sampleLines(), u"LDR"_s, line)), marc));
    QCOMPARE(marc.LDR().mid(5, 5), u"nam0 "_s);
    QCOMPARE(marc.LDR().mid(20), u"450 "_s);
}

// Together the rows show a record needs both at least thirteen fields and a length past 400 bytes;
// thirteen short fields or a long twelve-field record give none.
void TestOpacPages::sizeLimits_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("record");

    QStringList sample = sampleLines();
    // 16 fields; dropping 3 leaves 13, dropping 4 leaves 12 however long the summary is.
    const auto without = [&sample](const QStringList& tags, const QString& summary) {
        QStringList lines;
        for (const QString& line : sample) {
            if (!tags.contains(line.left(3))) {
                lines << (line.startsWith(u"330"_s) && !summary.isEmpty() ? u"330|a "_s + summary : line);
            }
        }
        return lines;
    };
    const QString longSummary = QString(u"长"_s).repeated(300);
    // FMT, the leader and CAT are not kept, so this builds 001 plus twelve one-letter fields:
    // thirteen in all.
    QStringList shortRecord = {u"FMT BK"_s, u"LDR-----nam0 22-----   450 "_s, u"001 1"_s};
    for (const QString& tag : {u"010"_s, u"100"_s, u"101"_s, u"102"_s, u"105"_s, u"106"_s, u"200"_s, u"210"_s, u"215"_s,
                               u"330"_s, u"606"_s, u"690"_s}) {
        shortRecord << tag + u"|a x"_s;
    }
    shortRecord << u"CAT|a y"_s;

    // clang-format off
    QTest::newRow("13 fields")               << without({u"102"_s, u"105"_s, u"106"_s}, longSummary) << true;
    QTest::newRow("12 fields over 400 bytes") << without({u"102"_s, u"105"_s, u"106"_s, u"215"_s}, longSummary) << false;
    QTest::newRow("13 fields under 400 bytes") << shortRecord << false;
    // clang-format on
}

void TestOpacPages::sizeLimits() {
    QFETCH(QStringList, lines);
    QFETCH(bool, record);
    const QString text = DisplayToMarc(lines);
    QCOMPARE(!text.isEmpty(), record);
}

// A "~" is catalogue text like any other (a span of years, a title); only the page's non-breaking
// spaces are blanks.
void TestOpacPages::tildesOfTheRecordStay() {
    // Tildes inside the title and the 701 dates must survive DisplayLines and DisplayToMarc
    // unchanged, while the 702 indicator blank, which is a real non-breaking space, still reads as
    // blank.
    QList<pages::DisplayRow> rows = pages::sampleRecordRows();
    for (pages::DisplayRow& row : rows) {
        if (row.tagCell.startsWith(u"200"_s)) {
            row.content = u"|a 红楼梦~研究 |f 俞平伯著"_s;
        } else if (row.tagCell.startsWith(u"701"_s)) {
            row.content = u"|a 俞平伯 |f (1900~1990) |4 著"_s;
        }
    }
    // A noncharacter in the page itself is dropped, never taken for a non-breaking space.
    rows.insert(rows.size() - 5, {u"702 1"_s, u"|a 周\uFDD0汝昌 |4 校"_s});
    const QStringList lines = DisplayLines(pages::marcDisplayPage(rows));
    TMarc marc;
    QVERIFY(readRecord(DisplayToMarc(lines), marc));
    QCOMPARE(subfields(marc, u"200"_s), u"a=红楼梦~研究|f=俞平伯著"_s);
    QCOMPARE(subfields(marc, u"701"_s), u"a=俞平伯|f=(1900~1990)|4=著"_s);
    QCOMPARE(indicators(marc, u"701"_s), u" 0"_s);
    QCOMPARE(subfields(marc, u"702"_s), u"a=周汝昌|4=校"_s);
    QCOMPARE(indicators(marc, u"702"_s), u" 1"_s);
}

QTEST_GUILESS_MAIN(TestOpacPages)
#include "tst_opac_pages.moc"
