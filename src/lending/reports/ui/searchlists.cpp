/*
 * Sends search results and statistics to the desk's list service while it exists, and falls back
 * to the main window's list for search results only. Printing needs the service and returns false
 * without it.
 */
#include "lending/reports/ui/searchlists.h"

#include "lending/reports/ui/listservice.h"
#include "lending/shell/mdimain.h"

namespace lendora::reports {

DeskSearchLists::DeskSearchLists(ListService* service, shell::MDIMain* main)
    : m_service(service)
    , m_main(main) {}

// Both pointers are QPointers, so a destroyed service counts as absent and the main window takes
// over. Subtotals are only ever switched on here, never off.
QWidget* DeskSearchLists::showList(const SearchStatement& statement, const QString& title, bool subtotalsOn) {
    if (m_service) {
        if (subtotalsOn) {
            m_service->session().setSubtotals(true);
        }
        return m_service->ShowSqlList(statement.sql, title, statement.params);
    }
    return m_main ? m_main->showSqlList(statement.sql, title, statement.params) : nullptr;
}

bool DeskSearchLists::printReport(const StatisticsReport& report) {
    if (!m_service) {
        return false;
    }
    return m_service->printReport(report.title, report.captions, report.cells, {report.header, report.footer});
}

bool DeskSearchLists::printReportWithChart(const StatisticsReport& report,
                                           const std::function<void(QPainter&, const QRectF&)>& chart, double aspect) {
    if (!m_service) {
        return false;
    }
    // Starts from the same header and footer lines printReport sends, then adds the painter
    // callback and its height-over-width ratio.
    ReportLines lines{report.header, report.footer};
    lines.figure = chart;
    lines.figureAspect = aspect;
    return m_service->printReport(report.title, report.captions, report.cells, lines);
}

} // namespace lendora::reports
