/*
 * Checks how GetHtmlTableRows turns HTML into row strings, and how the parser handles two
 * catalogue page fixtures read from the test data directory. A data-driven list covers which rows
 * are taken, how cell text is cleaned and the order rows come out in. The fixture tests run the
 * same function on whole pages. They then query the tree from ParseHtmlText through FindElements,
 * attribute lookups and child lookups. Every slot builds its own input, so the slots share no
 * state and need no order.
 */
#include "cataloguing/opac/htmlparser.h"

#include <QFile>
#include <QStringDecoder>
#include <QTest>

using namespace catalix::opac;
using namespace Qt::Literals::StringLiterals;

// Reads a fixture from the directory given as LENDORA_TEST_DATA and decodes it as UTF-8. A file
// that cannot be opened yields an empty string. Each fixture test rejects that with QVERIFY before
// comparing anything, so a missing file fails instead of passing as a page without rows.
static QString readFixture(const char* name) {
    QFile file(QStringLiteral(LENDORA_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder(file.readAll());
}

// Wraps the out-parameter call so a case can compare its result directly. Starting from an empty
// list matters because the function adds to whatever the list already holds, as rowsAreAppended
// shows.
static QStringList tableRows(const QString& html) {
    QStringList rows;
    GetHtmlTableRows(html, rows);
    return rows;
}

class TestHtmlPages : public QObject {
    Q_OBJECT

private slots:
    void tableRows_data();
    void tableRows();
    void rowsAreAppended();
    void marcDisplay();
    void hitList();
};

// Each row pairs an HTML snippet with the row strings expected from it. A row string is the
// cleaned text of the first two cells run together, so the boundary between the cells is not
// visible.
void TestHtmlPages::tableRows_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("rows");

    // clang-format off
    // What makes a row
    QTest::newRow("two cells")              << u"<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"_s
                                            << QStringList{u"ab"_s};
    // A TR counts only inside a TBODY that sits in a TABLE. The same cells directly under TABLE
    // give nothing, and so does a TBODY with no TABLE around it.
    QTest::newRow("no table body, no rows") << u"<table><tr><td>a</td><td>b</td></tr></table>"_s
                                            << QStringList{};
    // A row needs at least two TD children; with only one it is skipped rather than giving a
    // one-cell string.
    QTest::newRow("single cell")            << u"<table><tbody><tr><td>a</td></tr></tbody></table>"_s
                                            << QStringList{};
    // Without closing tags the second TD opens inside the first, so the TR has only one direct
    // cell and gives nothing.
    QTest::newRow("third cell ignored")     << u"<table><tbody><tr><td>a<td>b"_s // unclosed cells nest
                                            << QStringList{};
    // Only the first two cells are joined; the third, c, is dropped.
    QTest::newRow("cells after the second") << u"<table><tbody><tr><td>a</td><td>b</td><td>c</td></tr></tbody></table>"_s
                                            << QStringList{u"ab"_s};
    // TH does not count as a cell, so the two TDs after it still form ab.
    QTest::newRow("header cells ignored")   << u"<table><tbody><tr><th>h</th><td>a</td><td>b</td></tr></tbody></table>"_s
                                            << QStringList{u"ab"_s};
    // The second TR opens inside the first, so it is not a direct row of the TBODY and cd never
    // appears.
    QTest::newRow("unclosed rows nest")     << u"<table><tbody><tr><td>a</td><td>b</td><tr><td>c</td><td>d</td></tbody></table>"_s
                                            << QStringList{u"ab"_s};
    QTest::newRow("no table, no rows")      << u"<tbody><tr><td>a</td><td>b</td></tr></tbody>"_s
                                            << QStringList{};
    // Tag names match in any case, and each qualifying TR gives its own entry in page order.
    QTest::newRow("wrapped rows")           << u"<TABLE><TBODY><tr><td>001</td><td>x</td></tr><tr><td>005</td><td>y</td></tr></TBODY></TABLE>"_s
                                            << QStringList{u"001x"_s, u"005y"_s};

    // Cleaning of the cells
    QTest::newRow("inner text of the cell") << u"<table><tbody><tr><td><b>a</b><!--x-->b</td><td><script>s</script>c</td></tr></tbody></table>"_s
                                            << QStringList{u"abc"_s};
    // No-break spaces, written as a name or as a number, are trimmed from both ends of a cell,
    // while the one between a and b is kept. The second cell loses its leading one, giving c.
    QTest::newRow("no-break spaces")        << u"<table><tbody><tr><td>&nbsp;a&nbsp;b&nbsp;</td><td>&#160;c</td></tr></tbody></table>"_s
                                            << QStringList{u"a bc"_s};
    // The reference is decoded once, to the text &nbsp;, and the cleaning then removes that text,
    // so the first cell reads ab.
    QTest::newRow("written &nbsp; removed") << u"<table><tbody><tr><td>a&amp;nbsp;b</td><td>c</td></tr></tbody></table>"_s
                                            << QStringList{u"abc"_s};
    // CR, LF, tabs, blanks at the ends and the U+0000 from &#0; all disappear, leaving ab and c.
    QTest::newRow("line breaks and U+0000") << u"<table><tbody><tr><td>\r\n a\r\nb&#0;\t</td><td> c </td></tr></tbody></table>"_s
                                            << QStringList{u"abc"_s};
    // Two cells that clean to nothing still give one entry, an empty string, rather than no entry.
    QTest::newRow("empty cells: empty line") << u"<table><tbody><tr><td></td><td>&nbsp;</td></tr></tbody></table>"_s
                                            << QStringList{QString()};

    // Order: the FindElements walk over tables, then bodies, rows, cells
    QTest::newRow("nested table after its outer siblings")
        << u"<table id=1><tbody><tr><td>a<table><tbody><tr><td>x</td><td>y</td></tr></tbody></table></td><td>b</td></tr></tbody></table>"
           "<table><tbody><tr><td>c</td><td>d</td></tr></tbody></table>"_s
        << QStringList{u"axyb"_s, u"cd"_s, u"xy"_s};
    // Each TBODY of a table contributes its rows, those of the first body before those of the
    // second.
    QTest::newRow("two bodies")             << u"<table><tbody><tr><td>a</td><td>b</td></tr></tbody><tbody><tr><td>c</td><td>d</td></tr></tbody></table>"_s
                                            << QStringList{u"ab"_s, u"cd"_s};
    // clang-format on
}

// The free helper is called with :: because the slot of the same name hides it inside the class.
void TestHtmlPages::tableRows() {
    QFETCH(QString, html);
    QFETCH(QStringList, rows);
    QCOMPARE(::tableRows(html), rows);
}

// The function appends to the list it is given and leaves earlier entries, here kept, in front.
void TestHtmlPages::rowsAreAppended() {
    QStringList rows{u"kept"_s};
    GetHtmlTableRows(u"<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"_s, rows);
    QCOMPARE(rows, (QStringList{u"kept"_s, u"ab"_s}));
}

// A MARC display as the catalogue writes it: tag and indicators in the first cell, subfields in the second,
// gaps filled with &nbsp;, CR LF line ends.
void TestHtmlPages::marcDisplay() {
    const QString page = readFixture("marc-display-with-tbody.html");
    QVERIFY(!page.isEmpty());
    // The empty string in the expected list stands for a row whose two cells clean to nothing.
    QCOMPARE(::tableRows(page), (QStringList{u"FMTBK"_s, u"LDR-----nam0 22-----   450"_s, u"001012345678"_s,
                                             u"2001|a 石头记 |b 专著 |f 某某著"_s, QString(), u"OWN|a NLC01"_s}));
}

// A hit list: tables without bodies, cells and rows never closed, markup inside a quoted attribute value.
void TestHtmlPages::hitList() {
    const QString page = readFixture("hitlist-cells-never-closed.html");
    QVERIFY(!page.isEmpty());
    // The page's tables have no TBODY, so row extraction finds nothing even though the page is
    // full of cells.
    QVERIFY(::tableRows(page).isEmpty());

    const IHtmlElementPtr root = ParseHtmlText(page);
    // Conditions are written as name=value; the class condition picks out exactly one title block.
    const QList<IHtmlElementPtr> titles = root->FindElements(u"div", u"class=itemtitle");
    QCOMPARE(titles.size(), 1);
    // The link is the block's first child, and tag names come back upper-cased.
    const IHtmlElementPtr link = titles.first()->GetChildren(0);
    QCOMPARE(link->GetTagName(), u"A"_s);
    QCOMPARE(link->GetAttributes(u"href"),
             u"http://catalogue.test:80/F/X-00104?func=full-set-set&set_number=000123&set_entry=000001&format=999"_s);
    // Unlike row extraction, GetInnerText keeps the decoded no-break spaces as U+00A0.
    QCOMPARE(link->GetInnerText(), u"石头记\u00A0[专著]\u00A0:\u00A0读本\u00A0/\u00A0某某著"_s);

    const QList<IHtmlElementPtr> counts = root->FindElements(u"div", u"id=hitnum");
    QCOMPARE(counts.size(), 1);
    // The hit count keeps its run of blanks, so inner text does not collapse whitespace.
    QVERIFY(counts.first()->GetInnerText().contains(u"of        12 (最大显示记录"_s));

    // Nothing inside a comment is content.
    QVERIFY(!root->GetInnerText().contains(u"SET-ENTRY"_s));
    // Cells are never closed, so each one holds the cells after it.
    const QList<IHtmlElementPtr> labels = root->FindElements(u"td", u"class=label1");
    QCOMPARE(labels.size(), 1);
    // The content cell is reached as a child of the label cell, not as a sibling.
    QCOMPARE(labels.first()->GetChildren(1)->GetAttributes(u"class"), u"content"_s);
    // The DOCTYPE becomes the root's first child, named #doctype. Its content is the declaration
    // text after the keyword, without the angle brackets.
    QCOMPARE(root->GetChildren(0)->GetTagName(), u"#doctype"_s);
    QCOMPARE(root->GetChildren(0)->GetContent(),
             u"HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\""_s);
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestHtmlPages)
#include "tst_html_pages.moc"
