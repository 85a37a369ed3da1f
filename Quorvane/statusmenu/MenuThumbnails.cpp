/*
 * Turns stored image files into small rounded thumbnails and keeps the recently used ones. A load
 * goes from the store's future to a job on the pool, which decodes and renders, and then back to
 * this object's thread through a queued call that fills the cache and tells the caller. m_inflight
 * holds a path from the start of its load until that last step, which keeps a second load of it
 * from starting. The cache, its order and m_inflight are touched only on the object's own thread,
 * so they need no lock.
 */
#include "statusmenu/MenuThumbnails.h"

#include "display/MenuRowLayout.h"
#include "store/ClipStore.h"
#include "records/ImageThumbnailer.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#include <cmath>

namespace {
// Makes a transparent image at two pixels per unit, with the gap added on the right: a 40 × 18 box
// gives 2 × (40 + 6) = 92 by 36 pixels. At least one pixel each way keeps the image from being
// null.
QImage canvas(QSizeF size)
{
    const int width = std::max(1, int(std::lround(2 * (size.width() + MenuThumbnails::trailingGap))));
    const int height = std::max(1, int(std::lround(2 * size.height())));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // From here on a painter works in device-independent units, so the drawing code uses `size`
    // unscaled.
    image.setDevicePixelRatio(2);
    return image;
}

QPainterPath box(QSizeF size, double inset = 0)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                        MenuThumbnails::cornerRadius, MenuThumbnails::cornerRadius);
    return path;
}
} // namespace

MenuThumbnails::MenuThumbnails(ClipStore &store, double lineHeight, QObject *parent)
    : QObject(parent), m_store(store), m_lineHeight(lineHeight), m_pool(new QThreadPool(this))
{
    // Enough threads to decode the rows of a new list side by side.
    m_pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

MenuThumbnails::~MenuThumbnails()
{
    // A decode still running hands its result to `this`; a store answer still on its way
    // is dropped with its continuation.
    m_pool->waitForDone();
}

void MenuThumbnails::waitForLoads()
{
    // The entries leave m_inflight in calls queued to this thread, so its events must run; merely
    // blocking would never end. WaitForMoreEvents sleeps between them.
    while (!m_inflight.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::optional<QImage> MenuThumbnails::cachedImage(const QString &path)
{
    const auto found = m_cache.constFind(path);
    if (found == m_cache.cend())
        return std::nullopt;
    m_order.removeOne(path);
    m_order.append(path);
    return *found;
}

void MenuThumbnails::insertThumbnail(const QImage &image, const QString &path)
{
    // m_cache and m_order hold the same paths. Removing the path from m_order first keeps a
    // replaced image from being listed twice, and the 101st path pushes out the one at the front.
    m_cache.insert(path, image);
    m_order.removeOne(path);
    m_order.append(path);
    while (m_order.size() > capacity)
        m_cache.remove(m_order.takeFirst());
}

void MenuThumbnails::loadThumbnail(const QString &path, std::function<void(const QImage &)> completion)
{
    // A path whose load failed is in neither set, so a later call tries it again.
    if (m_cache.contains(path) || m_inflight.contains(path))
        return;
    start(path, std::move(completion));
}

void MenuThumbnails::prefetch(const QStringList &paths)
{
    for (const QString &path : paths)
        if (!m_cache.contains(path) && !m_inflight.contains(path))
            start(path, {});
}

void MenuThumbnails::start(const QString &path, std::function<void(const QImage &)> completion)
{
    m_inflight.insert(path);
    // Taking the future rather than the bytes makes this run on a failed read too, so that the
    // path still gets out of m_inflight.
    m_store.loadImage(path).then(this, [this, path, completion = std::move(completion)](QFuture<QByteArray> loaded) {
        QByteArray bytes;
        try {
            bytes = loaded.result();
        } catch (...) {
            // Gone or no longer decrypting: the store has logged why.
        }
        // The destructor waits for the pool, so `this` outlives every job; a result
        // queued to it after it is gone is dropped with its events.
        m_pool->start([this, path, bytes = std::move(bytes), lineHeight = m_lineHeight, completion] {
            // No bytes means no image, but the job still reports back, since the queued call is
            // what frees the path.
            std::optional<QImage> image = bytes.isEmpty() ? std::nullopt : makeThumbnail(bytes, lineHeight);
            QMetaObject::invokeMethod(
                this,
                [this, path, image = std::move(image), completion] {
                    m_inflight.remove(path);
                    if (!image)
                        return;
                    // Cached before the callbacks run, so they already find the thumbnail through
                    // cachedImage().
                    insertThumbnail(*image, path);
                    if (completion)
                        completion(*image);
                    emit landed(path, *image);
                },
                Qt::QueuedConnection);
        });
    });
}

std::optional<QImage> MenuThumbnails::makeThumbnail(const QByteArray &bytes, double lineHeight)
{
    // The height limit is in pixels, two per unit: a line height of 18.5 gives 2 × 18 = 36.
    const std::optional<ImageThumbnail> thumbnail =
        ImageThumbnailer::thumbnail(bytes, 4096, 2 * int(std::floor(lineHeight)));
    if (!thumbnail || thumbnail->image.isNull())
        return std::nullopt;
    // The box follows the original dimensions, not those of the downscaled image, whose rounding
    // could shift the proportions.
    const QSizeF size =
        MenuRowLayout::thumbnailSize(thumbnail->originalWidth, thumbnail->originalHeight, lineHeight);
    return renderThumbnail(thumbnail->image, size);
}

QImage MenuThumbnails::renderThumbnail(const QImage &image, QSizeF size)
{
    QImage result = canvas(size);
    // A null image yields the empty canvas, and returning here also avoids dividing by its zero
    // width and height below.
    if (image.isNull())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fill the whole box; the excess is cut off.
    const double scale = std::max(size.width() / image.width(), size.height() / image.height());
    // A 100 × 100 image in a 40 × 20 box scales by max(0.4, 0.2) = 0.4 to 40 × 40; centring puts
    // its top at -10, so the clip cuts 10 units above and below.
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF((size.width() - drawn.width()) * 0.5, (size.height() - drawn.height()) * 0.5), drawn);
    painter.save();
    painter.setClipPath(box(size));
    painter.drawImage(target, image);
    // Lifts the clip, which would otherwise also cut into the outline's edge.
    painter.restore();
    QColor outline = QColor::fromRgbF(0.5, 0.5, 0.5, 0.55);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    // Half of the 0.5 pen lies outside the path, so the 0.25 inset puts the stroke's outer edge
    // exactly on the box.
    painter.drawPath(box(size, 0.25));
    return result;
}

// Uses the same canvas as renderThumbnail(), so for equal sizes swapping in the real thumbnail
// does not change the image's dimensions.
QImage MenuThumbnails::placeholderThumbnail(QSizeF size)
{
    QImage result = canvas(size);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(box(size), QColor::fromRgbF(0.5, 0.5, 0.5, 0.25));
    return result;
}
