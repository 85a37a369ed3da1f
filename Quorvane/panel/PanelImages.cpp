/*
 * Brings stored image files to the panel as pictures ready to paint, small ones kept by clip id
 * and one large one for the selected clip. Both start on the main thread, wait for the store's
 * bytes, decode them on a pool worker and queue the result back, where it is kept and announced.
 * Late results are dropped: small ones by the set of requested ids, the large one by a generation
 * number.
 */
#include "panel/PanelImages.h"

#include "store/ClipStore.h"
#include "records/ImageDecodeLimit.h"
#include "records/ImageThumbnailer.h"

#include <QBuffer>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace {

// The decrypted bytes, or none when the file is gone or no longer decrypts (the store
// has logged why).
QByteArray bytesOf(QFuture<QByteArray> &future)
{
    try {
        // Throws again whatever the load threw. As empty bytes a failure becomes a null image
        // further on, and the clip goes without a picture.
        return future.result();
    } catch (...) {
        return {};
    }
}

// The image decoded, scaled down to fit `box` when larger, ready to paint.
QImage decodedImage(const QByteArray &bytes, int box)
{
    if (bytes.isEmpty())
        return {};
    // Whatever capture kept decodes.
    ImageDecodeLimit::applyToReaders();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Checked first because scaled() would also enlarge a small image. With a box of 2560, 5120 by
    // 2880 is read as 2560 by 1440, while 800 by 600 stays as it is.
    if (size.isValid() && (size.width() > box || size.height() > box))
        reader.setScaledSize(size.scaled(box, box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The small picture for a list row, or a null image when the bytes are empty or do not decode. 88
// by 44 pixels get a ratio of 4 and show as 22 by 11 units.
QImage thumbnailOf(const QByteArray &bytes, int box)
{
    if (bytes.isEmpty())
        return {};
    const std::optional<ImageThumbnail> made = ImageThumbnailer::thumbnail(bytes, box, box);
    if (!made || made->image.isNull())
        return {};
    QImage thumbnail = made->image;
    // Shown 22 units on its longer side whatever its pixels.
    thumbnail.setDevicePixelRatio(std::max(thumbnail.width(), thumbnail.height()) / 22.0);
    return thumbnail;
}

} // namespace

PanelImages::PanelImages(ClipStore &store, QThreadPool &workers, QObject *parent)
    : QObject(parent), m_store(store), m_workers(workers)
{
}

void PanelImages::loadThumbnails(const QList<ClipItem> &recent, const RecordLookup &record)
{
    const qsizetype count = std::min<qsizetype>(recent.size(), thumbnailLimit);
    for (qsizetype i = 0; i < count; ++i) {
        const ClipItem &item = recent.at(i);
        if (item.kind != ClipDisplayKind::image || item.isMasked || m_requested.contains(item.id))
            continue;
        const std::optional<ClipRecord> stored = record(item.id);
        if (!stored || !stored->imagePath)
            continue;
        const qint64 id = item.id;
        // Marked before the load starts, so that a second call meanwhile does not ask again. The
        // mark stays when decoding fails: a broken image is not retried until its clip is
        // forgotten.
        m_requested.insert(id);
        m_store.loadImage(*stored->imagePath).then(this, [this, id](QFuture<QByteArray> future) {
            QPointer<PanelImages> self(this);
            m_workers.start([self, id, bytes = bytesOf(future)] {
                const QImage thumbnail = thumbnailOf(bytes, thumbnailPixels);
                if (thumbnail.isNull())
                    return;
                QMetaObject::invokeMethod(
                    self,
                    [self, id, thumbnail] {
                        // A clip that left the list meanwhile gets no picture under its id.
                        if (!self || !self->m_requested.contains(id))
                            return;
                        self->m_thumbnails.insert(id, thumbnail);
                        emit self->thumbnailsChanged();
                    },
                    Qt::QueuedConnection);
            });
        });
    }
}

void PanelImages::forgetUnless(const std::function<bool(qint64 id)> &listed)
{
    // Without its mark an id can be asked for again if it comes back to the list.
    m_requested.removeIf([&](qint64 id) { return !listed(id); });
    if (m_thumbnails.removeIf([&](const auto &entry) { return !listed(entry.key()); }) > 0)
        emit thumbnailsChanged();
}

void PanelImages::loadPreview(const std::optional<ClipItem> &item, const RecordLookup &record)
{
    // Counted up before the early returns, so that selecting a text clip or nothing also outdates
    // a load still running.
    const quint64 generation = ++m_previewGeneration;
    setPreviewImage(QImage());
    if (!item || item->kind != ClipDisplayKind::image || item->isMasked)
        return;
    const std::optional<ClipRecord> stored = record(item->id);
    if (!stored || !stored->imagePath)
        return;
    m_store.loadImage(*stored->imagePath).then(this, [this, generation](QFuture<QByteArray> future) {
        // Spares the decoding when the selection has moved on; it is compared again afterwards, as
        // it can also move while the worker decodes.
        if (generation != m_previewGeneration)
            return;
        QPointer<PanelImages> self(this);
        m_workers.start([self, generation, bytes = bytesOf(future)] {
            QImage image = decodedImage(bytes, previewImagePixels);
            if (image.isNull())
                return;
            QMetaObject::invokeMethod(
                self,
                [self, generation, image = std::move(image)] {
                    // Only the latest selection's load shows.
                    if (self && generation == self->m_previewGeneration)
                        self->setPreviewImage(image);
                },
                Qt::QueuedConnection);
        });
    });
}

void PanelImages::setPreviewImage(const QImage &image)
{
    // From no image to no image nothing changes, so no signal goes out.
    if (m_previewImage.isNull() && image.isNull())
        return;
    m_previewImage = image;
    emit previewImageChanged();
}
