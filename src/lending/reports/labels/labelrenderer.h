#pragma once

#include "lending/reports/labels/barcode.h"
#include "lending/reports/labels/labelrecords.h"
#include "lending/reports/labels/labeltemplate.h"

#include <QFont>
#include <QImage>
#include <QList>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace lendora::reports::labels {

// One run of labels or cards: the sheet, what each label holds, the symbology and the position on
// the first sheet to start at.
struct LabelJob {
    LabelTemplate sheet = presetTemplates().first();
    LabelKind kind = LabelKind::Barcode;
    Symbology symbology = Symbology::Code128;
    int start = 1;
    QString libraryName; // the spine label's top line and the card's heading; empty: none
};

// The font labels are printed in: a Latin face for numbers and call numbers (its glyphs map back to
// their characters in a PDF), then a CJK face for titles and names.
QFont labelFont();

// Text fitted into a box: the largest font, at most `maxHeightMm` tall per line, at which every
// line is no wider than the box and all lines together no taller than it. Text shrinks, it is
// never cut. Lengths in millimetres, measured on `device`.
struct FittedText {
    QFont font;
    double lineHeightMm = 0;
    double widestMm = 0;
};
FittedText fitLines(const QStringList& lines, const QSizeF& boxMm, double maxHeightMm, QPaintDevice* device);

// The sheets of one job, painted page by page on any device: a PDF, a printer or an image.
class LabelSheets {
public:
    LabelSheets(LabelJob job, QList<ItemLabel> items);
    LabelSheets(LabelJob job, QList<ReaderCard> cards);

    const LabelJob& job() const { return m_job; }
    int labelCount() const;
    int pageCount() const;
    // Empty when every label can be printed; otherwise the first reason it cannot (a sheet that does
    // not fit its page, a number the symbology cannot hold, a job with nothing to print).
    QString problem() const;

    // Paints sheet `page` (0-based) with the page's top-left corner at the device's origin.
    void paintPage(QPainter& painter, int page) const;
    // The page size the device must have.
    QSizeF pageSizeMm() const { return m_job.sheet.pageMm; }

private:
    void paintItem(QPainter& painter, const ItemLabel& item, const QRectF& rect) const;
    void paintCard(QPainter& painter, const ReaderCard& card, const QRectF& rect) const;
    void paintNumberedBarcode(QPainter& painter, const QString& number, const QRectF& barsMm,
                              const QRectF& textMm) const;

    LabelJob m_job;
    QList<ItemLabel> m_items;
    QList<ReaderCard> m_cards;
};

struct RenderOutcome {
    bool ok = false;
    QString error;
    int pages = 0;
    int labels = 0;
    explicit operator bool() const { return ok; }
};

// Every sheet to a PDF at `path`, written whole under a temporary name first.
RenderOutcome writePdf(const LabelSheets& sheets, const QString& path);
// Every sheet to an open paged device (a printer set up by the print dialog): page size and
// margins are set from the sheet.
RenderOutcome paintAll(const LabelSheets& sheets, QPagedPaintDevice& device);
// One sheet as an image at `dpi` (the window's preview, review pictures). With `outlines` every
// position of the sheet is outlined in grey, so that a preview shows the skipped positions and
// the label edges; printed sheets carry none.
QImage renderPage(const LabelSheets& sheets, int page, double dpi, bool outlines = false);

} // namespace lendora::reports::labels
