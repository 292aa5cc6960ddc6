#pragma once

#include "db/database.h"
#include "lending/reports/pagedresult.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <optional>

class QPainter;

namespace lendora::reports {

// Prints a result as a ruled table, page by page, on any QPainter surface (the preview's picture,
// a printer, a PDF writer). Lengths are in screen pixels (96 per inch) or twips (15 per pixel) as
// the property says; the surface is drawn at `scale` device pixels per screen pixel divided by the
// zoom factor. Rows are fetched a page at a time; the "合计" sums are read once over the result.
class RsPrinter {
public:
    RsPrinter() = default;
    Q_DISABLE_COPY_MOVE(RsPrinter)

    // Properties, named as the designer has always named them.
    PagedResult* RowSource = nullptr;
    QList<bool> ColFiled; // printed or not, per result column
    QList<int> ColWidths; // twips per result column (ColWidthStr)
    QList<int> ColAligns; // 0 left, 1 centred (ColAlignStr)
    double PosLeft = 50;  // pixels
    double PosTop = 50;   // pixels
    double HSpace = 5;    // pixels between columns
    double VSpace = 5;    // pixels between rows
    int RowHeight = 250;  // twips
    int RowsPerPage = 30;
    bool GridPrint = true;
    QColor GridColor = Qt::black;
    Qt::PenStyle GridStyle = Qt::SolidLine;
    int GridWidth = 1;
    int RoundX = 0; // twips
    int RoundY = 0; // twips
    bool BoarderPrint = true;
    QColor BoarderColor = Qt::black;
    Qt::PenStyle BoarderStyle = Qt::SolidLine;
    int BoarderWidth = 1;
    double BoarderDistance = 12; // pixels
    bool HorLines = false;
    bool VerLines = false;
    bool WordWrap = true;
    QColor TextColor = Qt::black;
    QColor FillColor = Qt::white;
    bool bCalcSum = true;

    // The free lines and fonts the designer sets.
    QString Title;
    QString TitleLineLeft;  // under the title, left ("打印时间:" + date)
    QString TitleLineRight; // under the title, ending 30 pixels before the table's right edge ("制表:")
    QString FootLine;       // under the table ("说明")
    bool TitleOnFirstPageOnly = false;
    QFont TitleFont;   // bold; point size = the title size
    QFont ContentFont; // point size = the content size

    // Read-only results of the last drawPage.
    double CurX = 0;
    double CurY = 0;
    bool FinalPage = false;

    void ColWidthStr(const QString& widths);
    void ColAlignStr(const QString& aligns);
    // Index of the last printed column (count of printed columns − 1).
    int iColNum() const;
    QList<int> printedColumns() const;

    // Page arithmetic.
    qint64 rowCount() const { return RowSource ? RowSource->rowCount() : 0; }
    int pageCount() const; // rows / rows per page, rounded up; 0 without rows
    int clampPage(int page) const;
    qint64 firstRowOf(int page) const; // 0-based
    int rowsOn(int page) const;
    bool isFinal(int page) const { return clampPage(page) >= pageCount(); }
    // "共" + pages + "页;第" + n + "页".
    QString pageText(int page) const;
    // Top of the table in screen pixels: the top margin, the title's height + 15 when the title is
    // printed on this page, the left line's height when it is not empty.
    double tableTop(int page) const;
    bool titleOnPage(int page) const { return !TitleOnFirstPageOnly || clampPage(page) == 1; }

    // The "合计" row's texts per result column (empty for columns that are not numbers).
    QStringList sums();
    void resetSums() { m_sums.reset(); }

    // Draws page `page` with painter `p`; `scale` device pixels per screen pixel (1 on the preview,
    // printer dpi / 96 on paper), `zoom` the preview's factor. Returns false with `error` set when
    // the rows could not be read.
    bool drawPage(QPainter& p, int page, double scale = 1.0, double zoom = 1.0, QString* error = nullptr);

    // Text of a value as the table prints it: money "0.00", null empty.
    static QString cellText(const QVariant& value, const ResultColumn& column);

private:
    QFont pixelFont(const QFont& font) const;

    std::optional<QStringList> m_sums;
};

} // namespace lendora::reports
