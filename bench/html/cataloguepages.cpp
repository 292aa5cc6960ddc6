/*
 * Generates synthetic catalogue HTML as byte arrays for the parser benchmarks: a hit list with a
 * chosen number of records, and a MARC field display. A Writer appends C strings, byte arrays,
 * std::strings and integers to one QByteArray. It also hands out link URLs carrying a counter that
 * grows with each link, so no two links on one page are alike. hitListPage writes the head, one
 * block per hit and then the tail, in that order. The markup holds script bodies with '<', HTML
 * comments, entities and table cells that are never closed, and every page comes out byte for byte
 * the same on each call.
 */
#include "cataloguepages.h"

#include <string>

namespace bench {

namespace {

// Fixed session token placed in every link, so every page's links have the same shape and length.
const char* const Session = "QX83JD0LPA7M2ZC5R1VBN6TYK4WEGH9SFU0IOQX83JD0LPA7M2Z";

// Cycled by entry % 4; they mix entities, full-width punctuation and Latin text.
const char* const Titles[] = {
    "石头记评点研究&nbsp;[专著]&nbsp;:&nbsp;以脂批为中心&nbsp;/&nbsp;王某著",
    "大观园图说&nbsp;[专著]&nbsp;/&nbsp;李某编绘&nbsp;;&nbsp;张某题记",
    "红学百年&nbsp;[专著]&nbsp;:&nbsp;1921~2021&nbsp;/&nbsp;赵某主编",
    "Dream of the red chamber&nbsp;[专著]&nbsp;:&nbsp;a reader&rsquo;s guide&nbsp;/&nbsp;by Someone",
};

// Does not own the buffer: the QByteArray it points to must outlive it. Each operator returns
// *this so that writes chain.
class Writer {
public:
    explicit Writer(QByteArray* out)
        : m_out(out) {}
    Writer& operator<<(const char* text) {
        m_out->append(text);
        return *this;
    }
    Writer& operator<<(const QByteArray& text) {
        m_out->append(text);
        return *this;
    }
    // Appended by its size rather than up to a terminator.
    Writer& operator<<(const std::string& text) {
        m_out->append(text.data(), static_cast<qsizetype>(text.size()));
        return *this;
    }
    // Written in decimal, e.g. 2026 becomes the four bytes "2026".
    Writer& operator<<(int number) {
        m_out->append(QByteArray::number(number));
        return *this;
    }
    // The catalogue numbers every link of a page with a growing counter.
    QByteArray link(const char* query) {
        // The link is the fixed base, the session, a hyphen, the counter, '?' and the query; the
        // first link of a page carries 27323. Under C++17, the operands of a chained << run left
        // to right, so the numbers follow the text order of each statement.
        return QByteArray::fromStdString(std::string("http://catalogue.test:80/F/") + Session + '-' +
                                         std::to_string(m_sequence++) + '?' + query);
    }

private:
    QByteArray* m_out;
    // Each Writer starts here, so every hit list numbers its links from the same value.
    int m_sequence = 27323;
};

// Left-pads with zeros to width and leaves longer numbers whole: padded(7, 6) is "000007", while
// padded(1234567, 6) stays "1234567". The comparison keeps the size_t subtraction from wrapping.
std::string padded(int number, int width) {
    const std::string digits = std::to_string(number);
    return std::string(digits.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - digits.size()
                                                                       : 0,
                       '0') +
           digits;
}

// Writes 18 links in all (logout, the script variable, eight record selectors, six menu items, the
// results list and the form action), so the first hit's links start at 27341.
void writeHead(Writer& w) {
    w << "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
         "\"http://www.w3.org/TR/html4/loose.dtd\"> \n<!-- filename: short-2-head  --> \n<html> \n<head> \n"
         "<!-- filename: meta-tags V1.1r002 --> \n \n"
         "<META HTTP-EQUIV=\"Cache-Control\" CONTENT=\"no-cache\"> \n"
         "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"> \n"
         "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"1200; URL="
      << w.link("func=logout")
      << "\"> \n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\"> \n \n"
         "<link rel=\"stylesheet\" href=\"/opac_lcl_chi/exlchi.css\" TYPE=\"text/css\"> \n<style> \n";
    // Twelve style rules, .bar0 through .bar11.
    for (int i = 0; i < 12; ++i) {
        w << ".bar" << i << "{background:url(http://catalogue.test:80/icon/bar" << i
          << ".gif) bottom repeat-x;margin:0px;padding:1.5px 9px;} \n";
    }
    // The dispfmt script holds a regular expression containing '<' and a string that builds an img
    // tag.
    w << "</style> \n<script src=\"/opac_lcl_chi/param.js\"></script> \n<script>var tmp=\"" << w.link("")
      << "\";</script> \n<script> \n"
         "var fmt_code={'BK':'图书','MP':'地图','MU':'录音资料','SE':'连续出版物','VM':'录像资料'} \n"
         "function dispfmt(fmt){ \n   if(fmt.match(/</)){fmt=\"XX\";} \n"
         "   document.write(\"<img src=\"+icon_path+\"icon\"+fmt+\".gif> \"+fmt_code[fmt]); \n} \n</script> \n"
         "<title>中文及特藏文 - Search Results</title> \n<script language=\"Javascript\"> \n<!-- \n";
    // Eight selector functions, each holding one link and a script comment with a literal
    // "</script>" in it.
    for (int i = 0; i < 8; ++i) {
        w << "  function select_record" << i << "(theForm) \n  { \n    if (theForm.ckbox.checked) { \n"
          << "      var loc = \"" << w.link("func=short-select-single&")
          << "\" + theForm.name + \"=on\"; // it's selected \n    } \n"
             "    w.document.write('<body onLoad=\"window.location.href=');  /* </script> stays inside */ \n"
             "  } \n";
    }
    w << "// --> \n</script> \n</head> \n<body topmargin=\"0\" onload=\"window.focus();\"> \n"
         "<!-- filename: head-1-nobor-ill-02 --> \n<div id=header> \n  <div id=\"menu\"> \n";
    const char* const menu[] = {"登录", "检索首页", "我的图书馆", "参数设置", "最近检索", "读者荐购"};
    for (const char* item : menu) {
        w << "      <a href=\"" << w.link("func=file&file_name=login-session") << "\" class=\"blue\" title=\"" << item
          << "\"> \n      " << item << "</a> \n";
    }
    w << "<!-- \n      <a href=\"" << w.link("func=short") << "\" class=\"blue\">结果列表</a> \n--> \n  </div> \n"
      << "<form method=get name=form1 action=\"" << w.link("") << "\"> \n<select name=find_code> \n";
    const char* const codes[] = {"WRD", "WTI", "WAU", "WSU", "ISB", "ISS", "CAL", "WPU"};
    for (const char* code : codes) {
        w << "<option value=" << code << ">" << code << " 字段</option> \n";
    }
    // The hit-count text is fixed at "1 - 10 of 9151" whatever number of hits is written.
    w << "</select> \n<input type=text name=request value=\"红楼梦\" size=40> \n</form> \n</div> \n"
         "<div id=hitnum>     记录         1 -       10 of      9151 (最大显示记录      1000 条) </div> \n"
         "<script>var hits=parseInt(\"     9151\");</script> \n"
         "<div id=feedbackbar style=\"display:none;background:#fff\">&nbsp;</div> \n";
}

// Every value is derived from entry. For entry 3: doc is "014133543" (33543 padded to five
// digits), the title is Titles[3], the ISBN text is "978-7-5115-8003-6 CNY48.00" and set_entry is
// "000003". Each hit takes 11 links: three before the title loop and four in each of its two
// passes.
void writeHit(Writer& w, int entry) {
    const std::string set = "052443";
    const std::string doc = "0141" + padded(33540 + entry, 5);
    const char* const title = Titles[entry % 4];
    // entry % 2000 keeps this part at four digits, 8000 to 9999.
    const std::string isbn = "978-7-5115-" + padded(8000 + entry % 2000, 4) + "-6 CNY48.00";
    const std::string full = "func=full-set-set&set_number=" + set + "&set_entry=" + padded(entry, 6) + "&format=999";
    const std::string sfx = "func=service-sfx&doc_number=" + doc + "&line_number=0000&service_type=RECORD";

    w << "\n<!-- filename: short-lcl-body--> \n<!-- publish section \n(0300) - (1100) = 某某&nbsp;(文学翻译)&nbsp;著"
      << " - <a href=\"javascript:open_window('" << w.link(sfx.c_str()) << "');\"><img src=http://catalogue.test:80/"
      << "icon/f-sfx.gif border=0 alt='Use SFX services'></a>  => www_tab_short_lcl.lng \n"
      << "SET-ENTRY (2000)     = " << padded(entry, 6) << " \n \nZ13-ISBN-ISSN (3100) = " << isbn
      << " \nSET-NUMBER (3200)    = " << set << " \nDOC-NUMBER (3300)    = " << doc
      << " \nZ05-BASE (3400)      = NLC01 \nTOTAL-NUMBER-OF-ITEMS (3500) =      2 \n--> \n"
      << "<div style=\"width:719px;\"> \n<table class=items style=\"margin:5px 0;width:690px;padding:0;\"> \n"
      << "<tr><td class=col1 valign=top> \n<A HREF=" << w.link(full.c_str()) << ">" << entry << "</A> \n"
      << "<form name=XXX" << padded(entry, 6) << " method=GET><input type=checkbox name=ckbox "
      << "onClick=\"javascript:select_record(this.form);\" onKeyPressed=\"javascript:select_record(this.form);\">"
      << "</form> \n<td style=\"width:101px;\" valign=top bgcolor=\"#FFFFFF\" class=cover><a href="
      << w.link(full.c_str()) << " id=\"NLC01" << doc << "\"> \n<script>doclist[\"NLC01" << doc
      << "\"]=1;</script></a> \n<td align=\"left\" bgcolor=\"#FFFFFF\" class=col2> \n";
    // Both passes close their inner table, while the tr and td cells are left open.
    for (int copy = 0; copy < 2; ++copy) { // the catalogue repeats the title block
        // The year shown is 2000 + entry % 26, so it runs from 2000 to 2025.
        w << "<div class=itemtitle><a href=" << w.link(full.c_str()) << ">" << title
          << "</a> <a href=\"javascript:open_window('" << w.link(sfx.c_str())
          << "');\"><img src=http://catalogue.test:80/icon/f-sfx.gif border=0 alt='Use SFX services'></a>"
          << "<script>fmt_issn(\"" << isbn << "\")</script></div> \n"
          << "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"> \n<tr> \n"
          << "<td align=\"left\" bgcolor=\"#f4fcff\" class=label1>作者： \n"
          << "<td align=\"left\" valign=top bgcolor=\"#f4fcff\" class=content>某某&nbsp;(1924~2017)&nbsp;著 \n"
          << "<!-- \n<td align=\"left\" bgcolor=\"#f4fcff\" class=label1>索书号： \n"
          << "<td align=\"left\" valign=top bgcolor=\"#f4fcff\" class=content><BR> \n--> \n"
          << "<td align=\"left\" bgcolor=\"#f4fcff\" class=label1>出版社： \n"
          << "<td align=\"left\" valign=top bgcolor=\"#f4fcff\" class=content>人民文学出版社 \n \n<tr> \n"
          << "<td align=\"left\" bgcolor=\"#FFFFFF\" class=label>年份： \n"
          << "<td align=\"left\" bgcolor=\"#FFFFFF\" valign=top class=content>" << (2000 + entry % 26) << " \n"
          << "<td align=\"left\" bgcolor=\"#FFFFFF\" class=label>格式： \n"
          << "<td align=\"left\" valign=top bgcolor=\"#FFFFFF\" class=content><script>dispfmt('BK')</script> \n \n"
          << "<tr> \n<td align=\"left\" bgcolor=\"#f4fcff\" class=label1><script>if(flag_review!=0)"
          << "document.write('评级： ');</script> \n<td align=\"left\" bgcolor=\"#f4fcff\" class=content><script>"
          << "rateno++;rateurl+=\"&docnum\"+rateno+\"=NLC01|" << doc
          << "\";document.write(\"<div id=rating\"+rateno+\"></div>\");</script> \n"
          << "<td colspan=2 align=left bgcolor=\"#f4fcff\" class=libs><a href='"
          << w.link("func=item-global&doc_library=NLC01") << "' onmouseover=\"clearTimeout(tm);hint('<tr><td "
          << "class=libnname><A HREF=" << w.link("func=item-global&sub_library=ZWJC")
          << "  >中文基藏</A></td><td class=bookid>2026/H315.9/86<td class=holding>     1/     0</td>',this)\" "
          << "onmouseout \n=\"tm=setTimeout(function(){g('bubble2').style.display='none';},200)\">"
          << "馆藏复本:     2，已出借复本:     1</a> \n \n</table> \n";
    }
    // Closes the items table and the div opened at the top of the hit.
    w << " </table> \n </div> \n";
}

// A fixed tail with no links; its last script writes an escaped "<\/script>" inside a string.
void writeTail(Writer& w) {
    w << "<div style=\"z-index:999;display:none\" id=sug></div> \n<!-- filename: copyrights --> \n"
         "<p id=copyright class=\"copyright\"> \n<!--<br> \nCopyright &copy; All rights reserved.--> \n</p> \n"
         "<script language=\"javascript\"> \n//更改善本和古籍馆无馆藏的显示信息 \nfunction change(){ \n"
         "        var t=\"请到总馆南区善本阅览室办理相关阅览手续。\"; \n"
         "        for(var i=0; i < 10; i++){ if(a[i].innerHTML.indexOf(t) > 1){ a[i].innerHTML = t; } } \n} \n"
         "</script> \n<script> \nif(!fcache || q.match(/ (AND|OR|NOT) /i)){w(\"<script src='/cgi-bin/facet.cgi'>"
         "<\\/script>\");} \n</script> \n</body> \n</html> \n";
}

} // namespace

// Entries are numbered from 1. The reservation is an estimate that avoids regrowing the buffer:
// for 1200 hits it is 10000 + 8400000 = 8410000 bytes, which sets only capacity, not the page's
// size.
QByteArray hitListPage(int hits) {
    QByteArray page;
    page.reserve(10000 + hits * 7000);
    Writer w(&page);
    writeHead(w);
    for (int entry = 1; entry <= hits; ++entry) {
        writeHit(w, entry);
    }
    writeTail(w);
    return page;
}

// Uses CRLF line ends and writes no links, so the Writer's counter goes unused. The rows are FMT,
// LDR, the requested fields, then CAT.
QByteArray marcDisplayPage(int fields) {
    QByteArray page;
    Writer w(&page);
    w << "<!-- filename: full-999-body --> \r\n<table border=0 cellspacing=2 width=\"100%\"> \r\n"
         "<tr>\r\n<td class=td1 id=bold width=\"15%\" valign=top nowrap>FMT&nbsp;&nbsp;</td>\r\n"
         "<td class=td1>BK</td>\r\n</tr>\r\n"
         "<tr>\r\n<td class=td1 id=bold valign=top nowrap>LDR&nbsp;&nbsp;</td>\r\n"
         "<td class=td1>-----nam0&nbsp;22-----&nbsp;&nbsp;&nbsp;450&nbsp;</td>\r\n</tr>\r\n";
    // Cycled by i % 8; one entry carries the escaped entities &lt; and &gt;.
    const char* const contents[] = {
        "|a 978-7-5115-8887-6 |d CNY48.00",
        "|a chi |c fre",
        "|a 石头记评点研究 |A shi tou ji ping dian yan jiu |b 专著 |e 以脂批为中心 |f 王某著",
        "|a 北京 |c 人民日报出版社 |d 2026",
        "|a 312页 |c 图 |d 24cm",
        "|a 本书以脂砚斋评语为中心，讨论《红楼梦》早期抄本的评点与成书问题。&lt;附录&gt;",
        "|a 红楼梦研究 |x 文学研究",
        "|a I207.411 |v 5",
    };
    for (int i = 0; i < fields; ++i) {
        // The tag cell is 100 + i × 7 followed by "1": i = 0 gives "1001", i = 2 gives "1141", and
        // with 40 fields the last one (i = 39) gives "3731".
        w << "<tr>\r\n<td class=td1 id=bold valign=top nowrap>" << (100 + i * 7) << "1&nbsp;</td>\r\n<td class=td1>"
          << contents[i % 8] << "&nbsp;</td>\r\n</tr>\r\n";
    }
    w << "<tr>\r\n<td class=td1 id=bold valign=top nowrap>CAT&nbsp;&nbsp;</td>\r\n"
         "<td class=td1>|a ZWCFWB11 |b 01 |c 20211208 |l NLC01 |h 1533</td>\r\n</tr>\r\n</table>\r\n";
    return page;
}

} // namespace bench
