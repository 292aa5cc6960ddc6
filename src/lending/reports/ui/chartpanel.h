#pragma once

#include "lending/reports/ui/chartrender.h"

#include <QWidget>

#include <functional>

class QChartView;
class QComboBox;
class QPushButton;

namespace lendora::reports {

// The chart beside a statistics table: the style switch (折线图, 柱状图, 饼图 where they fit), the
// chart, "保存图表…" (PNG, SVG or PDF) and "复制图表" (a picture on the clipboard).
class ChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartPanel(QWidget* parent = nullptr);
    ~ChartPanel() override;
    Q_DISABLE_COPY_MOVE(ChartPanel)

    // Shows a chart; the chosen style stays when the new chart offers it.
    void setChart(const ChartData& chartData);
    bool hasChart() const { return m_hasChart; }
    const ChartData& chart() const { return m_data; }
    ChartStyle style() const { return m_style; }
    void setStyle(ChartStyle style);

    // The chart as saved and copied: `size` pixels.
    static QSize fileSize() { return {1200, 800}; }
    // Writes the chart to `path` (by its suffix); the error in the desk's words, empty when saved.
    QString saveTo(const QString& path) const;
    void copyToClipboard() const;

    // The save dialog, given the proposed file name; empty when cancelled. Tests replace it.
    std::function<QString(QWidget*, const QString&)> askFile;

Q_SIGNALS:
    // What saving or copying did, for the desk's notices.
    void reported(const QString& text, bool failed);

private:
    void redraw();
    void save();

    ChartData m_data;
    ChartStyle m_style = ChartStyle::Bar;
    bool m_hasChart = false;
    QComboBox* m_styles = nullptr;
    QChartView* m_view = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace lendora::reports
