/*
 * Turns the notice's twip measures into pixel rectangles. layoutNotice sizes the background around
 * the wrapped text, the close cross and the optional Ok button, using noticeWidthFactor on the
 * indented text that noticeDisplayText gives. placeNotice then puts the resulting window in the
 * lower right corner of the working area and raises it by whole window heights for its slot.
 */
#include "lending/shell/noticegeometry.h"

#include <QtMath>

namespace lendora::shell {

int twipsToPixels(double twips) {
    // qRound rounds to the nearest whole pixel: 2355 twips give exactly 157 pixels, and 200 twips
    // (13.33) give 13.
    return qRound(twips / TwipsPerPixel);
}

QString noticeDisplayText(const QString& text) {
    if (text.startsWith(QLatin1String("  "))) {
        return text;
    }
    return QLatin1String("    ") + text;
}

double noticeWidthFactor(qsizetype length) {
    if (length > 90) {
        return 1.8;
    }
    if (length > 60) {
        return 1.5;
    }
    if (length > 30) {
        return 1.3;
    }
    return 1.0;
}

NoticeLayout layoutNotice(const QString& shownText, bool withOk, const std::function<int(int)>& labelHeightForWidth) {
    NoticeLayout layout;
    // The length counts the indent as well. A 36-character text shows as 40 characters, so the
    // width is 2355 * 1.3 = 3061.5 twips, or 204 pixels.
    const int width = twipsToPixels(twips::BackgroundWidth * noticeWidthFactor(shownText.size()));
    int height = twipsToPixels(twips::BackgroundHeight);

    const int margin = twipsToPixels(twips::LabelLeftMargin);
    const int labelWidth = width - 2 * margin;
    const int labelTop = twipsToPixels(twips::LabelTop);
    // qMax keeps a negative answer from the callback from giving the label a negative height.
    layout.label = QRect(margin, labelTop, labelWidth, qMax(0, labelHeightForWidth(labelWidth)));
    const int labelBottom = layout.label.y() + layout.label.height();
    // With the default measures the label starts at 24 pixels and the background is 125 high. A
    // label more than 101 pixels high therefore stretches the background to the label's bottom
    // plus 13.
    if (labelBottom > height) {
        height = labelBottom + twipsToPixels(twips::LabelBottomSpace);
    }

    const int labelRight = layout.label.x() + layout.label.width();
    const int closeSize = twipsToPixels(twips::ClosePictureSize);
    // The cross lines up with the label's right edge, not the background's.
    layout.closePicture = QRect(labelRight - closeSize, twipsToPixels(twips::ClosePictureTop), closeSize, closeSize);

    if (withOk) {
        // The button sits in the bottom right corner; a long text pushes the bottom down so that the
        // button never covers it.
        const QSize ok(twipsToPixels(twips::OkButtonWidth), twipsToPixels(twips::OkButtonHeight));
        const int space = twipsToPixels(twips::OkButtonSpace);
        // The Ok button is 25 high with 8 above and below it. For a 40-pixel label the bottom is
        // 24 + 40 + 8 + 25 + 8 = 105, under 125, so the height stays 125 and the button's top is
        // 125 - 8 - 25 = 92.
        height = qMax(height, labelBottom + space + ok.height() + space);
        layout.okButton = QRect(QPoint(labelRight - ok.width(), height - space - ok.height()), ok);
    }

    layout.background = QSize(width, height);
    return layout;
}

NoticePlacement placeNotice(const QRect& workArea, QSize background, int slot, QSize frame) {
    const int width = background.width() + frame.width();
    const int fullHeight = background.height() + frame.height();
    const int edge = twipsToPixels(twips::ScreenEdgeSpace);
    const int startHeight = twipsToPixels(twips::StartHeight);

    const int left = workArea.x() + workArea.width() - width - edge;
    // For a 157 x 125 background in a 1920 x 1040 working area at the origin, left is 1920 - 157 -
    // 13 = 1750. In slot 2 the bottom is 1040 - 13 - 125 = 902.
    const int bottom = workArea.y() + workArea.height() - edge - (slot - 1) * fullHeight;

    NoticePlacement placement;
    // start is the bottom strip of full (6 pixels high), so growing moves only the top edge
    // upward.
    placement.start = QRect(left, bottom - startHeight, width, startHeight);
    placement.full = QRect(left, bottom - fullHeight, width, fullHeight);
    return placement;
}

} // namespace lendora::shell
