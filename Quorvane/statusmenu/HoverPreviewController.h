#pragma once

#include "statusmenu/HoverCardContent.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <optional>

class ClipDatabase;
class ClockTimer;
class Clock;
class HoverCard;
class QThreadPool;

// Shows the highlighted clip's card beside the open menu after a short pause. Every
// highlight change cancels the waiting show, so an old card never lands late. Images
// are decoded on a worker and kept while the menu stays open. Main thread only.
class HoverPreviewController final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds delay{400};

    HoverPreviewController(ClipDatabase &database, const Clock &clock, QObject *parent = nullptr);
    ~HoverPreviewController() override;

    // The open menu the card sits beside; the card is not shown while it is hidden.
    void setMenu(QWidget *menu) { m_menu = menu; }
    void setMenuContentSize(QSize size) { m_menuContentSize = size; }

    // No clip: hides the card. `anchorY` is the highlighted row's centre, global.
    void schedulePreview(std::optional<qint64> clipID, std::optional<int> anchorY);
    void hidePreview();

    HoverCard *card() const { return m_card; }
    bool isPending() const;

    // Reads, decrypts and downscales to 1000 × 800 at most; safe on any thread.
    static std::optional<HoverCardContent::LoadedImage> loadImage(const class EncryptedImageStore &store,
                                                                  const QString &path);

signals:
    void cardShown(qint64 clipID);

private:
    void showPreview(qint64 clipID, std::optional<int> anchorY, quint64 generation);
    void present(const HoverCardContent &content, std::optional<int> anchorY, qint64 clipID);

    ClipDatabase &m_database;
    const Clock &m_clock;
    ClockTimer *m_pending;
    QPointer<QWidget> m_menu;
    QSize m_menuContentSize;
    HoverCard *m_card = nullptr;
    QThreadPool *m_pool;
    QHash<QString, HoverCardContent::LoadedImage> m_imageCache;
    quint64 m_generation = 0;
    std::optional<qint64> m_pendingID;
    std::optional<int> m_pendingAnchor;
};
