/*
 * Paints one image scaled into the widget, or a symbol with a line of text while the image is
 * null. setImage() stores the image and asks for a repaint; paintEvent() then picks the branch and
 * gets the target from imageRect().
 */
#include "panel/PreviewImageView.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QPainter>

namespace {

constexpr qreal padding = 16;

} // namespace

PreviewImageView::PreviewImageView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setImage({});
}

void PreviewImageView::setImage(const QImage &image)
{
    m_image = image;
    setAccessibleName(image.isNull() ? tr("Image preview unavailable") : tr("Image"));
    update();
}

// Smaller images are scaled up too. A 400 x 200 image in a 232 x 232 box has 200 x 200 of room,
// becomes 200 x 100 and lands at (16, 66). A box of 32 or less either way has no room and gives an
// empty rectangle.
QRectF PreviewImageView::imageRect(QSizeF imageSize, QSizeF size)
{
    const QSizeF room(std::max<qreal>(0, size.width() - 2 * padding), std::max<qreal>(0, size.height() - 2 * padding));
    if (imageSize.isEmpty() || room.isEmpty())
        return {};
    const QSizeF fitted = imageSize.scaled(room, Qt::KeepAspectRatio);
    return {QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted};
}

void PreviewImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The decoded image's own pixel ratio says how large it is meant to be drawn.
        const QSizeF imageSize = m_image.deviceIndependentSize();
        p.drawImage(imageRect(imageSize, size()), m_image);
        return;
    }
    // The placeholder: symbol and text 8 px apart, centred.
    const QFont font = DesignStyle::font(12);
    const QFontMetricsF metrics(font);
    // With text 16 high the block is 56; in a height of 216 it starts at 80 and the text at 120.
    const qreal blockHeight = 32 + 8 + metrics.height();
    const qreal top = (height() - blockHeight) / 2;
    SymbolPainter::paint(p, Symbol::photo, QRectF((width() - 32) / 2.0, top, 32, 32),
                       DesignStyle::color(Theme::typeImage));
    p.setFont(font);
    p.setPen(DesignStyle::color(Theme::inkSecondary));
    p.drawText(QRectF(0, top + 40, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
               tr("Image preview unavailable"));
}
