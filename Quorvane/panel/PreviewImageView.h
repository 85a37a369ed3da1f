#pragma once

#include <QImage>
#include <QWidget>

// The selected image clip, scaled to fit with 16 px around it and centred, or, while
// there is no decoded image (still loading, or it did not decrypt or decode), a photo
// symbol with "Image preview unavailable".
class PreviewImageView final : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    bool showsPlaceholder() const { return m_image.isNull(); }
    // Where the image is drawn in a box of `size`.
    static QRectF imageRect(QSizeF imageSize, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
