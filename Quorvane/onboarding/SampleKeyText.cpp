/*
 * Shows a text, wrapped at any character, that is selected as a whole or not at all. A mouse
 * press, Select All or the context menu selects it, and losing the focus clears it. Copying only
 * emits copyRequested(); the clipboard is not touched here. lines() does the wrapping for both the
 * height and the painting, so the room asked for matches the rows drawn.
 */
#include "onboarding/SampleKeyText.h"

#include "design/DesignStyle.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>

namespace {

constexpr int padding = 10;

} // namespace

SampleKeyText::SampleKeyText(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(DesignStyle::font(11.5, QFont::Normal, true))
{
    // Tab passes it by; a click gives it the focus that its key handling needs.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and a narrow widget would cut off
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SampleKeyText::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QList<QString> SampleKeyText::lines(int width) const
{
    // The key has no spaces: it breaks at any character that no longer fits.
    const QFontMetricsF metrics(m_font);
    // Width 200 leaves 180 for text: if a character took 7, 25 would fit (175) and 26 would not
    // (182), so 60 characters would make rows of 25, 25 and 10. The floor of 1 covers widths
    // smaller than the padding.
    const qreal available = std::max(1, width - 2 * padding);
    QList<QString> result;
    QString line;
    for (const QChar ch : m_text) {
        // An empty line takes its character even if that is too wide, so no empty row is made.
        if (!line.isEmpty() && metrics.horizontalAdvance(line + ch) > available) {
            result.append(line);
            line.clear();
        }
        line += ch;
    }
    if (!line.isEmpty())
        result.append(line);
    return result;
}

int SampleKeyText::heightForWidth(int width) const
{
    // The extra 1 makes up for the fraction int() drops: three rows of 14.4 are 43.2, cut to 43,
    // and 43 + 20 + 1 = 64 holds the 63.2 needed.
    return int(lines(width).size() * QFontMetricsF(m_font).lineSpacing()) + 2 * padding + 1;
}

QSize SampleKeyText::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize SampleKeyText::minimumSizeHint() const
{
    // Uses the real width once there is one, so the minimum height follows the current wrapping.
    return {60, heightForWidth(width() > 0 ? width() : 200)};
}

void SampleKeyText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::fillSoft));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const QFontMetricsF metrics(m_font);
    const QList<QString> rows = lines(width());
    p.setFont(m_font);
    qreal y = padding;
    for (const QString &row : rows) {
        const QRectF box(padding, y, metrics.horizontalAdvance(row), metrics.lineSpacing());
        if (m_selected)
            p.fillRect(box, DesignStyle::color(Theme::accent, 0.3));
        p.setPen(DesignStyle::color(Theme::ink));
        // drawText() places the baseline, so the ascent is added to the row's top. The selection
        // is filled first, to lie under the text.
        p.drawText(QPointF(padding, y + metrics.ascent()), row);
        y += metrics.lineSpacing();
    }
}

void SampleKeyText::mousePressEvent(QMouseEvent *event)
{
    setSelected(true);
    // Taken here: a press on the key selects it and never drags the window.
    event->accept();
}

void SampleKeyText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        setSelected(true);
        return;
    }
    // Without a selection, Copy is passed on to QWidget.
    if (event->matches(QKeySequence::Copy) && m_selected) {
        emit copyRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SampleKeyText::focusOutEvent(QFocusEvent *event)
{
    // Opening the context menu takes the focus with this reason; the selection must stay visible
    // while the menu is up.
    if (event->reason() != Qt::PopupFocusReason)
        setSelected(false);
    QWidget::focusOutEvent(event);
}

void SampleKeyText::contextMenuEvent(QContextMenuEvent *event)
{
    setSelected(true);
    QMenu menu(this);
    menu.addAction(tr("Copy"), this, &SampleKeyText::copyRequested);
    // exec() returns only when the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}
