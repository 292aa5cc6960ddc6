#pragma once

#include "lending/reports/tablesource.h"

#include <QDate>
#include <QFont>
#include <QStringList>

class QPagedPaintDevice;

namespace lendora::reports {

// What a printed list carries besides its rows.
struct ListPrintJob {
    QString title;
    QString operatorName;    // printed under the table as "制表: "; empty for reports
    QStringList headerLines; // the lines under the title (a statistic's range)
    QStringList footerLines; // the lines after the table (a statistic's "打单:" and date)
    QDate printDate = QDate::currentDate();
    QFont font; // family of all text; sizes are the printer's own
};

// Rows per page of a printed list, from heights in one unit.
struct ListPageLayout {
    int rowsFirstPage = 0;
    int rowsPerPage = 0;
    int pages = 0;
};

// Prints any table as a ruled list: the title on every page, the lines under the title on the
// first, a grey header row on every page, the rows, the footer lines after the last row, and
// "制表:", the date and "共n页;第m页" at the foot of each page. Columns share the page width after
// their texts; a cell too long for its column is cut with "…".
class ListPrinter {
public:
    // Paints on `device` (a printer, a PDF writer) and returns the number of pages, or -1 with
    // `error` set when the device could not be painted on.
    static int print(QPagedPaintDevice* device, const TableSource& source, const ListPrintJob& job,
                     QString* error = nullptr);

    // Page arithmetic: `available` is the height of a page below the title and above the foot,
    // `firstExtra` what the lines under the title take on the first page, `footerBlock` what the
    // footer lines take after the last row.
    static ListPageLayout layout(qint64 rows, double available, double firstExtra, double rowHeight,
                                 double footerBlock);

    // Whether the list reads better across the page: its columns' natural width in points is wider
    // than an upright A4 page leaves.
    static bool prefersLandscape(const TableSource& source, const QFont& font);
};

} // namespace lendora::reports
