#pragma once

#include "lending/reports/chartseries.h"

#include <QImage>
#include <QSize>

#include <optional>

class QChart;
class QPainter;
class QRectF;

namespace lendora::reports {

// Drawing the statistics charts with Qt Charts. Needs a QApplication (widgets): a headless caller
// runs one on the offscreen platform.

enum class ChartFileFormat { Png, Svg, Pdf };

// The format a file name's suffix asks for (".png", ".svg", ".pdf", any case).
std::optional<ChartFileFormat> chartFileFormat(const QString& path);

// The style drawn when `wanted` is missing or does not fit the chart: the chart's first style.
ChartStyle fittingStyle(const ChartData& data, std::optional<ChartStyle> wanted);

// A new chart of the data in the style (the caller owns it): the title and its range and print
// date on top, labels in the CJK font, series told apart by lightness and by fill or line pattern
// as well as by hue, so a grey print keeps them apart. Category charts (classes, departments,
// reader types) lie on their side, the largest at the top.
QChart* buildChart(const ChartData& data, ChartStyle style);

// Paints the chart as laid out at `size` (in pixels at 96 dpi) into `target` of the painter.
void paintChart(QPainter& painter, const QRectF& target, const ChartData& data, ChartStyle style, const QSize& size);

// The chart as a picture of `size` pixels.
QImage chartImage(const ChartData& data, ChartStyle style, const QSize& size);

struct ChartSaveOutcome {
    QString error; // in the desk's words; empty on success
    explicit operator bool() const { return error.isEmpty(); }
};

// Writes the chart to `path` as PNG, SVG or PDF (by its suffix), `size` pixels (PNG) or the same
// proportions (SVG, PDF, whose text stays text). The file appears under its name only when whole.
ChartSaveOutcome saveChart(const ChartData& data, ChartStyle style, const QString& path, const QSize& size);

} // namespace lendora::reports
