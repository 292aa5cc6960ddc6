/*
 * Lays out and paints label sheets on any paint device, working in millimetres and converting to
 * device units through Page, whose scale is taken from the device's logical DPI. paintPage works
 * out which records fall on a given sheet from the template's positions per sheet and start
 * position, then paintItem or paintCard draws each record into its slot's rectangle. Text goes
 * through fitLines, which shrinks a font until every line fits its box, and barcodes come from
 * encodeBarcode and paintBars. paintPages is the shared path for PDF and printer output: it checks
 * problem() first, sets the page size and zero margins, then paints every sheet. writePdf wraps it
 * in a QSaveFile that is committed only on success, and renderPage paints one sheet into an image.
 */
#include "lending/reports/labels/labelrenderer.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lendora::reports::labels {

namespace {

// 72 points per inch over 25.4 mm per inch, about 2.835 points per mm; sizedFont uses it to turn a
// height in mm into a point size.
constexpr double kPointsPerMm = 72.0 / 25.4;
// Module width above which a longer symbol gains nothing at a scanner.
constexpr double kMaxModuleMm = 0.5;

// Device units per mm from the horizontal logical DPI; a 600 dpi PDF writer gives 600 / 25.4 ≈
// 23.6 units per mm. Page applies this one factor to both axes.
double dotsPerMm(const QPaintDevice* device) {
    return device->logicalDpiX() / 25.4;
}

// Millimetres on the page to device units.
struct Page {
    // Device units per millimetre; 1 leaves lengths in millimetres.
    double scale = 1;
    QRectF rect(const QRectF& mm) const {
        return {mm.x() * scale, mm.y() * scale, mm.width() * scale, mm.height() * scale};
    }
};

// The point size is floored at 0.5 so a zero or tiny box still gives a usable font. The measured
// line height can differ from the height asked for, which is why fitLines measures rather than
// assumes.
QFont sizedFont(double heightMm) {
    QFont font = labelFont();
    font.setPointSizeF(qMax(0.5, heightMm * kPointsPerMm));
    return font;
}

// Draws lines fitted into `boxMm`, each centred (or left-aligned) on its own line, the block
// centred vertically.
void drawFitted(QPainter& painter, const Page& page, const QStringList& lines, const QRectF& boxMm, double maxHeightMm,
                Qt::Alignment horizontal = Qt::AlignHCenter) {
    // A box with no width or height has nothing to fit into, so nothing is drawn.
    if (lines.isEmpty() || boxMm.width() <= 0 || boxMm.height() <= 0) {
        return;
    }
    const FittedText fit = fitLines(lines, boxMm.size(), maxHeightMm, painter.device());
    painter.setFont(fit.font);
    const double blockMm = fit.lineHeightMm * lines.size();
    // Centres the block: a box at top 10 with height 8 holding two 3 mm lines has a 6 mm block, so
    // the first line starts at 11.
    double y = boxMm.top() + (boxMm.height() - blockMm) / 2;
    for (const QString& line : lines) {
        // Each line gets a rect one fitted line tall; TextDontClip keeps glyphs that overhang that
        // rect from being cut.
        painter.drawText(page.rect(QRectF(boxMm.left(), y, boxMm.width(), fit.lineHeightMm)),
                         int(horizontal | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine), line);
        y += fit.lineHeightMm;
    }
}

} // namespace

// Qt tries the families in order for each glyph, so digits and Latin call numbers come from the
// first face and CJK characters fall back to the next faces that have them.
QFont labelFont() {
    QFont font(u"DejaVu Sans"_s);
    font.setFamilies({u"DejaVu Sans"_s, u"Noto Sans CJK SC"_s, u"WenQuanYi Zen Hei"_s, u"Sans Serif"_s});
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

FittedText fitLines(const QStringList& lines, const QSizeF& boxMm, double maxHeightMm, QPaintDevice* device) {
    FittedText fit;
    const double scale = dotsPerMm(device);
    // At least 1 so an empty list does not divide the box height by zero.
    const qsizetype count = qMax<qsizetype>(1, lines.size());
    // Starts at the smaller of the cap and an equal share of the height: a 20 mm box, 3 lines and
    // a 10 mm cap start at 6.67 mm.
    double height = qMin(maxHeightMm, boxMm.height() / double(count));
    // Each try measures the real glyphs; a few steps bring the widest line under the width.
    for (int attempt = 0; attempt < 40; ++attempt) {
        fit.font = sizedFont(height);
        const QFontMetricsF metrics(fit.font, device);
        double widest = 0;
        for (const QString& line : lines) {
            widest = qMax(widest, metrics.horizontalAdvance(line) / scale);
        }
        fit.lineHeightMm = metrics.height() / scale;
        fit.widestMm = widest;
        const bool fitsWidth = widest <= boxMm.width();
        const bool fitsHeight = fit.lineHeightMm * count <= boxMm.height();
        // Stops once both directions fit, or below 0.2 mm so an impossible box still returns the
        // last font tried; after 40 tries the last measurement is returned whether or not it fits.
        if ((fitsWidth && fitsHeight) || height < 0.2) {
            break;
        }
        // Each step shrinks by at least 3 %, or straight to the ratio that would just fit with 1 %
        // to spare: a 50 mm line in a 40 mm box gives 0.8 × 0.99 = 0.792, so 6.67 mm becomes 5.28
        // mm.
        double ratio = 0.97;
        if (!fitsWidth && widest > 0) {
            ratio = qMin(ratio, boxMm.width() / widest * 0.99);
        }
        if (!fitsHeight && fit.lineHeightMm > 0) {
            ratio = qMin(ratio, boxMm.height() / (fit.lineHeightMm * count) * 0.99);
        }
        height *= ratio;
    }
    return fit;
}

LabelSheets::LabelSheets(LabelJob job, QList<ItemLabel> items)
    : m_job(std::move(job))
    , m_items(std::move(items)) {}

LabelSheets::LabelSheets(LabelJob job, QList<ReaderCard> cards)
    : m_job(std::move(job))
    , m_cards(std::move(cards)) {
    // Forcing the card kind makes labelCount and paintPage read m_cards. The item constructor
    // keeps the job's kind, so items given with a ReaderCard job count as zero labels.
    m_job.kind = LabelKind::ReaderCard;
}

int LabelSheets::labelCount() const {
    return int(m_job.kind == LabelKind::ReaderCard ? m_cards.size() : m_items.size());
}

int LabelSheets::pageCount() const {
    // sheetCount includes the positions skipped before the start.
    return sheetCount(m_job.sheet, labelCount(), m_job.start);
}

QString LabelSheets::problem() const {
    if (const QString p = m_job.sheet.problem(); !p.isEmpty()) {
        return p;
    }
    // Checked after the sheet itself, so a bad template is reported even when there are no
    // records.
    if (labelCount() == 0) {
        return u"没有要打印的记录"_s;
    }
    // Spine labels carry no barcode, so their numbers are not encoded.
    if (m_job.kind == LabelKind::Spine) {
        return {};
    }
    // Only one of the two lists is filled by either constructor, so gathering both yields the
    // numbers that will be printed.
    QStringList numbers;
    for (const ItemLabel& item : m_items) {
        numbers << item.number;
    }
    for (const ReaderCard& card : m_cards) {
        numbers << card.number;
    }
    // Encoding every number up front refuses the whole job on the first number the symbology
    // cannot hold, rather than printing some labels without bars.
    for (const QString& number : numbers) {
        if (const BarcodeOutcome encoded = encodeBarcode(number, m_job.symbology); !encoded) {
            return encoded.error;
        }
    }
    return {};
}

void LabelSheets::paintPage(QPainter& painter, int page) const {
    const int count = labelCount();
    // At least 1 so a template with no positions still gives page arithmetic a step.
    const int perSheet = qMax(1, m_job.sheet.perSheet());
    const int start = clampedStart(m_job.sheet, m_job.start);
    // Labels of this sheet: positions page*perSheet .. +perSheet, less the skipped ones.
    const int first = qMax(0, page * perSheet - (start - 1));
    const int last = qMin(count, (page + 1) * perSheet - (start - 1));
    painter.save();
    // Shape antialiasing is off so bars and rules keep hard edges; text stays antialiased.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    for (int i = first; i < last; ++i) {
        // slotOf turns the record index and start into this record's rectangle on the sheet.
        const LabelSlot slot = slotOf(m_job.sheet, i, start);
        if (m_job.kind == LabelKind::ReaderCard) {
            paintCard(painter, m_cards.at(i), slot.rectMm);
        } else {
            paintItem(painter, m_items.at(i), slot.rectMm);
        }
    }
    painter.restore();
}

void LabelSheets::paintNumberedBarcode(QPainter& painter, const QString& number, const QRectF& barsMm,
                                       const QRectF& textMm) const {
    const Page page{dotsPerMm(painter.device())};
    // Bars are painted only when the number encodes; the number itself is drawn either way.
    // Modules are capped at kMaxModuleMm in device units.
    if (const BarcodeOutcome encoded = encodeBarcode(number, m_job.symbology)) {
        paintBars(painter, *encoded.bars, page.rect(barsMm), kMaxModuleMm * page.scale);
    }
    drawFitted(painter, page, {number}, textMm, textMm.height());
}

void LabelSheets::paintItem(QPainter& painter, const ItemLabel& item, const QRectF& rect) const {
    const Page page{dotsPerMm(painter.device())};
    // Padding is 7 % of the label height, kept between 0.8 and 2 mm: 37 mm gives 2.0, 21.2 mm
    // gives about 1.48.
    const double pad = qBound(0.8, rect.height() * 0.07, 2.0);
    const QRectF inner = rect.adjusted(pad, pad, -pad, -pad);
    const double w = inner.width();
    const double h = inner.height();
    switch (m_job.kind) {
    case LabelKind::Barcode: {
        // The number strip is 22 % of the inner height within 2 to 4 mm, with 0.4 mm above it: a
        // 25.4 mm label has pad 1.78, inner height 21.84, a 4 mm strip and bars 17.44 mm tall.
        const double text = qBound(2.0, h * 0.22, 4.0);
        paintNumberedBarcode(painter, item.number, QRectF(inner.left(), inner.top(), w, h - text - 0.4),
                             QRectF(inner.left(), inner.bottom() - text, w, text));
        break;
    }
    case LabelKind::BarcodeTitle: {
        const double line = qBound(1.8, h * 0.17, 3.5);
        const bool withSite = !item.site.isEmpty();
        // The bottom reserves one line for the number and a second for the site when there is one.
        const double bottom = withSite ? 2 * line : line;
        // The title is shortened with "…" at a readable size rather than shrunk.
        const QFont titleFont = sizedFont(line * 0.85);
        const QFontMetricsF metrics(titleFont, painter.device());
        painter.setFont(titleFont);
        painter.drawText(page.rect(QRectF(inner.left(), inner.top(), w, line)),
                         int(Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine),
                         metrics.elidedText(item.title, Qt::ElideRight, w * page.scale));
        // Bars sit between the title line and the bottom lines, 0.3 mm from each.
        paintNumberedBarcode(painter, item.number,
                             QRectF(inner.left(), inner.top() + line + 0.3, w, h - line - bottom - 0.6),
                             QRectF(inner.left(), inner.bottom() - bottom, w, line));
        if (withSite) {
            drawFitted(painter, page, {item.site}, QRectF(inner.left(), inner.bottom() - line, w, line), line * 0.85);
        }
        break;
    }
    case LabelKind::Spine: {
        const QStringList lines = spineLines(item);
        QRectF body = inner;
        // With a library name the top 20 % holds it, a rule runs 0.3 mm below, and the call-number
        // lines start 0.8 mm below the name strip.
        if (!m_job.libraryName.isEmpty()) {
            const double head = h * 0.2;
            drawFitted(painter, page, {m_job.libraryName}, QRectF(inner.left(), inner.top(), w, head), head);
            painter.save();
            painter.setPen(QPen(Qt::black, 0.2 * page.scale));
            const double y = (inner.top() + head + 0.3) * page.scale;
            painter.drawLine(QPointF(inner.left() * page.scale, y), QPointF(inner.right() * page.scale, y));
            painter.restore();
            body.setTop(inner.top() + head + 0.8);
        }
        // The line cap divides the body by the line count but by at least 2, so a single line is
        // never taller than half the body.
        drawFitted(painter, page, lines, body, body.height() / qMax<qsizetype>(2, lines.size()));
        break;
    }
    // Cards are painted by paintCard, so this kind draws nothing here.
    case LabelKind::ReaderCard:
        break;
    }
}

void LabelSheets::paintCard(QPainter& painter, const ReaderCard& card, const QRectF& rect) const {
    const Page page{dotsPerMm(painter.device())};
    const double h = rect.height();
    const double pad = qBound(1.0, h * 0.05, 3.0);
    painter.save();
    painter.setPen(QPen(Qt::gray, 0.2 * page.scale));
    painter.setBrush(Qt::NoBrush);
    // Outlines the card's edge in grey with 3 mm corners.
    painter.drawRoundedRect(page.rect(rect), 3 * page.scale, 3 * page.scale);
    painter.restore();

    const QRectF inner = rect.adjusted(pad, pad, -pad, -pad);
    const double head = h * 0.14;
    const QString heading = m_job.libraryName.isEmpty() ? u"借书证"_s : m_job.libraryName + u" 借书证"_s;
    drawFitted(painter, page, {heading}, QRectF(inner.left(), inner.top(), inner.width(), head), head);

    const double bodyTop = inner.top() + head + 1;
    const double barsHeight = h * 0.2;
    const double numberHeight = h * 0.08;
    // From the bottom up: an 8 % number strip, a 20 % bar strip, then 0.8 mm before the text body.
    const double bodyBottom = inner.bottom() - barsHeight - numberHeight - 0.8;
    const double bodyHeight = bodyBottom - bodyTop;
    // The photo in the 3:4 of a card picture.
    const double photoW = qMin(inner.width() * 0.3, bodyHeight * 0.75);
    const QRectF photo(inner.left(), bodyTop, photoW, photoW / 0.75);
    QImage picture;
    if (!card.photo.isEmpty()) {
        // Bytes that do not decode give a null image and fall through to the empty frame, as no
        // photo does.
        picture = QImage::fromData(card.photo);
    }
    if (!picture.isNull()) {
        // Scaled to fit the frame without distortion and centred in it.
        const QSizeF fitted = QSizeF(picture.size()).scaled(photo.size(), Qt::KeepAspectRatio);
        const QRectF target(photo.left() + (photo.width() - fitted.width()) / 2,
                            photo.top() + (photo.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(page.rect(target), picture);
        painter.restore();
    } else {
        painter.save();
        painter.setPen(QPen(Qt::gray, 0.2 * page.scale));
        painter.drawRect(page.rect(photo));
        painter.restore();
        drawFitted(painter, page, {u"照片"_s}, photo, photo.height() * 0.15);
    }

    const QStringList lines{
        u"姓名：%1"_s.arg(card.name), u"类型：%1"_s.arg(card.type), u"部门：%1"_s.arg(card.department),
        u"有效期至：%1"_s.arg(card.validUntil.isValid() ? card.validUntil.toString(u"yyyy-MM-dd"_s) : QString())};
    const QRectF text(photo.right() + 2, bodyTop, inner.right() - photo.right() - 2, bodyHeight);
    // A cap of a fifth of the body leaves room around the four lines; the text starts 2 mm right
    // of the photo.
    drawFitted(painter, page, lines, text, text.height() / 5, Qt::AlignLeft);

    paintNumberedBarcode(painter, card.number,
                         QRectF(inner.left(), inner.bottom() - barsHeight - numberHeight, inner.width(), barsHeight),
                         QRectF(inner.left(), inner.bottom() - numberHeight, inner.width(), numberHeight));
}

namespace {

// Refuses before touching the device. ExactMatch keeps a custom page size from being snapped to a
// standard one, and zero margins make slot coordinates count from the paper edge.
RenderOutcome paintPages(const LabelSheets& sheets, QPagedPaintDevice& device) {
    RenderOutcome out;
    if (const QString problem = sheets.problem(); !problem.isEmpty()) {
        out.error = problem;
        return out;
    }
    device.setPageSize(QPageSize(sheets.pageSizeMm(), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device)) {
        out.error = u"不能开始打印"_s;
        return out;
    }
    const int pages = sheets.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            // A new page only between sheets, so no blank page follows the last.
            device.newPage();
        }
        sheets.paintPage(painter, page);
    }
    painter.end();
    out.ok = true;
    out.pages = pages;
    out.labels = sheets.labelCount();
    return out;
}

} // namespace

RenderOutcome paintAll(const LabelSheets& sheets, QPagedPaintDevice& device) {
    return paintPages(sheets, device);
}

RenderOutcome writePdf(const LabelSheets& sheets, const QString& path) {
    RenderOutcome out;
    if (const QString problem = sheets.problem(); !problem.isEmpty()) {
        out.error = problem;
        return out;
    }
    // The problem check before this line means a refused job never opens the file, leaving any
    // existing file at the path unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        out.error = u"不能写入文件 %1"_s.arg(QFileInfo(path).fileName());
        return out;
    }
    {
        // The writer lives in its own scope so it is gone before the file is committed or
        // cancelled.
        QPdfWriter writer(&file);
        // At 600 dpi one millimetre is about 23.6 device units.
        writer.setResolution(600);
        writer.setCreator(u"Lendora"_s);
        writer.setTitle(u"标签"_s);
        out = paintPages(sheets, writer);
    }
    if (!out) {
        // The temporary file is dropped, so a failed run leaves the path as it was.
        file.cancelWriting();
        return out;
    }
    // Commit moves the finished file into place; if that fails the result is reported as a write
    // failure.
    if (!file.commit()) {
        out.ok = false;
        out.error = u"不能写入文件 %1"_s.arg(QFileInfo(path).fileName());
    }
    return out;
}

QImage renderPage(const LabelSheets& sheets, int page, double dpi, bool outlines) {
    const QSizeF mm = sheets.pageSizeMm();
    // Pixels from millimetres and dpi, at least 1 each: 210 mm at 150 dpi is 210 / 25.4 × 150 =
    // 1240.16, rounded to 1240.
    const QSize pixels(qMax(1, int(std::lround(mm.width() / 25.4 * dpi))),
                       qMax(1, int(std::lround(mm.height() / 25.4 * dpi))));
    QImage image(pixels, QImage::Format_RGB32);
    // Setting the image's resolution makes its logical DPI equal `dpi`, so dotsPerMm inside the
    // painting code gets dpi / 25.4.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    if (outlines) {
        const Page scale{dpi / 25.4};
        painter.save();
        painter.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1, Qt::DashLine));
        const LabelTemplate& sheet = sheets.job().sheet;
        // Every position is outlined, skipped ones included, before the labels are painted over
        // them.
        for (int i = 0; i < sheet.perSheet(); ++i) {
            painter.drawRect(scale.rect(slotOf(sheet, i).rectMm));
        }
        painter.restore();
    }
    sheets.paintPage(painter, page);
    return image;
}

} // namespace lendora::reports::labels
