/*
 * Draws small line icons straight onto a caller's painter, choosing the shape by comparing the
 * symbol's name with each known one in turn. All shapes share one coordinate scheme, scaled from
 * the shorter side of the box and centred in it, so an icon keeps its proportions at any size. The
 * pen set up first serves most shapes; some branches replace it for heavier, dashed or filled
 * drawing, and the painter's state is put back at the end.
 */
#include "settings/SettingsSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace SettingsSymbol {

void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // A box 22 wide gives a line of 2; below about 13 the floor of 1.2 holds, so small icons don't
    // fade.
    const qreal line = std::max<qreal>(1.2, s / 11);
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps a square running from -1 to 1 on both axes, y downwards, onto the box: with s = 20,
    // at(0.5, 0) lies 5 right of the centre.
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };

    if (symbol == QLatin1String("gearshape")) {
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart. They start at 0.62 of the half side, which is the rim
            // of the s * 0.31 circle below: radii there are fractions of the full side.
            const qreal a = i * M_PI / 4;
            painter.drawLine(at(0.62 * qCos(a), 0.62 * qSin(a)), at(0.9 * qCos(a), 0.9 * qSin(a)));
        }
        painter.drawEllipse(c, s * 0.31, s * 0.31);
        painter.drawEllipse(c, s * 0.1, s * 0.1);
    } else if (symbol == QLatin1String("clock.arrow.circlepath")) {
        const QRectF ring(at(-0.8, -0.8), at(0.8, 0.8));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: from 110
        // through 290 degrees ends at 40, leaving a 70-degree gap at the top.
        painter.drawArc(ring, 110 * 16, 290 * 16);
        painter.drawLine(at(-0.95, -0.55), at(-0.6, -0.5));
        painter.drawLine(at(-0.6, -0.5), at(-0.55, -0.9));
        painter.drawLine(c, at(0, -0.45));
        painter.drawLine(c, at(0.3, 0.2));
    } else if (symbol == QLatin1String("checkmark.shield")) {
        QPainterPath shield;
        shield.moveTo(at(0, -0.9));
        shield.lineTo(at(0.75, -0.6));
        shield.cubicTo(at(0.75, 0.3), at(0.4, 0.7), at(0, 0.92));
        shield.cubicTo(at(-0.4, 0.7), at(-0.75, 0.3), at(-0.75, -0.6));
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.drawPolyline(QList<QPointF>{at(-0.32, 0.0), at(-0.07, 0.25), at(0.35, -0.25)});
    } else if (symbol == QLatin1String("curlybraces")) {
        // The sign mirrors one brace's outline into the other.
        for (int side : {-1, 1}) {
            QPainterPath brace;
            brace.moveTo(at(side * 0.2, -0.85));
            brace.quadTo(at(side * 0.55, -0.85), at(side * 0.55, -0.45));
            brace.quadTo(at(side * 0.55, -0.05), at(side * 0.85, 0));
            brace.quadTo(at(side * 0.55, 0.05), at(side * 0.55, 0.45));
            brace.quadTo(at(side * 0.55, 0.85), at(side * 0.2, 0.85));
            painter.drawPath(brace);
        }
    } else if (symbol == QLatin1String("keyboard")) {
        painter.drawRoundedRect(QRectF(at(-0.95, -0.6), at(0.95, 0.6)), s * 0.1, s * 0.1);
        // The round cap is what turns each drawPoint below into a round dot as wide as the pen.
        painter.setPen(QPen(color, line * 1.1, Qt::SolidLine, Qt::RoundCap));
        for (qreal x : {-0.55, -0.2, 0.15, 0.5})
            painter.drawPoint(at(x, -0.22));
        painter.drawLine(at(-0.45, 0.25), at(0.45, 0.25));
    } else if (symbol == QLatin1String("lock")) {
        painter.drawRoundedRect(QRectF(at(-0.65, -0.1), at(0.65, 0.9)), s * 0.08, s * 0.08);
        // The upper half of an ellipse centred at y = -0.3, where the two straight legs take over
        // down to the body.
        painter.drawArc(QRectF(at(-0.42, -0.9), at(0.42, 0.3)), 0, 180 * 16);
        painter.drawLine(at(-0.42, -0.3), at(-0.42, -0.1));
        painter.drawLine(at(0.42, -0.3), at(0.42, -0.1));
    } else if (symbol == QLatin1String("info.circle")) {
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawLine(at(0, -0.05), at(0, 0.45));
        painter.setPen(QPen(color, line * 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at(0, -0.42));
    } else if (symbol == QLatin1String("checkmark")) {
        painter.setPen(QPen(color, std::max<qreal>(1.6, s / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QList<QPointF>{at(-0.75, 0.05), at(-0.25, 0.55), at(0.75, -0.55)});
    } else if (symbol == QLatin1String("plus")) {
        painter.drawLine(at(0, -0.75), at(0, 0.75));
        painter.drawLine(at(-0.75, 0), at(0.75, 0));
    } else if (symbol == QLatin1String("xmark")) {
        painter.setPen(QPen(color, std::max<qreal>(1.5, s / 6), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at(-0.6, -0.6), at(0.6, 0.6));
        painter.drawLine(at(-0.6, 0.6), at(0.6, -0.6));
    } else if (symbol == QLatin1String("magnifyingglass")) {
        // The rim crosses the diagonal near 0.30, so the handle starting at 0.33 meets it.
        painter.drawEllipse(at(-0.15, -0.15), s * 0.32, s * 0.32);
        painter.drawLine(at(0.33, 0.33), at(0.85, 0.85));
    } else if (symbol == QLatin1String("app.dashed")) {
        // Flat caps keep the dashes apart; round ones would reach into the gaps.
        painter.setPen(QPen(color, line, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawRoundedRect(QRectF(at(-0.8, -0.8), at(0.8, 0.8)), s * 0.2, s * 0.2);
    } else if (symbol == QLatin1String("cursorarrow")) {
        QPainterPath arrow;
        arrow.moveTo(at(-0.55, -0.9));
        arrow.lineTo(at(-0.55, 0.55));
        arrow.lineTo(at(-0.2, 0.2));
        arrow.lineTo(at(0.05, 0.8));
        arrow.lineTo(at(0.25, 0.7));
        arrow.lineTo(at(0.0, 0.12));
        arrow.lineTo(at(0.45, 0.1));
        arrow.closeSubpath();
        // The one filled shape: without a pen its edge stays exactly on the path.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(arrow);
    }
    painter.restore();
}

} // namespace SettingsSymbol
