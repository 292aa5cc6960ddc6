/*
 * Turns item numbers into bar geometry through zint and paints that geometry with QPainter.
 * encodeBarcode creates a zint symbol, encodes the UTF-8 text, asks zint for vector output and
 * keeps only the dark rectangles, rescaled to modules and shifted so that the leftmost bar starts
 * at zero. paintBars then scales those modules into a box. Failures come back as readable text in
 * BarcodeOutcome, with no bars.
 */
#include "lending/reports/labels/barcode.h"

#include <QPainter>

#include <zint.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace lendora::reports::labels {

namespace {

// Lets unique_ptr delete the zint symbol on every return path of encodeBarcode.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

QString symbologyName(Symbology symbology) {
    return symbology == Symbology::Code39 ? u"code39"_s : u"code128"_s;
}

std::optional<Symbology> symbologyFromName(const QString& name) {
    // Names match after trimming, lowercasing and dropping spaces, so "Code 128" reads as Code128;
    // any other name gives nullopt.
    const QString folded = name.trimmed().toLower().remove(u' ');
    if (folded == u"code128"_s) {
        return Symbology::Code128;
    }
    if (folded == u"code39"_s) {
        return Symbology::Code39;
    }
    return std::nullopt;
}

BarcodeOutcome encodeBarcode(const QString& text, Symbology symbology) {
    BarcodeOutcome out;
    if (text.isEmpty()) {
        out.error = u"编号为空，不能生成条码"_s;
        return out;
    }
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        out.error = u"条码库内存不足"_s;
        return out;
    }
    symbol->symbology = symbology == Symbology::Code39 ? BARCODE_CODE39 : BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    symbol->height = 50;
    const QByteArray data = text.toUtf8();
    const int encoded =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    if (encoded >= ZINT_ERROR) {
        out.error = u"编号“%1”不能编成%2条码: %3"_s.arg(
            text, symbology == Symbology::Code39 ? u"Code 39"_s : u"Code 128"_s, QString::fromUtf8(symbol->errtxt));
        return out;
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        out.error = QString::fromUtf8(symbol->errtxt);
        return out;
    }
    // The vector's scale: with scale 1 a module is two vector units wide.
    BarcodeBars bars;
    // Divides the vector's width by the symbol's width in modules: 140 vector units over 70
    // modules gives 2, the scale the comment above describes; a zero module width falls back to 1.
    const double unit = symbol->width > 0 ? double(symbol->vector->width) / symbol->width : 1.0;
    double left = -1;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next) {
        if (rect->colour > 0 && rect->colour != 7) {
            continue; // coloured or white areas are not bars
        }
        if (left < 0 || rect->x / unit < left) {
            left = rect->x / unit;
        }
        bars.bars.append({rect->x / unit, rect->width / unit});
    }
    if (bars.bars.isEmpty()) {
        out.error = u"条码库没有生成条码"_s;
        return out;
    }
    double right = 0;
    // Shifts every bar so that the leftmost starts at 0; the symbol's width in modules is then the
    // right edge of the furthest bar.
    for (auto& [x, width] : bars.bars) {
        x -= left;
        right = qMax(right, x + width);
    }
    bars.modules = right;
    out.bars = bars;
    return out;
}

// Draws nothing and returns 0 when there are no modules or the box is empty. Box 300 wide, 80
// modules, maxModule 5: 300/(80+20)=3, so the module is 3, the drawn width is 240, and 30 is left
// clear on each side; save and restore keep the caller's pen and brush.
double paintBars(QPainter& painter, const BarcodeBars& bars, const QRectF& box, double maxModule) {
    if (bars.modules <= 0 || box.width() <= 0 || box.height() <= 0) {
        return 0;
    }
    const double module = qMin(maxModule, box.width() / (bars.modules + 2 * kQuietModules));
    const double width = module * bars.modules;
    const double left = box.left() + (box.width() - width) / 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const auto& [x, w] : bars.bars) {
        painter.drawRect(QRectF(left + x * module, box.top(), w * module, box.height()));
    }
    painter.restore();
    return width;
}

} // namespace lendora::reports::labels
