/*
 * Prints a TableSource as a ruled list on a paged device. print measures the columns' natural
 * widths with the device's fonts, gets rows per page from layout and the column groups from
 * columnParts, then walks the source row by row. It collects one page of rows in `pending` and
 * prints that page once per column part before taking more rows. The footer lines come after the
 * last row. prefersLandscape and partsAcross run the same measuring and splitting with the
 * screen's fonts in points against an A4 page.
 */
#include "lending/reports/listprinter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace lendora::reports {

namespace {

constexpr double kBodyPt = 9;
constexpr double kTitlePt = 16;
constexpr double kLinePt = 10;
// Only this many rows are measured, so a longer text further down is elided rather than widening
// its column.
constexpr int kMeasureRows = 500;

QFont sized(QFont font, double pt, bool bold = false) {
    font.setPointSizeF(pt);
    font.setBold(bold);
    return font;
}

// Natural widths of the columns in the metrics' unit: the widest of the title and the first rows.
QList<double> naturalWidths(const TableSource& source, const QFontMetricsF& body, const QFontMetricsF& head,
                            double padding) {
    const QList<ExportColumn> columns = source.columns();
    QList<double> widths;
    for (const ExportColumn& c : columns) {
        widths << head.horizontalAdvance(c.title) + padding;
    }
    int seen = 0;
    source.forEachRow([&](const QStringList& row) {
        for (qsizetype c = 0; c < row.size() && c < widths.size(); ++c) {
            // Very long texts are cut anyway; they should not push every other column off the page.
            const double w = std::min(body.horizontalAdvance(row.at(c)), body.height() * 20) + padding;
            widths[c] = std::max(widths.at(c), w);
        }
        // Returning false after the 500th row ends the measuring walk.
        return ++seen < kMeasureRows;
    });
    return widths;
}

} // namespace

ListPageLayout ListPrinter::layout(qint64 rows, double available, double firstExtra, double rowHeight,
                                   double footerBlock) {
    ListPageLayout out;
    // At least one row per page, even when a row is taller than the space. Example: available 700,
    // rowHeight 20 gives 35 rows; firstExtra 100 gives 30 rows on the first page, so 100 rows take
    // 1 + ceil(70 / 35) = 3 pages.
    out.rowsPerPage = std::max(1, static_cast<int>(std::floor(available / rowHeight)));
    out.rowsFirstPage = std::max(1, static_cast<int>(std::floor((available - firstExtra) / rowHeight)));
    if (rows <= out.rowsFirstPage) {
        out.pages = 1;
    } else {
        out.pages = 1 + static_cast<int>((rows - out.rowsFirstPage + out.rowsPerPage - 1) / out.rowsPerPage);
    }
    // Rows on the last page, and whether the footer lines still fit under them.
    const qint64 onLast = out.pages == 1 ? rows : rows - out.rowsFirstPage - qint64(out.pages - 2) * out.rowsPerPage;
    const double lastAvailable = out.pages == 1 ? available - firstExtra : available;
    if (footerBlock > 0 && static_cast<double>(onLast) * rowHeight + footerBlock > lastAvailable) {
        ++out.pages;
        out.footerPage = true;
    }
    return out;
}

QList<QList<int>> ListPrinter::columnParts(const QList<double>& widths, double pageWidth) {
    QList<QList<int>> parts;
    if (widths.isEmpty()) {
        return parts;
    }
    double total = 0;
    for (double w : widths) {
        total += w;
    }
    QList<int> all;
    for (int c = 0; c < widths.size(); ++c) {
        all << c;
    }
    // Everything fits across one page: a single part with all columns.
    if (total <= pageWidth) {
        return {all};
    }
    // The first column names the row (a number, a code); repeated on every part when it leaves
    // room enough for the others.
    const bool key = widths.size() > 1 && widths.at(0) <= pageWidth / 4;
    const double keyWidth = key ? widths.at(0) : 0;
    QList<int> part;
    double used = 0;
    for (int c = 0; c < widths.size(); ++c) {
        // A column is counted as at most what a page leaves beside the key, and column 0 as at
        // most the full page width, so an oversized column still fits a part.
        const double w = std::min(widths.at(c), pageWidth - (c == 0 ? 0 : keyWidth));
        // A part that holds nothing yet (or only the repeated key) takes the next column even if
        // it is too wide, so no part is left without a column of its own. Example: widths {50,
        // 300, 300} on a page 400 wide give {0, 1} and then {0, 2}.
        const bool onlyKey = part.size() == (key && !parts.isEmpty() ? 1 : 0);
        if (!onlyKey && used + w > pageWidth) {
            parts << part;
            part.clear();
            used = 0;
            if (key) {
                part << 0;
                used = keyWidth;
            }
        }
        part << c;
        used += w;
    }
    parts << part;
    return parts;
}

namespace {

// Natural widths in points, measured with the screen's fonts.
QList<double> naturalWidthsInPoints(const TableSource& source, const QFont& font) {
    const QFontMetricsF body(sized(font, kBodyPt));
    const QFontMetricsF head(sized(font, kBodyPt, true));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Logical pixels per point from the primary screen, or 96 dpi when there is none.
    const double pxPerPt = (screen ? screen->logicalDotsPerInchY() : 96.0) / 72.0;
    // 8 points of padding, measured in pixels; the widths are converted back to points below.
    QList<double> widths = naturalWidths(source, body, head, 8 * pxPerPt);
    for (double& w : widths) {
        w /= pxPerPt;
    }
    return widths;
}

// The width an A4 page with 15 mm margins leaves, in points.
double a4Width(bool landscape) {
    // 267 and 180 are A4's 297 and 210 mm less two 15 mm margins, converted from millimetres to
    // points.
    return (landscape ? 267.0 : 180.0) / 25.4 * 72.0;
}

} // namespace

bool ListPrinter::prefersLandscape(const TableSource& source, const QFont& font) {
    double total = 0;
    for (double w : naturalWidthsInPoints(source, font)) {
        total += w;
    }
    // Landscape is chosen only when the list is more than 5% wider than an upright page allows.
    return total > a4Width(false) * 1.05;
}

int ListPrinter::partsAcross(const TableSource& source, const QFont& font, bool landscape) {
    // columnParts gives no parts for a source without columns; that still counts as one part.
    return std::max(1, static_cast<int>(columnParts(naturalWidthsInPoints(source, font), a4Width(landscape)).size()));
}

int ListPrinter::print(QPagedPaintDevice* device, const TableSource& source, const ListPrintJob& job, QString* error) {
    QPainter p;
    if (!device || !p.begin(device)) {
        if (error) {
            *error = QStringLiteral("打印机不能使用");
        }
        return -1;
    }
    // All lengths below are in device pixels. This factor turns point sizes into them.
    const double unit = device->logicalDpiY() / 72.0; // device pixels per point
    const QRectF page(QPointF(0, 0), QSizeF(device->width(), device->height()));
    const QFont body = sized(job.font, kBodyPt);
    const QFont head = sized(job.font, kBodyPt, true);
    const QFont titleFont = sized(job.font, kTitlePt, true);
    const QFont lineFont = sized(job.font, kLinePt);
    const QFontMetricsF bodyM(body, device);
    const QFontMetricsF headM(head, device);
    const QFontMetricsF titleM(titleFont, device);
    const QFontMetricsF lineM(lineFont, device);
    const double pad = 3 * unit;
    // One body line plus padding above and below.
    const double rowH = bodyM.height() + 2 * pad;
    const double titleBlock = titleM.height() + 6 * unit;
    const double footStrip = lineM.height() + 6 * unit;
    // A figure takes the page's width in its proportions, at most 45% of the page's height.
    const double figureHeight =
        job.figure ? std::min(page.height() * 0.45, page.width() * std::max(0.1, job.figureAspect)) : 0.0;
    const double headerBlock = (job.headerLines.isEmpty() ? 0 : job.headerLines.size() * lineM.height() + 4 * unit) +
                               (job.figure ? figureHeight + 4 * unit : 0.0);
    const double footerBlock = job.footerLines.isEmpty() ? 0 : job.footerLines.size() * lineM.height() + 6 * unit;
    // The title, the foot strip and one header row are taken off every page before rows are
    // counted.
    const double available = page.height() - titleBlock - footStrip - rowH; // the header row on every page
    // The header lines and figure are passed as the first page's extra, so that page holds fewer
    // rows.
    const ListPageLayout lay = layout(source.rowCount(), available, headerBlock, rowH, footerBlock);

    const QList<ExportColumn> columns = source.columns();
    // Measuring walks the source. If the walk was cancelled, the job stops here before any page is
    // drawn.
    const QList<double> natural = naturalWidths(source, bodyM, headM, 2 * pad + 2 * unit);
    if (source.wasCancelled()) {
        // The job's abandon callback runs before the painter ends, as it does for a cancel later
        // on.
        if (job.abandon) {
            job.abandon();
        }
        p.end();
        if (error) {
            *error = QStringLiteral("输出已取消");
        }
        return -1;
    }
    // Each part's columns share the whole width of the page.
    const QList<QList<int>> parts = columnParts(natural, page.width());
    QList<QList<double>> partWidths;
    for (const QList<int>& part : parts) {
        double total = 0;
        for (int c : part) {
            // Each column is capped at the page width, then the part is scaled to fill the page
            // exactly. Example: natural widths 100 and 200 on a 600-wide page become 200 and 400.
            total += std::min(natural.at(c), page.width());
        }
        QList<double> widths;
        for (int c : part) {
            widths << (total > 0 ? std::min(natural.at(c), page.width()) * page.width() / total : 0);
        }
        partWidths << widths;
    }
    const int partCount = std::max(1, static_cast<int>(parts.size()));
    const int rowPages = lay.pages - (lay.footerPage ? 1 : 0);
    // Each page of rows is printed once per part, plus one footer-only page. Example: 3 row pages,
    // 2 parts and a footer page give 7.
    const int pageCount = rowPages * partCount + (lay.footerPage ? 1 : 0);

    int pageNo = 0;
    double y = 0;
    auto drawFoot = [&](int part) {
        p.setFont(lineFont);
        p.setPen(Qt::black);
        const QRectF foot(0, page.height() - lineM.height(), page.width(), lineM.height());
        QString left;
        if (!job.operatorName.isEmpty()) {
            left = QStringLiteral("制表: ") + job.operatorName + QStringLiteral("    ");
        }
        left += QStringLiteral("打印日期: ") + job.printDate.toString(QStringLiteral("yyyy-MM-dd"));
        p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, left);
        // Part -1 marks the footer-only page, which shows no part label.
        if (partCount > 1 && part >= 0) {
            p.drawText(foot, Qt::AlignHCenter | Qt::AlignVCenter,
                       QStringLiteral("列: 第%1部分，共%2部分").arg(part + 1).arg(partCount));
        }
        // pageNo has already been advanced by startPage, so this is the current sheet's number.
        p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("共%1页;第%2页").arg(pageCount).arg(pageNo));
    };
    auto drawRow = [&](const QStringList& cells, bool header, int part) {
        double x = 0;
        p.setFont(header ? head : body);
        const QList<int>& cols = parts.value(part);
        const QList<double>& widths = partWidths.value(part);
        for (qsizetype i = 0; i < cols.size(); ++i) {
            const int c = cols.at(i);
            const QRectF cell(x, y, widths.at(i), rowH);
            if (header) {
                p.fillRect(cell, QColor(192, 192, 192));
            }
            p.setPen(QPen(Qt::black, 0.5 * unit));
            p.drawRect(cell);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            // Texts are elided to the padded cell width so they never run into the next cell.
            const QString text = (header ? headM : bodyM).elidedText(cells.value(c), Qt::ElideRight, inner.width());
            // Numeric body cells are right-aligned; header cells are centred; all others align
            // left.
            const bool right = !header && c < columns.size() && isNumericKind(columns.at(c).kind);
            p.drawText(inner,
                       (header  ? Qt::AlignHCenter
                        : right ? Qt::AlignRight
                                : Qt::AlignLeft) |
                           Qt::AlignVCenter,
                       text);
            x += widths.at(i);
        }
        y += rowH;
    };
    QStringList headerCells;
    for (const ExportColumn& c : columns) {
        headerCells << c.title;
    }
    bool ok = true;
    // A new sheet with the title; the lines under the title on the very first one.
    auto startPage = [&](int part, bool withHeaderRow) {
        // begin already opened the first sheet, so only later sheets need newPage. A refused
        // newPage clears `ok`, which stops all further printing.
        if (pageNo > 0 && !device->newPage()) {
            ok = false;
            return false;
        }
        ++pageNo;
        y = 0;
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, page.width(), titleM.height()), Qt::AlignHCenter | Qt::AlignVCenter, job.title);
        y = titleBlock;
        // The header lines and figure appear only on sheet 1, matching the first-page extra given
        // to layout.
        if (pageNo == 1 && !job.headerLines.isEmpty()) {
            p.setFont(lineFont);
            for (const QString& line : job.headerLines) {
                p.drawText(QRectF(0, y, page.width(), lineM.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lineM.height();
            }
            y += 4 * unit;
        }
        if (pageNo == 1 && job.figure) {
            const double width = std::min(page.width(), figureHeight / std::max(0.1, job.figureAspect));
            // save and restore keep any pen, font or transform the figure callback sets away from
            // the table.
            p.save();
            job.figure(p, QRectF((page.width() - width) / 2, y, width, figureHeight));
            p.restore();
            y += figureHeight + 4 * unit;
        }
        if (withHeaderRow) {
            drawRow(headerCells, true, part);
        }
        // The foot sits in a fixed strip at the bottom of the sheet, so it can be drawn before the
        // rows.
        drawFoot(withHeaderRow ? part : -1);
        return true;
    };
    // One page of rows, then each further part of its columns on a sheet of its own.
    QList<QStringList> pending;
    int rowPage = 0;
    auto flush = [&]() {
        // Each part starts a sheet of its own and redraws the same pending rows with that part's
        // columns, so one page of rows is only held until all its parts are printed.
        for (int part = 0; part < partCount && ok; ++part) {
            if (!startPage(part, true)) {
                break;
            }
            for (const QStringList& row : std::as_const(pending)) {
                drawRow(row, false, part);
            }
        }
        pending.clear();
        ++rowPage;
        return ok;
    };
    source.forEachRow([&](const QStringList& row) {
        pending << row;
        // The first page of rows holds fewer. Once the page is full, flush runs and its result
        // decides whether the walk goes on.
        const int capacity = rowPage == 0 ? lay.rowsFirstPage : lay.rowsPerPage;
        return pending.size() < capacity || flush();
    });
    // Prints the rows left after the walk, or a single sheet with only the header row when the
    // source had no rows. Nothing more is printed after a cancel.
    if (ok && !source.wasCancelled() && (!pending.isEmpty() || pageNo == 0)) {
        flush();
    }
    if (ok && !job.footerLines.isEmpty() && !source.wasCancelled()) {
        // The footer moves to a new sheet without a header row when it would reach the foot strip.
        // This uses the actual position, not layout's footerPage.
        if (y + footerBlock > page.height() - footStrip) {
            startPage(-1, false);
        }
        y += 6 * unit;
        p.setFont(lineFont);
        p.setPen(Qt::black);
        for (const QString& line : job.footerLines) {
            p.drawText(QRectF(0, y, page.width(), lineM.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineM.height();
        }
    }
    if (source.wasCancelled() && job.abandon) {
        job.abandon();
    }
    p.end();
    if (source.wasCancelled()) {
        if (error) {
            *error = QStringLiteral("输出已取消");
        }
        return -1;
    }
    if (!ok) {
        if (error) {
            *error = QStringLiteral("打印机不能换页");
        }
        return -1;
    }
    // The count of sheets actually started, including the footer-only sheet.
    return pageNo;
}

} // namespace lendora::reports
