/*
 * The two statistics windows share this code. A date range is chosen by option or by hand, a
 * statistic is picked from a combo box, and the result is shown as a table beside a chart and sent
 * to the report preview. count() runs the subclass's compute() for the first offered kind, or
 * chartStatistic for a breakdown. It then fills the table from the report's flat cell list, gives
 * the ChartPanel a chart built from the same report, and prints. print() reuses the last report
 * with whatever chart the panel holds now. The pickers and option buttons share m_setting, so
 * range changes made in code do not switch the option back to "自定义".
 */
#include "lending/reports/ui/fcount.h"

#include "lending/reports/ui/chartpanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lendora::reports {

StatisticsWindow::StatisticsWindow(const Services& services, const QString& objectName, const QString& caption,
                                   bool withAll, QWidget* parent)
    : QWidget(parent)
    , m_services(services) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("日期范围"), this);
    auto* grid = new QGridLayout(frame);
    m_options = new QButtonGroup(this);
    QStringList names{QStringLiteral("自定义"), QStringLiteral("本月"), QStringLiteral("本季"), QStringLiteral("本年")};
    if (withAll) {
        names << QStringLiteral("全部");
    }
    auto* options = new QHBoxLayout;
    for (int i = 0; i < names.size(); ++i) {
        auto* option = new QRadioButton(names.at(i), frame);
        option->setObjectName(QStringLiteral("opt") + QString::number(i));
        // Each button's id is its position in names, and the idClicked handler casts the id
        // straight to RangeOption, so the order of names must follow that enum's values.
        m_options->addButton(option, i);
        options->addWidget(option);
    }
    grid->addLayout(options, 0, 0, 1, 4);
    const auto picker = [frame](const QString& name) {
        auto* edit = new QDateTimeEdit(frame);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        return edit;
    };
    m_start = picker(QStringLiteral("dtpStart"));
    m_end = picker(QStringLiteral("dtpEnd"));
    grid->addWidget(new QLabel(QStringLiteral("开始:"), frame), 1, 0, Qt::AlignRight);
    grid->addWidget(m_start, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("结束:"), frame), 1, 2, Qt::AlignRight);
    grid->addWidget(m_end, 1, 3);
    layout->addWidget(frame);
    m_extras = new QVBoxLayout;
    layout->addLayout(m_extras);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("统计内容:"), this));
    m_content = new QComboBox(this);
    m_content->setObjectName(QStringLiteral("cboContent"));
    buttons->addWidget(m_content);
    buttons->addStretch();
    auto* run = new QPushButton(QStringLiteral("统计 &C"), this);
    run->setObjectName(QStringLiteral("cmdCount"));
    m_print = new QPushButton(QStringLiteral("打印 &P"), this);
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_print->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(run);
    buttons->addWidget(m_print);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The table and its chart side by side.
    auto* result = new QSplitter(Qt::Horizontal, this);
    result->setObjectName(QStringLiteral("splResult"));
    m_table = new QTableWidget(result);
    m_table->setObjectName(QStringLiteral("grdResult"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_chart = new ChartPanel(result);
    result->addWidget(m_table);
    result->addWidget(m_chart);
    result->setStretchFactor(0, 2);
    result->setStretchFactor(1, 3);
    // The panes start at 420 and 760 pixels. After that, extra width is shared between the table
    // and the chart in the ratio 2 to 3.
    result->setSizes({420, 760});
    layout->addWidget(result, 1);
    connect(m_chart, &ChartPanel::reported, this, [this](const QString& text, bool failed) {
        // A failed chart action plays the refusal sound, and any other report plays the
        // information sound.
        m_services.notices.show({text, 3000, failed ? Sound::Refusal : Sound::Information});
    });

    const QDateTime now = services.clock.now();
    // Start is today at 00:00, and end is now cut to the minute, so 14:37:52 becomes 14:37.
    m_start->setDateTime(QDateTime(now.date(), QTime(0, 0)));
    m_end->setDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
    // setChecked does not emit clicked, so chooseRange() is not run here and the pickers keep the
    // values just set.
    m_options->button(0)->setChecked(true);

    connect(m_options, &QButtonGroup::idClicked, this, [this](int id) { chooseRange(static_cast<RangeOption>(id)); });
    for (QDateTimeEdit* edit : {m_start, m_end}) {
        // Any picker change not made by chooseRange() selects "自定义".
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!m_setting) {
                m_options->button(0)->setChecked(true);
            }
        });
    }
    connect(run, &QPushButton::clicked, this, [this] { count(); });
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::chooseRange(RangeOption option) {
    // The button is checked here as well because chooseRange() can be called directly, not only
    // from a click.
    m_options->button(static_cast<int>(option))->setChecked(true);
    // "自定义" leaves the pickers as they are.
    if (option == RangeOption::Custom) {
        return;
    }
    const StatisticsRange r = statisticsRange(option, m_services.clock.now());
    // Each setDateTime emits dateTimeChanged at once. Without this flag, the first call would
    // select "自定义" again.
    m_setting = true;
    m_start->setDateTime(r.start);
    m_end->setDateTime(r.end);
    m_setting = false;
}

StatisticsRange StatisticsWindow::range() const {
    return {m_start->dateTime(), m_end->dateTime()};
}

void StatisticsWindow::offerContents(const QList<ChartKind>& kinds) {
    m_kinds = kinds;
    m_content->clear();
    for (ChartKind kind : kinds) {
        m_content->addItem(chartKindInfo(kind).caption, static_cast<int>(kind));
    }
}

bool StatisticsWindow::chooseContent(ChartKind kind) {
    const qsizetype index = m_kinds.indexOf(kind);
    if (index < 0) {
        return false;
    }
    m_content->setCurrentIndex(static_cast<int>(index));
    return true;
}

bool StatisticsWindow::count() {
    // When no kinds are offered, the statistic is LoanSummary and counts as the window's own, so
    // compute() runs. Otherwise the combo's current index picks the kind, and only the first
    // offered kind uses compute().
    const ChartKind kind = m_kinds.isEmpty() ? ChartKind::LoanSummary : m_kinds.value(m_content->currentIndex());
    const bool own = m_kinds.isEmpty() || kind == m_kinds.first();
    db::DbResult<StatisticsReport> report = [&] {
        // The wait cursor is restored before any error notice is shown.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        db::DbResult<StatisticsReport> r =
            own ? compute()
                : chartStatistic(m_services.db, kind, range(), m_services.operatorName, m_services.clock.today());
        QApplication::restoreOverrideCursor();
        return r;
    }();
    if (!report) {
        m_services.notices.show(db::ReportError(report.error()));
        return false;
    }
    m_report = report.value();
    // The table shows the statistic's own cells; the chart is drawn from the same cells.
    const qsizetype width = std::max<qsizetype>(1, m_report.captions.size());
    m_table->clear();
    m_table->setColumnCount(static_cast<int>(m_report.captions.size()));
    m_table->setHorizontalHeaderLabels(m_report.captions);
    m_table->setRowCount(static_cast<int>(m_report.cells.size() / width));
    for (qsizetype i = 0; i < m_report.cells.size(); ++i) {
        auto* item = new QTableWidgetItem(m_report.cells.at(i));
        // Column 0 holds the row's label, and every later column is right-aligned.
        if (i % width > 0) {
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_table->setItem(static_cast<int>(i / width), static_cast<int>(i % width), item);
    }
    m_table->resizeColumnsToContents();
    // A long class name must not push the counts out of sight; the cell elides it.
    m_table->setColumnWidth(0, std::min(m_table->columnWidth(0), 170));
    m_chart->setChart(chartFromReport(kind, m_report, m_services.clock.today()));
    m_print->setEnabled(true);
    // count() returns what print() returns, so a count that succeeds but cannot open the preview
    // still reports false.
    return print();
}

bool StatisticsWindow::print() {
    // Nothing can be printed until a count has given the panel a chart.
    if (!m_chart->hasChart()) {
        return false;
    }
    const ChartData shown = m_chart->chart();
    const ChartStyle style = m_chart->style();
    // The chart is laid out at 1000×600 and placed in the page with a height-to-width ratio of
    // 0.6.
    const QSize size(1000, 600);
    // The lambda captures the chart data and style by value, so the painter callback does not read
    // the panel again.
    return m_services.lists.printReportWithChart(
        m_report,
        [shown, style, size](QPainter& painter, const QRectF& target) {
            paintChart(painter, target, shown, style, size);
        },
        static_cast<double>(size.height()) / size.width());
}

fCount::fCount(const Services& services, QWidget* parent)
    : StatisticsWindow(services, QStringLiteral("fCount"), QStringLiteral("借阅统计报表"), false, parent) {
    // LoanSummary comes first, so it is computed by compute(); each later kind goes through
    // chartStatistic.
    offerContents({ChartKind::LoanSummary, ChartKind::LoansByDay, ChartKind::LoansByMonth, ChartKind::LoansByClass,
                   ChartKind::LoansByDepartment, ChartKind::LoansByReaderType, ChartKind::OverdueBands});
}

db::DbResult<StatisticsReport> fCount::compute() {
    return loanStatistics(services().db, range(), services().operatorName, services().clock.today());
}

fCountFLTJ::fCountFLTJ(const Services& services, QWidget* parent)
    : StatisticsWindow(services, QStringLiteral("fCountFLTJ"), QStringLiteral("图书分类统计"), true, parent) {
    m_names = new QCheckBox(QStringLiteral("显示中文分类名称（将占用大量的报表空间）"), this);
    m_names->setObjectName(QStringLiteral("chkMC"));
    extras()->addWidget(m_names);
    // CollectionByClass is this window's own statistic; CollectionGrowth is its breakdown.
    offerContents({ChartKind::CollectionByClass, ChartKind::CollectionGrowth});
}

db::DbResult<StatisticsReport> fCountFLTJ::compute() {
    // The names box is read at the moment of counting, so ticking it changes only the next count.
    return classStatistics(services().db, range(), m_names->isChecked(), services().operatorName,
                           services().clock.today());
}

} // namespace lendora::reports
