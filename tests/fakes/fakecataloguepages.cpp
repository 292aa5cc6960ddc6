/*
 * Builds fake catalogue web pages and cover-service replies as strings for tests, shaped like the
 * catalogue's real markup. Every HTML page starts with head(), which puts the origin and session
 * id into the refresh header and a script. After that comes a body part: a form, a feedback bar, a
 * run of hit() blocks or a full-record table. The hit list, the full record and the MARC rows are
 * separate builders. The MARC builder takes DisplayRow values, and sampleRecordRows() supplies a
 * ready set of them. coverDocument() and tinyGif() return raw bytes for the cover lookup and the
 * picture download.
 */
#include "fakes/fakecataloguepages.h"

namespace lendora::fakes::pages {

namespace {

// Builds the shared page head; `seq` is the session step, so with seq 27323 the logout link ends
// in "-27323?func=logout" and the script variable ends in "-27324".
QString head(const QString& origin, const QString& sessionId, int seq, const QString& title) {
    // Every session link has the form origin + "/F/" + session id + "-" + step, so the base is
    // built once and reused.
    const QString base = origin + QStringLiteral("/F/") + sessionId;
    // The single-argument .arg(base) fills both %1 places; the next calls fill %2, %3 and %4 in
    // that order.
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                          "\"http://www.w3.org/TR/html4/loose.dtd\"> \n"
                          "<!-- filename: short-2-head  --> \n<html> \n<head> \n"
                          "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"1200; URL=%1-%2?func=logout\"> \n"
                          "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\"> \n"
                          "<script>var tmp=\"%1-%3\";</script> \n<title>%4</title> \n</head> \n<body> \n")
        .arg(base)
        .arg(seq)
        .arg(seq + 1)
        .arg(title);
}

// The inline script shows the bar only when its inner HTML is longer than 10 characters, so a bar
// holding just "&nbsp;" stays hidden.
QString feedbackBar(const QString& text) {
    return QStringLiteral("<div id=feedbackbar style=\"display:none;text-align:center;width:1000px\">%1</div> \n"
                          "<script>if(g('feedbackbar').innerHTML.length>10){g('feedbackbar').style.display='';}"
                          "</script> \n")
        .arg(text);
}

// The text is taken by value so that replace() can change the copy in place; every single space
// becomes "&nbsp;".
QString nbsp(QString text) {
    return text.replace(u' ', QStringLiteral("&nbsp;"));
}

// Builds one hit block; the three links that point to the record use the steps seq, seq + 1 and
// seq + 2.
QString hit(const QString& origin, const QString& sessionId, const QString& setNumber, int entry, int seq) {
    // Pads the entry to six digits with zeros, so entry 3 becomes "000003" in both the comment
    // section and the links.
    const QString entryText = QStringLiteral("%1").arg(entry, 6, 10, QLatin1Char('0'));
    const auto link = [&](int n) {
        // The first call fills %1 and %2 with the origin and the session, the second fills %3 with
        // the step, and the third fills %4 and %5 with the set and the padded entry.
        return QStringLiteral("%1/F/%2-%3?func=full-set-set&set_number=%4&set_entry=%5&format=999")
            .arg(origin, sessionId)
            .arg(seq + n)
            .arg(setNumber, entryText);
    };
    // The set entry and set number also appear inside an HTML comment "publish section", in the
    // same place where the catalogue writes field values.
    return QStringLiteral(
               "<!-- filename: short-lcl-body--> \n<!-- publish section \n"
               "SET-ENTRY (2000)     = %1 \n \nZ13-ISBN-ISSN (3100) = 978-7-5115-8887-6 CNY48.00 \n"
               "SET-NUMBER (3200)    = %2 \n--> \n"
               "<table class=items style=\"margin:5px 0;\"> \n<tr><td class=col1 valign=top> \n"
               "<A HREF=%3>%4</A> \n"
               "<td style=\"width:101px;\" valign=top class=cover><a href=%5 id=\"NLC01014133540\"></a> \n"
               "<td align=\"left\" class=col2> \n"
               "<div class=itemtitle><a href=%6>诗情“话”意&nbsp;[专著]&nbsp;:&nbsp;Reader&rsquo;s "
               "guide&nbsp;/&nbsp;于红著</a><script>fmt_issn(\"978-7-5115-8887-6 CNY48.00\")</script></div> \n"
               "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"> \n<tr> \n"
               "<td align=\"left\" class=label1>作者： \n"
               "<td align=\"left\" valign=top class=content>于红&nbsp;(文学翻译)&nbsp;著 \n"
               "<!-- \n<td align=\"left\" class=label1>索书号： \n--> \n"
               "<td align=\"left\" class=label1>出版社： \n<td align=\"left\" class=content>人民日报出版社 \n"
               " \n</table> \n </table> \n")
        .arg(entryText, setNumber, link(0))
        .arg(entry)
        .arg(link(1), link(2));
}

} // namespace

// The form action uses step 27325 rather than the head's 27323 or 27324; the hidden field carries
// func=find-b.
QString startPage(const QString& origin, const QString& sessionId) {
    return head(origin, sessionId, 27323, QStringLiteral("中文及特藏文 - 基本检索")) +
           QStringLiteral("<form method=get name=form1 action=\"%1/F/%2-27325\"> \n"
                          "<input type=hidden name=func value=find-b> \n</form> \n</body> \n</html> \n")
               .arg(origin, sessionId);
}

// The feedback text is longer than 10 characters, so the bar's script makes it visible.
QString noHitPage(const QString& origin, const QString& sessionId) {
    return head(origin, sessionId, 27323, QStringLiteral("中文及特藏文 - 基本检索")) +
           feedbackBar(QStringLiteral("数据库里没有这条请求记录")) + QStringLiteral("</body> \n</html> \n");
}

// `maxShown` only appears in the printed count line; it does not limit how many hits are built.
QString hitListPage(const QString& origin, const QString& sessionId, const QString& setNumber, int total,
                    int maxShown) {
    // The "&nbsp;" feedback bar is too short for its script to show it, so it stays hidden on a
    // result page.
    QString page = head(origin, sessionId, 27323, QStringLiteral("中文及特藏文 - Search Results")) +
                   feedbackBar(QStringLiteral("&nbsp;"));
    // At most ten hits are rendered whatever `total` is; with total 25 the page holds entries 1 to
    // 10.
    const int shown = std::min(total, 10);
    // The numbers are right-aligned in fixed widths (9, 8, 9, 9) with spaces, so total 25 prints
    // as seven spaces and "25". The leading comment always reads 99 and 1000, whatever the
    // arguments are.
    page += QStringLiteral("<!-- of       99 (最大显示记录      1000 条) --> \n"
                           "<div id=hitnum class=hitnum> \n<script>var fcache=0;if(parseInt(\"%1\")>500)fcache=1;"
                           "</script> \n     记录         1 - %2 of %3 (最大显示记录 %4 条) \n</div> \n")
                .arg(total, 9)
                .arg(shown, 8)
                .arg(total, 9)
                .arg(maxShown, 9);
    // A commented-out hit with another host, set number and entry comes before the real hits; a
    // parser has to skip HTML comments to avoid picking it up.
    page += QStringLiteral("<!-- \n<div class=itemtitle><a href=http://elsewhere.example:80/F/X-1?func=full-set-set"
                           "&set_number=999999&set_entry=000001&format=999>old</a></div> \n--> \n");
    // Entries are numbered from 1 up to `shown`.
    for (int entry = 1; entry <= shown; ++entry) {
        // Each hit's step is 27370 + 9 × entry, so entry 1 uses 27379 to 27381 and entry 2 uses
        // 27388 to 27390.
        page += hit(origin, sessionId, setNumber, entry, 27370 + entry * 9);
    }
    return page + QStringLiteral("</body> \n</html> \n");
}

// The full-record page carries `setNumber` in a hidden input and a fixed title row.
QString singleRecordPage(const QString& origin, const QString& sessionId, const QString& setNumber) {
    // The commented-out input with another set number comes before the real one in the form.
    return head(origin, sessionId, 27323, QStringLiteral("中文及特藏文 - Full View")) +
           QStringLiteral("<!-- filename: full-set-head --> \n"
                          "<!-- <input type=hidden id=set_number value=\"999999\"> --> \n"
                          "<form name=form1><input type=hidden id=set_number value=\"%1\"></form> \n"
                          "<table><tr><td class=td1>题名与责任<td class=td1>小王子&nbsp;[专著]</table> \n"
                          "</body> \n</html> \n")
               .arg(setNumber);
}

// Returns only the rows with no table wrapper, after a template-name comment.
QString marcDisplayPage(const QList<DisplayRow>& rows) {
    QString page = QStringLiteral("<!-- filename: full-999-body  --> \n");
    // Each DisplayRow becomes one two-cell table row, in list order; an empty list leaves just the
    // comment.
    for (const DisplayRow& row : rows) {
        // An empty cell becomes a single "&nbsp;" and other cells have every space replaced, so
        // the tag cell "1010 " is written as "1010&nbsp;".
        page += QStringLiteral("<tr> \n<td class=td1 id=bold width=\"15%\" valign=top nowrap>%1</td> \n"
                               "<td class=td1 align=left>%2</td> \n</tr> \n")
                    .arg(row.tagCell.isEmpty() ? QStringLiteral("&nbsp;") : nbsp(row.tagCell),
                         row.content.isEmpty() ? QStringLiteral("&nbsp;") : nbsp(row.content));
    }
    return page;
}

// Tag cells longer than three characters, such as "2001 " or "606 0", carry the indicators after
// the tag. Contents that start with a blank, such as " BK", keep it, so the page writes them with
// a leading "&nbsp;".
QList<DisplayRow> sampleRecordRows() {
    return {
        {QStringLiteral("FMT"), QStringLiteral(" BK")},
        {QStringLiteral("LDR"), QStringLiteral(" -----nam0 22-----   450 ")},
        {QStringLiteral("001"), QStringLiteral(" 011528318")},
        {QStringLiteral("005"), QStringLiteral(" 20211208153300.0")},
        {QStringLiteral("010"), QStringLiteral("|a 978-7-5115-8887-6 |d CNY48.00")},
        {QStringLiteral("100"), QStringLiteral("|a 20211208d2021    em y0chiy50      ea")},
        {QStringLiteral("1010 "), QStringLiteral("|a chi")},
        {QStringLiteral("102"), QStringLiteral("|a CN |b 110000")},
        {QStringLiteral("105"), QStringLiteral("|a y   z   000yy")},
        {QStringLiteral("106"), QStringLiteral("|a r")},
        {QStringLiteral("2001 "),
         QStringLiteral("|a 诗情“话”意 |9 shi qing hua yi |b 专著 |e 跨文化交际视角看《红楼梦》 |f 于红著")},
        {QStringLiteral("210"), QStringLiteral("|a 北京 |c 人民日报出版社 |d 2026")},
        {QStringLiteral("215"), QStringLiteral("|a 312页 |d 24cm")},
        {QStringLiteral("330"),
         QStringLiteral("|a 本书从跨文化交际的视角，对《红楼梦》英译本中的诗词、对联和谜语进行比较研究，"
                        "讨论文化意象在翻译中的得失。")},
        {QStringLiteral("606 0"), QStringLiteral("|a 红楼梦 |x 诗歌研究")},
        {QStringLiteral("690"), QStringLiteral("|a I207.411 |v 5")},
        {QStringLiteral("701 0"), QStringLiteral("|a 于红 |4 著 |9 yu hong")},
        {QStringLiteral("801 0"), QStringLiteral("|a CN |b NLC |c 20211208")},
        {QStringLiteral("096"), QStringLiteral("|a I207.411 |b yh")},
        {QStringLiteral("CAT"), QStringLiteral("|a ZWCFWB11 |b 01 |c 20211208 |l NLC01 |h 1533")},
        {QStringLiteral("OWN"), QStringLiteral("|a ZC161")},
        {QStringLiteral("SYS"), QStringLiteral(" 011528318")},
    };
}

// Builds an Atom entry with a fixed id, title and isbn13 attribute. The caller's link strings go
// between the title and the attribute.
QByteArray coverDocument(const QStringList& links) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:db=\"http://www.douban.com/xmlns/\">\n"
                     "\t<id>http://api.douban.com/book/subject/1220562</id>\n"
                     "\t<title>满月之夜白鲸现</title>\n";
    // Each link string is written verbatim as UTF-8, one per line with a tab before it, so it must
    // already be a well-formed element; with an empty list the entry has no link elements.
    for (const QString& link : links) {
        xml += "\t" + link.toUtf8() + "\n";
    }
    // The isbn13 attribute and the closing tag always come last, after every link.
    xml += "\t<db:attribute name=\"isbn13\">9787543632608</db:attribute>\n</entry>\n";
    return xml;
}

// The byte table is kept static, so it is built once and copied into each returned array.
QByteArray tinyGif() {
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                        0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                        0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // `sizeof gif` is the byte length of the array because its elements are unsigned char.
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

} // namespace lendora::fakes::pages
