/*
 * Wraps a text to the widget's width with QTextLayout and paints the resulting lines by hand.
 * setSecret and clear replace the stored text, then ask for new geometry and a repaint.
 * heightForWidth and paintEvent both take their lines from visibleLines, so the height asked for
 * and the lines painted agree at a given width. Nothing is cached: each of these calls wraps the
 * text again.
 */
#include "preview/RevealedTextView.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"
#include "preview/LineBreaks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

QFont secretFont()
{
    return DesignStyle::font(13, QFont::Normal, true);
}

// Longer secrets are laid out by their ends only: the middle is elided anyway.
constexpr qsizetype layoutEnds = 4096;

// Each paragraph is laid out on its own and adds at least one line, so a blank line in the text
// keeps its height.
QStringList wrapLines(const QString &text, qreal width)
{
    QStringList lines;
    const QFont font = secretFont();
    for (const QString &paragraph : LineBreaks::normalized(text).split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A zero or negative width is raised to 1 before it reaches the layout.
            line.setLineWidth(std::max<qreal>(width, 1));
            lines << paragraph.mid(line.textStart(), line.textLength());
            any = true;
        }
        layout.endLayout();
        if (!any)
            lines << QString();
    }
    return lines;
}

} // namespace

RevealedTextView::RevealedTextView(QWidget *parent) : QWidget(parent)
{
    AccessibilityHiding::hide(this);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RevealedTextView::setSecret(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void RevealedTextView::clear()
{
    m_text = QString();
    updateGeometry();
    update();
}

QStringList RevealedTextView::visibleLines(int width) const
{
    if (m_text.size() <= 2 * layoutEnds) {
        QStringList lines = wrapLines(m_text, width);
        if (lines.size() <= maxLines)
            return lines;
        // Three lines, the ellipsis and two lines make up maxLines, so these counts must change
        // with it. Nine wrapped lines give 1, 2, 3, the ellipsis, 8 and 9.
        return lines.mid(0, 3) + QStringList{QStringLiteral("…")} + lines.mid(lines.size() - 2);
    }
    const QStringList head = wrapLines(m_text.left(layoutEnds), width);
    const QStringList tail = wrapLines(m_text.right(layoutEnds), width);
    // The tail is wrapped from where it was cut, so its breaks can differ from those of the whole
    // text.
    return head.mid(0, 3) + QStringList{QStringLiteral("…")} + tail.mid(std::max<qsizetype>(0, tail.size() - 2));
}

int RevealedTextView::heightForWidth(int width) const
{
    const QFontMetricsF metrics(secretFont());
    return qCeil(visibleLines(width).size() * metrics.lineSpacing());
}

QSize RevealedTextView::sizeHint() const
{
    // Before the first layout the widget can be very narrow; the floor of 200 keeps the hint from
    // growing tall.
    const int width = std::max(200, this->width());
    return {width, heightForWidth(width)};
}

QSize RevealedTextView::minimumSizeHint() const
{
    return {0, qCeil(QFontMetricsF(secretFont()).lineSpacing())};
}

void RevealedTextView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(secretFont());
    p.setPen(DesignStyle::color(Theme::ink));
    const QFontMetricsF metrics(secretFont());
    // drawText places text by its baseline, so the first line starts one ascent below the top.
    qreal y = metrics.ascent();
    for (const QString &line : visibleLines(width())) {
        p.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}
