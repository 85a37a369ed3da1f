/*
 * Draws chips pulled from a callback at paint time. Painting first refreshes the cached list, then
 * draws it and emits drawn, so listeners get what was just shown.
 */
#include "preview/FactChipRow.h"

#include <QPainter>

FactChipRow::FactChipRow(Provider provider, QWidget *parent) : QWidget(parent), m_provider(std::move(provider))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FactChipRow::refresh()
{
    QList<FactChip> chips = m_provider ? m_provider() : QList<FactChip>{};
    // An unchanged list returns here, so updateGeometry does not ask for a new layout on every
    // paint.
    if (chips == m_chips)
        return;
    m_chips = std::move(chips);
    QStringList texts;
    for (const FactChip &chip : std::as_const(m_chips))
        texts << chip.text;
    setAccessibleName(texts.join(QStringLiteral(", ")));
    updateGeometry();
}

QSize FactChipRow::minimumSizeHint() const
{
    return {0, TagChip::sizeFor(QStringLiteral("X")).height()};
}

QSize FactChipRow::sizeHint() const
{
    // The 6 px gap is counted after the last chip too: chips 40 and 60 wide give 46 + 66 = 112.
    int width = 0;
    for (const FactChip &chip : m_chips)
        width += TagChip::sizeFor(chip.text).width() + 6;
    return {width, minimumSizeHint().height()};
}

void FactChipRow::paintEvent(QPaintEvent *)
{
    refresh();
    QPainter p(this);
    qreal x = 0;
    for (const FactChip &chip : std::as_const(m_chips)) {
        const QSize size = TagChip::sizeFor(chip.text);
        TagChip::paint(p, QRectF(x, (height() - size.height()) / 2.0, size.width(), size.height()), chip.text, chip.tone);
        x += size.width() + 6;
    }
    emit drawn(m_chips);
}
