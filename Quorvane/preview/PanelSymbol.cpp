#include "preview/PanelSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

namespace PanelSymbol {

bool isKnown(const QString &symbol)
{
    static const QStringList known{"photo",   "text.justify.left", "arrow.left.and.right",
                                   "lock",    "magnifyingglass",   "doc.on.clipboard",
                                   "tray",    "exclamationmark.triangle", "checkmark.shield"};
    return known.contains(symbol);
}

void paint(QPainter &painter, const QString &symbol, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const qreal line = std::max<qreal>(1.2, s / 11);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
    const auto rectAt = [&](qreal x1, qreal y1, qreal x2, qreal y2) { return QRectF(at(x1, y1), at(x2, y2)); };

    if (symbol == QLatin1String("photo")) {
        painter.drawRoundedRect(rectAt(-0.9, -0.7, 0.9, 0.7), s * 0.1, s * 0.1);
        painter.drawPolyline(QList<QPointF>{at(-0.75, 0.55), at(-0.25, -0.05), at(0.1, 0.3), at(0.35, 0.1),
                                            at(0.75, 0.55)});
        painter.drawEllipse(at(0.4, -0.35), s * 0.07, s * 0.07);
    } else if (symbol == QLatin1String("text.justify.left")) {
        for (const auto &[y, right] : {std::pair{-0.6, 0.8}, {-0.2, 0.8}, {0.2, 0.8}, {0.6, 0.2}})
            painter.drawLine(at(-0.8, y), at(right, y));
    } else if (symbol == QLatin1String("arrow.left.and.right")) {
        painter.drawLine(at(-0.85, 0), at(0.85, 0));
        painter.drawPolyline(QList<QPointF>{at(-0.5, -0.35), at(-0.85, 0), at(-0.5, 0.35)});
        painter.drawPolyline(QList<QPointF>{at(0.5, -0.35), at(0.85, 0), at(0.5, 0.35)});
    } else if (symbol == QLatin1String("lock")) {
        painter.drawRoundedRect(rectAt(-0.65, -0.1, 0.65, 0.85), s * 0.08, s * 0.08);
        QPainterPath shackle;
        shackle.moveTo(at(-0.4, -0.1));
        shackle.lineTo(at(-0.4, -0.45));
        shackle.arcTo(rectAt(-0.4, -0.85, 0.4, -0.05), 180, -180);
        shackle.lineTo(at(0.4, -0.1));
        painter.drawPath(shackle);
    } else if (symbol == QLatin1String("magnifyingglass")) {
        painter.drawEllipse(at(-0.15, -0.15), s * 0.3, s * 0.3);
        painter.drawLine(at(0.28, 0.28), at(0.8, 0.8));
    } else if (symbol == QLatin1String("doc.on.clipboard")) {
        painter.drawRoundedRect(rectAt(-0.65, -0.7, 0.65, 0.9), s * 0.08, s * 0.08);
        painter.drawRoundedRect(rectAt(-0.3, -0.88, 0.3, -0.58), s * 0.05, s * 0.05);
        for (qreal y : {-0.2, 0.15, 0.5})
            painter.drawLine(at(-0.35, y), at(0.35, y));
    } else if (symbol == QLatin1String("tray")) {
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
    } else if (symbol == QLatin1String("exclamationmark.triangle")) {
        painter.drawPolygon(QList<QPointF>{at(0, -0.85), at(0.92, 0.75), at(-0.92, 0.75)});
        painter.drawLine(at(0, -0.3), at(0, 0.2));
        painter.drawPoint(at(0, 0.48));
    } else if (symbol == QLatin1String("checkmark.shield")) {
        QPainterPath shield;
        shield.moveTo(at(0, -0.9));
        shield.lineTo(at(0.75, -0.6));
        shield.cubicTo(at(0.75, 0.3), at(0.4, 0.7), at(0, 0.92));
        shield.cubicTo(at(-0.4, 0.7), at(-0.75, 0.3), at(-0.75, -0.6));
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.drawPolyline(QList<QPointF>{at(-0.32, 0.0), at(-0.07, 0.25), at(0.35, -0.25)});
    }
    painter.restore();
}

} // namespace PanelSymbol
