// The list window end to end: the real window found by objectName, its buttons, activation, the
// record-set preview, printing to PDF; pictures of what the operator sees go to LENDORA_GRAB_DIR.
#include "db/settings.h"
#include "lending/reports/ui/fpview.h"
#include "lending/reports/ui/frsprv.h"
#include "lending/reports/ui/listservice.h"
#include "lending/shell/noticerecorder.h"
#include "reportsfixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

using namespace lendora;
using namespace lendora::reports;
using namespace reportstest;

namespace {

void grab(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("LENDORA_GRAB_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(dir + QLatin1Char('/') + name);
    }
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
        auto* window = qobject_cast<fPView*>(shown);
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
        auto* window = qobject_cast<fPView*>(s.service.ShowSqlList(booksStatement(), u8("馆藏书籍一览")));
        QVERIFY(window);
        window->resize(1000, 420);
        QCOMPARE(window->list()->model()->rowCount(), 6);
        grab(window, QStringLiteral("fpview.png"));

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
        const QString dir = qEnvironmentVariable("LENDORA_GRAB_DIR");
        if (!dir.isEmpty()) {
            QFile::remove(dir + QStringLiteral("/list.pdf"));
            QFile::copy(pdf, dir + QStringLiteral("/list.pdf"));
        }
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(u8("馆藏书籍一览")), qPrintable(printed));
        QVERIFY(printed.contains(u8("制表: 张老师")));
        QVERIFY(printed.contains(u8("三国演义")));
        QVERIFY(printed.contains(u8("小计:")));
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
        fRsPrv* preview = s.service.printAll();
        QVERIFY(preview);
        fRsDesen* designer = preview->designer();
        QCOMPARE(preview->windowTitle(), u8("记录打印"));
        QCOMPARE(designer->windowTitle(), u8("打印记录集-设计  共1页;第1页"));
        QVERIFY(designer->printer().bCalcSum);
        grab(preview, QStringLiteral("frsprv.png"));
        grab(designer, QStringLiteral("frsdesen.png"));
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
