/*
 * Draws the toolbar and menu icons with QPainter instead of loading image files. Each key in a
 * table built once maps to a painter function. Those functions draw on a 32-unit square and reuse
 * helpers for books, arrows, people and a gear. shellIcon runs the painter for a key twice, at 1x
 * and 2x pixel scale, and packs both pixmaps into one QIcon.
 */
#include "lending/shell/shellicons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// Logical edge length of every icon. All painter coordinates below assume a 0..32 square.
constexpr int Size = 32;
// Outline colour shared by most shapes.
const QColor kInk(0x33, 0x3d, 0x4a);

void book(QPainter& p, const QColor& cover, QRectF r = {7, 4, 18, 24}) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(cover);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.right() - 4, r.top() + 2, 3, r.height() - 4));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(QPointF(r.left() + 4, r.top() + 7), QPointF(r.right() - 7, r.top() + 7));
    p.drawLine(QPointF(r.left() + 4, r.top() + 11), QPointF(r.right() - 7, r.top() + 11));
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // The head strokes lean back from `to` at ±0.6 radians around the shaft direction. For the
    // horizontal arrow (17,16)→(29,16), the angle is 0 and the strokes end near (24.05, 12.61) and
    // (24.05, 19.39).
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    const double head = 6;
    for (double side : {-0.6, 0.6}) {
        p.drawLine(to, to - QPointF(head * std::cos(angle + side), head * std::sin(angle + side)));
    }
}

// A head and shoulders, centred on `x`.
void person(QPainter& p, const QColor& colour, double x = 16) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(colour);
    p.drawEllipse(QPointF(x, 9), 5.5, 5.5);
    // The body is a closed cubic that bulges up to about y = 19 between x−10 and x+10 at the
    // bottom edge y = 29.
    QPainterPath body;
    body.moveTo(x - 10, 29);
    body.cubicTo(x - 10, 15.5, x + 10, 15.5, x + 10, 29);
    body.closeSubpath();
    p.drawPath(body);
}

void gear(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0x7a, 0x8c, 0xa3));
    QPainterPath teeth;
    // Each tooth is a 6×6 square spanning y = 2..8 above the centre, rotated in 45° steps about
    // (16,16), giving eight teeth.
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(16, 16);
        t.rotate(i * 45);
        teeth.addPolygon(t.map(QPolygonF(QRectF(-3, -14, 6, 6))));
    }
    teeth.addEllipse(QPointF(16, 16), 10, 10);
    // The disc's top edge at y = 6 overlaps each tooth. simplified() merges the overlapping
    // subpaths into one outline, so no inner seams are stroked.
    p.drawPath(teeth.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 4, 4);
}

using Painter = std::function<void(QPainter&)>;

// The function-local static builds the table once, on first use. Keys must match the menu entry
// keys passed to shellIcon.
const QHash<QString, Painter>& painters() {
    static const QHash<QString, Painter> table{
        {u"options"_s, gear},
        {u"circulation.borrow"_s,
         [](QPainter& p) {
             book(p, QColor(0x2e, 0x7d, 0x32), {3, 5, 15, 22});
             arrow(p, {17, 16}, {29, 16}, QColor(0x1e, 0x88, 0xe5));
         }},
        {u"circulation.renew"_s,
         [](QPainter& p) {
             book(p, QColor(0x6a, 0x1b, 0x9a), {3, 5, 15, 22});
             p.setPen(QPen(QColor(0xf5, 0x7c, 0x00), 3, Qt::SolidLine, Qt::RoundCap));
             p.setBrush(Qt::NoBrush);
             // drawArc takes angles in sixteenths of a degree, so this draws 270° starting at 30°.
             // The arc sits on a circle centred at (22,16) with radius 7.
             p.drawArc(QRectF(15, 9, 14, 14), 30 * 16, 270 * 16);
             // This short segment near the arc's start point, about (28.1, 12.5), exists only to
             // put an arrowhead on the arc.
             arrow(p, {27, 12}, {28.5, 10}, QColor(0xf5, 0x7c, 0x00));
         }},
        {u"circulation.return"_s,
         [](QPainter& p) {
             book(p, QColor(0xc6, 0x28, 0x28), {14, 5, 15, 22});
             arrow(p, {3, 16}, {14, 16}, QColor(0x1e, 0x88, 0xe5));
         }},
        {u"catalogue.books"_s,
         [](QPainter& p) {
             book(p, QColor(0x15, 0x65, 0xc0));
         }},
        {u"catalogue.periodicals"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(0xff, 0xe0, 0x82));
             p.drawRect(QRectF(5, 7, 17, 22));
             p.setBrush(QColor(0xff, 0xb3, 0x00));
             p.drawRect(QRectF(10, 3, 17, 22));
             p.setPen(QPen(kInk, 1.5));
             for (int y : {9, 13, 17}) {
                 p.drawLine(13, y, 24, y);
             }
         }},
        {u"readers.records"_s,
         [](QPainter& p) {
             person(p, QColor(0x42, 0xa5, 0xf5));
         }},
        {u"readers.deposit"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(0xff, 0xc1, 0x07));
             p.drawEllipse(QPointF(16, 16), 12, 12);
             p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(11, 9), QPointF(16, 15));
             p.drawLine(QPointF(21, 9), QPointF(16, 15));
             p.drawLine(QPointF(16, 15), QPointF(16, 24));
             p.drawLine(QPointF(12, 17), QPointF(20, 17));
             p.drawLine(QPointF(12, 21), QPointF(20, 21));
         }},
        {u"readers.cardLoss"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(0xb3, 0xe5, 0xfc));
             p.drawRoundedRect(QRectF(3, 7, 24, 17), 3, 3);
             p.setBrush(QColor(0x03, 0x9b, 0xe5));
             p.drawRect(QRectF(6, 11, 7, 8));
             p.setPen(QPen(QColor(0xd3, 0x2f, 0x2f), 3.2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(18, 17), QPointF(28, 27));
             p.drawLine(QPointF(28, 17), QPointF(18, 27));
         }},
        {u"search.overdue"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.5));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(16, 16), 12, 12);
             p.setPen(QPen(QColor(0xd3, 0x2f, 0x2f), 2.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(16, 16), QPointF(16, 8));
             p.drawLine(QPointF(16, 16), QPointF(22, 19));
         }},
        {u"statistics.loans"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             const QColor colours[] = {QColor(0x43, 0xa0, 0x47), QColor(0x1e, 0x88, 0xe5), QColor(0xfb, 0x8c, 0x00)};
             const int heights[] = {20, 14, 9};
             for (int i = 0; i < 3; ++i) {
                 p.setBrush(colours[i]);
                 // The bars stand on y = 28. For example, the first bar is x = 5, y = 28 − 20 = 8,
                 // 20 high, and later bars step 8 units right.
                 p.drawRect(QRectF(5 + i * 8, 28 - heights[i], 6, heights[i]));
             }
             p.drawLine(3, 28, 29, 28);
         }},
        {u"exit"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(0x8d, 0x6e, 0x63));
             p.drawRect(QRectF(5, 3, 14, 26));
             p.setBrush(QColor(0xff, 0xd5, 0x4f));
             p.drawEllipse(QPointF(16, 17), 1.5, 1.5);
             arrow(p, {17, 16}, {29, 16}, QColor(0xd3, 0x2f, 0x2f));
         }},
        {u"maintenance.backup"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(0x78, 0x90, 0x9c));
             p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(9, 4, 14, 9));
             p.setBrush(QColor(0x37, 0x47, 0x4f));
             p.drawRect(QRectF(9, 18, 14, 10));
         }},
        {u"password"_s,
         [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2));
             p.setBrush(QColor(0xff, 0xc1, 0x07));
             p.drawEllipse(QPointF(10, 16), 6, 6);
             p.drawRect(QRectF(15, 14, 14, 4));
             p.drawRect(QRectF(24, 18, 3, 5));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(9, 16), 2, 2);
         }},
        {u"operators.rights"_s,
         [](QPainter& p) {
             person(p, QColor(0x7e, 0x57, 0xc2), 12);
             p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.drawPolyline(QPolygonF({QPointF(19, 22), QPointF(23, 26), QPointF(30, 16)}));
         }},
        {u"operators.switch"_s,
         [](QPainter& p) {
             person(p, QColor(0x26, 0xa6, 0x9a), 12);
             arrow(p, {20, 12}, {30, 12}, QColor(0xf5, 0x7c, 0x00));
             arrow(p, {30, 22}, {20, 22}, QColor(0xf5, 0x7c, 0x00));
         }},
        {u"search.books"_s,
         [](QPainter& p) {
             book(p, QColor(0x15, 0x65, 0xc0), {3, 3, 15, 21});
             p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
             p.setBrush(QColor(255, 255, 255, 200));
             p.drawEllipse(QPointF(20, 19), 6, 6);
             p.drawLine(QPointF(24.5, 23.5), QPointF(29, 28));
         }},
    };
    return table;
}

} // namespace

// An unknown key returns a null QIcon before any painting happens.
QIcon shellIcon(const QString& key) {
    const auto it = painters().constFind(key);
    if (it == painters().cend()) {
        return {};
    }
    QIcon icon;
    // The 64-pixel copy lets QIcon pick a sharp pixmap on high-density screens.
    for (int scale : {1, 2}) {
        QPixmap pixmap(Size * scale, Size * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling lets each painter keep drawing in 32-unit coordinates at either pixel size.
        p.scale(scale, scale);
        (*it)(p);
        // The painter must release the pixmap before QIcon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace lendora::shell
