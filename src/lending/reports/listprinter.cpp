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
        return ++seen < kMeasureRows;
    });
    return widths;
}

} // namespace

ListPageLayout ListPrinter::layout(qint64 rows, double available, double firstExtra, double rowHeight,
                                   double footerBlock) {
    ListPageLayout out;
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
    }
    return out;
}

bool ListPrinter::prefersLandscape(const TableSource& source, const QFont& font) {
    const QFontMetricsF body(sized(font, kBodyPt));
    const QFontMetricsF head(sized(font, kBodyPt, true));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double pxPerPt = (screen ? screen->logicalDotsPerInchY() : 96.0) / 72.0;
    double total = 0;
    for (double w : naturalWidths(source, body, head, 8 * pxPerPt)) {
        total += w;
    }
    // An upright A4 page with 15 mm margins leaves 180 mm.
    return total / pxPerPt > 180.0 / 25.4 * 72.0 * 1.05;
}

int ListPrinter::print(QPagedPaintDevice* device, const TableSource& source, const ListPrintJob& job, QString* error) {
    QPainter p;
    if (!device || !p.begin(device)) {
        if (error) {
            *error = QStringLiteral("打印机不能使用");
        }
        return -1;
    }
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
    const double rowH = bodyM.height() + 2 * pad;
    const double titleBlock = titleM.height() + 6 * unit;
    const double footStrip = lineM.height() + 6 * unit;
    const double headerBlock = job.headerLines.isEmpty() ? 0 : job.headerLines.size() * lineM.height() + 4 * unit;
    const double footerBlock = job.footerLines.isEmpty() ? 0 : job.footerLines.size() * lineM.height() + 6 * unit;
    const double available = page.height() - titleBlock - footStrip - rowH; // the header row on every page
    const ListPageLayout lay = layout(source.rowCount(), available, headerBlock, rowH, footerBlock);

    const QList<ExportColumn> columns = source.columns();
    QList<double> widths = naturalWidths(source, bodyM, headM, 2 * pad + 2 * unit);
    double total = 0;
    for (double w : widths) {
        total += w;
    }
    if (total > 0) {
        for (double& w : widths) {
            w = w * page.width() / total;
        }
    }

    int pageNo = 1;
    double y = 0;
    auto pageText = [&](int n) {
        return QStringLiteral("共%1页;第%2页").arg(lay.pages).arg(n);
    };
    auto drawFoot = [&](int n) {
        p.setFont(lineFont);
        p.setPen(Qt::black);
        const QRectF foot(0, page.height() - lineM.height(), page.width(), lineM.height());
        QString left;
        if (!job.operatorName.isEmpty()) {
            left = QStringLiteral("制表: ") + job.operatorName + QStringLiteral("    ");
        }
        left += QStringLiteral("打印日期: ") + job.printDate.toString(QStringLiteral("yyyy-MM-dd"));
        p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, left);
        p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, pageText(n));
    };
    auto drawRow = [&](const QStringList& cells, bool header) {
        double x = 0;
        p.setFont(header ? head : body);
        for (qsizetype c = 0; c < widths.size(); ++c) {
            const QRectF cell(x, y, widths.at(c), rowH);
            if (header) {
                p.fillRect(cell, QColor(192, 192, 192));
            }
            p.setPen(QPen(Qt::black, 0.5 * unit));
            p.drawRect(cell);
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            const QString text = (header ? headM : bodyM).elidedText(cells.value(c), Qt::ElideRight, inner.width());
            const bool right = !header && c < columns.size() && isNumericKind(columns.at(c).kind);
            p.drawText(inner,
                       (header  ? Qt::AlignHCenter
                        : right ? Qt::AlignRight
                                : Qt::AlignLeft) |
                           Qt::AlignVCenter,
                       text);
            x += widths.at(c);
        }
        y += rowH;
    };
    QStringList headerCells;
    for (const ExportColumn& c : columns) {
        headerCells << c.title;
    }
    auto startPage = [&](int n) {
        y = 0;
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, page.width(), titleM.height()), Qt::AlignHCenter | Qt::AlignVCenter, job.title);
        y = titleBlock;
        if (n == 1 && !job.headerLines.isEmpty()) {
            p.setFont(lineFont);
            for (const QString& line : job.headerLines) {
                p.drawText(QRectF(0, y, page.width(), lineM.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += lineM.height();
            }
            y += 4 * unit;
        }
        drawRow(headerCells, true);
        drawFoot(n);
    };

    startPage(1);
    int onPage = 0;
    bool ok = true;
    source.forEachRow([&](const QStringList& row) {
        const int capacity = pageNo == 1 ? lay.rowsFirstPage : lay.rowsPerPage;
        if (onPage >= capacity) {
            if (!device->newPage()) {
                ok = false;
                return false;
            }
            ++pageNo;
            onPage = 0;
            startPage(pageNo);
        }
        drawRow(row, false);
        ++onPage;
        return true;
    });
    if (ok && !job.footerLines.isEmpty()) {
        if (y + footerBlock > page.height() - footStrip && device->newPage()) {
            ++pageNo;
            y = 0;
            p.setFont(titleFont);
            p.drawText(QRectF(0, 0, page.width(), titleM.height()), Qt::AlignHCenter | Qt::AlignVCenter, job.title);
            y = titleBlock;
            drawFoot(pageNo);
        }
        y += 6 * unit;
        p.setFont(lineFont);
        p.setPen(Qt::black);
        for (const QString& line : job.footerLines) {
            p.drawText(QRectF(0, y, page.width(), lineM.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineM.height();
        }
    }
    p.end();
    if (!ok) {
        if (error) {
            *error = QStringLiteral("打印机不能换页");
        }
        return -1;
    }
    return pageNo;
}

} // namespace lendora::reports
