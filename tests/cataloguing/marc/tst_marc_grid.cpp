/*
 * Checks how TMarc drives an attached TMarcGridView. Attaching the view fills it with one row per
 * field, leader first, and Synthesize refills it. SetAdvGridDsp sets which cells can be edited.
 * SortGrid, SynthesizeGrid and VerifyGrid read edited rows back into fields. Column 1 holds the
 * tag, column 2 the indicators and column 3 the content, with '$' shown for the delimiter. The
 * record forgets the view once the view is destroyed, so later calls run without it.
 */
#include "cataloguing/desk/tmarcgridview.h"
#include "cataloguing/marc/tmarc.h"

#include <QTest>

using namespace catalix::marc;
using catalix::desk::TMarcGridView;

namespace {

// Same '$'-to-delimiter helper as in the field tests. Grid cells show the '$' itself, while field
// data holds the delimiter.
QString sf(QString text) {
    return text.replace(QLatin1Char('$'), SubFieldDelimiter);
}

// Builds a GBK record with a leader and three fields: control field 001, 200 with first indicator
// 1, and a 999. The closing Synthesize also refills any grid already attached to the record.
void fillRecord(TMarc& marc) {
    marc.SetMarcCode(TcAnsi);
    marc.SetLDR(QStringLiteral("00423nam0 2200229   450 "));
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("012345"));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a红楼梦$f曹雪芹著")), u'1');
    marc.AddFieldByData(QStringLiteral("999"), sf(QStringLiteral("$alocal")));
    marc.Synthesize(false, false);
}

// Collects one column's text from top to bottom, one entry per row.
QStringList column(const TMarcGridView& grid, int col) {
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row) {
        texts << grid.cellText(row, col);
    }
    return texts;
}

} // namespace

class TestMarcGrid : public QObject {
    Q_OBJECT

private slots:
    void formatAndFill();
    void refilledAfterRead();
    void readOnlyRules();
    void sortKeepsLeaderFirst();
    void gridToFieldsAndSynthesize();
    void verifyGrid();
    void destroyedGridIsForgotten();
};

void TestMarcGrid::formatAndFill() {
    TMarc marc;
    fillRecord(marc);
    TMarcGridView grid;
    marc.SetAdvGrid(&grid);
    // Attaching a record that already has fields formats the four columns at once and fills rows
    // for LDR, 001, 200 and 999.
    QCOMPARE(grid.columnCount(), 4);
    QCOMPARE(grid.horizontalHeaderItem(0)->text(), QStringLiteral("字段名称"));
    QCOMPARE(grid.horizontalHeaderItem(3)->text(), QStringLiteral("字段内容"));
    QCOMPARE(grid.columnWidth(1), 38);
    QCOMPARE(grid.columnWidth(2), 24);
    QCOMPARE(column(grid, 0), (QStringList{QStringLiteral("记录头标区"), QStringLiteral("记录标识号"),
                                           QStringLiteral("题名与责任说明"), QStringLiteral("非标准字段")}));
    QCOMPARE(column(grid, 1),
             (QStringList{QStringLiteral("LDR"), QStringLiteral("001"), QStringLiteral("200"), QStringLiteral("999")}));
    // The leader row has no indicator text. Every field row shows two characters, padded with a
    // blank, including the control field 001.
    QCOMPARE(column(grid, 2),
             (QStringList{QString(), QStringLiteral("  "), QStringLiteral("1 "), QStringLiteral("  ")}));
    QCOMPARE(grid.cellText(0, 3), marc.LDR());
    // The content cell shows '$' where the field stores the delimiter.
    QCOMPARE(grid.cellText(2, 3), QStringLiteral("$a红楼梦$f曹雪芹著"));
    // Field indexes do not count the leader, so field 1 is 200 (grid row 2). Filling the grid also
    // gives that field the same name shown in column 0.
    QCOMPARE(marc.GetField(1)->ChineseName, QStringLiteral("题名与责任说明"));
    // The name column cannot be edited, even before SetAdvGridDsp has run.
    QVERIFY(!(grid.item(1, 0)->flags() & Qt::ItemIsEditable));
}

void TestMarcGrid::refilledAfterRead() {
    TMarc marc;
    TMarcGridView grid;
    marc.SetAdvGrid(&grid);
    QCOMPARE(grid.rowCount(), 0); // nothing to show before a record is read
    fillRecord(marc);
    // Reading a record refills the attached view; after the deletion, the next Synthesize drops it
    // to three rows.
    QCOMPARE(grid.rowCount(), 4);
    marc.DelField(QStringLiteral("999"));
    marc.Synthesize(false, false);
    QCOMPARE(grid.rowCount(), 3);
}

void TestMarcGrid::readOnlyRules() {
    TMarc marc;
    fillRecord(marc);
    TMarcGridView grid;
    marc.SetAdvGrid(&grid);
    // SetAdvGridDsp applies the edit rules: the leader and control-field rows are locked in
    // columns 1 to 3, while data-field rows stay open.
    marc.SetAdvGridDsp();
    const auto editable = [&grid](int row, int col) {
        return bool(grid.item(row, col)->flags() & Qt::ItemIsEditable);
    };
    for (int col = 1; col <= 3; ++col) {
        QVERIFY(!editable(0, col)); // LDR
        QVERIFY(!editable(1, col)); // 001
        QVERIFY(editable(2, col));  // 200
    }
    // Under an unknown dialect nothing is a control field.
    marc.ChangeMarcCategory(mcUnKnown);
    // With no dialect, 001 counts as a data field, so its content becomes editable once the rules
    // are applied again.
    marc.SetAdvGridDsp();
    QVERIFY(editable(1, 3));
}

void TestMarcGrid::sortKeepsLeaderFirst() {
    TMarc marc;
    fillRecord(marc);
    TMarcGridView grid;
    marc.SetAdvGrid(&grid);
    // Two 606 rows go in right after the leader, out of tag order.
    grid.insertRow(1);
    grid.setCellText(1, 1, QStringLiteral("606"));
    grid.setCellText(1, 3, QStringLiteral("$afirst"));
    grid.insertRow(2);
    grid.setCellText(2, 1, QStringLiteral("606"));
    grid.setCellText(2, 3, QStringLiteral("$asecond"));
    // SortGrid keeps LDR on top, orders the other rows by tag, and keeps the two 606 rows in the
    // order they were inserted.
    marc.SortGrid();
    QCOMPARE(column(grid, 1), (QStringList{QStringLiteral("LDR"), QStringLiteral("001"), QStringLiteral("200"),
                                           QStringLiteral("606"), QStringLiteral("606"), QStringLiteral("999")}));
    QCOMPARE(grid.cellText(3, 3), QStringLiteral("$afirst"));
    QCOMPARE(grid.cellText(4, 3), QStringLiteral("$asecond"));
}

void TestMarcGrid::gridToFieldsAndSynthesize() {
    TMarc marc;
    fillRecord(marc);
    TMarcGridView grid;
    marc.SetAdvGrid(&grid);
    const QString before = marc.Marc();
    // Leading and trailing blanks, and $f written before $a, must both be normalised when the row
    // becomes a field.
    grid.setCellText(2, 3, QStringLiteral(" $f作者$a新题名 "));
    grid.setCellText(2, 2, QStringLiteral("0"));  // too short: the second indicator becomes blank
    grid.setCellText(1, 2, QStringLiteral("99")); // control field: indicators ignored
    // Two 010 rows follow: the one whose content is only blanks is left out of the record, and the
    // other becomes the field.
    grid.insertRow(4);
    grid.setCellText(4, 1, QStringLiteral("010"));
    grid.setCellText(4, 3, QStringLiteral("   ")); // empty content: row skipped
    grid.insertRow(5);
    grid.setCellText(5, 1, QStringLiteral("010"));
    grid.setCellText(5, 2, QStringLiteral("  "));
    grid.setCellText(5, 3, QStringLiteral("$a978-7-5327-1"));
    // Builds the record text from the grid rows.
    marc.SynthesizeGrid();

    const QString text = marc.Marc();
    QVERIFY(!text.isEmpty());
    QVERIFY(text != before);
    // The grid was sorted but neither read back nor refilled.
    QCOMPARE(column(grid, 1), (QStringList{QStringLiteral("LDR"), QStringLiteral("001"), QStringLiteral("010"),
                                           QStringLiteral("010"), QStringLiteral("200"), QStringLiteral("999")}));
    QCOMPARE(grid.cellText(4, 3), QStringLiteral(" $f作者$a新题名 "));
    TMarc read;
    read.SetMarc(text);
    QStringList lines;
    for (const auto& field : read.Fields()) {
        lines << field->Name + u'|' + field->Indicator1 + field->Indicator2 + u'|' + field->Data();
    }
    // The record read back shows the trimmed and sorted subfields, the indicator "0" padded to "0
    // ", blanks in place of 001's "99", and only one 010.
    QCOMPARE(lines, (QStringList{QStringLiteral("001|  |012345"), sf(QStringLiteral("010|  |$a978-7-5327-1")),
                                 sf(QStringLiteral("200|0 |$a新题名$f作者")), sf(QStringLiteral("999|  |$alocal"))}));
    // Leader positions 5 to 11 survive the rebuild from the grid.
    QCOMPARE(read.LDR().mid(5, 7), QStringLiteral("nam0 22"));
}

void TestMarcGrid::verifyGrid() {
    TMarc marc;
    fillRecord(marc);
    QCOMPARE(marc.VerifyGrid().size(), 0); // no grid: nothing to verify
    TMarcGridView grid;
    marc.SetAdvGrid(&grid);
    // Renaming the 200 row to 210 leaves the record without a 200 field.
    grid.setCellText(2, 1, QStringLiteral("210"));
    const TMarcErrors errors = marc.VerifyGrid();
    // The missing field is reported under its tag, 200.
    QVERIFY(errors.contains(TMarcError{QStringLiteral("200"), QStringLiteral("缺少必备字段")}));
    // VerifyGrid also copies the grid into the fields, so 210 now holds what 200 held.
    QCOMPARE(marc.GetFieldData(QStringLiteral("210")), QStringList{sf(QStringLiteral("$a红楼梦$f曹雪芹著"))});
}

void TestMarcGrid::destroyedGridIsForgotten() {
    TMarc marc;
    {
        // The view exists only inside this block.
        TMarcGridView grid;
        marc.SetAdvGrid(&grid);
        QVERIFY(marc.AdvGrid() != nullptr);
    }
    // The record notices the view's destruction and clears its pointer.
    QVERIFY(marc.AdvGrid() == nullptr);
    fillRecord(marc); // must not touch the destroyed view
    marc.SynthesizeGrid();
    // With no grid, SynthesizeGrid leaves the three fields that fillRecord added.
    QCOMPARE(marc.FieldsCount(), 3);
}

// A full application main is used, since the test creates widgets.
QTEST_MAIN(TestMarcGrid)
#include "tst_marc_grid.moc"
