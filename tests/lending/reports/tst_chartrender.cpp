// The statistics charts drawn headless: the file of each format and size, its text, and a file
// either whole under its name or not there at all.
#include "lending/reports/ui/chartrender.h"
#include "support/grab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora::reports;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(lendora::reports::ChartKind)
Q_DECLARE_METATYPE(lendora::reports::ChartStyle)

namespace {

// Every sample table carries the same range line as its first header, which the format tests later
// find in the SVG and PDF text.
StatisticsReport table(const QString& title, const QStringList& captions, const QStringList& cells) {
    return {title, captions, cells, {u"统计时间:2026-01-01 00:00 至 2026-03-31 23:59"_s}, {}};
}

// The 22 top classes as a library's loans spread over them, largest first.
StatisticsReport loansByClassTable() {
    const QStringList classes{u"I 文学"_s,
                              u"T 工业技术"_s,
                              u"K 历史、地理"_s,
                              u"G 文化、科学、教育、体育"_s,
                              u"B 哲学、宗教"_s,
                              u"O 数理科学和化学"_s,
                              u"F 经济"_s,
                              u"J 艺术"_s,
                              u"H 语言、文字"_s,
                              u"D 政治、法律"_s,
                              u"R 医药、卫生"_s,
                              u"Q 生物科学"_s,
                              u"P 天文学、地球科学"_s,
                              u"C 社会科学总论"_s,
                              u"S 农业科学"_s,
                              u"Z 综合性图书"_s,
                              u"X 环境科学"_s,
                              u"N 自然科学总论"_s,
                              u"E 军事"_s,
                              u"U 交通运输"_s,
                              u"V 航空、航天"_s,
                              u"A 马克思主义"_s};
    QStringList cells;
    for (int i = 0; i < classes.size(); ++i) {
        // Counts drop by 9 and 3 per rank and stop at zero: rank 0 gives 120, 30 and 150, rank 10
        // gives 30, 0 and 30, and from rank 14 on every value is 0, so the last classes, 马克思主义
        // among them, have empty bars whose labels must still be drawn.
        const int books = std::max(0, 120 - i * 9);
        const int periodicals = std::max(0, 30 - i * 3);
        cells << classes.at(i) << QString::number(books) << QString::number(periodicals)
              << QString::number(books + periodicals);
    }
    return table(u"分类借阅统计"_s, {u"分类"_s, u"书籍借阅"_s, u"期刊借阅"_s, u"合计"_s}, cells);
}

// Three months with four series, for both the monthly and the daily kinds.
StatisticsReport monthsTable() {
    return table(u"每月借还统计"_s, {u"月份"_s, u"书籍借出"_s, u"书籍归还"_s, u"期刊借出"_s, u"期刊归还"_s},
                 {u"2026-01"_s, u"320"_s, u"280"_s, u"45"_s, u"40"_s, u"2026-02"_s, u"150"_s, u"210"_s, u"20"_s,
                  u"30"_s, u"2026-03"_s, u"410"_s, u"330"_s, u"60"_s, u"52"_s});
}

// Four overdue bands with a books, a periodicals and a total column.
StatisticsReport overdueTable() {
    return table(u"超期天数统计"_s, {u"超期天数"_s, u"书籍"_s, u"期刊"_s, u"合计"_s},
                 {u"1-7天"_s, u"12"_s, u"3"_s, u"15"_s, u"8-30天"_s, u"7"_s, u"1"_s, u"8"_s, u"31-90天"_s, u"2"_s,
                  u"0"_s, u"2"_s, u"90天以上"_s, u"1"_s, u"0"_s, u"1"_s});
}

// The last column is a running total: 5130 + 0 + 12 = 5142.
StatisticsReport growthTable() {
    return table(u"馆藏增长统计"_s, {u"月份"_s, u"书籍新增"_s, u"期刊新增"_s, u"馆藏累计"_s},
                 {u"2026-01"_s, u"120"_s, u"10"_s, u"5130"_s, u"2026-02"_s, u"0"_s, u"12"_s, u"5142"_s, u"2026-03"_s,
                  u"300"_s, u"9"_s, u"5451"_s});
}

// Label and value pairs in two columns; 已归还 and 未归还 each appear twice, once for books and once for
// periodicals.
StatisticsReport summaryTable() {
    return table(u"图书借阅统计报表"_s, {u"统计项目："_s, u"数量："_s},
                 {u"图书"_s,   u"900"_s, u"书籍"_s, u"800"_s, u"书籍借出"_s, u"300"_s, u"已归还"_s, u"250"_s,
                  u"未归还"_s, u"50"_s,  u"期刊"_s, u"100"_s, u"期刊借出"_s, u"40"_s,  u"已归还"_s, u"38"_s,
                  u"未归还"_s, u"2"_s,   u"读者"_s, u"120"_s, u"挂失读者"_s, u"1"_s});
}

ChartData chartOf(ChartKind kind) {
    // The fixed print date shows up as "打印日期:2026-04-01" in the drawn chart, which the format
    // tests look for.
    const QDate printed(2026, 4, 1);
    switch (kind) {
    case ChartKind::LoansByClass:
    case ChartKind::LoansByDepartment:
    case ChartKind::LoansByReaderType:
        return chartFromReport(kind, loansByClassTable(), printed);
    case ChartKind::LoansByDay:
    case ChartKind::LoansByMonth:
        return chartFromReport(kind, monthsTable(), printed);
    case ChartKind::OverdueBands:
        return chartFromReport(kind, overdueTable(), printed);
    case ChartKind::CollectionGrowth:
        return chartFromReport(kind, growthTable(), printed);
    case ChartKind::LoanSummary:
        return chartFromReport(kind, summaryTable(), printed);
    // This kind gets its own seven-column table, with a share column holding percent text.
    case ChartKind::CollectionByClass: {
        StatisticsReport r =
            table(u"图书分类统计"_s,
                  {u"书籍类型"_s, u"种类"_s, u"总数量"_s, u"占比"_s, u"总价格"_s, u"在馆数量"_s, u"借出数量"_s},
                  {u"A-马列主义"_s, u"2"_s,  u"10"_s,  u"1.000%"_s,  u"100"_s,  u"9"_s,   u"1"_s,
                   u"I-文学"_s,     u"40"_s, u"600"_s, u"60.000%"_s, u"9000"_s, u"500"_s, u"100"_s,
                   u"T-工业技术"_s, u"25"_s, u"390"_s, u"39.000%"_s, u"7000"_s, u"300"_s, u"90"_s});
        return chartFromReport(kind, r, printed);
    }
    }
    // Reached only for a value outside the enumerators handled above.
    return {};
}

// The text nodes of an SVG file as Python's own XML reader finds them.
QString svgTexts(const QString& path) {
    // Runs python3 with an inline script on the file: it prints each element's stripped, non-empty
    // text, joined by '|'. Only text inside an element counts, not the text after it. Output is
    // empty if python3 cannot be started or fails within 60 seconds.
    QProcess p;
    p.start(u"python3"_s, {u"-c"_s,
                           u"import sys, xml.etree.ElementTree as E\n"
                           "print('|'.join(t.strip() for e in E.parse(sys.argv[1]).iter() "
                           "for t in (e.text or '',) if t.strip()))"_s,
                           path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString& path) {
    QProcess p;
    p.start(u"pdftotext"_s, {path, u"-"_s});
    p.waitForFinished(60000);
    // NFKC folds compatibility forms into the ordinary characters, so the text can be compared
    // with the plain labels.
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The CJK font maps 马 to its radical form ⻢ in the PDF's text map; NFKC leaves radicals alone.
    text.replace(QChar(0x2EE2), QChar(0x9A6C));
    return text;
}

// Samples every fourth pixel in each direction and counts distinct pixel values; a 1000×640 image
// gives 250×160 = 40000 samples.
int colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            seen.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(seen.size());
}

} // namespace

class TestChartRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every kind in every style it offers draws a picture of the size asked for, with more than a
    // blank page on it. LENDORA_GRAB_DIR keeps them for a look.
    void everyKindAndStyle_data() {
        QTest::addColumn<ChartKind>("kind");
        QTest::addColumn<ChartStyle>("style");
        // One row per kind and per style that kind's sample chart offers, named after the kind's
        // key and the style's name.
        for (const ChartKindInfo& info : chartKinds()) {
            for (ChartStyle style : chartOf(info.kind).styles) {
                QTest::addRow("%s %s", qPrintable(info.key), qPrintable(chartStyleName(style))) << info.kind << style;
            }
        }
    }
    void everyKindAndStyle() {
        QFETCH(ChartKind, kind);
        QFETCH(ChartStyle, style);
        QTemporaryDir dir;
        const QString keep = lendora::test::grabFolder();
        // With a grab folder set, files are kept there as "<key>-<style number>.png"; otherwise
        // they go into the temporary folder, which is removed when the test ends.
        const QString path = (keep.isEmpty() ? dir.path() : keep) + u"/"_s + chartKindInfo(kind).key + u"-"_s +
                             QString::number(static_cast<int>(style)) + u".png"_s;
        const ChartSaveOutcome saved = saveChart(chartOf(kind), style, path, QSize(1000, 640));
        QVERIFY2(saved, qPrintable(saved.error));
        const QImage image(path);
        QCOMPARE(image.size(), QSize(1000, 640));
        // More than eight sampled colours is taken to mean more than a blank background was drawn.
        QVERIFY(colours(image) > 8);
    }

    // A style that does not fit falls back to the kind's first.
    void fittingStyles() {
        // The monthly chart offers no pie, so the request falls back to Line; the class chart
        // keeps Pie; no request at all gives the overdue chart's first style, Bar.
        QCOMPARE(fittingStyle(chartOf(ChartKind::LoansByMonth), ChartStyle::Pie), ChartStyle::Line);
        QCOMPARE(fittingStyle(chartOf(ChartKind::LoansByClass), ChartStyle::Pie), ChartStyle::Pie);
        QCOMPARE(fittingStyle(chartOf(ChartKind::OverdueBands), std::nullopt), ChartStyle::Bar);
    }

    // PNG of the requested size; SVG and PDF keep their text, so the Chinese labels, the title, its
    // range and the print date are in the file as text.
    void formats_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ChartStyle>("style");
        QTest::addColumn<QSize>("size");
        // clang-format off
        QTest::newRow("png, wide")      << u"分类.png"_s << ChartStyle::Bar << QSize(1600, 900);
        // An upper-case suffix must still be taken as PNG.
        QTest::newRow("png, small")     << u"a.PNG"_s    << ChartStyle::Pie << QSize(320, 240);
        QTest::newRow("svg, bars")      << u"分类.svg"_s << ChartStyle::Bar << QSize(1200, 800);
        QTest::newRow("svg, pie")       << u"b.svg"_s    << ChartStyle::Pie << QSize(1200, 800);
        QTest::newRow("pdf, bars")      << u"c.pdf"_s    << ChartStyle::Bar << QSize(1200, 800);
        // clang-format on
    }
    void formats() {
        QFETCH(QString, name);
        QFETCH(ChartStyle, style);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const ChartSaveOutcome saved = saveChart(chartOf(ChartKind::LoansByClass), style, path, size);
        QVERIFY2(saved, qPrintable(saved.error));
        // The folder must hold exactly the named file, so saving leaves no other file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        // Every name in these rows has a suffix chartFileFormat accepts, so its result is taken
        // without a check.
        const ChartFileFormat format = *chartFileFormat(name);
        if (format == ChartFileFormat::Png) {
            QCOMPARE(QImage(path).size(), size);
            return;
        }
        const QString text = format == ChartFileFormat::Svg ? svgTexts(path) : pdfText(path);
        for (const QString& expected :
             {u"分类借阅统计"_s, u"2026-01-01 00:00"_s, u"打印日期:2026-04-01"_s, u"文学"_s, u"工业技术"_s}) {
            // The message shows only the first 400 characters of the extracted text.
            QVERIFY2(text.contains(expected), qPrintable(expected + u" not in: "_s + text.left(400)));
        }
        if (style == ChartStyle::Bar) {
            // The bars' names and the smallest classes' labels too.
            for (const QString& expected : {u"书籍借阅"_s, u"期刊借阅"_s, u"马克思主义"_s}) {
                QVERIFY2(text.contains(expected), qPrintable(expected + u" not in: "_s + text));
            }
        }
    }

    // A refused chart leaves what was there before and no other file.
    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("unknown suffix")      << u"a.jpg"_s    << QSize(800, 600)  << u"PNG、SVG 或 PDF"_s;
        QTest::newRow("too small")           << u"a.png"_s    << QSize(100, 600)  << u"图表大小"_s;
        QTest::newRow("too large")           << u"a.svg"_s    << QSize(800, 20000) << u"图表大小"_s;
        QTest::newRow("folder not there")    << u"no/a.pdf"_s << QSize(800, 600)  << u"无法写入文件"_s;
        // clang-format on
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // A file of known content sits where several rows try to write; in the "too small" row it
        // is the target itself, so a refusal must not overwrite it.
        QFile older(dir.filePath(u"a.png"_s));
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        older.close();
        const ChartSaveOutcome saved =
            saveChart(chartOf(ChartKind::OverdueBands), ChartStyle::Bar, dir.filePath(name), size);
        QVERIFY(!saved);
        QVERIFY2(saved.error.contains(error), qPrintable(saved.error));
        // Folders are listed too, so a refused save must not create the "no" folder either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"a.png"_s});
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older"));
    }
};

// QTEST_MAIN sets up a full application object for drawing, unlike the GUI-less main of the series
// tests.
QTEST_MAIN(TestChartRender)
#include "tst_chartrender.moc"
