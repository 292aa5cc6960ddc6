#pragma once

#include "db/clock.h"
#include "db/database.h"
#include "lending/reports/statistics.h"
#include "lending/reports/ui/searchlists.h"
#include "lending/shell/noticesink.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QVBoxLayout;

namespace lendora::reports {

// What the two statistics windows share: the frame "日期范围" with its options, the start and end
// pickers (today 00:00 and now when the window opens; a change by hand selects "自定义"),
// "统计 &C" and "取消".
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
    // "统计 &C": computes the statistic and opens it in the report preview.
    bool count();

protected:
    StatisticsWindow(const Services& services, const QString& objectName, const QString& caption, bool withAll,
                     QWidget* parent);
    virtual db::DbResult<StatisticsReport> compute() = 0;
    const Services& services() const { return m_services; }
    QVBoxLayout* extras() const { return m_extras; }

private:
    Services m_services;
    QButtonGroup* m_options = nullptr;
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QVBoxLayout* m_extras = nullptr;
    bool m_setting = false;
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
