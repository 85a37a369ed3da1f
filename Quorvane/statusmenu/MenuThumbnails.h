#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class ClipStore;

// The small image-row thumbnails of the tray menu: the store decrypts the image files,
// a worker decodes them (never the same path twice at once), and the 100 most recently
// used are cached. Thumbnails are QImages at twice their size in device-independent
// pixels, with a transparent gap on the right. Main thread only, except makeThumbnail.
class MenuThumbnails final : public QObject
{
    Q_OBJECT

public:
    static constexpr int capacity = 100;
    static constexpr double trailingGap = 6;
    static constexpr double cornerRadius = 3;

    MenuThumbnails(ClipStore &store, double lineHeight, QObject *parent = nullptr);
    ~MenuThumbnails() override;

    double lineHeight() const { return m_lineHeight; }

    // A hit makes the path the most recently used.
    std::optional<QImage> cachedImage(const QString &path);
    void insertThumbnail(const QImage &image, const QString &path);
    // Decodes in the background; `completion` runs on this thread, only with an image,
    // and not at all when the path is cached or already loading.
    void loadThumbnail(const QString &path, std::function<void(const QImage &)> completion);
    void prefetch(const QStringList &paths);
    bool contains(const QString &path) const { return m_cache.contains(path); }
    bool isLoading(const QString &path) const { return m_inflight.contains(path); }
    qsizetype count() const { return m_order.size(); }
    // Least recently used first.
    QStringList order() const { return m_order; }
    // Runs this thread's events until every load on its way has landed or come to
    // nothing (benchmarks, galleries).
    void waitForLoads();

    // Decodes, downscales and renders decrypted image bytes; safe on any thread. None
    // when the bytes are no readable image.
    static std::optional<QImage> makeThumbnail(const QByteArray &bytes, double lineHeight);
    static QImage renderThumbnail(const QImage &image, QSizeF size);
    static QImage placeholderThumbnail(QSizeF size);

signals:
    // A background decode has cached the thumbnail of `path`.
    void landed(const QString &path, const QImage &image);

private:
    void start(const QString &path, std::function<void(const QImage &)> completion);

    ClipStore &m_store;
    double m_lineHeight;
    QHash<QString, QImage> m_cache;
    QStringList m_order;
    QSet<QString> m_inflight;
    class QThreadPool *m_pool;
};
