#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace lendora::reports::labels {

enum class Symbology {
    Code128, // the default: any printable ASCII, short for digits
    Code39,  // for older scanners: digits, capital letters and - . $ / + % space
};
// "code128", "code39".
QString symbologyName(Symbology symbology);
std::optional<Symbology> symbologyFromName(const QString& name);

// The bars of one symbol as zint encodes it, in modules (X dimensions): x from the symbol's left
// edge, without quiet zones or human-readable text.
struct BarcodeBars {
    QList<std::pair<double, double>> bars; // left edge and width of each dark bar
    double modules = 0;                    // the symbol's width
};

struct BarcodeOutcome {
    std::optional<BarcodeBars> bars;
    QString error; // zint's reason when the text cannot be encoded in this symbology
    explicit operator bool() const { return bars.has_value(); }
};

// Encodes `text` through zint. Refuses empty text and text the symbology cannot hold.
BarcodeOutcome encodeBarcode(const QString& text, Symbology symbology);

// Quiet zone on each side, in modules, that every symbol keeps clear inside its box.
constexpr double kQuietModules = 10;

// Draws `bars` centred in `box` (device units), bars as tall as the box, with quiet zones kept
// inside it; the module width is what fits, at most `maxModule`. Returns the width drawn.
double paintBars(QPainter& painter, const BarcodeBars& bars, const QRectF& box, double maxModule);

} // namespace lendora::reports::labels
