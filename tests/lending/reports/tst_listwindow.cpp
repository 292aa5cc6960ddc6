// The list window end to end: the real window found by objectName, its buttons, activation, the
// record-set preview, printing to PDF; pictures of what the operator sees go to LENDORA_GRAB_DIR.
#include "core/noticerecorder.h"
#include "db/settings.h"
#include "lending/reports/ui/listservice.h"
#include "lending/reports/ui/listwindow.h"
#include "lending/reports/ui/recordsetpreview.h"
#include "reportsfixture.h"
#include "support/grab.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

using namespace lendora;
using namespace lendora::reports;
using namespace reportstest;

namespace {

void grab(QWidget* w, const QString& name) {
    QVERIFY(lendora::test::grabForReview(w, name));
}

} // namespace

class TestListWindow : public QObject {
    Q_OBJECT

private:
    struct Setup {
        test::TestDatabase tdb;
        QTemporaryDir dir;
        db::SettingsStore settings{dir.filePath(QStringLiteral("lendora.ini"))};
        shell::NoticeRecorder notices;
        RecordingHost host;
        ScriptedPrompts prompts;
        ListService service{tdb.db(), settings, notices, host, dir.filePath(QStringLiteral("print.dat")), &prompts};
    };

private slots:
    void pagesThroughTheButtons() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QWidget* shown = s.service.ShowSqlList(numbersStatement(), u8("编号清单"), {250});
        QVERIFY(shown);
        auto* window = qobject_cast<ListWindow*>(shown);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u8("列表查看"));
        QCOMPARE(s.host.windows, (QList<QWidget*>{window}));
        QCOMPARE(s.host.activeList, window->list());
        QCOMPARE(s.host.activeTitle, u8("编号清单"));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), u8("编号清单  总数: 250"));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblTitle2"))->text(), u8("编号清单"));
        QCOMPARE(window->list()->toolTip(), u8("提示:单击右键功能选择"));
        const QStringList captions{u8("预览 &V"),   u8("打印 &P"),   u8("打印全部 &A"), u8("所选 &S"), u8("输出 &O"),
                                   u8("下一页 &N"), u8("上一页 &O"), u8("全部 &L"),     u8("行数 &R"), u8("列表项 &I")};
        QStringList found;
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            found << b->text();
        }
        QCOMPARE(found, captions);

        QPushButton* next = window->button(QStringLiteral("cmdNext"));
        QPushButton* previous = window->button(QStringLiteral("cmdPrevious"));
        QVERIFY(next->isEnabled());
        QVERIFY(!previous->isEnabled());
        next->click();
        next->click();
        QVERIFY(!next->isEnabled());
        QCOMPARE(window->list()->model()->index(0, 0).data().toString(), QStringLiteral("201"));
        // Another page starts at its first row, wherever the last one was scrolled to.
        QApplication::processEvents();
        window->list()->scrollToBottom();
        QTRY_VERIFY(window->list()->verticalScrollBar()->value() > 0);
        previous->click();
        QCOMPARE(window->list()->model()->index(0, 0).data().toString(), QStringLiteral("101"));
        QApplication::processEvents();
        QCOMPARE(window->list()->verticalScrollBar()->value(), 0);

        // "行数 &R" asks with the page size proposed.
        s.prompts.textAnswers = {QStringLiteral("50000")};
        window->button(QStringLiteral("cmdRows"))->click();
        QCOMPARE(s.prompts.asked.constLast(), u8("请输入列表数目:"));
        QCOMPARE(s.notices.last().text, u8("数值太大"));

        // Closing hides the window and keeps it for the next caller.
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(s.service.ShowSqlList(numbersStatement(), u8("再次"), {3}), shown);
        QCOMPARE(s.host.windows.size(), 1);
    }

    void chineseListAndItsOutput() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        s.service.session().setSubtotals(true);
        s.service.session().setSerialNumbers(true);
        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(booksStatement(), u8("馆藏书籍一览")));
        QVERIFY(window);
        window->resize(1000, 420);
        QCOMPARE(window->list()->model()->rowCount(), 6);
        grab(window, QStringLiteral("fpview"));

        // Widths the operator set come back for the same title.
        window->list()->setColumnWidth(2, 222);
        QVERIFY(s.service.ShowSqlList(numbersStatement(), u8("别的"), {3}));
        QVERIFY(s.service.ShowSqlList(booksStatement(), u8("馆藏书籍一览")));
        QCOMPARE(window->list()->columnWidth(2), 222);

        // Preview: the list printed with title and operator, into a PDF here.
        const QString pdf = s.dir.filePath(QStringLiteral("list.pdf"));
        s.service.output().setPrintToFile(pdf);
        window->button(QStringLiteral("cmdPreview"))->click();
        QCOMPARE(s.prompts.previews, 1);
        if (const QString dir = lendora::test::grabFolder(); !dir.isEmpty()) {
            QFile::remove(dir + QStringLiteral("/list.pdf"));
            QFile::copy(pdf, dir + QStringLiteral("/list.pdf"));
        }
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(u8("馆藏书籍一览")), qPrintable(printed));
        QVERIFY(printed.contains(u8("制表: 张老师")));
        QVERIFY(printed.contains(u8("三国演义")));
        QVERIFY(printed.contains(u8("合计:")));
        // The page setup is kept under the title.
        QVERIFY(s.service.printSetups().load(u8("馆藏书籍一览")).has_value());

        // "输出 &O" to the file the save dialog gives.
        s.prompts.exportPath = s.dir.filePath(QStringLiteral("out.csv"));
        window->button(QStringLiteral("cmdOutput"))->click();
        QFile csv(s.prompts.exportPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.readAll().startsWith(QByteArray(QByteArray("\xEF\xBB\xBF") + u8("序号,书籍编号").toUtf8())));

        // "所选 &S" with nothing selected has nothing to print.
        window->button(QStringLiteral("cmdSelected"))->click();
        QCOMPARE(s.notices.last().text, u8("没有打印内容!"));
    }

    void recordSetPreview() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        s.service.session().setSubtotals(true);
        QVERIFY(s.service.ShowSqlList(booksStatement(), u8("馆藏书籍一览")));
        RecordSetPreview* preview = s.service.printAll();
        QVERIFY(preview);
        RecordSetDesigner* designer = preview->designer();
        QCOMPARE(preview->windowTitle(), u8("记录打印"));
        QCOMPARE(designer->windowTitle(), u8("打印记录集-设计  共1页;第1页"));
        QVERIFY(designer->printer().bCalcSum);
        grab(preview, QStringLiteral("frsprv"));
        grab(designer, QStringLiteral("frsdesen"));
        // The zoom cycle.
        QCOMPARE(preview->zoom(), 1.0);
        preview->cycleZoom();
        QCOMPARE(preview->zoom(), 2.2);
        preview->cycleZoom();
        QCOMPARE(preview->zoom(), 1.4);
        preview->cycleZoom();
        QCOMPARE(preview->zoom(), 1.0);
        // Unticking every column ticks the first again.
        for (int c = 0; c < 5; ++c) {
            designer->setColumnChecked(c, false);
        }
        QCOMPARE(s.notices.last().text, u8("最少应有一列可打印内容!"));
        QCOMPARE(designer->columnList()->item(0)->checkState(), Qt::Checked);

        // "打印所有 &A" from page 2 prints pages 2 to the last, one job each.
        designer->printer().RowsPerPage = 2;
        designer->setPage(2);
        int jobs = 0;
        designer->setPrinterFactory([&] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(s.dir.filePath(QStringLiteral("job%1.pdf").arg(++jobs)));
            return printer;
        });
        designer->printToEnd();
        QCOMPARE(jobs, 2);
        QCOMPARE(designer->printedJobs(), 2);
        preview->close();
    }

    // "输出 &O" on page 2 of a 2500-row list writes all 2500 rows as the list shows them (hidden
    // column left out, serial numbers over the whole result), page by page with the progress bar
    // and the cancel button, and the window keeps its page. A cancel part way leaves no file.
    void outputCoversTheWholeResult() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(numbersStatement(), u8("逾期清单"), {2500}));
        QVERIFY(window);
        s.service.session().setVisibility({true, false});
        s.service.session().setSerialNumbers(true);
        s.service.session().rebuild();
        window->button(QStringLiteral("cmdNext"))->click();
        QCOMPARE(window->list()->model()->index(0, 1).data().toString(), QStringLiteral("101"));

        s.prompts.exportPath = s.dir.filePath(QStringLiteral("逾期.csv"));
        window->button(QStringLiteral("cmdOutput"))->click();
        QCOMPARE(s.notices.last().text, u8("输出完成: ") + QDir::toNativeSeparators(s.prompts.exportPath));
        QFile csv(s.prompts.exportPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.size(), 2502); // titles, 2500 rows, the empty piece after the last line break
        QCOMPARE(lines.at(0), QByteArray("\xEF\xBB\xBF") + u8("序号,编号值\r").toUtf8());
        QCOMPARE(lines.at(2500), QByteArray("2500,2500\r"));
        QCOMPARE(s.host.progress, (QList<qint64>{2000, 2500}));
        QVERIFY(s.host.cancelOffered);
        QVERIFY(!s.host.cancel);
        QVERIFY(!s.host.progressShown);
        QCOMPARE(s.host.statusTexts.constLast(), u8("就绪"));
        // The window still shows its second page of 100 rows.
        QCOMPARE(window->list()->model()->rowCount(), 100);
        QCOMPARE(window->list()->model()->index(0, 1).data().toString(), QStringLiteral("101"));

        // Cancelled after the first page of the output: nothing under the name.
        s.host.cancelAt = 2000;
        s.prompts.exportPath = s.dir.filePath(QStringLiteral("取消.xlsx"));
        window->button(QStringLiteral("cmdOutput"))->click();
        QCOMPARE(s.notices.last(), (Notice{u8("输出已取消"), 2000, Sound::Information}));
        QVERIFY(!QFileInfo::exists(s.prompts.exportPath));
        QVERIFY(!s.service.isOutputting());
        // So does a print of it: the job is dropped, the desk says so and carries on.
        s.service.output().setPrintToFile(s.dir.filePath(QStringLiteral("取消.pdf")));
        window->button(QStringLiteral("cmdPrint"))->click();
        QCOMPARE(s.notices.last(), (Notice{u8("输出已取消"), 2000, Sound::Information}));
        QVERIFY(!s.service.isOutputting());
        QVERIFY(!s.host.progressShown);
        QVERIFY(!QFileInfo::exists(s.dir.filePath(QStringLiteral("取消.pdf"))));
    }

    // The subtotal flag gives the output of the whole result one closing total.
    void previewOfTheWholeResultWithItsTotal() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        s.service.session().setSubtotals(true);
        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(numbersStatement(), u8("编号"), {300}));
        QVERIFY(window);
        const QString pdf = s.dir.filePath(QStringLiteral("all.pdf"));
        s.service.output().setPrintToFile(pdf);
        window->button(QStringLiteral("cmdPreview"))->click();
        QCOMPARE(s.prompts.previews, 1);
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("300")));
        QVERIFY(text.contains(QStringLiteral("299")));
        QVERIFY(text.contains(u8("合计:")));
        QVERIFY(text.contains(QStringLiteral("90300.0"))); // 2 + 4 + ... + 600
        QVERIFY(!text.contains(u8("小计:")));
    }

    // A statistic's lines print with the statistic only: a list printed afterwards has none of them.
    void statisticLinesStayWithTheStatistic() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        const QString report = s.dir.filePath(QStringLiteral("report.pdf"));
        s.service.output().setPrintToFile(report);
        QVERIFY(s.service.printReport(u8("图书借阅统计报表"), {u8("统计项目："), u8("数量：")},
                                      {u8("书籍"), QStringLiteral("11")},
                                      {{u8("统计时间:2026-12-01 00:00 至 2026-12-31 23:59")},
                                       {u8("打单: 张老师"), u8("              打印日期:2026-12-13")}}));
        const QString reportText = pdfText(report);
        QVERIFY2(reportText.contains(u8("统计时间:")), qPrintable(reportText));
        QVERIFY(reportText.contains(u8("打单: 张老师")));

        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(booksStatement(), u8("馆藏书籍一览")));
        QVERIFY(window);
        const QString list = s.dir.filePath(QStringLiteral("list.pdf"));
        s.service.output().setPrintToFile(list);
        window->button(QStringLiteral("cmdPreview"))->click();
        const QString listText = pdfText(list);
        QVERIFY2(listText.contains(u8("红楼梦")), qPrintable(listText));
        QVERIFY(!listText.contains(u8("统计时间:")));
        QVERIFY(!listText.contains(u8("打单:")));
        // So does a list printed from its own view, as the search windows print theirs.
        s.service.output().setPrintToFile(s.dir.filePath(QStringLiteral("view.pdf")));
        QTableView other;
        other.setModel(window->list()->model());
        QVERIFY(s.service.previewList(&other, u8("查询结果")));
        QVERIFY(!pdfText(s.dir.filePath(QStringLiteral("view.pdf"))).contains(u8("统计时间:")));
    }

    // The today lists' titles hold dates with "/": the document name (which the print dialog turns
    // into a file name) holds none, and printing to a file works.
    void titleWithSlashesPrints() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        const QString title = u8("‘2026/12/13’当天借出的书籍和期刊");
        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(numbersStatement(), title, {3}));
        QVERIFY(window);
        const QString pdf = s.dir.filePath(QStringLiteral("today.pdf"));
        s.service.output().setPrintToFile(pdf);
        window->button(QStringLiteral("cmdPrint"))->click();
        QCOMPARE(s.prompts.printDocName, u8("‘2026_12_13’当天借出的书籍和期刊"));
        QVERIFY(pdfText(pdf).contains(title));
    }

    // A list wider than a page offers the column chooser before printing: Yes prints the chosen
    // columns on one page width, No prints them all in parts.
    void wideListOffersTheColumnChooser() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(wideStatement(30), u8("宽列表"), {5}));
        QVERIFY(window);
        const QString pdf = s.dir.filePath(QStringLiteral("wide.pdf"));
        s.service.output().setPrintToFile(pdf);

        s.prompts.confirmAnswers = {false};
        window->button(QStringLiteral("cmdPreview"))->click();
        QCOMPARE(s.prompts.questions.size(), 1);
        QVERIFY2(s.prompts.questions.constLast().startsWith(u8("列表共30列，一页的宽度放不下")),
                 qPrintable(s.prompts.questions.constLast()));
        QCOMPARE(s.prompts.columnChoices, 0);
        QString text = pdfText(pdf);
        QVERIFY(text.contains(u8("字段30")));
        QVERIFY(text.contains(u8("列: 第2部分")));

        QList<bool> firstFour(30, false);
        for (int c = 0; c < 4; ++c) {
            firstFour[c] = true;
        }
        s.prompts.confirmAnswers = {true};
        s.prompts.columnChoice = firstFour;
        window->button(QStringLiteral("cmdPreview"))->click();
        QCOMPARE(s.prompts.columnChoices, 1);
        QCOMPARE(window->list()->model()->columnCount(), 4);
        text = pdfText(pdf);
        QVERIFY(text.contains(u8("字段4")));
        QVERIFY(!text.contains(u8("字段5")));
        QVERIFY(!text.contains(u8("部分")));
        // Four columns fit: nothing is asked the next time.
        window->button(QStringLiteral("cmdPreview"))->click();
        QCOMPARE(s.prompts.questions.size(), 2);
    }

    // A preview of more than 5000 rows asks first; No leaves it.
    void bigPreviewAsksFirst() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        auto* window = qobject_cast<ListWindow*>(s.service.ShowSqlList(numbersStatement(), u8("大"), {5001}));
        QVERIFY(window);
        window->button(QStringLiteral("cmdPreview"))->click();
        QCOMPARE(s.prompts.questions, QStringList{u8("记录数量太多，如果预览将占用大量的系统资源，需要继续预览吗?")});
        QCOMPARE(s.prompts.previews, 0);
    }

    // The designer comes back where and as wide as the operator left it; a place saved on a larger
    // screen is pulled back onto this one.
    void designerKeepsItsPlace() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        QVERIFY(s.service.ShowSqlList(booksStatement(), u8("馆藏书籍一览")));
        QPointer<RecordSetPreview> preview = s.service.printAll();
        QVERIFY(preview);
        RecordSetDesigner* designer = preview->designer();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // First time: narrow, centred, near the bottom of the screen.
        QVERIFY(!designer->detailsShown());
        QVERIFY(qAbs(designer->x() + designer->width() / 2 - screen.center().x()) <= 2);
        QVERIFY(designer->y() + designer->height() <= screen.bottom());
        QVERIFY(designer->y() + designer->height() >= screen.bottom() - 60);
        designer->setDetailsShown(true);
        designer->move(120, 90);
        const int wide = designer->width();
        preview->close();
        delete preview.data();
        QCOMPARE(s.settings.value(QStringLiteral("RecordPrint"), QStringLiteral("Left")), QStringLiteral("1800"));
        QCOMPARE(s.settings.value(QStringLiteral("RecordPrint"), QStringLiteral("Top")), QStringLiteral("1350"));
        QCOMPARE(s.settings.value(QStringLiteral("RecordPrint"), QStringLiteral("Width")), QString::number(wide * 15));

        preview = s.service.printAll();
        QVERIFY(preview);
        QCOMPARE(preview->designer()->pos(), QPoint(120, 90));
        QVERIFY(preview->designer()->detailsShown());
        QCOMPARE(preview->designer()->width(), wide);
        preview->close();
        delete preview.data();

        s.settings.setValue(QStringLiteral("RecordPrint"), QStringLiteral("Left"), QStringLiteral("999000"));
        s.settings.setValue(QStringLiteral("RecordPrint"), QStringLiteral("Top"), QStringLiteral("-30000"));
        preview = s.service.printAll();
        QVERIFY(preview);
        QVERIFY(screen.contains(preview->designer()->geometry()));
        preview->close();
        delete preview.data();
    }

    void emptyResultHasNothingToPrint() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(s.service.ShowSqlList(booksStatement(), u8("空")));
        QVERIFY(!s.service.printAll());
        QCOMPARE(s.notices.last(), (Notice{u8("没有打印内容!"), 2000, Sound::Warning}));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    TestListWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_listwindow.moc"
