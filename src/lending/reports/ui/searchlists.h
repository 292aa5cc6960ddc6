#pragma once

#include "lending/reports/searchstatements.h"
#include "lending/reports/statistics.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace lendora::shell {
class MDIMain;
}

namespace lendora::reports {

class ListService;

// Where the search and statistics windows send what they do not show themselves: big results to
// the shared list window, statistics to the report printing. Tests record the calls.
class SearchLists {
public:
    virtual ~SearchLists() = default;

    // Shows the statement's rows in the list window under `title`, all columns visible; with
    // `subtotalsOn` the list's subtotal flag is switched on first, otherwise it is left as it was.
    // Returns the list window, or null after the error's notice.
    virtual QWidget* showList(const SearchStatement& statement, const QString& title, bool subtotalsOn) = 0;
    // Opens the statistic in the report printing's preview, with its lines under the title and its
    // footer lines.
    virtual bool printReport(const StatisticsReport& report) = 0;
    // The same with a chart printed above the table, painted into the rectangle it is given
    // (`aspect` its height over its width). Without a printing of its own, the table alone.
    virtual bool printReportWithChart(const StatisticsReport& report,
                                      const std::function<void(QPainter&, const QRectF&)>& chart, double aspect) {
        Q_UNUSED(chart)
        Q_UNUSED(aspect)
        return printReport(report);
    }

protected:
    SearchLists() = default;
    SearchLists(const SearchLists&) = default;
    SearchLists& operator=(const SearchLists&) = default;
};

// The desk's list service, or the main window's ShowSqlList when there is no service.
class DeskSearchLists final : public SearchLists {
public:
    DeskSearchLists(ListService* service, shell::MDIMain* main);

    QWidget* showList(const SearchStatement& statement, const QString& title, bool subtotalsOn) override;
    bool printReport(const StatisticsReport& report) override;
    bool printReportWithChart(const StatisticsReport& report,
                              const std::function<void(QPainter&, const QRectF&)>& chart, double aspect) override;

private:
    QPointer<ListService> m_service;
    QPointer<shell::MDIMain> m_main;
};

} // namespace lendora::reports
