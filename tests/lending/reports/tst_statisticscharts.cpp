// The statistics windows with their charts: each content's table and chart from the same cells,
// the style switch, save, copy, and the print with the chart above the table.
#include "lending/reports/listprinter.h"
#include "lending/reports/tablesource.h"
#include "lending/reports/ui/chartpanel.h"
#include "lending/reports/ui/fcount.h"
#include "searchesfixture.h"
#include "support/grab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace lendora::reports;
using namespace searchestest;

Q_DECLARE_METATYPE(lendora::reports::ChartKind)

namespace {

class Notices : public shell::NoticeSink {
public:
    void show(const Notice& notice) override { shown << notice; }
    QList<Notice> shown;
};

// Records what went to the report printing and paints each chart it was given.
class Lists : public SearchLists {
public:
    QWidget* showList(const SearchStatement&, const QString&, bool) override { return nullptr; }
    bool printReport(const StatisticsReport& report) override {
        reports << report;
        charts << QImage();
        return true;
    }
    bool printReportWithChart(const StatisticsReport& report,
                              const std::function<void(QPainter&, const QRectF&)>& chart, double aspect) override {
        reports << report;
        QImage image(800, static_cast<int>(800 * aspect), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart(painter, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        charts << image;
        return true;
    }
    QList<StatisticsReport> reports;
    QList<QImage> charts;
};

int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            seen.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(seen.size());
}

QStringList column(const QTableWidget* table, int c) {
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) {
        texts << table->item(r, c)->text();
    }
    return texts;
}

} // namespace

class TestStatisticsCharts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabase> m_db;
    test::MockClock m_clock{QDateTime(kToday, QTime(9, 30))};
    Notices m_notices;
    Lists m_lists;

    StatisticsWindow::Services services() { return {m_db->db(), m_clock, m_notices, m_lists, u8("管理员")}; }

private Q_SLOTS:
    void init() {
        m_db = std::make_unique<test::TestDatabase>();
        LENDORA_VERIFY_DB(*m_db);
        QVERIFY(buildLibrary(m_db->db()));
        m_notices.shown.clear();
        m_lists = {};
    }
    void cleanup() { m_db.reset(); }

    // Each content of each window: the table and the chart show the same categories and counts,
    // and "统计 &C" prints that table with its chart above it.
    void everyContent_data() {
        QTest::addColumn<bool>("classWindow");
        QTest::addColumn<ChartKind>("kind");
        for (ChartKind kind :
             {ChartKind::LoanSummary, ChartKind::LoansByDay, ChartKind::LoansByMonth, ChartKind::LoansByClass,
              ChartKind::LoansByDepartment, ChartKind::LoansByReaderType, ChartKind::OverdueBands}) {
            QTest::addRow("fCount %s", qPrintable(chartKindInfo(kind).key)) << false << kind;
        }
        for (ChartKind kind : {ChartKind::CollectionByClass, ChartKind::CollectionGrowth}) {
            QTest::addRow("fCountFLTJ %s", qPrintable(chartKindInfo(kind).key)) << true << kind;
        }
    }
    void everyContent() {
        QFETCH(bool, classWindow);
        QFETCH(ChartKind, kind);
        std::unique_ptr<StatisticsWindow> w;
        if (classWindow) {
            w = std::make_unique<fCountFLTJ>(services());
        } else {
            w = std::make_unique<fCount>(services());
        }
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(1280, 760);
        w->chooseRange(RangeOption::Quarter);
        QVERIFY(w->chooseContent(kind));
        QVERIFY(w->count());
        QVERIFY(m_notices.shown.isEmpty());

        const QTableWidget* table = w->resultTable();
        const ChartData& chart = w->chartPanel()->chart();
        QCOMPARE(m_lists.reports.size(), 1);
        QCOMPARE(m_lists.reports.constFirst().title, chart.title);
        QVERIFY(chart.subtitle.contains(u8("2026-01-01 00:00")) || chart.subtitle.contains(u8("截至:2026-03-02")));
        QVERIFY(chart.subtitle.endsWith(u8("打印日期:2026-03-02")));
        if (kind != ChartKind::LoanSummary) {
            // One category per table row, and each series is a column of the table as shown.
            QCOMPARE(column(table, 0), chart.categories);
            for (const ChartSeries& s : chart.series) {
                int c = 0;
                while (c < table->columnCount() && table->horizontalHeaderItem(c)->text() != s.name) {
                    ++c;
                }
                QVERIFY2(c < table->columnCount(), qPrintable(s.name));
                QStringList values;
                for (double v : s.values) {
                    values << QString::number(v);
                }
                QCOMPARE(column(table, c), values);
            }
        } else {
            // Lent, returned and open books: rows 3 to 5 of the loan statistics.
            QStringList books;
            for (double v : chart.series.constFirst().values) {
                books << QString::number(v);
            }
            QCOMPARE(books, (QStringList{u8("4"), u8("1"), u8("3")}));
            QCOMPARE(column(table, 1).mid(2, 3), books);
        }
        QVERIFY(colours(m_lists.charts.constFirst()) > 8);
        QVERIFY(lendora::test::grabForReview(w.get(), w->objectName() + u8("-") + chartKindInfo(kind).key));
    }

    // An operator's sequence: bars, then the pie, save as SVG, copy, print again, another content.
    void switchSaveCopyPrint() {
        fCount w(services());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(1280, 760);
        w.chooseRange(RangeOption::Quarter);
        QVERIFY(w.chooseContent(ChartKind::LoansByClass));
        QVERIFY(w.count());
        auto* styles = w.findChild<QComboBox*>(QStringLiteral("cboChartStyle"));
        QCOMPARE(styles->count(), 2);
        QCOMPARE(styles->currentText(), u8("柱状图"));
        styles->setCurrentIndex(1);
        emit styles->activated(1);
        QCOMPARE(w.chartPanel()->style(), ChartStyle::Pie);

        QTemporaryDir dir;
        QString proposed;
        w.chartPanel()->askFile = [&](QWidget*, const QString& name) {
            proposed = name;
            return dir.filePath(u8("分类.svg"));
        };
        w.findChild<QPushButton*>(QStringLiteral("cmdSaveChart"))->click();
        QCOMPARE(proposed, u8("分类借阅统计.png"));
        QFile svg(dir.filePath(u8("分类.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("工业技术"));
        QVERIFY(m_notices.shown.constLast().text.startsWith(u8("图表已保存")));

        // A path the chart cannot go to: the desk says so.
        w.chartPanel()->askFile = [](QWidget*, const QString&) {
            return u8("/no/such/folder/a.png");
        };
        w.findChild<QPushButton*>(QStringLiteral("cmdSaveChart"))->click();
        QVERIFY(m_notices.shown.constLast().text.startsWith(u8("无法写入文件")));
        QCOMPARE(m_notices.shown.constLast().sound, Sound::Refusal);

        w.findChild<QPushButton*>(QStringLiteral("cmdCopyChart"))->click();
        QCOMPARE(QApplication::clipboard()->image().size(), ChartPanel::fileSize());

        // "打印 &P" prints the same table again with the pie now shown; no new count.
        w.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
        QCOMPARE(m_lists.reports.size(), 2);
        QCOMPARE(m_lists.reports.at(1).cells, m_lists.reports.at(0).cells);
        QVERIFY(m_lists.charts.at(1) != m_lists.charts.at(0));

        // Another content without a pie falls back to its first style and offers its own.
        QVERIFY(w.chooseContent(ChartKind::LoansByMonth));
        QVERIFY(w.count());
        QCOMPARE(w.chartPanel()->style(), ChartStyle::Line);
        QCOMPARE(styles->count(), 2);
        QVERIFY(!w.chooseContent(ChartKind::CollectionGrowth));
    }

    // The statistics' own print: title, range line, the chart, then the table, on one page, as
    // pdftotext reads the PDF.
    void chartPrintsAboveTheTable() {
        const StatisticsReport report{u8("超期天数统计"),
                                      {u8("超期天数"), u8("书籍"), u8("期刊"), u8("合计")},
                                      {u8("1-7天"), u8("2"), u8("0"), u8("2"), u8("8-30天"), u8("1"), u8("1"), u8("2"),
                                       u8("31-90天"), u8("0"), u8("0"), u8("0"), u8("90天以上"), u8("0"), u8("1"),
                                       u8("1")},
                                      {u8("截至:2026-03-02")},
                                      {u8("打单: 管理员")}};
        const ChartData chart = chartFromReport(ChartKind::OverdueBands, report, kToday);
        QTemporaryDir dir;
        const QString path = dir.filePath(u8("print.pdf"));
        {
            QPdfWriter pdf(path);
            ListPrintJob job;
            job.title = report.title;
            job.headerLines = report.header;
            job.footerLines = report.footer;
            job.font = QApplication::font();
            job.figure = [&chart](QPainter& painter, const QRectF& target) {
                // A chart of its own title, so that its place on the page can be read back.
                ChartData c = chart;
                c.title = u8("图表标题");
                paintChart(painter, target, c, ChartStyle::Bar, QSize(1000, 600));
            };
            QCOMPARE(ListPrinter::print(&pdf, MemoryTableSource::fromCells(report.captions, report.cells), job), 1);
        }
        QProcess p;
        p.start(u8("pdftotext"), {u8("-layout"), path, u8("-")});
        QVERIFY(p.waitForFinished(60000));
        // The CJK font's text map gives some characters as Kangxi radicals; NFKC folds them back.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        const qsizetype range = text.indexOf(u8("截至:2026-03-02"));
        const qsizetype figure = text.indexOf(u8("图表标题"));
        const qsizetype table = text.indexOf(u8("超期天数 "));
        const qsizetype footer = text.indexOf(u8("打单: 管理员"));
        QVERIFY2(range >= 0 && figure > range && table > figure && footer > table, qPrintable(text));
    }
};

QTEST_MAIN(TestStatisticsCharts)
#include "tst_statisticscharts.moc"
