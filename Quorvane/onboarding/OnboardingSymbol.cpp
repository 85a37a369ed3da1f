/*
 * Draws a small symbol, chosen by its name, from lines and curves, so it stays sharp at any size.
 * Shapes are given in coordinates from -1 to 1 around the box's centre, and one helper turns them
 * into painter positions. Outline symbols are stroked straight onto the caller's painter. Filled
 * ones are drawn on a transparent image first, have their inner mark erased there, and are then
 * copied into the box.
 */
#include "onboarding/OnboardingSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace OnboardingSymbol {

namespace {

// Starts at the top point, runs down the right side to the tip and mirrors back up the left. The
// caller passes its own mapping, so both shield symbols get the same outline at the size being
// drawn.
QPainterPath shieldPath(const std::function<QPointF(qreal, qreal)> &at)
{
    QPainterPath shield;
    shield.moveTo(at(0, -0.92));
    shield.lineTo(at(0.78, -0.62));
    shield.cubicTo(at(0.78, 0.3), at(0.42, 0.72), at(0, 0.94));
    shield.cubicTo(at(-0.42, 0.72), at(-0.78, 0.3), at(-0.78, -0.62));
    shield.closeSubpath();
    return shield;
}

} // namespace

// The name must match exactly; an unknown one draws nothing. The painter's pen, brush and hints
// are put back at the end.
void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so a symbol keeps its shape in a box that is not square.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // A tenth of the size, but at least 1.2 so that small symbols stay visible: 20 gives 2, and
    // sizes below 12 give 1.2.
    const qreal line = std::max<qreal>(1.2, s / 10);
    const QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps -1 to 1 onto the centred square. In a 20 by 10 box at the origin, s is 10 and the
    // centre (10, 5), so (1, 0) lands on (15, 5).
    const std::function<QPointF(qreal, qreal)> at = [&](qreal x, qreal y) {
        return QPointF(c.x() + x * s / 2, c.y() + y * s / 2);
    };
    const auto check = [&](qreal scale, const QColor &ink) {
        painter.setPen(QPen(ink, line * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QList<QPointF>{at(-0.5 * scale, 0.02 * scale), at(-0.14 * scale, 0.4 * scale),
                                            at(0.52 * scale, -0.38 * scale)});
    };
    // Knocks a shape out of a filled one, as the filled symbols draw their inner marks.
    const QColor knockout = Qt::transparent;

    if (symbol == u"checkmark") {
        check(1.6, color);
    } else if (symbol == u"checkmark.circle.fill" || symbol == u"xmark.octagon.fill"
               || symbol == u"exclamationmark.triangle.fill" || symbol == u"checkmark.shield.fill"
               || symbol == u"key.fill" || symbol == u"lock.fill" || symbol == u"shield.lefthalf.filled") {
        // Filled shapes with a mark cut out, drawn on a layer of their own.
        QImage layer((box.size() * painter.device()->devicePixelRatioF()).toSize() + QSize(2, 2),
                     QImage::Format_ARGB32_Premultiplied);
        // Lets the layer be drawn on, and later copied, in the same logical units as the box.
        layer.setDevicePixelRatio(painter.device()->devicePixelRatioF());
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        // Moves the box's corner to the layer's origin, so the positions computed for the caller's
        // painter also fit here.
        lp.translate(-box.topLeft());
        lp.setPen(Qt::NoPen);
        lp.setBrush(color);
        // Clear mode empties whatever the drawing covers, regardless of its colour. A pen or brush
        // set inside stays set afterwards, so the cut comes last in each symbol that has one.
        const auto cut = [&](const std::function<void()> &draw) {
            lp.setCompositionMode(QPainter::CompositionMode_Clear);
            draw();
            lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        };
        const QPen cutPen(knockout, line * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        if (symbol == u"checkmark.circle.fill") {
            lp.drawEllipse(c, s * 0.48, s * 0.48);
            cut([&] {
                lp.setPen(cutPen);
                lp.setBrush(Qt::NoBrush);
                lp.drawPolyline(QList<QPointF>{at(-0.42, 0.02), at(-0.12, 0.32), at(0.42, -0.3)});
            });
        } else if (symbol == u"xmark.octagon.fill") {
            QPolygonF octagon;
            for (int i = 0; i < 8; ++i) {
                // Starting at 22.5 degrees gives flat sides instead of corners at the top and
                // sides: the first corner is about (0.89, 0.37) and the last (0.89, -0.37), which
                // makes the right side upright.
                const qreal a = M_PI / 8 + i * M_PI / 4;
                octagon << at(0.96 * qCos(a), 0.96 * qSin(a));
            }
            lp.drawPolygon(octagon);
            cut([&] {
                lp.setPen(cutPen);
                lp.drawLine(at(-0.32, -0.32), at(0.32, 0.32));
                lp.drawLine(at(-0.32, 0.32), at(0.32, -0.32));
            });
        } else if (symbol == u"exclamationmark.triangle.fill") {
            QPainterPath triangle;
            triangle.moveTo(at(0, -0.9));
            triangle.lineTo(at(0.95, 0.8));
            triangle.lineTo(at(-0.95, 0.8));
            triangle.closeSubpath();
            // Stroking the filled triangle in its own colour rounds its corners.
            lp.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            lp.drawPath(triangle);
            cut([&] {
                lp.setPen(cutPen);
                lp.drawLine(at(0, -0.3), at(0, 0.2));
                // With a round cap, a single point becomes a dot as wide as the pen.
                lp.drawPoint(at(0, 0.5));
            });
        } else if (symbol == u"checkmark.shield.fill") {
            lp.drawPath(shieldPath(at));
            cut([&] {
                lp.setPen(cutPen);
                lp.setBrush(Qt::NoBrush);
                lp.drawPolyline(QList<QPointF>{at(-0.34, 0.0), at(-0.08, 0.26), at(0.36, -0.26)});
            });
        } else if (symbol == u"shield.lefthalf.filled") {
            const QPainterPath shield = shieldPath(at);
            lp.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            lp.setBrush(Qt::NoBrush);
            lp.drawPath(shield);
            lp.setPen(Qt::NoPen);
            lp.setBrush(color);
            // Set only after the full outline is drawn; the second pass then fills just the half
            // left of the centre.
            lp.setClipRect(QRectF(box.left(), box.top(), c.x() - box.left(), box.height()));
            lp.drawPath(shield);
        } else if (symbol == u"key.fill") {
            lp.drawEllipse(at(-0.42, 0), s * 0.3, s * 0.3);
            lp.drawRect(QRectF(at(-0.3, -0.1), at(0.9, 0.1)));
            lp.drawRect(QRectF(at(0.5, 0), at(0.65, 0.35)));
            lp.drawRect(QRectF(at(0.75, 0), at(0.9, 0.28)));
            // There is still no pen and a solid brush, so this clears a full round hole.
            cut([&] { lp.drawEllipse(at(-0.5, 0), s * 0.1, s * 0.1); });
        } else if (symbol == u"lock.fill") {
            lp.drawRoundedRect(QRectF(at(-0.7, -0.1), at(0.7, 0.9)), s * 0.1, s * 0.1);
            lp.setPen(QPen(color, line * 1.2, Qt::SolidLine, Qt::RoundCap));
            lp.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. It
            // ends at y = -0.3, where the two lines below carry it down to the body at -0.1.
            lp.drawArc(QRectF(at(-0.45, -0.9), at(0.45, 0.3)), 0, 180 * 16);
            lp.drawLine(at(-0.45, -0.3), at(-0.45, -0.1));
            lp.drawLine(at(0.45, -0.3), at(0.45, -0.1));
        }
        // Finishes the drawing on the layer before it is copied.
        lp.end();
        painter.drawImage(box.topLeft(), layer);
    } else if (symbol == u"minus.circle") {
        painter.drawEllipse(c, s * 0.44, s * 0.44);
        painter.drawLine(at(-0.4, 0), at(0.4, 0));
    } else if (symbol == u"circle.dashed") {
        QPen dashed = pen;
        // Dash lengths count in line widths. Round caps would add half a width to both ends of
        // each dash and shrink the gap from 1.6 to 0.6.
        dashed.setCapStyle(Qt::FlatCap);
        dashed.setDashPattern({1.6, 1.6});
        painter.setPen(dashed);
        painter.drawEllipse(c, s * 0.44, s * 0.44);
    } else if (symbol == u"clock") {
        painter.drawEllipse(c, s * 0.44, s * 0.44);
        painter.drawLine(c, at(0, -0.5));
        painter.drawLine(c, at(0.35, 0.2));
    } else if (symbol == u"arrow.right") {
        painter.drawLine(at(-0.8, 0), at(0.8, 0));
        painter.drawPolyline(QList<QPointF>{at(0.25, -0.55), at(0.8, 0), at(0.25, 0.55)});
    } else if (symbol == u"chevron.left") {
        painter.setPen(QPen(color, line * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QList<QPointF>{at(0.3, -0.8), at(-0.35, 0), at(0.3, 0.8)});
    } else if (symbol == u"doc.on.doc") {
        painter.drawRoundedRect(QRectF(at(-0.75, -0.55), at(0.35, 0.9)), s * 0.1, s * 0.1);
        // The front sheet is not filled and would not hide the back one, so the back is an open
        // path that stops short of it.
        QPainterPath back;
        back.moveTo(at(-0.35, -0.75));
        back.lineTo(at(-0.35, -0.9));
        back.lineTo(at(0.75, -0.9));
        back.lineTo(at(0.75, 0.5));
        back.lineTo(at(0.55, 0.5));
        painter.drawPath(back);
    } else if (symbol == u"icloud.slash") {
        QPainterPath cloud;
        cloud.moveTo(at(-0.55, 0.5));
        cloud.cubicTo(at(-1.0, 0.5), at(-1.0, -0.1), at(-0.55, -0.1));
        cloud.cubicTo(at(-0.5, -0.7), at(0.3, -0.8), at(0.4, -0.2));
        cloud.cubicTo(at(1.0, -0.25), at(1.0, 0.5), at(0.5, 0.5));
        cloud.closeSubpath();
        painter.drawPath(cloud);
        painter.drawLine(at(-0.75, -0.85), at(0.75, 0.85));
    } else if (symbol == u"eye.slash") {
        QPainterPath eye;
        eye.moveTo(at(-0.95, 0));
        // The curve goes only halfway to its control point, so the lid peaks at -0.475, not -0.95.
        eye.quadTo(at(0, -0.95), at(0.95, 0));
        eye.quadTo(at(0, 0.95), at(-0.95, 0));
        painter.drawPath(eye);
        painter.drawEllipse(c, s * 0.16, s * 0.16);
        painter.drawLine(at(-0.75, -0.8), at(0.75, 0.8));
    }
    painter.restore();
}

} // namespace OnboardingSymbol
