/*
 * Paints linear gradient backgrounds and computes colour ramps. Draw turns the angle into a
 * segment through the area's centre and lets QLinearGradient blend from the first colour to the
 * second along it. The device overload opens a painter over the whole device.
 */
#include "lending/shell/cpop.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QtMath>

#include <cmath>

namespace lendora::shell {

QList<QColor> BlendColors(const QColor& first, const QColor& last, int steps) {
    steps = qMax(2, steps);
    const auto channel = [steps](int from, int to, int step) {
        // Example: from 0 to 255 over 3 steps gives 0, 128 (qRound of 127.5) and 255. After the
        // clamp steps-1 is at least 1, so there is no division by zero.
        return from + qRound(double(to - from) * step / (steps - 1));
    };
    QList<QColor> colors;
    colors.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        colors.append(QColor(channel(first.red(), last.red(), i), channel(first.green(), last.green(), i),
                             channel(first.blue(), last.blue(), i)));
    }
    return colors;
}

QLineF cPop::gradientLine(const QRectF& area, double angleDegrees) {
    const double radians = qDegreesToRadians(angleDegrees);
    // Screen y grows downwards, so "counter-clockwise" turns the y component round.
    const double dx = std::cos(radians);
    const double dy = -std::sin(radians);
    // The half-length projects the half-diagonal onto the direction, so the farthest corners land
    // exactly on the ends. Example: a 200×100 area at 315° gives dx≈0.707, dy≈0.707 and
    // half≈70.7+35.4=106.1.
    const double half = std::abs(area.width() / 2 * dx) + std::abs(area.height() / 2 * dy);
    const QPointF centre = area.center();
    return QLineF(centre - QPointF(dx, dy) * half, centre + QPointF(dx, dy) * half);
}

QString cPop::Draw(QPainter& painter, const QRectF& area) const {
    if (!painter.isActive()) {
        return QStringLiteral("无法绘制渐变背景：画布不可用。");
    }
    if (area.isEmpty()) {
        // An empty area is not an error: nothing is painted and an empty text is returned.
        return {};
    }
    const QLineF line = gradientLine(area, m_angle);
    QLinearGradient gradient(line.p1(), line.p2());
    // Qt interpolates gradient stops channel by channel, the same blend BlendColors gives.
    gradient.setColorAt(0.0, m_color1);
    gradient.setColorAt(1.0, m_color2);
    painter.fillRect(area, gradient);
    return {};
}

QString cPop::Draw(QPaintDevice* area) const {
    if (area == nullptr || area->width() <= 0 || area->height() <= 0) {
        return QStringLiteral("无法绘制渐变背景：没有图片区域。");
    }
    QPainter painter(area);
    return Draw(painter, QRectF(0, 0, area->width(), area->height()));
}

} // namespace lendora::shell
