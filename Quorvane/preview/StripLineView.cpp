/*
 * Measures and paints one row of text in three pieces: the type with its details, the source and
 * the time. The same text functions feed the size hints, the painting and the accessible name, so
 * a change to one of them reaches all three. minimumSizeHint leaves the source out and sizeHint
 * adds it, so a layout can squeeze the row by the source's width before the other pieces lose
 * room.
 */
#include "preview/StripLineView.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

const QString separator = QStringLiteral(" · ");

QFont regularFont()
{
    return DesignStyle::font(11, QFont::Normal, true);
}

QFont boldFont()
{
    return DesignStyle::font(11, QFont::Bold, true);
}

} // namespace

StripLineView::StripLineView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An equal line returns early and causes no new layout or repaint.
void StripLineView::setLine(const StripLine &line)
{
    if (m_line == line)
        return;
    m_line = line;
    // Painted text is unknown to a screen reader, so the name carries the whole line, with the
    // source unshortened.
    setAccessibleName(badgeText() + sourceText() + timeText());
    updateGeometry();
    update();
}

// The type must come first: measuring and painting cut the text at the type's length to set the
// rest in the regular font. "ABC" with the detail "24 chars" gives "ABC · 24 chars", cut after 3
// characters.
QString StripLineView::badgeText() const
{
    QString text = m_line.type;
    for (const QString &detail : m_line.details)
        text += separator + detail;
    return text;
}

QString StripLineView::sourceText() const
{
    if (m_line.source.isEmpty())
        return {};
    return separator + tr("from %1").arg(m_line.source);
}

QString StripLineView::timeText() const
{
    return separator + m_line.time;
}

QSize StripLineView::minimumSizeHint() const
{
    const QFontMetricsF regular(regularFont());
    const qreal width = QFontMetricsF(boldFont()).horizontalAdvance(m_line.type)
        + regular.horizontalAdvance(badgeText().mid(m_line.type.size())) + regular.horizontalAdvance(timeText());
    return {qCeil(width), qCeil(std::max(regular.height(), QFontMetricsF(boldFont()).height()))};
}

QSize StripLineView::sizeHint() const
{
    QSize size = minimumSizeHint();
    size.rwidth() += qCeil(QFontMetricsF(regularFont()).horizontalAdvance(sourceText()));
    return size;
}

void StripLineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFont regular = regularFont();
    const QFont bold = boldFont();
    const QFontMetricsF regularMetrics(regular);
    // Centres the text's height in the widget: at height 20 with ascent 11 and descent 3 the
    // baseline is 14, leaving 3 above and below.
    const qreal baseline = (height() + regularMetrics.ascent() - regularMetrics.descent()) / 2;
    qreal x = 0;
    const auto draw = [&](const QString &text, const QFont &font, const QColor &color) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(QPointF(x, baseline), text);
        x += QFontMetricsF(font).horizontalAdvance(text);
    };

    draw(m_line.type, bold, DesignStyle::color(m_line.typeColor));
    const QColor secondary = DesignStyle::color(Theme::inkSecondary);
    draw(badgeText().mid(m_line.type.size()), regular, secondary);
    const QString time = timeText();
    const qreal timeWidth = regularMetrics.horizontalAdvance(time);
    // The time is measured before the source is drawn, so its room is set aside first. The result
    // is negative when even the type, details and time don't fit.
    const qreal room = width() - x - timeWidth;
    const QString source = regularMetrics.elidedText(sourceText(), Qt::ElideRight, std::max<qreal>(room, 0));
    draw(source, regular, secondary);
    draw(time, regular, secondary);
}
