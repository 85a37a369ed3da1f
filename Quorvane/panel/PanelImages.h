#pragma once

#include "display/ClipItem.h"
#include "records/ClipRecord.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ClipStore;
class QThreadPool;

// The pictures of the panel: list thumbnails of image clips and the full image of the
// selected one. The store decrypts the files; decoding and scaling run on a worker and
// come back queued. A thumbnail is asked for once per clip; each preview load drops
// the one before it.
//
// Main thread only.
class PanelImages final : public QObject
{
    Q_OBJECT

public:
    // Thumbnails are made for this many of the recent clips.
    static constexpr int thumbnailLimit = 60;
    // Thumbnails are decoded into this box of pixels and shown at a quarter of it.
    static constexpr int thumbnailPixels = 88;
    // The preview image is scaled down to fit this box when larger.
    static constexpr int previewImagePixels = 2560;

    using RecordLookup = std::function<std::optional<ClipRecord>(qint64 id)>;

    PanelImages(ClipStore &store, QThreadPool &workers, QObject *parent = nullptr);

    const QHash<qint64, QImage> &thumbnails() const { return m_thumbnails; }
    const QImage &previewImage() const { return m_previewImage; }

    // Asks for the thumbnails of the image clips among the first recent ones that have
    // none asked for yet.
    void loadThumbnails(const QList<ClipItem> &recent, const RecordLookup &record);
    // Forgets the thumbnails of clips no longer listed: a new clip may reuse the id of
    // one that left, and must not show the old picture.
    void forgetUnless(const std::function<bool(qint64 id)> &listed);
    // Clears the preview image and loads the given clip's when it is an image.
    void loadPreview(const std::optional<ClipItem> &item, const RecordLookup &record);

signals:
    void thumbnailsChanged();
    void previewImageChanged();

private:
    void setPreviewImage(const QImage &image);

    ClipStore &m_store;
    QThreadPool &m_workers;
    QHash<qint64, QImage> m_thumbnails;
    QSet<qint64> m_requested;
    QImage m_previewImage;
    quint64 m_previewGeneration = 0;
};
