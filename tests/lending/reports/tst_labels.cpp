// Label sheets: the arithmetic of templates, the spine label's lines and fit, and every barcode in a
// generated PDF read back by an independent reader (zbarimg) for both symbologies.
#include "db/settings.h"
#include "labelsupport.h"
#include "lending/reports/labels/labelrenderer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lendora::reports::labels;
using namespace Qt::StringLiterals;

// These metatype declarations let the two enums be QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(lendora::reports::labels::Symbology)
Q_DECLARE_METATYPE(lendora::reports::labels::LabelKind)

class tst_Labels : public QObject {
    Q_OBJECT

private slots:
    // Each _data slot feeds the test slot of the same name one row at a time.
    void sheets_data();
    void sheets();
    void templateText_data();
    void templateText();
    void userTemplateIsKeptInTheSettings();
    void spineLines_data();
    void spineLines();
    void longCallNumberFitsTheSpineLabel();
    void barcodesReadBack_data();
    void barcodesReadBack();
    void numbersASymbologyCannotHold_data();
    void numbersASymbologyCannotHold();
};

namespace {

// A linear search by name over the presets.
LabelTemplate preset(const QString& name) {
    for (const LabelTemplate& t : presetTemplates()) {
        if (t.name == name) {
            return t;
        }
    }
    // qFatal stops the whole run rather than failing one test, so a mistyped sheet name in any
    // data table halts every slot.
    qFatal("no preset");
}

} // namespace

void tst_Labels::sheets_data() {
    // The label count, the 1-based start position and the page count come first. Then come the
    // 0-based page, row and column of the last label, and its top-left corner in millimetres.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastColumn");
    QTest::addColumn<QPointF>("lastTopLeftMm");

    // clang-format off
    QTest::newRow("3x8: one label sits top left")          << u"3x8"_s  << 1  << 1  << 1 << 0 << 0 << 0 << QPointF(0, 0.5);
    // Index 23 on a 3-column sheet gives row 23 / 3 = 7 and column 23 % 3 = 2.
    QTest::newRow("3x8: a full sheet ends bottom right")   << u"3x8"_s  << 24 << 1  << 1 << 0 << 7 << 2 << QPointF(140, 259.5);
    QTest::newRow("3x8: one more starts a second sheet")   << u"3x8"_s  << 25 << 1  << 2 << 1 << 0 << 0 << QPointF(0, 0.5);
    QTest::newRow("3x8: start on the last position")       << u"3x8"_s  << 1  << 24 << 1 << 0 << 7 << 2 << QPointF(140, 259.5);
    // The first label takes the last position, so the second wraps to row 0, column 0 of page 1,
    // making two pages.
    QTest::newRow("3x8: from the last position onwards")   << u"3x8"_s  << 2  << 24 << 2 << 1 << 0 << 0 << QPointF(0, 0.5);
    QTest::newRow("5x13: gaps between columns")            << u"5x13"_s << 2  << 1  << 1 << 0 << 0 << 1 << QPointF(45.35, 10.7);
    // Starting at position 7 leaves 59 of the 65 places, so the last label takes the final slot:
    // row 12, column 4.
    QTest::newRow("5x13: half-used sheet finished")        << u"5x13"_s << 59 << 7  << 1 << 0 << 12 << 4 << QPointF(167.15, 265.1);
    QTest::newRow("5x13: one past the half-used sheet")    << u"5x13"_s << 60 << 7  << 2 << 1 << 0 << 0 << QPointF(4.75, 10.7);
    // A start past the sheet's 40 places falls back to position 1, not onto a later page.
    QTest::newRow("4x10: start past the sheet counts as 1")<< u"4x10"_s << 1  << 41 << 1 << 0 << 0 << 0 << QPointF(8, 21.5);
    // Start 0 is read as 1, so the fifth label, index 4, sits at row 4 / 4 = 1, column 0.
    QTest::newRow("4x10: start 0 counts as 1")             << u"4x10"_s << 5  << 0  << 1 << 0 << 1 << 0 << QPointF(8, 46.9);
    // The third card, index 2, opens the second row, so the row gap shows in its top edge.
    QTest::newRow("cards: row gap below the first row")    << u"card-a4"_s << 3 << 1 << 1 << 0 << 1 << 0 << QPointF(14.4, 63.5);
    // With one card per page, label i is on page i.
    QTest::newRow("cards: one per page")                   << u"card-1"_s  << 3 << 1 << 3 << 2 << 0 << 0 << QPointF(0, 0);
    // clang-format on
}

void tst_Labels::sheets() {
    QFETCH(QString, sheet);
    QFETCH(int, labels);
    QFETCH(int, start);
    const LabelTemplate tpl = preset(sheet);
    // An unusable preset fails here, showing its problem text, before any arithmetic is trusted.
    QVERIFY2(tpl.problem().isEmpty(), qPrintable(tpl.problem()));
    QTEST(sheetCount(tpl, labels, start), "pages");
    // slotOf takes the 0-based label index together with the 1-based start, so labels - 1 is the
    // last label of the run.
    const LabelSlot last = slotOf(tpl, labels - 1, start);
    QTEST(last.page, "lastPage");
    QTEST(last.row, "lastRow");
    QTEST(last.column, "lastColumn");
    QFETCH(QPointF, lastTopLeftMm);
    // The tolerance absorbs floating-point error from summing margins, gaps and sizes in
    // millimetres.
    QVERIFY2(qAbs(last.rectMm.left() - lastTopLeftMm.x()) < 1e-6 && qAbs(last.rectMm.top() - lastTopLeftMm.y()) < 1e-6,
             qPrintable(u"%1,%2"_s.arg(last.rectMm.left()).arg(last.rectMm.top())));
    QCOMPARE(last.rectMm.size(), tpl.labelMm);
    // Every label of the run lies on its page.
    for (int i = 0; i < labels; ++i) {
        const QRectF r = slotOf(tpl, i, start).rectMm;
        // A 0.01 mm slack lets a label that ends exactly at the page edge pass despite rounding.
        QVERIFY(r.right() <= tpl.pageMm.width() + 0.01 && r.bottom() <= tpl.pageMm.height() + 0.01);
    }
    // Zero labels need no sheet, whatever the start.
    QCOMPARE(sheetCount(tpl, 0, start), 0);
}

void tst_Labels::templateText_data() {
    // Templates are written as ';'-separated key=value items.
    QTest::addColumn<QString>("text");
    // parses says whether fromText accepts the text at all. usable says whether the result has no
    // problem().
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("usable");

    QTest::newRow("a saved preset") << preset(u"5x13"_s).toText() << true << true;
    // An unknown key such as colour is skipped rather than rejected.
    QTest::newRow("unknown keys ignored") << u"grid=2x3;label=90x90;colour=red"_s << true << true;
    // Bad geometry still parses; only problem() reports it.
    QTest::newRow("grid wider than the page") << u"grid=4x2;label=60x30"_s << true << false;
    QTest::newRow("grid taller with its gaps") << u"grid=1x10;label=50x28;gap=0,2"_s << true << false;
    QTest::newRow("negative margin") << u"margin=-1,0"_s << true << false;
    QTest::newRow("zero label size") << u"label=0x30"_s << true << false;
    // Grid counts must be whole numbers, so 2.5 fails the parse itself.
    QTest::newRow("fractional grid") << u"grid=2.5x3"_s << false << false;
    QTest::newRow("not a number") << u"label=abcx30"_s << false << false;
    QTest::newRow("unknown content") << u"content=poster"_s << false << false;
    QTest::newRow("item without =") << u"grid"_s << false << false;
}

void tst_Labels::templateText() {
    QFETCH(QString, text);
    const std::optional<LabelTemplate> tpl = LabelTemplate::fromText(text);
    QTEST(tpl.has_value(), "parses");
    // Only a parsed template is checked further, and unusable ones too must survive the round
    // trip.
    if (tpl) {
        QTEST(tpl->problem().isEmpty(), "usable");
        // What is written reads back the same.
        const std::optional<LabelTemplate> again = LabelTemplate::fromText(tpl->toText());
        QVERIFY(again);
        // Equality here is the template's operator==, so every field that toText writes must be
        // read back.
        QCOMPARE(*again, *tpl);
    }
}

void tst_Labels::userTemplateIsKeptInTheSettings() {
    QTemporaryDir dir;
    // A fresh settings file in a temporary directory, so nothing saved earlier can leak in.
    lendora::db::SettingsStore settings(dir.filePath(u"settings.ini"_s));
    // Before anything is saved, the user template has the 3x8 preset's label size.
    QCOMPARE(userTemplate(settings).labelMm, preset(u"3x8"_s).labelMm);
    LabelTemplate mine = preset(u"5x13"_s);
    mine.rows = 12;
    mine.content = LabelKind::Spine;
    saveUserTemplate(settings, mine);
    // A second store on the same file, so what findTemplate returns is what was written to it.
    lendora::db::SettingsStore reopened(dir.filePath(u"settings.ini"_s));
    const std::optional<LabelTemplate> found = findTemplate(u"user"_s, reopened);
    QVERIFY(found);
    QCOMPARE(found->name, u"user"_s);
    QCOMPARE(found->rows, 12);
    QCOMPARE(found->content, LabelKind::Spine);
    // The gap was never edited, yet it must come back as the 5x13 value.
    QCOMPARE(found->gapXMm, 2.5);
    // A name that is neither a preset nor "user" gives no template.
    QVERIFY(!findTemplate(u"7x7"_s, reopened));
}

void tst_Labels::spineLines_data() {
    // The call number is split at its first slash. The class and sequence columns come into play
    // only when there is no call number. The volume is added as a last line, each line is trimmed,
    // and empty ones are dropped.
    QTest::addColumn<QString>("callNumber");
    QTest::addColumn<QString>("classNumber");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("class over sequence") << u"I247.5/123"_s << u"I247.5"_s << u"123"_s << QString()
                                         << QStringList{u"I247.5"_s, u"123"_s};
    QTest::newRow("volume line") << u"K825.6/45"_s << QString() << QString() << u"下册"_s
                                 << QStringList{u"K825.6"_s, u"45"_s, u"下册"_s};
    // "TP311.1/23/2" splits once, leaving "23/2" whole as the second line.
    QTest::newRow("only the first slash splits")
        << u"TP311.1/23/2"_s << QString() << QString() << QString() << QStringList{u"TP311.1"_s, u"23/2"_s};
    QTest::newRow("no call number: the columns")
        << QString() << u"O13"_s << u"7"_s << QString() << QStringList{u"O13"_s, u"7"_s};
    QTest::newRow("call number without slash")
        << u"R2"_s << QString() << QString() << QString() << QStringList{u"R2"_s};
    // " G6 / 9 " trims to "G6" and "9", and a volume of blanks alone adds no line.
    QTest::newRow("blanks trimmed, empty lines dropped")
        << u" G6 / 9 "_s << QString() << QString() << u"  "_s << QStringList{u"G6"_s, u"9"_s};
}

void tst_Labels::spineLines() {
    QFETCH(QString, callNumber);
    QFETCH(QString, classNumber);
    QFETCH(QString, sequence);
    QFETCH(QString, volume);
    ItemLabel item;
    item.callNumber = callNumber;
    item.classNumber = classNumber;
    item.sequence = sequence;
    item.volume = volume;
    QTEST(lendora::reports::labels::spineLines(item), "lines");
}

void tst_Labels::longCallNumberFitsTheSpineLabel() {
    // The smallest preset, a call number far too long for its natural size and a library name.
    ItemLabel item;
    item.number = u"0000001"_s;
    item.callNumber = u"TP311.138SQL-43/20260417-ABCDEFG"_s;
    item.volume = u"第十二卷增订本附光盘"_s;
    LabelJob job;
    job.sheet = preset(u"5x13"_s);
    job.kind = LabelKind::Spine;
    job.start = 2; // second column: a label with a neighbour on each side
    job.libraryName = u"城东社区图书馆"_s;
    const QStringList lines = lendora::reports::labels::spineLines(item);
    // The expected lines are the class, the sequence and the volume.
    QCOMPARE(lines.size(), 3);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"spine.pdf"_s);
    const RenderOutcome done = writePdf(LabelSheets(job, {item}), pdf);
    QVERIFY2(done, qPrintable(done.error));

    // Every character is printed, and every word lies inside the label.
    const QRectF label = slotOf(job.sheet, 0, job.start).rectMm;
    const QList<labeltest::Word> words = labeltest::pdfWords(pdf);
    QString printed;
    for (const labeltest::Word& w : words) {
        // The word texts are joined without separators, so a line broken across words is still
        // found by contains below.
        printed += w.text;
        // A 0.05 mm slack allows for rounding in the positions reported by pdfWords.
        QVERIFY2(
            w.left >= label.left() - 0.05 && w.right <= label.right() + 0.05 && w.top >= label.top() - 0.05 &&
                w.bottom <= label.bottom() + 0.05,
            qPrintable(u"%1 at %2..%3 × %4..%5 outside the label"_s.arg(w.text).arg(w.left).arg(w.right).arg(w.top).arg(
                w.bottom)));
    }
    // The library name must print as well as the three spine lines.
    const QStringList wanted = QStringList(lines) << job.libraryName;
    for (const QString& line : wanted) {
        QVERIFY2(printed.contains(line), qPrintable(line + u" missing from "_s + printed));
    }
}

void tst_Labels::barcodesReadBack_data() {
    QTest::addColumn<Symbology>("symbology");
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<QString>("sheet");
    // prefix is the symbology name that zbarimg prints before ':' for each code it decodes.
    QTest::addColumn<QString>("prefix");

    QTest::newRow("Code 128, number only, 5x13")
        << Symbology::Code128 << LabelKind::Barcode << u"5x13"_s << u"CODE-128"_s;
    QTest::newRow("Code 39, number only, 5x13") << Symbology::Code39 << LabelKind::Barcode << u"5x13"_s << u"CODE-39"_s;
    QTest::newRow("Code 128, with title, 5x13")
        << Symbology::Code128 << LabelKind::BarcodeTitle << u"5x13"_s << u"CODE-128"_s;
    QTest::newRow("Code 39, with title, 5x13")
        << Symbology::Code39 << LabelKind::BarcodeTitle << u"5x13"_s << u"CODE-39"_s;
    QTest::newRow("Code 128, reader cards")
        << Symbology::Code128 << LabelKind::ReaderCard << u"card-a4"_s << u"CODE-128"_s;
    QTest::newRow("Code 39, reader cards")
        << Symbology::Code39 << LabelKind::ReaderCard << u"card-a4"_s << u"CODE-39"_s;
}

void tst_Labels::barcodesReadBack() {
    QFETCH(Symbology, symbology);
    QFETCH(LabelKind, kind);
    QFETCH(QString, sheet);
    QFETCH(QString, prefix);
    // Numbers as the desk makes them: digits only, a prefix, a suffix, the longest a 5x13 label
    // is expected to hold.
    const QStringList numbers{u"0000001"_s, u"TS0004217"_s, u"B2026-0042"_s, u"00009999X"_s, u"R000012"_s};
    LabelJob job;
    job.sheet = preset(sheet);
    job.kind = kind;
    job.symbology = symbology;
    // Starting at the second-to-last position puts two of the five labels on the first page and
    // three on the second. That is why the page count is two.
    job.start = job.sheet.perSheet() - 1; // over a sheet break
    job.libraryName = u"城东社区图书馆"_s;
    QList<ItemLabel> items;
    QList<ReaderCard> cards;
    for (const QString& n : numbers) {
        // A long title goes on every item, and the fields left empty stay blank.
        items.append({n, u"一个很长很长的书名用来试试标签上的省略"_s, u"总馆"_s, {}, {}, {}, {}});
        cards.append({n, u"张三"_s, u"学生"_s, u"三年级二班"_s, QDate(2030, 8, 31), {}});
    }
    // Reader cards are used for the ReaderCard kind, and item labels for the rest.
    const LabelSheets sheets = kind == LabelKind::ReaderCard ? LabelSheets(job, cards) : LabelSheets(job, items);
    QCOMPARE(sheets.pageCount(), 2);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"labels.pdf"_s);
    const RenderOutcome done = writePdf(sheets, pdf);
    QVERIFY2(done, qPrintable(done.error));
    QCOMPARE(done.pages, 2);

    QStringList expected;
    for (const QString& n : numbers) {
        // For example, "CODE-39:TS0004217", the form in which the decoded results are compared.
        expected << prefix + u':' + n;
    }
    QStringList decoded = labeltest::decodeBarcodes(pdf, dir.path());
    // Both lists are sorted, because the decoder's order need not follow print order. Duplicates
    // and misses still show.
    decoded.sort();
    expected.sort();
    QCOMPARE(decoded, expected);
}

void tst_Labels::numbersASymbologyCannotHold_data() {
    QTest::addColumn<Symbology>("symbology");
    QTest::addColumn<QString>("number");

    QTest::newRow("Code 39 has no Chinese") << Symbology::Code39 << u"书0001"_s;
    QTest::newRow("Code 39 has no #") << Symbology::Code39 << u"A#1"_s;
    QTest::newRow("Code 128 has no Chinese") << Symbology::Code128 << u"书0001"_s;
    QTest::newRow("empty number") << Symbology::Code128 << QString();
}

void tst_Labels::numbersASymbologyCannotHold() {
    QFETCH(Symbology, symbology);
    QFETCH(QString, number);
    // encodeBarcode gives nothing for a number the symbology cannot carry, or for an empty one.
    QVERIFY(!encodeBarcode(number, symbology));
    LabelJob job;
    job.symbology = symbology;
    // One good number and one bad one. The single bad number is enough to make the whole job
    // report a problem.
    const QList<ItemLabel> items{{u"0001"_s, {}, {}, {}, {}, {}, {}}, {number, {}, {}, {}, {}, {}, {}}};
    const LabelSheets sheets(job, items);
    QVERIFY(!sheets.problem().isEmpty());
    // Nothing is left under the name asked for.
    QTemporaryDir dir;
    // The job is otherwise left at its defaults, and writing must refuse with the same text that
    // problem() gives.
    const RenderOutcome done = writePdf(sheets, dir.filePath(u"x.pdf"_s));
    QVERIFY(!done);
    QCOMPARE(done.error, sheets.problem());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// QTEST_MAIN picks the application type from the Qt modules linked, unlike the GUI-less main of
// the other two suites.
QTEST_MAIN(tst_Labels)
#include "tst_labels.moc"
