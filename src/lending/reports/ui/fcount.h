#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "lending/reports/chartseries.h"
#include "lending/reports/statistics.h"
#include "lending/reports/ui/searchlists.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace lendora::reports {

class ChartPanel;

// What the two statistics windows share: the frame "日期范围" with its options, the start and end
// pickers (today 00:00 and now when the window opens; a change by hand selects "自定义"),
// "统计 &C" and "取消". Below them "统计内容" chooses the statistic (the window's own first, then its
// breakdowns), whose table and chart show side by side after "统计 &C"; "打印 &P" prints it again,
// the chart above its table.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        db::Database& db;
        const Clock& clock;
        shell::NoticeSink& notices;
        SearchLists& lists;
        QString operatorName;
    };
    ~StatisticsWindow() override;
    Q_DISABLE_COPY_MOVE(StatisticsWindow)

    // Chooses an option and sets the pickers from it.
    void chooseRange(RangeOption option);
    StatisticsRange range() const;
    // "统计 &C": computes the chosen statistic, shows its table and chart and opens it in the report
    // preview, the chart above the table.
    bool count();
    // "打印 &P": the last statistic counted, in the preview again with the chart as it shows now.
    bool print();
    // Chooses the statistic "统计 &C" computes; false when the window does not offer it.
    bool chooseContent(ChartKind kind);
    QList<ChartKind> contents() const { return m_kinds; }
    ChartPanel* chartPanel() const { return m_chart; }
    QTableWidget* resultTable() const { return m_table; }
    // The statistic last counted.
    const StatisticsReport& lastReport() const { return m_report; }

protected:
    StatisticsWindow(const Services& services, const QString& objectName, const QString& caption, bool withAll,
                     QWidget* parent);
    virtual db::DbResult<StatisticsReport> compute() = 0;
    const Services& services() const { return m_services; }
    QVBoxLayout* extras() const { return m_extras; }
    // The statistics "统计内容" offers; the first is the window's own, computed by compute().
    void offerContents(const QList<ChartKind>& kinds);

private:
    Services m_services;
    QButtonGroup* m_options = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QVBoxLayout* m_extras = nullptr;
    bool m_setting = false;
    QList<ChartKind> m_kinds;
    QComboBox* m_content = nullptr;
    QTableWidget* m_table = nullptr;
    ChartPanel* m_chart = nullptr;
    QPushButton* m_print = nullptr;
    StatisticsReport m_report;
};

// "借阅统计报表".
class fCount : public StatisticsWindow {
    Q_OBJECT
public:
    explicit fCount(const Services& services, QWidget* parent = nullptr);

protected:
    db::DbResult<StatisticsReport> compute() override;
};

// "图书分类统计".
class fCountFLTJ : public StatisticsWindow {
    Q_OBJECT
public:
    explicit fCountFLTJ(const Services& services, QWidget* parent = nullptr);

protected:
    db::DbResult<StatisticsReport> compute() override;

private:
    QCheckBox* m_names = nullptr;
};

} // namespace lendora::reports
