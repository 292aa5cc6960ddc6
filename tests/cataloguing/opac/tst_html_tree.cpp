/*
 * Tests the element tree built by ParseHtmlText: how tags nest and close, the links between
 * elements and inner and outer text. It also covers source positions, attribute lookup and
 * enumeration, and the FindElements search. The parser returns a #root element, and each test
 * walks down from it with GetChildren, using elementAt for dotted index paths. Results are
 * compared with expected values, some through the shared dumpTree helper. Elements are held
 * through IHtmlElementPtr, and the links test shows that a child reference keeps the tree alive
 * after the root reference is gone. deepPages checks very deep nesting and many stray closing
 * tags.
 */
#include "cataloguing/opac/htmlparser.h"

#include "htmltreedump.h"

#include <QTest>

using namespace catalix::opac;
using namespace Qt::Literals::StringLiterals;

// The element reached from the root by child indexes ("1.0": second child of the root, its first child).
static IHtmlElementPtr elementAt(const IHtmlElementPtr& root, const QString& path) {
    // An empty path returns the root itself.
    IHtmlElementPtr element = root;
    for (const QString& step : path.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // A step to a missing child gives null, and the null passes through any further steps, so
        // a bad path ends as null.
        element = element ? element->GetChildren(step.toInt()) : nullptr;
    }
    return element;
}

// Collects each element's id in the order given. An element without one adds an empty string,
// since GetAttributes returns an empty string for a missing name.
static QStringList ids(const QList<IHtmlElementPtr>& elements) {
    QStringList list;
    for (const IHtmlElementPtr& element : elements) {
        list << element->GetAttributes(u"id");
    }
    return list;
}

class TestHtmlTree : public QObject {
    Q_OBJECT

private slots:
    void tree_data();
    void tree();
    void links();
    void texts_data();
    void texts();
    void positions_data();
    void positions();
    void attributes();
    void enumAttributeNames();
    void findElementsOrder();
    void findElementsConditions_data();
    void findElementsConditions();
    void deepPages();
};

void TestHtmlTree::tree_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("tree");

    // clang-format off
    // Void elements
    QTest::newRow("P, BR without slash, text") << u"<p>one<br>two</p>"_s              << uR"(P("one" BR "two")/)"_s;
    QTest::newRow("BR with slash")             << u"<p>one<br/>two</p>"_s             << uR"(P("one" BR "two")/)"_s;
    QTest::newRow("void in any case")          << u"<Br>x"_s                          << uR"(BR "x")"_s;
    // A void element ends when the next tag starts, so B is its sibling.
    QTest::newRow("void closed by next")       << u"<img src=a.gif><b>x</b>"_s        << uR"(IMG[src="a.gif"] B("x")/)"_s;
    // </br> closes the BR it matches, while x still goes into P.
    QTest::newRow("void closed by its tag")    << u"<p><br></br>x"_s                  << uR"(P(BR/ "x"))"_s;
    // A self-closed tag takes nothing, so the text becomes its sibling.
    QTest::newRow("self-closed takes nothing") << u"<div/>x"_s                        << uR"(DIV "x")"_s;

    // Closing tags
    QTest::newRow("unclosed P closed by /DIV") << u"<div><p>text</div>tail"_s         << uR"(DIV(P("text"))/ "tail")"_s;
    // A closing tag with no open match is dropped, and the text on both sides stays in DIV.
    QTest::newRow("stray /SPAN dropped")       << u"<div>a</span>b</div>"_s           << uR"(DIV("a" "b")/)"_s;
    QTest::newRow("second closing dropped")    << u"<b>x</b></b>y"_s                  << uR"(B("x")/ "y")"_s;
    QTest::newRow("closing in another case")   << u"<Div>x</DIV>"_s                   << uR"(DIV("x")/)"_s;
    // A closing tag matches the nearest open element of that name, so 3 stays in the outer B.
    QTest::newRow("nearest open one matches")  << u"<b>1<b>2</b>3"_s                  << uR"(B("1" B("2")/ "3"))"_s;
    QTest::newRow("nested same name")          << u"<div><div>a</div>b</div>c"_s      << uR"(DIV(DIV("a")/ "b")/ "c")"_s;
    // Writing the root's name as a closing tag does not close the root.
    QTest::newRow("root never matches")        << u"a</#root>b"_s                     << uR"("a" "b")"_s;
    QTest::newRow("closes passed-over void")   << u"<div><img></div>x"_s              << uR"(DIV(IMG)/ "x")"_s;

    // Nothing is validated or made up
    QTest::newRow("list items nest")           << u"<ul><li>a<li>b</ul>"_s            << uR"(UL(LI("a" LI("b")))/)"_s;
    QTest::newRow("cells nest, no TBODY")      << u"<table><tr><td>a<td>b</table>"_s  << uR"(TABLE(TR(TD("a" TD("b"))))/)"_s;
    // <> gives an element with an empty name, and it takes the text after it.
    QTest::newRow("empty tag name")            << u"a <> b"_s                         << uR"("a " <>(" b"))"_s;
    // A lone < becomes a tag that runs to the end of the page, named Y after upper-casing.
    QTest::newRow("lone < swallows the rest")  << u"x < y"_s                          << uR"("x " Y)"_s;

    // Attributes (EnumAttributeNames order: bucket of a 32-bucket dictionary)
    QTest::newRow("quoted attributes")         << u"<a href=\"x y.htm\" title='t u'>z</a>"_s
                                               << uR"(A[href="x y.htm" title="'t u'"]("z")/)"_s;
    // A raw & that starts no reference stays in the value as written.
    QTest::newRow("raw & in a value")          << u"<a href=f?a=1&b=2>"_s             << uR"(A[href="f?a=1&b=2"])"_s;
    // Values are decoded like text.
    QTest::newRow("references in a value")     << u"<p title=\"a&amp;b &lt;\">"_s     << uR"(P[title="a&b <"])"_s;
    // Attributes come out by bucket and, within a bucket, newest first, so the later id is listed
    // first.
    QTest::newRow("later duplicate first")     << u"<p id=1 id=2>"_s                  << uR"(P[id="2" id="1"])"_s;
    // Names keep their case, so CLASS and Class are two attributes, here in one bucket.
    QTest::newRow("names as written, one bucket") << u"<p CLASS=x Class=y>"_s          << uR"(P[Class="y" CLASS="x"])"_s;
    // checked gets an empty value. value= keeps its = in the name and also gets an empty value.
    QTest::newRow("valueless, = last in name") << u"<input checked value=>"_s          << uR"(INPUT[checked="" value==""])"_s;

    // Texts, comments, scripts
    QTest::newRow("text decoded once")         << u"a&amp;lt;b"_s                     << uR"("a&lt;b")"_s;
    // Known names decode and unknown ones stay as written.
    QTest::newRow("unknown name kept")         << u"&copy;&bogus;"_s                  << uR"("©&bogus;")"_s;
    // The DOCTYPE's content is the declaration text inside the tag, trimmed, while a comment keeps
    // its full markup.
    QTest::newRow("doctype and comment")       << u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" >\n<!-- c -->"_s
                                               << uR"(#doctype"HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"" "\n" #comment"<!-- c -->")"_s;
    QTest::newRow("doctype without content")   << u"<!doctype>"_s                     << uR"(#doctype"")"_s;
    // A script body becomes one #script child, even when it holds its closing tag inside a string.
    QTest::newRow("script holding its closing tag")
                                               << u"<script>s=\"</script>\";</script>x"_s
                                               << uR"(SCRIPT(#script"s=\"</script>\";")/ "x")"_s;
    // An empty script has no child.
    QTest::newRow("empty script")              << u"<script src=x></script>"_s        << uR"(SCRIPT[src="x"]/)"_s;
    QTest::newRow("style")                     << u"<style>p{}</style>"_s             << uR"(STYLE(#style"p{}")/)"_s;
    // A processing instruction becomes a #comment element.
    QTest::newRow("processing instruction")    << u"<?xml v?>"_s                      << uR"(#comment"<?xml v?>")"_s;
    // clang-format on
}

void TestHtmlTree::tree() {
    QFETCH(QString, html);
    QFETCH(QString, tree);
    QCOMPARE(htmltest::dumpTree(html), tree);
}

void TestHtmlTree::links() {
    IHtmlElementPtr div;
    IHtmlElementPtr text;
    {
        // The root reference lives only in this block, so the checks below run on child references
        // alone.
        const IHtmlElementPtr root = ParseHtmlText(u"<div id=d><p>x</div>"_s);
        QCOMPARE(root->GetTagName(), u"#root"_s);
        QVERIFY(!root->GetOwner());
        QVERIFY(!root->GetCloseTag());
        // The root has no source text of its own.
        QCOMPARE(root->GetOrignal(), QString());
        div = root->GetChildren(0);
        text = elementAt(root, u"0.0.0"_s);
        // Indexes out of range, past the end or negative, return null.
        QVERIFY(!root->GetChildren(1));
        QVERIFY(!root->GetChildren(-1));
    }
    // The references keep the page alive after the root is released.
    QCOMPARE(text->GetContent(), u"x"_s);
    QCOMPARE(text->GetOwner()->GetTagName(), u"P"_s);
    QCOMPARE(text->GetOwner()->GetOwner().get(), div.get());
    QCOMPARE(div->GetOwner()->GetTagName(), u"#root"_s);
    // The closing tag is a separate element linked from the one it closes; it has no owner and no
    // children.
    const IHtmlElementPtr close = div->GetCloseTag();
    QVERIFY(close);
    QCOMPARE(close->GetTagName(), u"DIV"_s);
    QCOMPARE(close->GetOrignal(), u"</div>"_s);
    QVERIFY(!close->GetOwner());
    QCOMPARE(close->GetChildrenCount(), 0);
    QVERIFY(!text->GetOwner()->GetCloseTag()); // P was closed by /DIV, not by its own tag
    // IsTagElement, IsClosed and IsCloseTag are members of THtmlElement, reached by casting from
    // the interface.
    auto* element = dynamic_cast<THtmlElement*>(div.get());
    QVERIFY(element && element->IsTagElement() && element->IsClosed());
    QVERIFY(!dynamic_cast<THtmlElement*>(text.get())->IsTagElement());
    QVERIFY(dynamic_cast<THtmlElement*>(close.get())->IsCloseTag());

    // Tags the page never closes stay open; text is closed from the start.
    const IHtmlElementPtr open = ParseHtmlText(u"<p><b>x<br>"_s);
    // P and B stay open because the page ends before any closing tag.
    QVERIFY(!dynamic_cast<THtmlElement*>(open->GetChildren(0).get())->IsClosed());
    QVERIFY(!dynamic_cast<THtmlElement*>(elementAt(open, u"0.0"_s).get())->IsClosed());
    QVERIFY(dynamic_cast<THtmlElement*>(elementAt(open, u"0.0.0"_s).get())->IsClosed());
    QVERIFY(!dynamic_cast<THtmlElement*>(elementAt(open, u"0.0.1"_s).get())->IsClosed()); // no element came after BR
    // The root counts as closed once parsing ends.
    QVERIFY(dynamic_cast<THtmlElement*>(open.get())->IsClosed());
}

void TestHtmlTree::texts_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("innerText");
    QTest::addColumn<QString>("innerHtml");
    QTest::addColumn<QString>("outerHtml");

    // The page holds a comment, a script, a stray </span>, a reference and a BR, so each text
    // method meets each case.
    const QString page = u"<div>a<b>b&lt;</b><!--c--><script>d</script>e</span><br>f</div>g"_s;
    // clang-format off
    QTest::newRow("root")         << page << QString()   << u"ab<efg"_s
                                  << u"<div>a<b>b&lt;</b><!--c--><script>d</script>e<br>f</div>g"_s
                                  << u"<div>a<b>b&lt;</b><!--c--><script>d</script>e<br>f</div>g"_s;
    // Inner text leaves out the comment and the script and decodes &lt;. Inner and outer HTML keep
    // the source text but drop the stray </span>, and the DIV's outer HTML adds its own tags.
    QTest::newRow("element")      << page << u"0"_s      << u"ab<ef"_s
                                  << u"a<b>b&lt;</b><!--c--><script>d</script>e<br>f"_s
                                  << u"<div>a<b>b&lt;</b><!--c--><script>d</script>e<br>f</div>"_s;
    // A text has no inner HTML, and its outer HTML is its source text.
    QTest::newRow("text")         << page << u"0.0"_s    << u"a"_s << QString() << u"a"_s;
    // A comment adds nothing to inner text, and its outer HTML is its full markup.
    QTest::newRow("comment")      << page << u"0.2"_s    << QString() << QString() << u"<!--c-->"_s;
    // An element left unclosed has no closing tag in its HTML.
    QTest::newRow("unclosed ends at the page's end")
                                  << u"<p>a<i>b"_s << u"0"_s << u"ab"_s << u"a<i>b"_s << u"<p>a<i>b"_s;
    // Outer HTML includes the closing tags of the nested elements.
    QTest::newRow("closing tags of nested elements")
                                  << u"<a><b><c>x</c></b>y</a>"_s << u"0"_s << u"xy"_s
                                  << u"<b><c>x</c></b>y"_s << u"<a><b><c>x</c></b>y</a>"_s;
    // clang-format on
}

void TestHtmlTree::texts() {
    QFETCH(QString, html);
    QFETCH(QString, path);
    QFETCH(QString, innerText);
    QFETCH(QString, innerHtml);
    QFETCH(QString, outerHtml);
    const IHtmlElementPtr element = elementAt(ParseHtmlText(html), path);
    QVERIFY(element);
    QCOMPARE(element->GetInnerText(), innerText);
    QCOMPARE(element->GetInnerHtml(), innerHtml);
    QCOMPARE(element->GetOuterHtml(), outerHtml);
}

void TestHtmlTree::positions_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("closeTag");
    QTest::addColumn<uint>("line");
    QTest::addColumn<uint>("column");

    // Tags split over lines and a CR LF test line and column counting.
    const QString page = u"<html>\n<body class=x\n  id=y><p>a\r\nb</p>\n</body>"_s;
    // clang-format off
    QTest::newRow("root")             << page << QString()    << false << 0u << 0u;
    QTest::newRow("first tag")        << page << u"0"_s       << false << 1u << 1u;
    // <html> takes columns 1 to 6, so the line-feed text after it starts at 7.
    QTest::newRow("text after it")    << page << u"0.0"_s     << false << 1u << 7u;
    QTest::newRow("tag on line 2")    << page << u"0.1"_s     << false << 2u << 1u;
    QTest::newRow("after a long tag") << page << u"0.1.0"_s   << false << 3u << 8u;
    // <p> takes columns 8 to 10, so its text starts at 11.
    QTest::newRow("text with CR LF")  << page << u"0.1.0.0"_s << false << 3u << 11u;
    QTest::newRow("closing P")        << page << u"0.1.0"_s   << true  << 4u << 2u;
    QTest::newRow("closing BODY")     << page << u"0.1"_s     << true  << 5u << 1u;
    // clang-format on
}

void TestHtmlTree::positions() {
    QFETCH(QString, html);
    QFETCH(QString, path);
    QFETCH(bool, closeTag);
    QFETCH(uint, line);
    QFETCH(uint, column);
    IHtmlElementPtr element = elementAt(ParseHtmlText(html), path);
    QVERIFY(element);
    if (closeTag) {
        // Closing tags carry their own positions and are reached through GetCloseTag.
        element = element->GetCloseTag();
        QVERIFY(element);
    }
    QCOMPARE(element->GetSourceLineNum(), line);
    QCOMPARE(element->GetSourceColNum(), column);
}

void TestHtmlTree::attributes() {
    const IHtmlElementPtr a =
        ParseHtmlText(u"<a href=\"x y\" HREF=z title='t' id=1 id=2 checked data-x=&#65;>"_s)->GetChildren(0);
    QCOMPARE(a->GetAttributes(u"href"), u"x y"_s);
    // Lookup is case-sensitive: href and HREF are separate, and Href finds nothing.
    QCOMPARE(a->GetAttributes(u"HREF"), u"z"_s);
    QCOMPARE(a->GetAttributes(u"Href"), QString());
    QVERIFY(!a->HasAttribute(u"Href"));
    // Single quotes are kept in the value.
    QCOMPARE(a->GetAttributes(u"title"), u"'t'"_s);
    // With a repeated name, the later value is returned.
    QCOMPARE(a->GetAttributes(u"id"), u"2"_s);
    QVERIFY(a->HasAttribute(u"checked"));
    // A valueless attribute exists but has an empty value.
    QCOMPARE(a->GetAttributes(u"checked"), QString());
    // &#65; in the value decodes to A.
    QCOMPARE(a->GetAttributes(u"data-x"), u"A"_s);
    QCOMPARE(a->GetContent(), QString());
    // GetOrignal returns the tag exactly as written, with references undecoded.
    QCOMPARE(a->GetOrignal(), u"<a href=\"x y\" HREF=z title='t' id=1 id=2 checked data-x=&#65;>"_s);
    // A closing tag keeps its own attributes.
    const IHtmlElementPtr b = ParseHtmlText(u"<b>x</b class=c>"_s)->GetChildren(0);
    QCOMPARE(b->GetCloseTag()->GetAttributes(u"class"), u"c"_s);
}

void TestHtmlTree::enumAttributeNames() {
    const IHtmlElementPtr p = ParseHtmlText(u"<p z=1 c=2 id=3 c=4 x=5>"_s)->GetChildren(0);
    QStringList seen;
    // The callback gets each name and value and returns true to continue.
    p->EnumAttributeNames([&seen](const QString& name, const QString& value) {
        seen << name + QLatin1Char('=') + value;
        return true;
    });
    // Buckets: id 0, c 3, x 24, z 26; the second c first.
    QCOMPARE(seen, (QStringList{u"id=3"_s, u"c=4"_s, u"c=2"_s, u"x=5"_s, u"z=1"_s}));
    seen.clear();
    p->EnumAttributeNames([&seen](const QString& name, const QString&) {
        seen << name;
        // Returning false stops the walk right after that name.
        return seen.size() < 2;
    });
    QCOMPARE(seen, (QStringList{u"id"_s, u"c"_s}));
    p->EnumAttributeNames({}); // nothing happens without a callback
}

// Each element offers its own matching children before the walk descends into the first of them.
void TestHtmlTree::findElementsOrder() {
    const IHtmlElementPtr root =
        ParseHtmlText(u"<div id=1><p id=2><p id=3></p></p><p id=4><b><p id=5></b></p></div><p id=6><p id=7>"_s);
    // The root's P 6 comes first. The walk then enters DIV 1 and offers P 2 and P 4, then enters P
    // 2 for P 3, B under P 4 for P 5, and P 6 for P 7.
    QCOMPARE(ids(root->FindElements(u"p")), (QStringList{u"6"_s, u"2"_s, u"4"_s, u"3"_s, u"5"_s, u"7"_s}));
    // With the third argument true, only the root's own P child, 6, is returned.
    QCOMPARE(ids(root->FindElements(u"p", {}, true)), QStringList{u"6"_s});
    QCOMPARE(ids(root->FindElements(QString())).first(), u"1"_s); // any tag, texts included
    // The tag name matches whatever its case, and a search from DIV covers only DIV's subtree.
    QCOMPARE(ids(root->GetChildren(0)->FindElements(u"P")), (QStringList{u"2"_s, u"4"_s, u"3"_s, u"5"_s}));

    QStringList seen;
    // The callback form visits matches in the same order and stops once the callback returns
    // false, here at 4.
    root->FindElements(
        [&seen](const IHtmlElementPtr& element) {
            seen << element->GetAttributes(u"id");
            return element->GetAttributes(u"id") != u"4"_s;
        },
        u"p", {}, false);
    QCOMPARE(seen, (QStringList{u"6"_s, u"2"_s, u"4"_s}));
    root->FindElements(TFilterElementCallBack(), u"p", {}, false); // no callback: no walk
}

void TestHtmlTree::findElementsConditions_data() {
    QTest::addColumn<QString>("tagName");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<QStringList>("found");

    // clang-format off
    QTest::newRow("tag name upper-cased")      << u"td"_s << QString()                << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    // Names and values match with case, so CLASS=a and class=A do not count.
    QTest::newRow("class=a: name and value exact")
                                               << u"td"_s << u"class=a"_s             << QStringList{u"1"_s, u"4"_s};
    // Double quotes in a condition are stripped, as in the tag, so 4 matches too.
    QTest::newRow("quoted condition")          << u"TD"_s << u"class=\"a\""_s         << QStringList{u"1"_s, u"4"_s};
    // Single quotes stay on both sides, so class='a' matches only 5.
    QTest::newRow("single quotes must match")  << u"td"_s << u"class='a'"_s           << QStringList{u"5"_s};
    // An empty tag name means any tag, and every condition must hold; the quoted value keeps its
    // blank.
    QTest::newRow("every condition")           << QString() << u"class=a  title=\"x y\""_s << QStringList{u"4"_s};
    // Condition values are decoded, matching the decoded title of 6.
    QTest::newRow("decoded condition")         << u"td"_s << u"title=a&amp;b"_s       << QStringList{u"6"_s};
    // A bare name matches only elements that have that attribute.
    QTest::newRow("empty value needs the name") << u"td"_s << u"nowrap"_s             << QStringList{u"6"_s};
    QTest::newRow("unknown tag")               << u"th"_s << QString()                << QStringList{};
    // clang-format on
}

void TestHtmlTree::findElementsConditions() {
    QFETCH(QString, tagName);
    QFETCH(QString, conditions);
    QFETCH(QStringList, found);
    // Each TD is closed, so the six cells are siblings under TR.
    const IHtmlElementPtr root = ParseHtmlText(u"<table><tr><td id=1 class=a></td><td id=2 CLASS=a></td>"
                                               "<td id=3 class=A></td><td id=4 class=\"a\" title=\"x y\"></td>"
                                               "<td id=5 class='a'></td><td id=6 title=\"a&amp;b\" nowrap></td>"_s);
    QCOMPARE(ids(root->FindElements(tagName, conditions)), found);
}

// Nesting and stray closing tags in numbers that would exhaust a recursive walk or make a backward search
// quadratic.
void TestHtmlTree::deepPages() {
    constexpr int Depth = 100000;
    QString html;
    // Depth nested DIVs, the text x, as many stray </span> tags, then the matching </div> tags.
    for (int i = 0; i < Depth; ++i) {
        html += u"<div>"_s;
    }
    html += u"x"_s;
    for (int i = 0; i < Depth; ++i) {
        html += u"</span>"_s;
    }
    for (int i = 0; i < Depth; ++i) {
        html += u"</div>"_s;
    }
    const IHtmlElementPtr root = ParseHtmlText(html);
    QCOMPARE(root->GetInnerText(), u"x"_s);
    // Each stray </span>, seven characters, is dropped from the tree, so outer HTML is shorter by
    // Depth * 7.
    QCOMPARE(root->GetOuterHtml().size(), html.size() - Depth * 7);
    // Every one of the Depth DIVs is found.
    QCOMPARE(root->FindElements(u"div").size(), Depth);
    QStringList rows;
    GetHtmlTableRows(html, rows);
    // There is no TABLE, so row extraction finds nothing.
    QVERIFY(rows.isEmpty());
}

QTEST_GUILESS_MAIN(TestHtmlTree)
#include "tst_html_tree.moc"
