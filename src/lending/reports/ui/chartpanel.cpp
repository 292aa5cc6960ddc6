/*
 * Shows a statistics chart in a QChartView under a bar with a style chooser and buttons to save or
 * copy it. setChart stores the data, fills the chooser with the styles that data offers and
 * redraws. Choosing a style goes through setStyle, which falls back to a style the data offers.
 * Saving asks for a path through the replaceable askFile, writes through saveChart at fileSize,
 * and announces the outcome with reported.
 */
#include "lending/reports/ui/chartpanel.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lendora::reports {

ChartPanel::ChartPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chartPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("图表:"), this));
    m_styles = new QComboBox(this);
    m_styles->setObjectName(QStringLiteral("cboChartStyle"));
    bar->addWidget(m_styles);
    bar->addStretch();
    m_save = new QPushButton(QStringLiteral("保存图表…"), this);
    m_save->setObjectName(QStringLiteral("cmdSaveChart"));
    m_copy = new QPushButton(QStringLiteral("复制图表"), this);
    m_copy->setObjectName(QStringLiteral("cmdCopyChart"));
    bar->addWidget(m_save);
    bar->addWidget(m_copy);
    layout->addLayout(bar);
    m_view = new QChartView(this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(480, 320);
    layout->addWidget(m_view, 1);
    // Nothing can be saved or copied until setChart has supplied data.
    m_save->setEnabled(false);
    m_copy->setEnabled(false);

    askFile = [](QWidget* parentWidget, const QString& proposed) {
        return QFileDialog::getSaveFileName(parentWidget, QStringLiteral("保存图表"), proposed,
                                            QStringLiteral("PNG 图片 (*.png);;SVG 图形 (*.svg);;PDF 文件 (*.pdf)"));
    };
    // activated fires only on the operator's choice, not on the setCurrentIndex calls in setChart
    // and setStyle, so setStyle is not called back by itself.
    connect(m_styles, &QComboBox::activated, this,
            [this](int index) { setStyle(static_cast<ChartStyle>(m_styles->itemData(index).toInt())); });
    connect(m_save, &QPushButton::clicked, this, &ChartPanel::save);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        copyToClipboard();
        emit reported(QStringLiteral("图表已复制"), false);
    });
}

ChartPanel::~ChartPanel() = default;

void ChartPanel::setChart(const ChartData& chartData) {
    m_data = chartData;
    m_hasChart = true;
    m_style = fittingStyle(m_data, m_style);
    m_styles->clear();
    for (ChartStyle s : m_data.styles) {
        m_styles->addItem(chartStyleName(s), static_cast<int>(s));
    }
    // If the data offers no style, fittingStyle gives Bar and indexOf gives -1, so the chooser
    // shows no selection. The chooser is disabled when there is nothing to switch to.
    m_styles->setCurrentIndex(static_cast<int>(m_data.styles.indexOf(m_style)));
    m_styles->setEnabled(m_data.styles.size() > 1);
    m_save->setEnabled(true);
    m_copy->setEnabled(true);
    redraw();
}

void ChartPanel::setStyle(ChartStyle style) {
    m_style = fittingStyle(m_data, style);
    m_styles->setCurrentIndex(static_cast<int>(m_data.styles.indexOf(m_style)));
    // Without a chart only the choice is stored.
    if (m_hasChart) {
        redraw();
    }
}

void ChartPanel::redraw() {
    // The old chart is deleted only once the view holds the new one, so the view never shows freed
    // memory.
    QChart* old = m_view->chart();
    m_view->setChart(buildChart(m_data, m_style));
    // The view gives up the chart it showed without deleting it.
    delete old;
}

QString ChartPanel::saveTo(const QString& path) const {
    if (!m_hasChart) {
        return QStringLiteral("没有图表");
    }
    return saveChart(m_data, m_style, path, fileSize()).error;
}

void ChartPanel::copyToClipboard() const {
    if (m_hasChart) {
        QApplication::clipboard()->setImage(chartImage(m_data, m_style, fileSize()));
    }
}

void ChartPanel::save() {
    QString name = m_data.title;
    // Only slashes are replaced in the proposed name. The suffix the operator ends with decides
    // the format in saveTo, so a name without png, svg or pdf comes back as an error notice.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = askFile(this, name + QStringLiteral(".png"));
    if (path.isEmpty()) {
        return;
    }
    const QString error = saveTo(path);
    if (error.isEmpty()) {
        emit reported(QStringLiteral("图表已保存: ") + QDir::toNativeSeparators(path), false);
    } else {
        emit reported(error, true);
    }
}

} // namespace lendora::reports
