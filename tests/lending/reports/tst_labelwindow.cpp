// fLabel as an operator uses it: a range, then a list's rows, previewed and written to PDF; the
// numbers a list hands over; pictures of the window and of one sheet of each kind for review.
#include "core/noticerecorder.h"
#include "labelsupport.h"
#include "lending/reports/ui/labelwindow.h"
#include "support/grab.h"
#include "support/testdatabase.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace lendora::reports;
using namespace Qt::StringLiterals;

// Each slot stands alone: the two that read items or readers build their own test database and
// call stock, and the other two need no database, so slots can run singly or in any order.
class tst_LabelWindow : public QObject {
    Q_OBJECT

private slots:
    void rangeThenListRowsToPdf();
    void numbersOfAList_data();
    void numbersOfAList();
    void oneSheetOfEachKind();
    void printerGetsTheSheetsWhole();
};

namespace {

// Adds 30 items numbered TS00001 to TS00030 and 3 readers numbered R000001 to R000003; arg pads i
// with zeros to five and six digits. QVERIFY inside this void helper returns only from stock, so a
// failed insert marks the test failed while the caller goes on.
void stock(test::TestDatabase& t) {
    for (int i = 1; i <= 30; ++i) {
        QVERIFY(t.db()
                    .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 馆藏总量, 馆内剩余, 在馆状态, 是否注销, 索取号, "
                          u"馆藏地, "
                          "入库时间) VALUES (?, ?, 1, 1, '在馆', ?, ?, '总馆', ?)"_s,
                          {u"TS%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"红楼梦（第%1册）"_s.arg(i), false,
                           u"I242.4/%1"_s.arg(i), QDateTime(QDate(2026, 3, 2), QTime(9, 0))})
                    .ok());
    }
    // names.at(i - 1) gives the three names to R000001, R000002 and R000003 in that order.
    const QStringList names{u"张三"_s, u"李四"_s, u"欧阳晓明"_s};
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(t.db()
                    .exec(u"INSERT INTO 读者资料 (读者编号, 读者姓名, 读者类型, 部门, 有效日期, 读者状态, 办证日期) "
                          "VALUES (?, ?, '学生', '初一(2)班', ?, '正常', ?)"_s,
                          {u"R%1"_s.arg(i, 6, 10, QLatin1Char('0')), names.at(i - 1),
                           QDateTime(QDate(2030, 9, 1), QTime(0, 0)), QDateTime(QDate(2026, 3, 2), QTime(9, 0))})
                    .ok());
    }
}

} // namespace

// The window's children are found by object name, so renaming any of them in the form breaks this
// test.
void tst_LabelWindow::rangeThenListRowsToPdf() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    QTemporaryDir dir;
    db::SettingsStore settings(dir.filePath(u"settings.ini"_s));
    shell::NoticeRecorder notices;
    test::MockClock clock;
    LabelWindow window(t.db(), settings, notices, clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* status = window.findChild<QLabel*>(u"lblStatus"_s);
    auto* print = window.findChild<QPushButton*>(u"cmdPrint"_s);
    auto* templates = window.findChild<QComboBox*>(u"cboTemplate"_s);
    // The QTRY_ macros keep processing events until the value matches, so texts set after show
    // returns still count. With no range entered yet, printing stays disabled.
    QTRY_COMPARE(status->text(), u"请输入起止编号"_s);
    QVERIFY(!print->isEnabled());

    // A range on the smallest sheet, from the sixth position of a half-used sheet.
    templates->setCurrentIndex(templates->findData(u"5x13"_s));
    window.findChild<QSpinBox*>(u"spnStart"_s)->setValue(6);
    window.findChild<QLineEdit*>(u"txtFrom"_s)->setText(u"TS00003"_s);
    window.findChild<QLineEdit*>(u"txtTo"_s)->setText(u"TS00030"_s);
    // Worked: TS00003 to TS00030 is 30 − 3 + 1 = 28 labels, and even starting at position 6 the
    // status must report one page.
    QTRY_VERIFY(status->text().startsWith(u"共 28 个标签，1 页"_s));
    QVERIFY(print->isEnabled());
    QVERIFY(!window.findChild<QLabel*>(u"imgPreview"_s)->pixmap().isNull());
    QVERIFY(test::grabForReview(&window, u"labels-window"_s));

    // The library name is kept for the next time.
    window.findChild<QLineEdit*>(u"txtLibrary"_s)->setText(u"城东社区图书馆"_s);
    // The test expects the name to be in the settings, under group Labels and key LibraryName,
    // once refreshPreview returns.
    window.refreshPreview();
    QCOMPARE(settings.value(u"Labels"_s, u"LibraryName"_s), u"城东社区图书馆"_s);

    // Then a list's rows as reader cards, one of them no longer there.
    window.setNumbers({u"R000002"_s, u"R000404"_s, u"R000001"_s}, true);
    QCOMPARE(window.findChild<QComboBox*>(u"cboKind"_s)->currentText(), u"读者证"_s);
    QVERIFY2(status->text().contains(u"共 2 个标签"_s) && status->text().contains(u"R000404"_s),
             qPrintable(status->text()));
    const QString pdf = dir.filePath(u"cards.pdf"_s);
    QVERIFY(window.savePdf(pdf));
    QCOMPARE(notices.last().text, u"已输出 2 个标签，共 1 页"_s);
    // The numbers are sorted before comparing because the test checks only which numbers were
    // printed, not where they sit on the page.
    QStringList decoded = labeltest::decodeBarcodes(pdf, dir.path(), 300);
    decoded.sort();
    QCOMPARE(decoded, (QStringList{u"CODE-128:R000001"_s, u"CODE-128:R000002"_s}));
    QVERIFY(test::grabForReview(&window, u"labels-window-cards"_s));
}

// Each row gives the header titles of a two-column, three-row list, the rows to select, the
// numbers expected back and whether they are reader numbers.
void tst_LabelWindow::numbersOfAList_data() {
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("readers");

    const QStringList rows{u"B1"_s, u"B2"_s, u"B3"_s};
    QTest::newRow("item column, no selection: every row")
        << QStringList{u"书籍名称"_s, u"书籍编号"_s} << QList<int>{} << rows << false;
    // Worked: selecting only row 2 still yields B1, B2, B3. Two or more selected rows narrow the
    // result, kept in model order, so rows 2 and 0 give B1, B3.
    QTest::newRow("one selected row still means the whole list")
        << QStringList{u"书籍名称"_s, u"书籍编号"_s} << QList<int>{2} << rows << false;
    QTest::newRow("several selected rows, in list order")
        << QStringList{u"书籍名称"_s, u"书籍编号"_s} << QList<int>{2, 0} << QStringList{u"B1"_s, u"B3"_s} << false;
    QTest::newRow("reader column") << QStringList{u"读者编号"_s, u"读者姓名"_s} << QList<int>{} << rows << true;
    QTest::newRow("plain 编号 column") << QStringList{u"名称"_s, u"编号"_s} << QList<int>{} << rows << false;
    // The numbers still land in the 价格 column here, so the empty result shows the column is chosen
    // by its header, not by its cells.
    QTest::newRow("no number column") << QStringList{u"名称"_s, u"价格"_s} << QList<int>{} << QStringList{} << false;
}

void tst_LabelWindow::numbersOfAList() {
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, selected);
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels(headers);
    // The numbers go in the first column if its header ends in 编号, otherwise in the second; the
    // other column gets book titles.
    const int numberColumn = headers.at(0).endsWith(u"编号"_s) ? 0 : 1;
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, numberColumn, new QStandardItem(u"B%1"_s.arg(r + 1)));
        model.setItem(r, 1 - numberColumn, new QStandardItem(u"书%1"_s.arg(r + 1)));
    }
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection makes each selectRow add a row to the selection instead of replacing the
    // previous one.
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    for (int r : selected) {
        view.selectRow(r);
    }
    const ListNumbers found = numbersOfList(&view);
    QTEST(found.numbers, "numbers");
    QTEST(found.readers, "readers");
}

// Calls the label functions directly, without the window, so every kind is rendered from the same
// stocked data.
void tst_LabelWindow::oneSheetOfEachKind() {
    // Review pictures of the first sheet of each kind, as the printer gets it.
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    stock(t);
    // A portrait for the first card.
    QImage portrait(300, 400, QImage::Format_RGB32);
    portrait.fill(QColor(0x9e, 0xc5, 0xe8));
    {
        QPainter p(&portrait);
        p.setBrush(QColor(0xf1, 0xc2, 0x7d));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(90, 60, 120, 150));
        p.drawRoundedRect(QRect(40, 230, 220, 200), 60, 60);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    portrait.save(&buffer, "PNG");
    // The portrait is stored as PNG bytes for R000001, so the first reader card carries a picture.
    QVERIFY(t.db().exec(u"UPDATE 读者资料 SET 读者照片 = ? WHERE 读者编号 = ?"_s, {png, u"R000001"_s}).ok());

    labels::LabelRequest request;
    request.from = u"TS00001"_s;
    request.to = u"TS00030"_s;
    request.job.libraryName = u"城东社区图书馆"_s;
    const QList<std::pair<labels::LabelKind, QString>> kinds{{labels::LabelKind::Barcode, u"3x8"_s},
                                                             {labels::LabelKind::BarcodeTitle, u"4x10"_s},
                                                             {labels::LabelKind::Spine, u"5x13"_s},
                                                             {labels::LabelKind::ReaderCard, u"card-a4"_s}};
    for (const auto& [kind, sheet] : kinds) {
        request.job.kind = kind;
        // The settings store is built on a file in the temp directory that the test never writes.
        request.job.sheet = *labels::findTemplate(sheet, db::SettingsStore(QDir::temp().filePath(u"unused.ini"_s)));
        // The request is reused across iterations, and from and to change only here. ReaderCard
        // must therefore stay last in kinds; if it came earlier, the kinds after it would get the
        // reader range.
        if (kind == labels::LabelKind::ReaderCard) {
            request.from = u"R000001"_s;
            request.to = u"R000003"_s;
        }
        // A fixed date keeps the sheets the same from run to run.
        const labels::LabelRun run = labels::prepareLabels(t.db(), request, QDate(2026, 3, 2));
        QVERIFY2(run, qPrintable(run.error));
        const QImage page = labels::renderPage(*run.sheets, 0, 150);
        QVERIFY(!page.isNull());
        QVERIFY(test::saveForReview(page, u"labels-sheet-"_s + labels::kindName(kind)));
    }
}

// Worked: i * 7, padded to five digits, gives TS00007, TS00014, TS00021 and TS00028. Four labels
// starting at position 64 must fill two pages.
void tst_LabelWindow::printerGetsTheSheetsWhole() {
    // What the print dialog hands over: a printer on the full page. Its file output stands in for
    // the paper; every barcode on both sheets reads back.
    QList<labels::ItemLabel> items;
    QStringList expected;
    for (int i = 1; i <= 4; ++i) {
        const QString number = u"TS%1"_s.arg(i * 7, 5, 10, QLatin1Char('0'));
        // Only the number is set; the six other fields are left default-constructed.
        items.append({number, {}, {}, {}, {}, {}, {}});
        expected << u"CODE-39:"_s + number;
    }
    labels::LabelJob job;
    // The index depends on the order of presetTemplates. If that order changes, a different sheet
    // is used and the page count may change.
    job.sheet = labels::presetTemplates().at(2); // 5x13
    job.symbology = labels::Symbology::Code39;
    job.start = 64;
    const labels::LabelSheets sheets(job, items);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(u"printed.pdf"_s));
    // With a full page, painting coordinates start at the edge of the paper, not inside the
    // printer's margins.
    printer.setFullPage(true);
    const labels::RenderOutcome done = labels::paintAll(sheets, printer);
    QVERIFY2(done, qPrintable(done.error));
    QCOMPARE(done.pages, 2);
    // Each decoded entry carries its symbology, so the CODE-39 prefix shows that job.symbology
    // reached the printer.
    QStringList decoded = labeltest::decodeBarcodes(dir.filePath(u"printed.pdf"_s), dir.path(), 300);
    decoded.sort();
    QCOMPARE(decoded, expected);
}

QTEST_MAIN(tst_LabelWindow)
#include "tst_labelwindow.moc"
