/*
 * Turns ChartData into a Qt chart drawn as bars, lines or a pie, and writes it out. buildChart
 * sets the title and legend, settles on a style the data offers through fittingStyle, and hands
 * the data to addBars, addLines or addPie. Colours, fills and dashes come from fixed tables so
 * that neighbouring series stay apart in grey. paintChart lays a chart out in a throwaway scene at
 * a pixel size and renders it onto any painter; chartImage and saveChart both use it, and
 * saveChart writes through QSaveFile for PNG, SVG and PDF.
 */
#include "lending/reports/ui/chartrender.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace lendora::reports {

namespace {

// Series looks ordered so that neighbours differ in lightness (grey values about 54, 209, 96 and
// 145) and, from the third on, in fill pattern and line dash as well.
struct Look {
    QColor color;
    Qt::BrushStyle brush;
    Qt::PenStyle pen;
};
// Bar sets and lines take looks in the order of the shown series and wrap after four, so a fifth
// series looks like the first.
const Look kLooks[] = {
    {QColor(0x1f, 0x3a, 0x5f), Qt::SolidPattern, Qt::SolidLine},
    {QColor(0xf6, 0xd3, 0x65), Qt::SolidPattern, Qt::DashLine},
    {QColor(0xc0, 0x39, 0x2b), Qt::Dense3Pattern, Qt::DotLine},
    {QColor(0x4f, 0xb0, 0xa0), Qt::BDiagPattern, Qt::DashDotLine},
};
const QColor kOutline(0x22, 0x22, 0x22);

// Pie slices: six lightness steps, each in four fills, so that 24 neighbours stay apart in grey.
const QColor kSliceColors[] = {QColor(0x1f, 0x3a, 0x5f), QColor(0xf6, 0xd3, 0x65), QColor(0x8e, 0x44, 0xad),
                               QColor(0x9c, 0xd4, 0xe8), QColor(0xc0, 0x39, 0x2b), QColor(0x4f, 0xb0, 0xa0)};
// Slice n takes colour n mod 6 and fill (n / 6) mod 4. So slice 7 is the second colour in
// Dense4Pattern, and slice 24 looks like slice 0 again.
const Qt::BrushStyle kSliceFills[] = {Qt::SolidPattern, Qt::Dense4Pattern, Qt::BDiagPattern, Qt::CrossPattern};

// Qt uses the first family in the list that is available, ending at the generic sans.
QFont chartFont(double points, bool bold = false) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Charts of these kinds are drawn by addBars as horizontal stacked bars, one bar per category.
bool liesOnItsSide(ChartKind kind) {
    return kind == ChartKind::LoansByClass || kind == ChartKind::LoansByDepartment ||
           kind == ChartKind::LoansByReaderType || kind == ChartKind::CollectionByClass;
}

// Every series is checked, drawn in this style or not. Any fractional value switches the value
// axis to decimal labels.
bool allWhole(const QList<ChartSeries>& series) {
    for (const ChartSeries& s : series) {
        for (double v : s.values) {
            if (v != std::floor(v)) {
                return false;
            }
        }
    }
    return true;
}

// The range runs from 0 to at least 4 for whole values, or at least 1 otherwise, so an all-zero
// chart still has an axis; applyNiceNumbers then rounds it. For whole values with a top of at most
// 8 there is one tick per unit. Example: a top of 5 gives six ticks, 0 to 5, so no label falls
// between integers.
QValueAxis* valueAxis(double maximum, bool whole) {
    auto* axis = new QValueAxis;
    axis->setLabelsFont(chartFont(9));
    axis->setRange(0, std::max(maximum, whole ? 4.0 : 1.0));
    axis->applyNiceNumbers();
    if (whole) {
        axis->setLabelFormat(QStringLiteral("%d"));
        if (axis->max() <= 8) {
            axis->setTickCount(static_cast<int>(axis->max()) + 1);
        }
    }
    axis->setGridLineColor(QColor(0xcc, 0xcc, 0xcc));
    return axis;
}

QBarCategoryAxis* categoryAxis(const QStringList& categories, bool upright) {
    auto* axis = new QBarCategoryAxis;
    axis->append(categories);
    // Labels shrink from 9 points to 8 above 12 categories, and to 7 above 40.
    axis->setLabelsFont(chartFont(categories.size() > 40 ? 7 : categories.size() > 12 ? 8 : 9));
    // A class or department shortened to "..." says nothing; the plot gives way instead.
    axis->setTruncateLabels(false);
    // Only a horizontal category axis turns its labels, and only past 12 categories.
    if (upright && categories.size() > 12) {
        axis->setLabelsAngle(-90);
    }
    return axis;
}

void addBars(QChart* chart, const ChartData& data) {
    QList<const ChartSeries*> shown;
    double maximum = 0;
    for (const ChartSeries& s : data.series) {
        // A series's position among the bar series, not in data.series, picks its look.
        if (s.inBar) {
            shown << &s;
        }
    }
    const bool sideways = liesOnItsSide(data.kind);
    QStringList categories = data.categories;
    // A horizontal bar axis draws the first category at the bottom, so both the categories and
    // each set's values are reversed. The value axis must reach the tallest stack, which is the
    // sum of the shown series for one category, with a missing value counting as 0.
    if (sideways) {
        // Stacked along one bar per category, the largest (first) at the top.
        std::reverse(categories.begin(), categories.end());
        for (qsizetype i = 0; i < data.categories.size(); ++i) {
            double sum = 0;
            for (const ChartSeries* s : shown) {
                sum += s->values.value(i);
            }
            maximum = std::max(maximum, sum);
        }
    } else {
        for (const ChartSeries* s : shown) {
            for (double v : s->values) {
                maximum = std::max(maximum, v);
            }
        }
    }
    QAbstractBarSeries* series = sideways ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                                          : static_cast<QAbstractBarSeries*>(new QBarSeries);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Look& look = kLooks[i % std::size(kLooks)];
        auto* set = new QBarSet(shown.at(i)->name);
        QList<qreal> values = shown.at(i)->values;
        if (sideways) {
            std::reverse(values.begin(), values.end());
        }
        set->append(values);
        set->setBrush(QBrush(look.color, look.brush));
        set->setPen(QPen(kOutline, 0.8));
        series->append(set);
    }
    chart->addSeries(series);
    QBarCategoryAxis* categoriesAxis = categoryAxis(categories, !sideways);
    QValueAxis* values = valueAxis(maximum, allWhole(data.series));
    chart->addAxis(categoriesAxis, sideways ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, sideways ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoriesAxis);
    series->attachAxis(values);
    chart->legend()->setVisible(shown.size() > 1);
}

void addLines(QChart* chart, const ChartData& data) {
    QBarCategoryAxis* categories = categoryAxis(data.categories, true);
    double maximum = 0;
    for (const ChartSeries& s : data.series) {
        for (double v : s.values) {
            // Only line series raise the maximum; every other value counts as 0.
            maximum = std::max(maximum, s.inLine ? v : 0.0);
        }
    }
    QValueAxis* values = valueAxis(maximum, allWhole(data.series));
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    int shown = 0;
    for (const ChartSeries& s : data.series) {
        if (!s.inLine) {
            continue;
        }
        const Look& look = kLooks[shown % std::size(kLooks)];
        auto* line = new QLineSeries;
        line->setName(s.name);
        // Each point's x is its category index, so point i sits over category i.
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            line->append(static_cast<qreal>(i), s.values.at(i));
        }
        // Lines are told apart by dash; the light colour gets a darker pen so that it shows in grey.
        QPen pen(shown == 1 ? QColor(0xb7, 0x85, 0x00) : look.color, 2.4, look.pen);
        line->setPen(pen);
        line->setPointsVisible(data.categories.size() <= 40);
        chart->addSeries(line);
        line->attachAxis(categories);
        line->attachAxis(values);
        ++shown;
    }
    chart->legend()->setVisible(shown > 1);
}

void addPie(QChart* chart, const ChartData& data) {
    auto* pie = new QPieSeries;
    // A pieSeries index outside the list gives an empty series and therefore no slices.
    const ChartSeries& s = data.series.value(data.pieSeries);
    double total = 0;
    for (double v : s.values) {
        total += v;
    }
    int slice = 0;
    // Non-positive values get no slice, and slice counts only the slices drawn, so looks follow on
    // without gaps. Example: values 30, 10 and 0 give a total of 40 and slices marked 75.0% and
    // 25.0%, and the third category is skipped.
    for (qsizetype i = 0; i < data.categories.size(); ++i) {
        const double v = s.values.value(i);
        if (v <= 0) {
            continue;
        }
        const double share = total > 0 ? v / total * 100.0 : 0;
        QPieSlice* piece = pie->append(
            data.categories.at(i) + QStringLiteral(" ") + QString::number(share, 'f', 1) + QLatin1Char('%'), v);
        const QColor color = kSliceColors[slice % std::size(kSliceColors)];
        const Qt::BrushStyle fill =
            kSliceFills[(slice / static_cast<int>(std::size(kSliceColors))) % std::size(kSliceFills)];
        piece->setBrush(QBrush(color, fill));
        piece->setPen(QPen(kOutline, 0.8));
        piece->setLabelFont(chartFont(9));
        // Small shares are named in the legend only, so the labels do not pile up.
        piece->setLabelVisible(share >= 3.0);
        piece->setLabelPosition(QPieSlice::LabelOutside);
        ++slice;
    }
    pie->setPieSize(0.62);
    chart->addSeries(pie);
    chart->legend()->setVisible(slice > 0);
    chart->legend()->setAlignment(Qt::AlignRight);
}

} // namespace

// The suffix decides, in any letter case. a.PNG gives Png, and a name without png, svg or pdf
// gives no format.
std::optional<ChartFileFormat> chartFileFormat(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        return ChartFileFormat::Png;
    }
    if (suffix == QLatin1String("svg")) {
        return ChartFileFormat::Svg;
    }
    if (suffix == QLatin1String("pdf")) {
        return ChartFileFormat::Pdf;
    }
    return std::nullopt;
}

// Returns the wanted style when the data offers it, otherwise the first offered style, otherwise
// Bar.
ChartStyle fittingStyle(const ChartData& data, std::optional<ChartStyle> wanted) {
    if (wanted && data.styles.contains(*wanted)) {
        return *wanted;
    }
    return data.styles.isEmpty() ? ChartStyle::Bar : data.styles.first();
}

QChart* buildChart(const ChartData& data, ChartStyle style) {
    auto* chart = new QChart;
    // Without animation the chart is in its final state once built, which matters because
    // paintChart renders at once.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTheme(QChart::ChartThemeLight);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundBrush(Qt::white);
    chart->setTitleFont(chartFont(12, true));
    QString subtitle = data.subtitle;
    if (data.empty()) {
        subtitle += QStringLiteral("  （无数据）");
    }
    // The title is rich text, so both parts are escaped to make a title containing < or & show as
    // typed.
    chart->setTitle(QStringLiteral("<div align=\"center\">") + data.title.toHtmlEscaped() +
                    QStringLiteral("<br/><span style=\"font-size:9pt; font-weight:normal\">") +
                    subtitle.toHtmlEscaped() + QStringLiteral("</span></div>"));
    chart->legend()->setFont(chartFont(9));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Calling fittingStyle again means a style the data lacks still draws one it has. The caller
    // owns the returned chart.
    switch (fittingStyle(data, style)) {
    case ChartStyle::Line:
        addLines(chart, data);
        break;
    case ChartStyle::Bar:
        addBars(chart, data);
        break;
    case ChartStyle::Pie:
        addPie(chart, data);
        break;
    }
    return chart;
}

void paintChart(QPainter& painter, const QRectF& target, const ChartData& data, ChartStyle style, const QSize& size) {
    // Once added, the chart belongs to the scene, which deletes it when the function returns.
    QGraphicsScene scene;
    QChart* chart = buildChart(data, style);
    scene.addItem(chart);
    chart->resize(QSizeF(size));
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    // The chart lays itself out on posted layout requests; run them before painting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The chart is laid out at `size`, then scaled into `target` with its proportions kept. This
    // lets a PDF page hold more device pixels than the layout.
    scene.render(&painter, target, scene.sceneRect(), Qt::KeepAspectRatio);
    painter.restore();
}

QImage chartImage(const ChartData& data, ChartStyle style, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Filled white first, because a new QImage holds uninitialized data.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), data, style, size);
    painter.end();
    return image;
}

ChartSaveOutcome saveChart(const ChartData& data, ChartStyle style, const QString& path, const QSize& size) {
    const std::optional<ChartFileFormat> format = chartFileFormat(path);
    if (!format) {
        return {QStringLiteral("图表只能保存为 PNG、SVG 或 PDF 文件")};
    }
    // Format and size are checked before any file is opened, so a refused request touches nothing
    // on disk.
    if (size.width() < 200 || size.height() < 150 || size.width() > 10000 || size.height() > 10000) {
        return {QStringLiteral("图表大小应在 200×150 到 10000×10000 像素之间")};
    }
    // QSaveFile replaces `path` only on commit, and cancelWriting discards partial output. A
    // failure therefore leaves any older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {QStringLiteral("无法写入文件: ") + path};
    }
    bool written = true;
    switch (*format) {
    case ChartFileFormat::Png:
        written = chartImage(data, style, size).save(&file, "PNG");
        break;
    case ChartFileFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(data.title);
        svg.setDescription(data.subtitle);
        QPainter painter;
        written = painter.begin(&svg);
        if (written) {
            paintChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), data, style, size);
            written = painter.end();
        }
        break;
    }
    case ChartFileFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setTitle(data.title);
        pdf.setCreator(QStringLiteral("Lendora"));
        // One page the chart's size: 96 pixels to the inch.
        pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(300);
        QPainter painter;
        written = painter.begin(&pdf);
        if (written) {
            paintChart(painter, QRectF(0, 0, pdf.width(), pdf.height()), data, style, size);
            written = painter.end();
        }
        break;
    }
    }
    if (!written) {
        file.cancelWriting();
        return {QStringLiteral("图表写入失败: ") + path};
    }
    if (!file.commit()) {
        return {QStringLiteral("无法写入文件: ") + path};
    }
    return {};
}

} // namespace lendora::reports
