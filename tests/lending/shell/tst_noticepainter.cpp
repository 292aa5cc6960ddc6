/*
 * Tests the gradient painter used for notice backgrounds. BlendColors builds a list of colours
 * from one given colour to another, cPop::gradientLine turns an angle into a line across a
 * rectangle, and cPop::Draw fills an image, device or painter along that line, returning an empty
 * string on success and an error text otherwise. One test paints the notice colours onto an image
 * the size of a notice and checks the gradient's direction by sampling pixels.
 */
#include "lending/shell/cpop.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using lendora::shell::BlendColors;
using lendora::shell::cPop;

class tst_NoticePainter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blendKeepsBothEndsExact_data();
    void blendKeepsBothEndsExact();
    void blendIsLinearPerChannel();
    void gradientLineRunsAlongTheAngle_data();
    void gradientLineRunsAlongTheAngle();
    void noticeBackgroundRunsFromBlueAtTheTopToWhiteAtTheBottom();
    void defaultsAreTheOldPainters();
    void drawingOnNothingIsAnError();
};

void tst_NoticePainter::blendKeepsBothEndsExact_data() {
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("last");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("count");

    // clang-format off
    QTest::newRow("notice colours")       << QColor(61, 149, 255) << QColor(Qt::white)  << 7   << 7;
    // The ends stay exact even with many steps between uneven channel values.
    QTest::newRow("odd ends, many steps") << QColor(1, 254, 127)  << QColor(254, 1, 128) << 256 << 256;
    QTest::newRow("two steps")            << QColor(61, 149, 255) << QColor(Qt::black)  << 2   << 2;
    // Fewer than two steps, negative counts included, are raised to two: just both ends.
    QTest::newRow("one step counts as 2") << QColor(61, 149, 255) << QColor(Qt::black)  << 1   << 2;
    QTest::newRow("negative counts as 2") << QColor(61, 149, 255) << QColor(Qt::black)  << -5  << 2;
    QTest::newRow("same colour")          << QColor(10, 20, 30)   << QColor(10, 20, 30) << 5   << 5;
    // clang-format on
}

void tst_NoticePainter::blendKeepsBothEndsExact() {
    QFETCH(QColor, first);
    QFETCH(QColor, last);
    QFETCH(int, steps);
    QFETCH(int, count);

    const QList<QColor> colors = BlendColors(first, last, steps);
    QCOMPARE(colors.size(), count);
    QCOMPARE(colors.front(), first);
    QCOMPARE(colors.back(), last);
}

void tst_NoticePainter::blendIsLinearPerChannel() {
    // Four intervals: red rises 0, 50, 100, 150, 200, blue falls by 50 from 255 to 55, and green
    // stays at 100.
    const QList<QColor> colors = BlendColors(QColor(0, 100, 255), QColor(200, 100, 55), 5);
    QCOMPARE(colors, (QList<QColor>{QColor(0, 100, 255), QColor(50, 100, 205), QColor(100, 100, 155),
                                    QColor(150, 100, 105), QColor(200, 100, 55)}));
}

void tst_NoticePainter::gradientLineRunsAlongTheAngle_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");

    // On a 200 x 100 area: degrees counter-clockwise from "left to right", screen y pointing down.
    // clang-format off
    QTest::newRow("0: left to right")   << 0.0   << QPointF(0, 50)   << QPointF(200, 50);
    QTest::newRow("90: bottom to top")  << 90.0  << QPointF(100, 100) << QPointF(100, 0);
    QTest::newRow("180: right to left") << 180.0 << QPointF(200, 50) << QPointF(0, 50);
    QTest::newRow("-90: top to bottom") << -90.0 << QPointF(100, 0)  << QPointF(100, 100);
    // Angles are taken modulo 360, so 270 gives the same line as -90.
    QTest::newRow("270 is -90")         << 270.0 << QPointF(100, 0)  << QPointF(100, 100);
    // The half length is 100 cos 45° + 50 sin 45° ≈ 106.07, which along the diagonal moves 75 px
    // in x and in y: (100 ± 75, 50 ± 75).
    QTest::newRow("315: to lower right") << 315.0 << QPointF(25, -25) << QPointF(175, 125);
    // clang-format on
}

void tst_NoticePainter::gradientLineRunsAlongTheAngle() {
    QFETCH(double, angle);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);

    const QLineF line = cPop::gradientLine(QRectF(0, 0, 200, 100), angle);
    QVERIFY2(QLineF(line.p1(), start).length() < 1e-9,
             qPrintable(QStringLiteral("start %1,%2").arg(line.p1().x()).arg(line.p1().y())));
    QVERIFY2(QLineF(line.p2(), end).length() < 1e-9,
             qPrintable(QStringLiteral("end %1,%2").arg(line.p2().x()).arg(line.p2().y())));
}

void tst_NoticePainter::noticeBackgroundRunsFromBlueAtTheTopToWhiteAtTheBottom() {
    QImage image(157, 125, QImage::Format_RGB32);
    image.fill(Qt::black);
    cPop pop;
    // -100 degrees points mostly downwards and slightly to the left.
    pop.setAngle(-100);
    pop.setColor1(QColor(61, 149, 255));
    pop.setColor2(Qt::white);
    // An empty string means the drawing succeeded.
    QCOMPARE(pop.Draw(&image), QString());

    // -100 degrees runs downwards and a little to the left: the top right corner is Color1 itself,
    // the bottom left corner Color2, and every column gets lighter towards the bottom.
    const auto near = [](QColor a, QColor b) {
        // Two units of slack per channel allow for rounding in the blend.
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
    };
    QVERIFY(near(image.pixelColor(156, 0), QColor(61, 149, 255)));
    QVERIFY(near(image.pixelColor(0, 124), QColor(Qt::white)));
    for (int x : {0, 78, 156}) {
        int previous = -1;
        // Every eighth row down the column; red must never drop, because blue to white means red
        // rises.
        for (int y = 0; y < 125; y += 8) {
            const int red = image.pixelColor(x, y).red();
            QVERIFY2(red >= previous, qPrintable(QStringLiteral("column %1 row %2").arg(x).arg(y)));
            previous = red;
        }
    }
    // Rows get lighter to the left, only a little.
    QVERIFY(image.pixelColor(0, 60).red() > image.pixelColor(156, 60).red());
    // The angle is only 10 degrees off vertical, so the change across a row stays small.
    QVERIFY(image.pixelColor(0, 60).red() - image.pixelColor(156, 60).red() < 60);
}

void tst_NoticePainter::defaultsAreTheOldPainters() {
    const cPop pop;
    // Defaults that differ from the notice colours, which is why the background test sets its own
    // angle and colours.
    QCOMPARE(pop.Angle(), 315.0);
    QCOMPARE(pop.Color1(), QColor(0xD0, 0xFF, 0xFF));
    QCOMPARE(pop.Color2(), QColor(0x00, 0x00, 0x40));
}

void tst_NoticePainter::drawingOnNothingIsAnError() {
    const cPop pop;
    QImage empty;
    // An empty image, a null device and an inactive painter each give an error text instead of
    // drawing.
    QVERIFY(!pop.Draw(&empty).isEmpty());
    QVERIFY(!pop.Draw(static_cast<QPaintDevice*>(nullptr)).isEmpty());
    QPainter inactive;
    QVERIFY(!pop.Draw(inactive, QRectF(0, 0, 10, 10)).isEmpty());
}

QTEST_GUILESS_MAIN(tst_NoticePainter)
#include "tst_noticepainter.moc"
