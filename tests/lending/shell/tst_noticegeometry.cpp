/*
 * Tests the pure geometry behind a notice window: twips turned into pixels, the spaces put before
 * a text, the width chosen from the text length, the layout of background, label, close picture
 * and OK button, and the place on the working area for a slot. layoutNotice gets the label height
 * from a callback that is given the label width, so these tests pass fixed heights instead of
 * measuring fonts. Each expected pixel value below can be traced through the constants checked in
 * twipsBecomePixels.
 */
#include "lending/shell/noticegeometry.h"

#include <QTest>

using namespace lendora::shell;
using namespace Qt::StringLiterals;

namespace {

// A text of the given length made of one repeated character, so only its length matters.
QString textOf(int length, QChar fill = QChar(u'书')) {
    return QString(length, fill);
}

// A label whose text needs the same height at every width.
auto fixedHeight(int height) {
    // Ignores the width it is given, so the label height is fixed whatever width the layout asks
    // for.
    return [height](int) {
        return height;
    };
}

} // namespace

class tst_NoticeGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twipsBecomePixels();
    void fourSpacesUnlessTwoAreThere_data();
    void fourSpacesUnlessTwoAreThere();
    void widthFollowsTextLength_data();
    void widthFollowsTextLength();
    void backgroundGrowsUnderALongLabel_data();
    void backgroundGrowsUnderALongLabel();
    void okButtonSitsBelowTheText_data();
    void okButtonSitsBelowTheText();
    void closePictureAtTheLabelsRightEdge();
    void slotsStackUpFromTheBottomRightCorner_data();
    void slotsStackUpFromTheBottomRightCorner();
};

void tst_NoticeGeometry::twipsBecomePixels() {
    // These cases fix 15 twips to a pixel: StartHeight's 90 twips give 6 px and ScreenEdgeSpace's
    // 200 twips give 13 px.
    QCOMPARE(twipsToPixels(15), 1);
    QCOMPARE(twipsToPixels(twips::BackgroundWidth), 157);
    QCOMPARE(twipsToPixels(twips::BackgroundHeight), 125);
    QCOMPARE(twipsToPixels(twips::LabelLeftMargin), 10);
    QCOMPARE(twipsToPixels(twips::ScreenEdgeSpace), 13);
    QCOMPARE(twipsToPixels(twips::StartHeight), 6);
    QCOMPARE(twipsToPixels(0), 0);
}

void tst_NoticeGeometry::fourSpacesUnlessTwoAreThere_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // clang-format off
    QTest::newRow("plain")          << u"工号错误!"_s      << u"    工号错误!"_s;
    // One space is not enough, so four more are added and five are shown.
    QTest::newRow("one space")      << u" 工号错误!"_s     << u"     工号错误!"_s;
    QTest::newRow("two spaces")     << u"  工号错误!"_s    << u"  工号错误!"_s;
    // Full-width spaces and a tab do not count as the two spaces.
    QTest::newRow("full-width")     << u"　　工号错误!"_s  << u"    　　工号错误!"_s;
    QTest::newRow("tab")            << u"\t工号错误!"_s    << u"    \t工号错误!"_s;
    // An empty text still gets the four spaces.
    QTest::newRow("empty")          << QString()            << u"    "_s;
    // clang-format on
}

void tst_NoticeGeometry::fourSpacesUnlessTwoAreThere() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(noticeDisplayText(text), shown);
}

void tst_NoticeGeometry::widthFollowsTextLength_data() {
    QTest::addColumn<QString>("text"); // as the caller gives it
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("width");

    // The length that counts is the shown one, after the leading spaces. Texts that already begin
    // with two spaces are shown as they are.
    const QString two = QStringLiteral("  ");
    // clang-format off
    QTest::newRow("30 shown")           << two + textOf(28) << 1.0 << 157;
    QTest::newRow("31 shown")           << two + textOf(29) << 1.3 << 204;
    QTest::newRow("60 shown")           << two + textOf(58) << 1.3 << 204;
    QTest::newRow("61 shown")           << two + textOf(59) << 1.5 << 236;
    QTest::newRow("90 shown")           << two + textOf(88) << 1.5 << 236;
    QTest::newRow("91 shown")           << two + textOf(89) << 1.8 << 283;
    QTest::newRow("300 shown")          << two + textOf(298) << 1.8 << 283;
    // The four spaces put before a text count too.
    QTest::newRow("26 given, 30 shown") << textOf(26)       << 1.0 << 157;
    QTest::newRow("27 given, 31 shown") << textOf(27)       << 1.3 << 204;
    QTest::newRow("87 given, 91 shown") << textOf(87)       << 1.8 << 283;
    // clang-format on
}

void tst_NoticeGeometry::widthFollowsTextLength() {
    QFETCH(QString, text);
    QFETCH(double, factor);
    QFETCH(int, width);

    const QString shown = noticeDisplayText(text);
    // The factor is chosen from the shown length, not from the length the caller gave.
    QCOMPARE(noticeWidthFactor(shown.size()), factor);

    int askedWidth = -1;
    // The callback records the width the layout measures at and answers 20 px of height.
    const NoticeLayout layout = layoutNotice(shown, false, [&askedWidth](int w) {
        askedWidth = w;
        return 20;
    });
    QCOMPARE(layout.background.width(), width);
    QCOMPARE(layout.label.x(), 10);
    // The label keeps 10 px on each side, and its height is measured at exactly that width.
    QCOMPARE(layout.label.width(), width - 20);
    QCOMPARE(askedWidth, width - 20);
}

void tst_NoticeGeometry::backgroundGrowsUnderALongLabel_data() {
    QTest::addColumn<int>("labelHeight");
    QTest::addColumn<int>("backgroundHeight");

    // The label starts 24 px down; the background is 125 px high and grows to the label's bottom
    // plus 13 px (200 twips) once the label reaches past it.
    // clang-format off
    QTest::newRow("one line")            << 17  << 125;
    // 24 + 101 = 125: the label ends on the background's last row and nothing grows.
    QTest::newRow("ends at the bottom")  << 101 << 125;
    // 24 + 102 = 126 is past the bottom, so the height becomes 126 + 13 = 139.
    QTest::newRow("one pixel past")      << 102 << 139;
    // 24 + 170 + 13 = 207.
    QTest::newRow("many lines")          << 170 << 207;
    // clang-format on
}

void tst_NoticeGeometry::backgroundGrowsUnderALongLabel() {
    QFETCH(int, labelHeight);
    QFETCH(int, backgroundHeight);

    const NoticeLayout layout = layoutNotice(noticeDisplayText(u"读者不存在"_s), false, fixedHeight(labelHeight));
    QCOMPARE(layout.label.top(), 24);
    QCOMPARE(layout.label.height(), labelHeight);
    QCOMPARE(layout.background.height(), backgroundHeight);
    // No OK button was asked for, so its rectangle stays null.
    QVERIFY(layout.okButton.isNull());
}

void tst_NoticeGeometry::okButtonSitsBelowTheText_data() {
    QTest::addColumn<int>("labelHeight");
    QTest::addColumn<int>("backgroundHeight");

    // clang-format off
    QTest::newRow("short text keeps the height")   << 34  << 125;
    // 24 + 90 + 41 = 155: the label alone would fit in 125 px, but the button needs room beneath
    // it.
    QTest::newRow("fits without the button")       << 90  << 155;
    // 24 + 120 + 41 = 185.
    QTest::newRow("past the bottom already")       << 120 << 185;
    // clang-format on
}

void tst_NoticeGeometry::okButtonSitsBelowTheText() {
    QFETCH(int, labelHeight);
    QFETCH(int, backgroundHeight);

    const NoticeLayout layout = layoutNotice(noticeDisplayText(u"读者不存在"_s), true, fixedHeight(labelHeight));
    QCOMPARE(layout.background.height(), backgroundHeight);
    QVERIFY(!layout.okButton.isNull());
    // The button lies below the label, inside the background, and right-aligned with the label.
    QVERIFY2(layout.okButton.top() > layout.label.bottom(), "the button covers the text");
    QVERIFY(QRect(QPoint(0, 0), layout.background).contains(layout.okButton));
    QCOMPARE(layout.okButton.right(), layout.label.right());
    // height() - 1 is the last row, so exactly 8 px remain under the button.
    QCOMPARE(layout.background.height() - 1 - layout.okButton.bottom(), 8);
}

void tst_NoticeGeometry::closePictureAtTheLabelsRightEdge() {
    // 10, 40, 70 and 100 characters, plus four spaces, fall into each of the four width factors.
    for (int length : {10, 40, 70, 100}) {
        const NoticeLayout layout = layoutNotice(noticeDisplayText(textOf(length)), false, fixedHeight(30));
        QCOMPARE(layout.closePicture.right(), layout.label.right());
        // The close picture lies wholly in the 24 px above the label, within the window.
        QVERIFY2(layout.closePicture.bottom() < layout.label.top(), "the close picture covers the text");
        QVERIFY(layout.closePicture.top() >= 0);
    }
}

void tst_NoticeGeometry::slotsStackUpFromTheBottomRightCorner_data() {
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QSize>("background");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("full");

    // Right edge and bottom keep 13 px (200 twips) off the working area's edges; each slot above
    // the first is one window height higher.
    const QRect screen(0, 0, 1280, 760);
    const QRect panels(64, 28, 1216, 772); // panels on the left and at the top
    // clang-format off
    QTest::newRow("slot 1")           << screen << QSize(157, 125) << 1 << QSize(0, 0)  << QRect(1110, 622, 157, 125);
    // Slot 2 stands one height higher: 622 - 125 = 497; slot 4 is three heights up, at 247.
    QTest::newRow("slot 2")           << screen << QSize(157, 125) << 2 << QSize(0, 0)  << QRect(1110, 497, 157, 125);
    QTest::newRow("slot 4")           << screen << QSize(157, 125) << 4 << QSize(0, 0)  << QRect(1110, 247, 157, 125);
    // x = 1280 - 13 - 283 = 984; the first slot's top is 760 - 13 - 139 = 608, so slot 2 is at 608
    // - 139 = 469.
    QTest::newRow("wide and tall")    << screen << QSize(283, 139) << 2 << QSize(0, 0)  << QRect(984, 469, 283, 139);
    // The frame adds to the size, making 159 × 145: x = 1280 - 13 - 159 = 1108 and y = 760 - 13 -
    // 145 - 145 = 457.
    QTest::newRow("with a frame")     << screen << QSize(157, 125) << 2 << QSize(2, 20) << QRect(1108, 457, 159, 145);
    // The work area ends at 64 + 1216 = 1280 and 28 + 772 = 800, so y = 800 - 13 - 125 = 662.
    QTest::newRow("offset work area") << panels << QSize(157, 125) << 1 << QSize(0, 0)  << QRect(1110, 662, 157, 125);
    // clang-format on
}

void tst_NoticeGeometry::slotsStackUpFromTheBottomRightCorner() {
    QFETCH(QRect, workArea);
    QFETCH(QSize, background);
    QFETCH(int, slot);
    QFETCH(QSize, frame);
    QFETCH(QRect, full);

    // frame is the window frame's extra size, added to the background to give the window's full
    // rectangle.
    const NoticePlacement placement = placeNotice(workArea, background, slot, frame);
    QCOMPARE(placement.full, full);
    // It starts 90 twips high with the same bottom edge and grows upwards from there.
    QCOMPARE(placement.start.height(), 6);
    QCOMPARE(placement.start.bottom(), full.bottom());
    QCOMPARE(placement.start.left(), full.left());
    QCOMPARE(placement.start.width(), full.width());
    // Holds for every row, the fourth slot included.
    QVERIFY(workArea.contains(placement.full));
}

QTEST_GUILESS_MAIN(tst_NoticeGeometry)
#include "tst_noticegeometry.moc"
