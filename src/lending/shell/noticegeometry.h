#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace lendora::shell {

// The notice window was drawn in twips; Qt works in device-independent pixels, which are the
// 96-dpi pixels of that era: 15 twips each.
inline constexpr int TwipsPerPixel = 15;

// Rounds to the nearest pixel.
int twipsToPixels(double twips);

// Sizes and distances of the notice window, in twips.
namespace twips {
inline constexpr int BackgroundWidth = 2355;
inline constexpr int BackgroundHeight = 1875;
inline constexpr int LabelLeftMargin = 150;
inline constexpr int LabelTop = 360;         // below the close picture's row
inline constexpr int LabelBottomSpace = 200; // kept under a label that outgrows the background
inline constexpr int ClosePictureTop = 90;
inline constexpr int ClosePictureSize = 210;
inline constexpr int OkButtonWidth = 1050;
inline constexpr int OkButtonHeight = 375;
inline constexpr int OkButtonSpace = 120;   // above and below the Ok button
inline constexpr int StartHeight = 90;      // the window's height before it grows
inline constexpr int ScreenEdgeSpace = 200; // between the window and the working area's edges
inline constexpr int GrowStep = 10;
inline constexpr int ShrinkStep = 5;
inline constexpr int ShrinkEndHeight = 120;
} // namespace twips

// The text as the notice shows it: four spaces before it unless it already begins with two.
QString noticeDisplayText(const QString& text);

// How much wider than usual the background gets for a shown text of `length` characters:
// 1.8 over 90, 1.5 over 60, 1.3 over 30, else 1.
double noticeWidthFactor(qsizetype length);

// Where the parts of one notice sit, in pixels, relative to the background's top left corner.
struct NoticeLayout {
    QSize background;
    QRect label;
    QRect closePicture;
    QRect okButton; // null unless the notice has an Ok button
};

// Lays out a notice for its shown text (see noticeDisplayText). `labelHeightForWidth` answers how
// high the word-wrapped text is at a given label width. The background keeps its usual height
// unless the label (and the Ok button below it, when `withOk`) reaches past its bottom.
NoticeLayout layoutNotice(const QString& shownText, bool withOk, const std::function<int(int)>& labelHeightForWidth);

// Where one notice window starts and where its growth ends, in screen pixels.
struct NoticePlacement {
    QRect start; // the window as first shown: StartHeight high
    QRect full;  // the fully grown window: the background plus the frame
};

// Places a notice of `slot` (1..4) for a background of `background` pixels in the screen's working
// area `workArea`. The window keeps ScreenEdgeSpace off the right edge and the bottom of the working
// area; each slot above the first is raised by a whole window height. `frame` is what the window
// frame adds to the background (nothing for the borderless notice).
NoticePlacement placeNotice(const QRect& workArea, QSize background, int slot, QSize frame = QSize(0, 0));

} // namespace lendora::shell
