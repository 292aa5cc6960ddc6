/*
 * Checks the HTML tokenizer by turning pages into a compact token listing and comparing it with
 * expected strings. It also checks AnalyseHtmlTag, which splits one tag token into its inner text
 * and its closing and self-closing flags. HtmlTokenizer is driven by calling next until it returns
 * false. Each call fills an HtmlToken with its kind, line, column and text, the text being a view
 * into the page. The cases cover text and tags, comments and declarations, script and style bodies
 * and position counting. A final test checks that tokens cover the page without gaps or overlaps.
 */
#include "cataloguing/opac/htmltokenizer.h"

#include "htmltreedump.h"

#include <QTest>

using namespace catalix::opac;

// Tokens in compact form: kind@line:column"text", separated by blanks.
static QString dumpTokens(const QString& html) {
    // Indexed by the integer value of token.kind, so the names must stay in the order of the kind
    // enumeration.
    static const char* const kinds[] = {"text", "comment", "doctype", "tag", "script", "style"};
    QStringList parts;
    HtmlTokenizer tokenizer(html);
    HtmlToken token;
    // next refills the same token each time and returns false once the page is used up; an empty
    // page gives no token at all.
    while (tokenizer.next(&token)) {
        parts << QStringLiteral("%1@%2:%3%4")
                     .arg(QLatin1String(kinds[static_cast<int>(token.kind)]))
                     .arg(token.line)
                     .arg(token.column)
                     .arg(htmltest::quoted(token.text.toString()));
    }
    return parts.join(QLatin1Char(' '));
}

class TestHtmlTokenizer : public QObject {
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void tagShape_data();
    void tagShape();
    void everyCharacterBelongsToOneToken();
};

void TestHtmlTokenizer::tokens_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("tokens");

    // clang-format off
    // Text and tags
    QTest::newRow("empty page")                 << QString() << QString();
    QTest::newRow("text only")                  << QStringLiteral("abc") << QStringLiteral(R"(text@1:1"abc")");
    QTest::newRow("tag text closing tag")       << QStringLiteral("<p>a</p>")
                                                << QStringLiteral(R"(tag@1:1"<p>" text@1:4"a" tag@1:5"</p>")");
    // Quotes do not shield a > inside a tag: the first > ends it, and y\">z becomes text from
    // column 13.
    QTest::newRow("quotes do not hide >")       << QStringLiteral(R"(<a title="x>y">z)")
                                                << QStringLiteral(R"(tag@1:1"<a title=\"x>" text@1:13"y\">z")");
    // A < followed by a blank still opens a tag, which runs to the next >.
    QTest::newRow("< before a blank is a tag")  << QStringLiteral("1 < 2 > 0")
                                                << QStringLiteral(R"(text@1:1"1 " tag@1:3"< 2 >" text@1:8" 0")");
    // With no >, the tag runs to the end of the page.
    QTest::newRow("unclosed tag runs to end")   << QStringLiteral("a<b href=x")
                                                << QStringLiteral(R"(text@1:1"a" tag@1:2"<b href=x")");
    QTest::newRow("lone < at the end")          << QStringLiteral("a<") << QStringLiteral(R"(text@1:1"a" tag@1:2"<")");

    // Comments, declarations, processing instructions
    QTest::newRow("comment")                    << QStringLiteral("<!-- a > b -->c")
                                                << QStringLiteral(R"(comment@1:1"<!-- a > b -->" text@1:15"c")");
    // Only two dashes before > end a comment, so ->b is passed over.
    QTest::newRow("comment needs two dashes")   << QStringLiteral("<!--a->b-->c")
                                                << QStringLiteral(R"(comment@1:1"<!--a->b-->" text@1:12"c")");
    // <!--> on its own is a whole comment.
    QTest::newRow("shortest comment")           << QStringLiteral("<!-->x") << QStringLiteral(R"(comment@1:1"<!-->" text@1:6"x")");
    // A comment opened with a single dash still runs to the -->, not to the first >.
    QTest::newRow("comment with one dash")      << QStringLiteral("<!-x>-->y")
                                                << QStringLiteral(R"(comment@1:1"<!-x>-->" text@1:9"y")");
    // An unclosed comment takes the rest of the page, tags included.
    QTest::newRow("unclosed comment")           << QStringLiteral("<!-- a <b>") << QStringLiteral(R"(comment@1:1"<!-- a <b>")");
    // A bracket section passes over the > inside it and becomes a comment token.
    QTest::newRow("bracket section")            << QStringLiteral("<![CDATA[a>b]]>c")
                                                << QStringLiteral(R"(comment@1:1"<![CDATA[a>b]]>" text@1:16"c")");
    QTest::newRow("doctype")                    << QStringLiteral("<!DOCTYPE html>x")
                                                << QStringLiteral(R"(doctype@1:1"<!DOCTYPE html>" text@1:16"x")");
    // DOCTYPE matches in any case and may end at >, a blank or a line feed.
    QTest::newRow("doctype any case, at >")     << QStringLiteral("<!doctype>") << QStringLiteral(R"(doctype@1:1"<!doctype>")");
    QTest::newRow("doctype ended by line feed") << QStringLiteral("<!DocType\nhtml>")
                                                << QStringLiteral(R"(doctype@1:1"<!DocType\nhtml>")");
    // The word must end right after DOCTYPE; DOCTYPES is an ordinary declaration and gives a
    // comment token.
    QTest::newRow("longer word is a comment")   << QStringLiteral("<!DOCTYPES>") << QStringLiteral(R"(comment@1:1"<!DOCTYPES>")");
    QTest::newRow("other declaration")          << QStringLiteral("<!ELEMENT x>y")
                                                << QStringLiteral(R"(comment@1:1"<!ELEMENT x>" text@1:13"y")");
    // A processing instruction is a comment token ending at ?>, so the > inside the quoted value
    // does not end it.
    QTest::newRow("processing instruction")     << QStringLiteral("<?xml a=\"b>\"?>x")
                                                << QStringLiteral(R"(comment@1:1"<?xml a=\"b>\"?>" text@1:15"x")");

    // Scripts: strings and comments are passed over whole
    QTest::newRow("script")                     << QStringLiteral("<script>a<b</script>")
                                                << QStringLiteral(R"(tag@1:1"<script>" script@1:9"a<b" tag@1:12"</script>")");
    // Inside a script, string contents are skipped, so </script> within a string does not end the
    // body.
    QTest::newRow("closing tag in a string")    << QStringLiteral(R"(<script>s="</script>";</script>x)")
                                                << QStringLiteral(R"(tag@1:1"<script>" script@1:9"s=\"</script>\";" tag@1:23"</script>" text@1:32"x")");
    // The backslash escapes the quote, so the string runs to the quote after </script>. The
    // closing tag then matches in upper case.
    QTest::newRow("escaped quote in a string")  << QStringLiteral("<script>s='\\'</script>';</SCRIPT>")
                                                << QStringLiteral("tag@1:1\"<script>\" script@1:9\"s='\\\\'</script>';\" tag@1:25\"</SCRIPT>\"");
    // Block comments are skipped whole, and the closing tag may have a blank before its >.
    QTest::newRow("block comment")              << QStringLiteral("<script>/* </script> */x</script >")
                                                << QStringLiteral(R"(tag@1:1"<script>" script@1:9"/* </script> */x" tag@1:25"</script >")");
    QTest::newRow("line comment")               << QStringLiteral("<script>// '</script>\nx</script>")
                                                << QStringLiteral("tag@1:1\"<script>\" script@1:9\"// '</script>\\nx\" tag@2:2\"</script>\"");
    // A single slash starts no comment, and a </ not followed by the word script does not end the
    // body.
    QTest::newRow("regex slash is no comment")  << QStringLiteral("<script>a.match(/</);</script>")
                                                << QStringLiteral(R"(tag@1:1"<script>" script@1:9"a.match(/</);" tag@1:22"</script>")");
    // </scripts> does not end the body; the name must stop right after script.
    QTest::newRow("longer word does not end")   << QStringLiteral("<script>a</scripts>b</script>")
                                                << QStringLiteral(R"(tag@1:1"<script>" script@1:9"a</scripts>b" tag@1:21"</script>")");
    QTest::newRow("script with attributes")     << QStringLiteral("<SCRIPT language=\"Javascript\">x</script>")
                                                << QStringLiteral(R"(tag@1:1"<SCRIPT language=\"Javascript\">" script@1:31"x" tag@1:32"</script>")");
    // An empty body yields no script token between the two tags.
    QTest::newRow("empty script gives no body") << QStringLiteral("<script src=a.js></script>")
                                                << QStringLiteral(R"(tag@1:1"<script src=a.js>" tag@1:18"</script>")");
    // An unclosed string takes the rest of the page into the body.
    QTest::newRow("unclosed string to the end") << QStringLiteral("<script>s=\"</script>")
                                                << QStringLiteral(R"(tag@1:1"<script>" script@1:9"s=\"</script>")");
    // A self-closed <script/> starts no body, so the <b> after it is an ordinary tag.
    QTest::newRow("self-closed script")         << QStringLiteral("<script/><b>") << QStringLiteral(R"(tag@1:1"<script/>" tag@1:10"<b>")");
    QTest::newRow("stray closing script")       << QStringLiteral("</script><b>") << QStringLiteral(R"(tag@1:1"</script>" tag@1:10"<b>")");

    // Styles: nothing inside is special
    QTest::newRow("style")                      << QStringLiteral("<style>a{b:'</style>'}</style>")
                                                << QStringLiteral(R"(tag@1:1"<style>" style@1:8"a{b:'" tag@1:13"</style>" text@1:21"'}" tag@1:23"</style>")");

    // Positions
    QTest::newRow("line feeds")                 << QStringLiteral("a\n<b>\n  c<d\n>")
                                                << QStringLiteral(R"(text@1:1"a\n" tag@2:1"<b>" text@2:4"\n  c" tag@3:4"<d\n>")");
    // A CR does not start a line: after the LF, the lone CR is column 1 and <b> is column 2.
    QTest::newRow("carriage return is a column") << QStringLiteral("a\r\n\r<b>")
                                                << QStringLiteral(R"(text@1:1"a\r\n\r" tag@2:2"<b>")");
    // Columns count UTF-16 units, so the surrogate pair takes columns 1 and 2.
    QTest::newRow("surrogate pair counts twice") << QStringLiteral("\U0001F600<b>") << QStringLiteral("text@1:1\"\U0001F600\" tag@1:3\"<b>\"");
    // clang-format on
}

void TestHtmlTokenizer::tokens() {
    QFETCH(QString, html);
    QFETCH(QString, tokens);
    QCOMPARE(dumpTokens(html), tokens);
}

void TestHtmlTokenizer::tagShape_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<bool>("selfClosing");

    // clang-format off
    QTest::newRow("opening")          << QStringLiteral("<p class=a>") << QStringLiteral("p class=a") << false << false;
    QTest::newRow("closing")          << QStringLiteral("</p>")        << QStringLiteral("p")         << true  << false;
    QTest::newRow("self-closing")     << QStringLiteral("<br/>")       << QStringLiteral("br")        << false << true;
    // A / before > means self-closing even when it ends an unquoted value, so href= loses it.
    QTest::newRow("slash of a value") << QStringLiteral("<a href=/>")  << QStringLiteral("a href=")   << false << true;
    // A tag may carry both slashes at once.
    QTest::newRow("both slashes")     << QStringLiteral("</br/>")      << QStringLiteral("br")        << true  << true;
    // Without >, the inner text runs to the end of the token.
    QTest::newRow("unterminated")     << QStringLiteral("<p")          << QStringLiteral("p")         << false << false;
    // <> and a lone < both have empty inner text and neither flag.
    QTest::newRow("empty")            << QStringLiteral("<>")          << QString()                   << false << false;
    QTest::newRow("lone <")           << QStringLiteral("<")           << QString()                   << false << false;
    // clang-format on
}

void TestHtmlTokenizer::tagShape() {
    QFETCH(QString, token);
    QFETCH(QString, inner);
    QFETCH(bool, closing);
    QFETCH(bool, selfClosing);
    const HtmlTagShape shape = AnalyseHtmlTag(token);
    QCOMPARE(shape.inner.toString(), inner);
    QCOMPARE(shape.closing, closing);
    QCOMPARE(shape.selfClosing, selfClosing);
}

// Tokens follow each other without gaps or overlaps, whatever the markup.
void TestHtmlTokenizer::everyCharacterBelongsToOneToken() {
    // The page mixes every token kind: a script with its closing tag inside a string and a line
    // comment, a stray <, and an unclosed comment at the end.
    const QString html =
        QStringLiteral("<!DOCTYPE x><html><!-- c --><?pi?><![x]]><script>var a='</script>'; // </script>\n</script>"
                       "<style>b{}</style><p a=\"1\">t&amp;<br/>< <!x><!--");
    QString joined;
    HtmlTokenizer tokenizer(html);
    HtmlToken token;
    while (tokenizer.next(&token)) {
        // Each token must hold at least one character.
        QVERIFY(!token.text.isEmpty());
        // Comparing pointers checks that each token's text is a view into the page, starting where
        // the previous token ended.
        QCOMPARE(token.text.data(), html.constData() + joined.size());
        joined += token.text;
    }
    // Joined in order, the tokens must rebuild the whole page.
    QCOMPARE(joined, html);
}

QTEST_GUILESS_MAIN(TestHtmlTokenizer)
#include "tst_html_tokenizer.moc"
