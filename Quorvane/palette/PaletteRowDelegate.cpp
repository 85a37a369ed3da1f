/*
 * Draws a palette row with fixed paddings: the symbol at the left, the glyph of a highlighted row
 * at the right, and the title in what remains. The highlight comes from the model's
 * HighlightedRole, not from the view's selection state in the option.
 */
#include "palette/PaletteRowDelegate.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"
#include "palette/PaletteResultsModel.h"

#include <QFontMetricsF>
#include <QPainter>

QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

void PaletteRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool highlighted = index.data(PaletteResultsModel::HighlightedRole).toBool();
    const QRectF row = QRectF(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The fill goes first, so that the symbol and the text land on top of it.
    if (highlighted) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(DesignStyle::color(Theme::fill));
        painter->drawRoundedRect(row, 6, 6);
    }

    // Padded 8 on both sides: a 16-wide symbol frame, 10, the title, and the glyph.
    qreal x = row.left() + 8;
    // In a row 27 high from y 0 the box runs from 7.5 to 19.5.
    const QRectF symbolBox(x, row.center().y() - 6, 16, 12);
    SymbolPainter::paint(*painter, index.data(PaletteResultsModel::SymbolRole).value<Symbol>(), symbolBox,
                         DesignStyle::color(highlighted ? Theme::accent : Theme::inkSecondary));
    x += 16 + 10;

    qreal right = row.right() - 8;
    if (highlighted) {
        const QString glyph = tr("↵");
        const QFont glyphFont = DesignStyle::font(11, QFont::Normal, true);
        const qreal width = QFontMetricsF(glyphFont).horizontalAdvance(glyph);
        painter->setFont(glyphFont);
        painter->setPen(DesignStyle::color(Theme::inkTertiary));
        painter->drawText(QRectF(right - width, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                          glyph);
        right -= width + 10;
    }

    const QFont titleFont = DesignStyle::font(13);
    // In a highlighted row 300 wide from x 0, with a glyph 12 wide, right falls from 292 to 270
    // and x is 34, leaving the title 236. A row too narrow gives 0, not a negative width.
    const QRectF titleBox(x, row.top(), std::max<qreal>(0, right - x), row.height());
    const QString title = QFontMetricsF(titleFont).elidedText(index.data(Qt::DisplayRole).toString(),
                                                              Qt::ElideRight, titleBox.width());
    painter->setFont(titleFont);
    painter->setPen(DesignStyle::color(Theme::ink));
    painter->drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    painter->restore();
}
