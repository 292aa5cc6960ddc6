#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace lendora::shell {

// `steps` colours running from `first` to `last`, each of red, green and blue interpolated linearly;
// the first and the last are exactly the colours given. Fewer than 2 steps count as 2.
QList<QColor> BlendColors(const QColor& first, const QColor& last, int steps);

// The gradient painter of the notice window: fills an area from Color1 to Color2 along the direction
// given by Angle, in degrees counter-clockwise from "left to right" (90 runs bottom to top, -90 top
// to bottom).
class cPop {
public:
    double Angle() const { return m_angle; }
    void setAngle(double degrees) { m_angle = degrees; }
    QColor Color1() const { return m_color1; }
    void setColor1(const QColor& color) { m_color1 = color; }
    QColor Color2() const { return m_color2; }
    void setColor2(const QColor& color) { m_color2 = color; }

    // The segment that Color1 starts and Color2 ends on: through the centre of `area` along Angle,
    // just long enough that every corner of the area lies between its ends.
    static QLineF gradientLine(const QRectF& area, double angleDegrees);

    // Paints all of `area` with the painter. Returns an empty text, or why nothing could be painted.
    QString Draw(QPainter& painter, const QRectF& area) const;
    // Paints the whole of a picture area.
    QString Draw(QPaintDevice* area) const;

private:
    double m_angle = 315.0;
    QColor m_color1{0xD0, 0xFF, 0xFF}; // &HFFFFD0
    QColor m_color2{0x00, 0x00, 0x40}; // &H400000
};

} // namespace lendora::shell
