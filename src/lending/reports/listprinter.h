#pragma once

#include "lending/reports/tablesource.h"

#include <QDate>
#include <QFont>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace lendora::reports {

// What a printed list carries besides its rows.
struct ListPrintJob {
    QString title;
    QString operatorName;    // printed under the table as "制表: "; empty for reports
    QStringList headerLines; // the lines under the title (a statistic's range)
    QStringList footerLines; // the lines after the table (a statistic's "打单:" and date)
    QDate printDate = QDate::currentDate();
    QFont font; // family of all text; sizes are the printer's own
    // Called when the source was cancelled, before the painter ends, so that a printer can drop the
    // job instead of printing what was drawn so far.
    std::function<void()> abandon;
    // A picture printed on the first page under the lines below the title, above the table (a
    // statistic's chart), painted into the rectangle it is given; `figureAspect` is its height over
    // its width. None when empty.
    std::function<void(QPainter&, const QRectF&)> figure;
    double figureAspect = 0.6;
};

// Rows per page of a printed list, from heights in one unit.
struct ListPageLayout {
    int rowsFirstPage = 0;
    int rowsPerPage = 0;
    int pages = 0;           // pages of rows, and the page the footer lines move to
    bool footerPage = false; // the footer lines did not fit under the last row
};

// Prints any table as a ruled list: the title on every page, the lines under the title on the
// first, a grey header row on every page, the rows, the footer lines after the last row, and
// "制表:", the date and "共n页;第m页" at the foot of each page. Columns get the width their title
// and texts ask for (within reason) and share what is left of the page; columns that do not fit
// across one page are carried to following pages in parts, the first column repeated as the key
// when it is narrow, so that every cell stays readable. Each part of a page of rows follows that
// page, and its foot says which part it is. Only one page of rows is held at a time.
class ListPrinter {
public:
    // Paints on `device` (a printer, a PDF writer) and returns the number of pages, or -1 with
    // `error` set when the device could not be painted on or the source was cancelled.
    static int print(QPagedPaintDevice* device, const TableSource& source, const ListPrintJob& job,
                     QString* error = nullptr);

    // Page arithmetic: `available` is the height of a page below the title and above the foot,
    // `firstExtra` what the lines under the title take on the first page, `footerBlock` what the
    // footer lines take after the last row.
    static ListPageLayout layout(qint64 rows, double available, double firstExtra, double rowHeight,
                                 double footerBlock);

    // The parts of the columns for a page `pageWidth` wide: column indices per part, in order.
    static QList<QList<int>> columnParts(const QList<double>& widths, double pageWidth);

    // Whether the list reads better across the page: its columns' natural width in points is wider
    // than an upright A4 page leaves.
    static bool prefersLandscape(const TableSource& source, const QFont& font);
    // How many parts the columns take on an A4 page with 15 mm margins, upright or across.
    static int partsAcross(const TableSource& source, const QFont& font, bool landscape);
};

} // namespace lendora::reports
