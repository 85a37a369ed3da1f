/*
 * Draws a symbol into a box, with its shapes written in units of that box: at(x, y) takes -1 to 1
 * across the shorter side, with 0 at the centre and y growing downwards. paint() saves the
 * painter, works out the stroke widths and sends the symbols named by isFilledWithCutout() to
 * paintFilled(), which builds them on a transparent image and copies that over. The others are
 * drawn directly in paint()'s own switch. Both ways end by restoring the painter, so a case may
 * change pen, brush, font or transform freely.
 */
#include "design/SymbolPainter.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace SymbolPainter {

namespace {

using At = std::function<QPointF(qreal, qreal)>;

// The one shield every shield symbol is drawn from.
QPainterPath shield(const At &at)
{
    // Starts at the top middle and runs clockwise, the right and left curves mirroring each other
    // about x = 0. The points go through the caller's `at`, so the same outline fits whatever box
    // that maps to.
    QPainterPath path;
    path.moveTo(at(0, -0.92));
    path.lineTo(at(0.78, -0.62));
    path.cubicTo(at(0.78, 0.3), at(0.42, 0.7), at(0, 0.94));
    path.cubicTo(at(-0.42, 0.7), at(-0.78, 0.3), at(-0.78, -0.62));
    path.closeSubpath();
    return path;
}

// Chooses which symbols paint() hands to paintFilled(). The list has to match the cases there: a
// symbol named here without a case would copy an empty layer, and one left out would reach
// paint()'s own switch, where these symbols draw nothing.
bool isFilledWithCutout(Symbol symbol)
{
    switch (symbol) {
    case Symbol::checkmarkCircleFill:
    case Symbol::xmarkOctagonFill:
    case Symbol::exclamationmarkTriangleFill:
    case Symbol::checkmarkShieldFill:
    case Symbol::lockFill:
    case Symbol::shieldLefthalfFilled:
        return true;
    default:
        return false;
    }
}

// The filled symbols with a mark knocked out of them, drawn on a layer of their own
// so the mark shows what lies beneath.
void paintFilled(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color, qreal line)
{
    // The shorter side sets the scale, so a box that is not square keeps the symbol's proportions.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // With s = 20 and the centre at (10, 10), at(-0.5, 0.5) gives (5, 15). A length given as a
    // multiple of s is twice that in these units: a radius of s * 0.48 reaches 0.96.
    const At at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
    // The layer is sized in device pixels, so the symbol stays sharp on a scaled display, and the
    // two extra pixels take up what rounding drops. A 16 by 16 box at a ratio of 2 gives 34 by 34
    // pixels.
    QImage layer((box.size() * painter.device()->devicePixelRatioF()).toSize() + QSize(2, 2),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the layer's painter is opened, so that it draws in the same logical units as
    // `box` and the image is later copied at its logical size.
    layer.setDevicePixelRatio(painter.device()->devicePixelRatioF());
    // A new QImage holds uninitialised pixels; without this fill, stray data would show around the
    // shape.
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    // Moves the box's corner to the layer's origin, so that the points from `at`, which are in the
    // caller's coordinates, land inside the image.
    lp.translate(-box.topLeft());
    lp.setPen(Qt::NoPen);
    lp.setBrush(color);
    // Clear mode makes whatever is drawn transparent, whatever the pen's colour, so the marks
    // become holes in the shape. It needs the separate layer: on the target itself it would erase
    // what was painted beneath. Normal drawing is put back afterwards.
    const auto cut = [&](const std::function<void()> &draw) {
        lp.setCompositionMode(QPainter::CompositionMode_Clear);
        draw();
        lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    const QPen cutPen(Qt::transparent, line * 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
    case Symbol::checkmarkCircleFill:
        lp.drawEllipse(c, s * 0.48, s * 0.48);
        cut([&] {
            lp.setPen(cutPen);
            lp.setBrush(Qt::NoBrush);
            lp.drawPolyline(QList<QPointF>{at(-0.42, 0.02), at(-0.12, 0.32), at(0.42, -0.3)});
        });
        break;
    case Symbol::xmarkOctagonFill: {
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees and stepping by 45 makes the octagon stand on a flat edge:
            // the first and last corners share x = 0.887, which gives an upright right side.
            const qreal a = M_PI / 8 + i * M_PI / 4;
            octagon << at(0.96 * qCos(a), 0.96 * qSin(a));
        }
        lp.drawPolygon(octagon);
        cut([&] {
            lp.setPen(cutPen);
            lp.drawLine(at(-0.32, -0.32), at(0.32, 0.32));
            lp.drawLine(at(-0.32, 0.32), at(0.32, -0.32));
        });
        break;
    }
    case Symbol::exclamationmarkTriangleFill: {
        QPainterPath triangle;
        triangle.moveTo(at(0, -0.9));
        triangle.lineTo(at(0.95, 0.8));
        triangle.lineTo(at(-0.95, 0.8));
        triangle.closeSubpath();
        // Stroking as well as filling rounds the corners through the pen's round joins and makes
        // the triangle half a line width larger all round.
        lp.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        lp.drawPath(triangle);
        cut([&] {
            lp.setPen(cutPen);
            lp.drawLine(at(0, -0.3), at(0, 0.2));
            // A point drawn with a round cap is a disc as wide as the pen, which makes the dot of
            // the mark.
            lp.drawPoint(at(0, 0.5));
        });
        break;
    }
    case Symbol::checkmarkShieldFill:
        lp.drawPath(shield(at));
        cut([&] {
            lp.setPen(cutPen);
            lp.setBrush(Qt::NoBrush);
            lp.drawPolyline(QList<QPointF>{at(-0.34, 0.0), at(-0.08, 0.26), at(0.36, -0.26)});
        });
        break;
    case Symbol::shieldLefthalfFilled: {
        const QPainterPath outline = shield(at);
        // The whole outline is stroked before the clip is set, so the right half keeps its edge;
        // the clip then limits the fill to the left of the centre.
        lp.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        lp.setBrush(Qt::NoBrush);
        lp.drawPath(outline);
        lp.setPen(Qt::NoPen);
        lp.setBrush(color);
        lp.setClipRect(QRectF(box.left(), box.top(), c.x() - box.left(), box.height()));
        lp.drawPath(outline);
        break;
    }
    case Symbol::lockFill:
        lp.drawRoundedRect(QRectF(at(-0.7, -0.1), at(0.7, 0.9)), s * 0.1, s * 0.1);
        lp.setPen(QPen(color, line * 1.2, Qt::SolidLine, Qt::RoundCap));
        lp.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half. Its ends lie at y = -0.3, the middle of the rectangle from -0.9
        // to 0.3, where the two legs begin.
        lp.drawArc(QRectF(at(-0.45, -0.9), at(0.45, 0.3)), 0, 180 * 16);
        lp.drawLine(at(-0.45, -0.3), at(-0.45, -0.1));
        lp.drawLine(at(0.45, -0.3), at(0.45, -0.1));
        break;
    default:
        break;
    }
    // Finishes the drawing before the other painter reads the image.
    lp.end();
    painter.drawImage(box.topLeft(), layer);
}

} // namespace

// The regular pen and an empty brush are set before the switch, so a case that needs another
// width, cap or fill has to set it before it draws.
void paint(QPainter &painter, Symbol symbol, const QRectF &box, const QColor &color, qreal weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // Three stroke widths: the panel's and settings' regular line, the palette's finer
    // one and the walkthrough's heavier one.
    const qreal regular = std::max<qreal>(1.2, s / 11) * weight;
    // The lower limits apply before `weight` multiplies them. With a weight of 1, s = 12 gives 1.2
    // regular, 1.1 fine and 1.2 heavy, and s = 20 gives 1.82, 1.82 and 2; regular and fine differ
    // only below s = 13.2.
    const qreal fine = std::max<qreal>(1.1, s / 11) * weight;
    const qreal heavy = std::max<qreal>(1.2, s / 10) * weight;
    const auto stroke = [&](qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
        painter.setPen(QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
    };
    stroke(regular);
    painter.setBrush(Qt::NoBrush);
    const At at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
    const auto rectAt = [&](qreal x1, qreal y1, qreal x2, qreal y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    // Letters drawn as text, for the symbols that are letters.
    const auto letters = [&](const QString &text, qreal size, QFont::Weight fontWeight) {
        QFont font = painter.font();
        // Rounds to whole pixels and stays at 1 or more, as QFont refuses a pixel size of zero.
        // For s = 16, a size of s * 0.72 is 11.52 and becomes 12.
        font.setPixelSize(std::max(1, qRound(size)));
        font.setWeight(fontWeight);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, text);
    };

    // This branch restores the painter itself because it returns before the restore at the end.
    if (isFilledWithCutout(symbol)) {
        paintFilled(painter, symbol, box, color, heavy);
        painter.restore();
        return;
    }

    switch (symbol) {
    case Symbol::photo:
        painter.drawRoundedRect(rectAt(-0.9, -0.7, 0.9, 0.7), s * 0.1, s * 0.1);
        painter.drawPolyline(QList<QPointF>{at(-0.75, 0.55), at(-0.25, -0.05), at(0.1, 0.3), at(0.35, 0.1),
                                            at(0.75, 0.55)});
        painter.drawEllipse(at(0.4, -0.35), s * 0.07, s * 0.07);
        break;
    case Symbol::textJustifyLeft:
        // The last of the four lines stops at 0.2 instead of 0.8, like the short last line of a
        // paragraph.
        for (const auto &[y, right] : {std::pair{-0.6, 0.8}, {-0.2, 0.8}, {0.2, 0.8}, {0.6, 0.2}})
            painter.drawLine(at(-0.8, y), at(right, y));
        break;
    case Symbol::arrowLeftAndRight:
        painter.drawLine(at(-0.85, 0), at(0.85, 0));
        painter.drawPolyline(QList<QPointF>{at(-0.5, -0.35), at(-0.85, 0), at(-0.5, 0.35)});
        painter.drawPolyline(QList<QPointF>{at(0.5, -0.35), at(0.85, 0), at(0.5, 0.35)});
        break;
    case Symbol::lock: {
        painter.drawRoundedRect(rectAt(-0.65, -0.1, 0.65, 0.85), s * 0.08, s * 0.08);
        QPainterPath shackle;
        shackle.moveTo(at(-0.4, -0.1));
        shackle.lineTo(at(-0.4, -0.45));
        // A sweep of -180 from 180 degrees runs clockwise over the top, from the left leg to the
        // right. The rectangle's middle is y = -0.45, where the left leg ended, so the arc joins
        // it without a step.
        shackle.arcTo(rectAt(-0.4, -0.85, 0.4, -0.05), 180, -180);
        shackle.lineTo(at(0.4, -0.1));
        painter.drawPath(shackle);
        break;
    }
    case Symbol::magnifyingGlass:
        painter.drawEllipse(at(-0.15, -0.15), s * 0.3, s * 0.3);
        painter.drawLine(at(0.28, 0.28), at(0.8, 0.8));
        break;
    case Symbol::docOnClipboard:
        painter.drawRoundedRect(rectAt(-0.65, -0.7, 0.65, 0.9), s * 0.08, s * 0.08);
        painter.drawRoundedRect(rectAt(-0.3, -0.88, 0.3, -0.58), s * 0.05, s * 0.05);
        for (qreal y : {-0.2, 0.15, 0.5})
            painter.drawLine(at(-0.35, y), at(0.35, y));
        break;
    case Symbol::tray: {
        QPainterPath tray;
        tray.moveTo(at(-0.9, 0.1));
        tray.lineTo(at(-0.6, -0.6));
        tray.lineTo(at(0.6, -0.6));
        tray.lineTo(at(0.9, 0.1));
        tray.lineTo(at(0.9, 0.7));
        tray.lineTo(at(-0.9, 0.7));
        tray.closeSubpath();
        painter.drawPath(tray);
        painter.drawPolyline(QList<QPointF>{at(-0.9, 0.1), at(-0.35, 0.1), at(-0.25, 0.3), at(0.25, 0.3),
                                            at(0.35, 0.1), at(0.9, 0.1)});
        break;
    }
    case Symbol::exclamationmarkTriangle:
        painter.drawPolygon(QList<QPointF>{at(0, -0.85), at(0.92, 0.75), at(-0.92, 0.75)});
        painter.drawLine(at(0, -0.3), at(0, 0.2));
        painter.drawPoint(at(0, 0.48));
        break;
    case Symbol::checkmarkShield:
        painter.drawPath(shield(at));
        painter.drawPolyline(QList<QPointF>{at(-0.32, 0.0), at(-0.07, 0.25), at(0.35, -0.25)});
        break;
    case Symbol::squareStack3dUp: {
        QPainterPath top;
        top.moveTo(at(0, -0.85));
        top.lineTo(at(0.8, -0.45));
        top.lineTo(at(0, -0.05));
        top.lineTo(at(-0.8, -0.45));
        top.closeSubpath();
        painter.drawPath(top);
        // The two lower layers repeat the lower edges of the top one, each 0.4 further down, so no
        // line has to be hidden behind another layer.
        painter.drawPolyline(QList<QPointF>{at(-0.8, -0.05), at(0, 0.35), at(0.8, -0.05)});
        painter.drawPolyline(QList<QPointF>{at(-0.8, 0.35), at(0, 0.75), at(0.8, 0.35)});
        break;
    }
    case Symbol::textFormat:
        painter.drawPolyline(QList<QPointF>{at(-0.9, 0.6), at(-0.5, -0.6), at(-0.1, 0.6)});
        painter.drawLine(at(-0.72, 0.15), at(-0.28, 0.15));
        painter.drawEllipse(rectAt(0.15, -0.05, 0.75, 0.6));
        painter.drawLine(at(0.75, -0.1), at(0.75, 0.6));
        break;
    case Symbol::chevronLeftForwardslashChevronRight:
        painter.drawPolyline(QList<QPointF>{at(-0.45, -0.5), at(-0.9, 0), at(-0.45, 0.5)});
        painter.drawPolyline(QList<QPointF>{at(0.45, -0.5), at(0.9, 0), at(0.45, 0.5)});
        painter.drawLine(at(0.2, -0.7), at(-0.2, 0.7));
        break;
    case Symbol::link:
        // Turns the painter about the centre of the box; without the two translations it would
        // turn about the origin and swing the links out of place. The links are laid out flat and
        // overlap between -0.1 and 0.1.
        painter.translate(c);
        painter.rotate(-45);
        painter.translate(-c);
        painter.drawRoundedRect(rectAt(-0.95, -0.3, 0.1, 0.3), s * 0.15, s * 0.15);
        painter.drawRoundedRect(rectAt(-0.1, -0.3, 0.95, 0.3), s * 0.15, s * 0.15);
        break;
    case Symbol::doc: {
        QPainterPath page;
        page.moveTo(at(-0.6, -0.9));
        page.lineTo(at(0.25, -0.9));
        page.lineTo(at(0.65, -0.5));
        page.lineTo(at(0.65, 0.9));
        page.lineTo(at(-0.6, 0.9));
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawPolyline(QList<QPointF>{at(0.25, -0.9), at(0.25, -0.5), at(0.65, -0.5)});
        break;
    }
    case Symbol::exclamationmarkShield:
        painter.drawPath(shield(at));
        painter.drawLine(at(0, -0.45), at(0, 0.15));
        // The wider pen makes the dot stand out from the stem: with a regular width of 2 it is 2.6
        // across.
        painter.setPen(QPen(color, regular * 1.3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at(0, 0.45));
        break;
    case Symbol::keyFill:
        painter.setBrush(color);
        painter.drawEllipse(at(-0.45, -0.2), s * 0.22, s * 0.22);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(-0.2, 0.05), at(0.75, 0.85));
        painter.drawLine(at(0.45, 0.6), at(0.7, 0.35));
        break;
    case Symbol::pinFill: {
        painter.setBrush(color);
        QPainterPath head;
        head.moveTo(at(-0.45, -0.85));
        head.lineTo(at(0.45, -0.85));
        head.lineTo(at(0.3, -0.2));
        head.lineTo(at(0.6, 0.15));
        head.lineTo(at(-0.6, 0.15));
        head.lineTo(at(-0.3, -0.2));
        head.closeSubpath();
        painter.drawPath(head);
        painter.drawLine(at(0, 0.15), at(0, 0.9));
        break;
    }
    case Symbol::clock:
        // A radius of s * 0.45 leaves room for the stroke: for s = 22 and a weight of 1, 9.9 plus
        // half of a pen of 2 ends at 10.9, inside the box's 11.
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawPolyline(QList<QPointF>{at(0, -0.55), at(0, 0), at(0.35, 0.2)});
        break;
    case Symbol::number:
        painter.drawLine(at(-0.2, -0.8), at(-0.4, 0.8));
        painter.drawLine(at(0.4, -0.8), at(0.2, 0.8));
        painter.drawLine(at(-0.75, -0.3), at(0.8, -0.3));
        painter.drawLine(at(-0.8, 0.3), at(0.75, 0.3));
        break;
    case Symbol::lockShieldFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath filled = shield(at);
        // The lock is cut out of the filled shield.
        QPainterPath lock;
        lock.addRoundedRect(rectAt(-0.33, -0.05, 0.33, 0.5), s * 0.04, s * 0.04);
        QPainterPath shackle;
        shackle.addEllipse(rectAt(-0.22, -0.42, 0.22, 0.12));
        QPainterPath hole;
        hole.addEllipse(rectAt(-0.12, -0.31, 0.12, 0.01));
        // Taking the hole out of the shackle first leaves a ring, so the shield's fill stays
        // inside the loop above the lock's body. The gaps belong to the path itself, so the
        // background shows through without a layer.
        filled = filled.subtracted(lock).subtracted(shackle.subtracted(hole));
        painter.drawPath(filled);
        break;
    }
    case Symbol::pauseCircle:
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawLine(at(-0.18, -0.35), at(-0.18, 0.35));
        painter.drawLine(at(0.18, -0.35), at(0.18, 0.35));
        break;

    case Symbol::chevronRight:
        stroke(fine);
        painter.drawPolyline(QList<QPointF>{at(-0.3, -0.75), at(0.4, 0), at(-0.3, 0.75)});
        break;
    case Symbol::arrowRight:
        stroke(fine);
        painter.drawLine(at(-0.8, 0), at(0.8, 0));
        painter.drawPolyline(QList<QPointF>{at(0.2, -0.55), at(0.8, 0), at(0.2, 0.55)});
        break;
    case Symbol::curlyBraces:
        // Both braces come from one path, mirrored by the sign of `side`, with their tips at -0.85
        // and 0.85.
        for (int side : {-1, 1}) {
            QPainterPath brace;
            brace.moveTo(at(side * 0.2, -0.85));
            brace.quadTo(at(side * 0.55, -0.85), at(side * 0.55, -0.45));
            brace.quadTo(at(side * 0.55, -0.05), at(side * 0.85, 0));
            brace.quadTo(at(side * 0.55, 0.05), at(side * 0.55, 0.45));
            brace.quadTo(at(side * 0.55, 0.85), at(side * 0.2, 0.85));
            painter.drawPath(brace);
        }
        break;
    case Symbol::lockOpen: {
        stroke(fine);
        painter.drawRoundedRect(rectAt(-0.65, -0.05, 0.55, 0.85), s * 0.08, s * 0.08);
        QPainterPath shackle;
        shackle.moveTo(at(0.3, -0.05));
        shackle.lineTo(at(0.3, -0.4));
        // The shackle rises from the body at x = 0.3, and its free end stops at (0.9, -0.3), clear
        // of the body's right edge at 0.55 and top at -0.05. This sets it apart from the closed
        // lock.
        shackle.arcTo(rectAt(0.3, -0.9, 0.9, -0.1), 180, -180);
        shackle.lineTo(at(0.9, -0.3));
        painter.drawPath(shackle);
        break;
    }
    case Symbol::numberSquare:
        stroke(fine);
        painter.drawRoundedRect(rectAt(-0.85, -0.85, 0.85, 0.85), s * 0.18, s * 0.18);
        painter.drawLine(at(-0.15, -0.5), at(-0.3, 0.5));
        painter.drawLine(at(0.3, -0.5), at(0.15, 0.5));
        painter.drawLine(at(-0.5, -0.18), at(0.5, -0.18));
        painter.drawLine(at(-0.55, 0.18), at(0.45, 0.18));
        break;
    case Symbol::textFormatAbc:
        letters(QStringLiteral("abc"), s * 0.72, QFont::DemiBold);
        break;
    case Symbol::listBullet:
        stroke(fine);
        for (const qreal y : {-0.55, 0.0, 0.55}) {
            painter.drawPoint(at(-0.75, y));
            painter.drawLine(at(-0.35, y), at(0.85, y));
        }
        break;
    case Symbol::wandAndStars:
        stroke(fine);
        painter.drawLine(at(-0.8, 0.8), at(0.25, -0.25));
        for (const QPointF &star : {QPointF(0.55, -0.6), QPointF(-0.35, -0.6), QPointF(0.6, 0.35)}) {
            // The stars are in the units of `at`, not in pixels. Only the first, at (0.55, -0.6),
            // passes both tests and gets arms of 0.25; the other two get 0.15.
            const qreal r = star.x() > 0.5 && star.y() < 0 ? 0.25 : 0.15;
            painter.drawLine(at(star.x() - r, star.y()), at(star.x() + r, star.y()));
            painter.drawLine(at(star.x(), star.y() - r), at(star.x(), star.y() + r));
        }
        break;

    case Symbol::gearshape:
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            // The teeth begin at 0.62, which is the ring's radius of s * 0.31 in these units, so
            // they touch it.
            painter.drawLine(at(0.62 * qCos(a), 0.62 * qSin(a)), at(0.9 * qCos(a), 0.9 * qSin(a)));
        }
        painter.drawEllipse(c, s * 0.31, s * 0.31);
        painter.drawEllipse(c, s * 0.1, s * 0.1);
        break;
    case Symbol::clockArrowCirclepath:
        // Starts at 110 degrees and runs 290 anticlockwise to 400, that is 40, leaving a gap of 70
        // degrees at the upper right.
        painter.drawArc(rectAt(-0.8, -0.8, 0.8, 0.8), 110 * 16, 290 * 16);
        painter.drawLine(at(-0.95, -0.55), at(-0.6, -0.5));
        painter.drawLine(at(-0.6, -0.5), at(-0.55, -0.9));
        painter.drawLine(c, at(0, -0.45));
        painter.drawLine(c, at(0.3, 0.2));
        break;
    case Symbol::keyboard:
        painter.drawRoundedRect(rectAt(-0.95, -0.6, 0.95, 0.6), s * 0.1, s * 0.1);
        painter.setPen(QPen(color, regular * 1.1, Qt::SolidLine, Qt::RoundCap));
        for (qreal x : {-0.55, -0.2, 0.15, 0.5})
            painter.drawPoint(at(x, -0.22));
        painter.drawLine(at(-0.45, 0.25), at(0.45, 0.25));
        break;
    case Symbol::infoCircle:
        painter.drawEllipse(c, s * 0.45, s * 0.45);
        painter.drawLine(at(0, -0.05), at(0, 0.45));
        // Changed only after the stem, which keeps the regular width; where that is 2, the dot is
        // 2.8 across.
        painter.setPen(QPen(color, regular * 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(at(0, -0.42));
        break;
    case Symbol::checkmark:
        // This mark has a width of its own: with a weight of 1, s = 14 gives 2, where the regular
        // line would be 1.27. Below s = 11.2 the limit of 1.6 holds.
        stroke(std::max<qreal>(1.6, s / 7) * weight);
        painter.drawPolyline(QList<QPointF>{at(-0.75, 0.05), at(-0.25, 0.55), at(0.75, -0.55)});
        break;
    case Symbol::plus:
        painter.drawLine(at(0, -0.75), at(0, 0.75));
        painter.drawLine(at(-0.75, 0), at(0.75, 0));
        break;
    case Symbol::xmark:
        stroke(std::max<qreal>(1.5, s / 6) * weight);
        painter.drawLine(at(-0.6, -0.6), at(0.6, 0.6));
        painter.drawLine(at(-0.6, 0.6), at(0.6, -0.6));
        break;
    case Symbol::appDashed:
        // Flat caps keep the gaps open; round ones would lengthen each dash by half a pen width at
        // both ends.
        painter.setPen(QPen(color, regular, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawRoundedRect(rectAt(-0.8, -0.8, 0.8, 0.8), s * 0.2, s * 0.2);
        break;
    case Symbol::cursorArrow: {
        QPainterPath arrow;
        arrow.moveTo(at(-0.55, -0.9));
        arrow.lineTo(at(-0.55, 0.55));
        arrow.lineTo(at(-0.2, 0.2));
        arrow.lineTo(at(0.05, 0.8));
        arrow.lineTo(at(0.25, 0.7));
        arrow.lineTo(at(0.0, 0.12));
        arrow.lineTo(at(0.45, 0.1));
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(arrow);
        break;
    }

    case Symbol::minusCircle:
        stroke(heavy);
        painter.drawEllipse(c, s * 0.44, s * 0.44);
        painter.drawLine(at(-0.4, 0), at(0.4, 0));
        break;
    case Symbol::circleDashed: {
        QPen dashed(color, heavy, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        // Dash lengths count in pen widths, and setting them replaces the solid style. At s = 20
        // and a weight of 1 the pen is 2, so dashes and gaps are 3.2 long.
        dashed.setDashPattern({1.6, 1.6});
        painter.setPen(dashed);
        painter.drawEllipse(c, s * 0.44, s * 0.44);
        break;
    }
    case Symbol::chevronLeft:
        stroke(heavy * 1.3);
        painter.drawPolyline(QList<QPointF>{at(0.3, -0.8), at(-0.35, 0), at(0.3, 0.8)});
        break;
    case Symbol::docOnDoc: {
        stroke(heavy);
        painter.drawRoundedRect(rectAt(-0.75, -0.55, 0.35, 0.9), s * 0.1, s * 0.1);
        // The rear sheet is an open path that stays 0.2 away from the front one: it starts at y =
        // -0.75 above a top edge at -0.55 and ends at x = 0.55 beside a right edge at 0.35. No
        // line crosses the front sheet.
        QPainterPath back;
        back.moveTo(at(-0.35, -0.75));
        back.lineTo(at(-0.35, -0.9));
        back.lineTo(at(0.75, -0.9));
        back.lineTo(at(0.75, 0.5));
        back.lineTo(at(0.55, 0.5));
        painter.drawPath(back);
        break;
    }
    case Symbol::icloudSlash: {
        stroke(heavy);
        QPainterPath cloud;
        cloud.moveTo(at(-0.55, 0.5));
        cloud.cubicTo(at(-1.0, 0.5), at(-1.0, -0.1), at(-0.55, -0.1));
        cloud.cubicTo(at(-0.5, -0.7), at(0.3, -0.8), at(0.4, -0.2));
        cloud.cubicTo(at(1.0, -0.25), at(1.0, 0.5), at(0.5, 0.5));
        cloud.closeSubpath();
        painter.drawPath(cloud);
        painter.drawLine(at(-0.75, -0.85), at(0.75, 0.85));
        break;
    }
    case Symbol::eyeSlash: {
        stroke(heavy);
        QPainterPath eye;
        eye.moveTo(at(-0.95, 0));
        // Each curve reaches half way to its control point, so the lids peak at 0.475 and the
        // pupil's radius of 0.32 fits between them.
        eye.quadTo(at(0, -0.95), at(0.95, 0));
        eye.quadTo(at(0, 0.95), at(-0.95, 0));
        painter.drawPath(eye);
        painter.drawEllipse(c, s * 0.16, s * 0.16);
        painter.drawLine(at(-0.75, -0.8), at(0.75, 0.8));
        break;
    }

    // Listed although paint() has already returned for them: with no default, a compiler that
    // checks enum switches can report a new symbol that has no case.
    case Symbol::checkmarkCircleFill:
    case Symbol::xmarkOctagonFill:
    case Symbol::exclamationmarkTriangleFill:
    case Symbol::checkmarkShieldFill:
    case Symbol::lockFill:
    case Symbol::shieldLefthalfFilled:
        break; // drawn above
    }
    painter.restore();
}

} // namespace SymbolPainter
