/*
 * Lays out and paints one page of a tabular report from a PagedResult: a header row, one page of
 * body rows, an optional totals row on the final page, grid rules, a frame, the title, free text
 * lines and a page counter. Column widths arrive as comma lists in twips and are turned into
 * screen pixels. Fonts are turned into pixel sizes, so the painter's scale sizes text along with
 * everything else. Paging follows from RowsPerPage and the result's row count, and only the
 * current page's rows are fetched. Column totals come from one full pass over the result and are
 * cached.
 */
#include "lending/reports/rsprinter.h"

#include "db/listfill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lendora::reports {

namespace {

// Widths, row height and corner radii are given in twips; dividing by this gives pixels at 96 per
// inch, so 1500 twips become 100 pixels.
constexpr double kTwipsPerPixel = 15.0;

// Empty parts are skipped and a part that is not a number reads as 0: "900, x,,1200" gives 900, 0,
// 1200.
QList<int> parseInts(const QString& text) {
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        out << part.trimmed().toInt();
    }
    return out;
}

} // namespace

void RsPrinter::ColWidthStr(const QString& widths) {
    ColWidths = parseInts(widths);
}

void RsPrinter::ColAlignStr(const QString& aligns) {
    ColAligns = parseInts(aligns);
}

QList<int> RsPrinter::printedColumns() const {
    QList<int> out;
    const int n = RowSource ? RowSource->columnCount() : static_cast<int>(ColFiled.size());
    for (int i = 0; i < n; ++i) {
        // A column past the end of ColFiled is printed, so an empty ColFiled prints every column
        // of the source.
        if (i >= ColFiled.size() || ColFiled.at(i)) {
            out << i;
        }
    }
    return out;
}

// The index of the last printed column in print order, or -1 when none is printed.
int RsPrinter::iColNum() const {
    return static_cast<int>(printedColumns().size()) - 1;
}

int RsPrinter::pageCount() const {
    const qint64 rows = rowCount();
    const int per = qMax(1, RowsPerPage);
    // Rounds up: 250 rows at 100 per page give 3 pages. A RowsPerPage below 1 counts as 1, and an
    // empty result gives 0 pages.
    return static_cast<int>((rows + per - 1) / per);
}

int RsPrinter::clampPage(int page) const {
    // Pages count from 1. With 0 pages, page 1 is still accepted, so an empty result draws a page
    // with only its header.
    return qBound(1, page, qMax(1, pageCount()));
}

qint64 RsPrinter::firstRowOf(int page) const {
    return qint64(clampPage(page) - 1) * qMax(1, RowsPerPage);
}

int RsPrinter::rowsOn(int page) const {
    // The rows left from the page's first row, capped at the page size: 250 rows at 100 per page
    // leave 50 on page 3.
    return static_cast<int>(qBound<qint64>(0, rowCount() - firstRowOf(page), qint64(qMax(1, RowsPerPage))));
}

QString RsPrinter::pageText(int page) const {
    return QStringLiteral("共%1页;第%2页").arg(pageCount()).arg(clampPage(page));
}

QFont RsPrinter::pixelFont(const QFont& font) const {
    // Points to screen pixels, so that the painter's scale sizes text with everything else.
    QFont f = font;
    // A point is 1/72 inch and a screen pixel 1/96 inch, so 12 pt becomes 16 px; the size is never
    // below 1.
    f.setPixelSize(qMax(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
    return f;
}

// The table starts below the bold title (its height plus 15) when the page has one, and one
// content line lower again when TitleLineLeft is set.
double RsPrinter::tableTop(int page) const {
    double top = PosTop;
    if (titleOnPage(page)) {
        QFont t = pixelFont(TitleFont);
        t.setBold(true);
        top += QFontMetricsF(t).height() + 15;
    }
    if (!TitleLineLeft.isEmpty()) {
        top += QFontMetricsF(pixelFont(ContentFont)).height();
    }
    return top;
}

QString RsPrinter::cellText(const QVariant& value, const ResultColumn& column) {
    if (value.isNull()) {
        return {};
    }
    // Money columns use Money's own text; other values go through db::displayText with the column
    // name.
    if (column.kind == ColumnKind::Money) {
        return Money::fromVariant(value).toString();
    }
    return db::displayText(value, column.name);
}

QStringList RsPrinter::sums() {
    // Totals already computed are returned without another pass over the result.
    if (m_sums) {
        return *m_sums;
    }
    QStringList out;
    if (!RowSource) {
        return out;
    }
    const QList<ResultColumn> cols = RowSource->columns();
    QList<Money> money(cols.size());
    QList<qint64> integers(cols.size(), 0);
    QList<double> numbers(cols.size(), 0.0);
    // One pass over every row of the result, not only the current page. Nulls are skipped, and
    // columns of other kinds get an empty text.
    RowSource->forEach([&](const QVariantList& row) {
        for (qsizetype c = 0; c < cols.size() && c < row.size(); ++c) {
            const QVariant& v = row.at(c);
            if (v.isNull()) {
                continue;
            }
            switch (cols.at(c).kind) {
            case ColumnKind::Money:
                money[c] += Money::fromVariant(v);
                break;
            case ColumnKind::Integer:
                integers[c] += v.toLongLong();
                break;
            case ColumnKind::Number:
                numbers[c] += v.toDouble();
                break;
            default:
                break;
            }
        }
        return true;
    });
    for (qsizetype c = 0; c < cols.size(); ++c) {
        switch (cols.at(c).kind) {
        case ColumnKind::Money:
            out << money.at(c).toString();
            break;
        case ColumnKind::Integer:
            out << QString::number(integers.at(c));
            break;
        case ColumnKind::Number:
            // 15 significant digits keep a double total free of the noise in its last binary
            // digits.
            out << QString::number(numbers.at(c), 'g', 15);
            break;
        default:
            out << QString();
            break;
        }
    }
    m_sums = out;
    return out;
}

bool RsPrinter::drawPage(QPainter& p, int page, double scale, double zoom, QString* error) {
    // FinalPage, CurX and CurY are reset first, so a failed draw leaves them at their start
    // values.
    FinalPage = false;
    CurX = CurY = 0;
    if (!RowSource) {
        if (error) {
            *error = QStringLiteral("没有当前记录!");
        }
        return false;
    }
    page = clampPage(page); // a page beyond the end shows the last page
    const QList<ResultColumn> cols = RowSource->columns();
    db::DbResult<QList<QVariantList>> rows = RowSource->fetch(firstRowOf(page), rowsOn(page));
    if (!rows) {
        if (error) {
            *error = rows.error().description;
        }
        return false;
    }

    p.save();
    // scale/zoom maps the pixel layout onto the device; every later coordinate is in those pixels.
    p.scale(scale / zoom, scale / zoom);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont content = pixelFont(ContentFont);
    QFont title = pixelFont(TitleFont);
    title.setBold(true);
    const QFontMetricsF cm(content);
    const QFontMetricsF tm(title);

    const QList<int> printed = printedColumns();
    QList<double> widths;
    for (int c : printed) {
        // A column without a width entry gets 1000 twips. A width of 0 or less keeps its entry, so
        // indices stay aligned with printed, but the column is neither drawn nor counted in the
        // right edge.
        widths << (c < ColWidths.size() ? ColWidths.at(c) : 1000) / kTwipsPerPixel;
    }
    const double rowH = RowHeight / kTwipsPerPixel;
    const double rx = RoundX / kTwipsPerPixel;
    const double ry = RoundY / kTwipsPerPixel;
    const double left = PosLeft;
    const double top = tableTop(page);

    // The table's right edge: every column with room, gaps between them.
    double right = left;
    for (double w : widths) {
        if (w > 0) {
            right += w + HSpace;
        }
    }
    // Drops the gap after the last drawn column. Widths of 100 and 50 px with an HSpace of 4 give
    // right = left + 154; with no drawn column, right equals left.
    right = qMax(left, right - HSpace);

    QPen gridPen(GridColor, GridWidth, GridStyle);
    gridPen.setCosmetic(false);
    auto box = [&](const QRectF& r, const QColor& fill) {
        QPainterPath path;
        path.addRoundedRect(r, rx, ry);
        p.fillPath(path, fill);
        if (GridPrint) {
            p.setPen(gridPen);
            p.drawPath(path);
        }
    };
    auto drawRow = [&](double y, const QStringList& texts, const QColor& fill, bool header) {
        double x = left;
        for (qsizetype i = 0; i < printed.size(); ++i) {
            const double w = widths.at(i);
            if (w <= 0) {
                continue;
            }
            const QRectF cell(x, y, w, rowH);
            box(cell, fill);
            p.setPen(TextColor);
            const QRectF inner = cell.adjusted(3, 0, -3, 0);
            const int c = printed.at(i);
            // Headers are always centred; a body cell is centred when its ColAligns entry is 1 and
            // left-aligned otherwise.
            int flags = header || (c < ColAligns.size() && ColAligns.at(c) == 1) ? Qt::AlignHCenter : Qt::AlignLeft;
            flags |= Qt::AlignVCenter;
            if (WordWrap && !header) {
                flags |= Qt::TextWordWrap;
            }
            p.save();
            // Clipping to the cell keeps long text from spilling into its neighbours.
            p.setClipRect(cell);
            p.drawText(inner, flags, texts.value(i));
            p.restore();
            x += w + HSpace;
        }
    };

    // Header row.
    p.setFont(content);
    QStringList names;
    for (int c : printed) {
        names << cols.value(c).name;
    }
    double y = top;
    drawRow(y, names, QColor(192, 192, 192), true);
    // Collects the bottom of each drawn row for the horizontal rules.
    QList<double> rowBottoms{y + rowH};
    y += rowH + VSpace;

    // Body.
    for (const QVariantList& values : rows.value()) {
        QStringList texts;
        for (int c : printed) {
            texts << cellText(values.value(c), cols.value(c));
        }
        drawRow(y, texts, FillColor, false);
        rowBottoms << y + rowH;
        y += rowH + VSpace;
    }
    // The totals row goes only on the page isFinal reports and only when bCalcSum is set. Its
    // first printed column shows 合计 in place of a total.
    FinalPage = isFinal(page);
    if (FinalPage && bCalcSum) {
        const QStringList all = sums();
        QStringList texts;
        for (qsizetype i = 0; i < printed.size(); ++i) {
            texts << (i == 0 ? QStringLiteral("合计") : all.value(printed.at(i)));
        }
        drawRow(y, texts, FillColor, false);
        rowBottoms << y + rowH;
        y += rowH + VSpace;
    }
    const double bottom = y - VSpace;

    // Rules and frame.
    QPen rule(GridColor, 1);
    p.setPen(rule);
    if (HorLines) {
        // Each rule sits in the middle of the gap below a row; the last row gets none.
        for (qsizetype i = 0; i + 1 < rowBottoms.size(); ++i) {
            const double ly = rowBottoms.at(i) + VSpace / 2;
            p.drawLine(QPointF(left, ly), QPointF(right, ly));
        }
    }
    if (VerLines) {
        double x = left;
        // Vertical rules fall in the middle of the gap after each drawn column except the last.
        for (qsizetype i = 0; i + 1 < widths.size(); ++i) {
            if (widths.at(i) <= 0) {
                continue;
            }
            x += widths.at(i) + HSpace;
            p.drawLine(QPointF(x - HSpace / 2, top), QPointF(x - HSpace / 2, bottom));
        }
    }
    if (BoarderPrint) {
        p.setPen(QPen(BoarderColor, BoarderWidth, BoarderStyle));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom))
                       .adjusted(-BoarderDistance, -BoarderDistance, BoarderDistance, BoarderDistance));
    }
    // The foot line and the page counter go below the frame when one is drawn.
    const double frameBottom = bottom + (BoarderPrint ? BoarderDistance : 0);

    // Title and the free lines.
    p.setPen(TextColor);
    if (titleOnPage(page) && !Title.isEmpty()) {
        p.setFont(title);
        const double tw = tm.horizontalAdvance(Title);
        double tx = (left + right) / 2 - tw / 2;
        // A title wider than the table is centred on the table but never starts left of 0.
        if (tx < left && right - left < tw) {
            tx = qMax(0.0, PosLeft + (right - left) / 2 - tw / 2);
        }
        p.drawText(QPointF(tx, PosTop + tm.ascent()), Title);
    }
    p.setFont(content);
    // The free lines sit 7 pixels below the title, or below PosTop on a page without one.
    const double underTitle = PosTop + (titleOnPage(page) ? tm.height() : 0) + 7;
    if (!TitleLineLeft.isEmpty()) {
        p.drawText(QPointF(left, underTitle + cm.ascent()), TitleLineLeft);
    }
    if (!TitleLineRight.isEmpty()) {
        p.drawText(QPointF(right - 30 - cm.horizontalAdvance(TitleLineRight), underTitle + cm.ascent()),
                   TitleLineRight);
    }
    const double foot = frameBottom + 5;
    if (!FootLine.isEmpty()) {
        p.drawText(QPointF(left, foot + cm.ascent()), FootLine);
    }
    const QString pt = pageText(page);
    // The page counter ends at the table's right edge.
    p.drawText(QPointF(right - cm.horizontalAdvance(pt), foot + cm.ascent()), pt);
    // CurX and CurY keep the table's right edge and the bottom of the foot line.
    CurX = right;
    CurY = foot + cm.height();
    p.restore();
    return true;
}

} // namespace lendora::reports
