#pragma once

#include "display/ClipItem.h"
#include "statusmenu/HoverCard.h"
#include "statusmenu/HoverCardContent.h"
#include "records/ClipRecord.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>

class ClipStore;
class ClockTimer;
class Clock;

// Shows the highlighted clip's card beside the open menu after a short pause. While the
// menu is open the card's window stays mapped, stowed between cards; it is mapped at the
// first highlight, during the pause, and unmapped when the menu closes. The clip and its
// image come from the store's futures, and images are decoded and the card drawn on a
// worker, so the GUI thread never waits for them; every highlight change cancels the
// waiting show, and a read that lands after it shows nothing. Images are kept while the menu stays
// open. Main thread only.
class HoverPreviewController final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds delay{400};

    HoverPreviewController(ClipStore &store, const Clock &clock, QObject *parent = nullptr);
    ~HoverPreviewController() override;

    // The open menu the card sits beside; the card is not shown while it is hidden.
    void setMenu(QWidget *menu) { m_menu = menu; }
    void setMenuContentSize(QSize size) { m_menuContentSize = size; }
    // The clips the menu lists, with the display form made when the list came: their card
    // is made from it, and reads nothing. Others are read from the store.
    using Listed = std::function<std::optional<std::pair<ClipRecord, ClipItem>>(qint64 clipID)>;
    void setListed(Listed listed) { m_listed = std::move(listed); }

    // No clip: hides the card. `anchorY` is the highlighted row's centre, global.
    void schedulePreview(std::optional<qint64> clipID, std::optional<int> anchorY);
    void hidePreview();

    HoverCard *card() const { return m_card; }

    // Downscales decrypted image bytes to 1000 × 800 at most; safe on any thread.
    static std::optional<HoverCardContent::LoadedImage> decodeImage(const QByteArray &bytes);

signals:
    void cardShown(qint64 clipID);

private:
    // A clip as read and made ready for its card on a worker: the record without its
    // text, the display form, and the card's text already wrapped (text forms only).
    struct Prepared
    {
        ClipRecord record;
        ClipItem item;
        std::optional<HoverCard::TextBlock> text;
    };

    // The record without its text and the item, ready for the card: none for an
    // expired clip. Safe on any thread.
    static std::optional<Prepared> prepare(ClipRecord light, ClipItem item, const QDateTime &now,
                                           const HoverCard::Look &look);
    HoverCard &ensureCard();
    HoverCard::Look look(); // the card's, read on the GUI thread for a worker's drawing
    void showPreview(qint64 clipID, std::optional<int> anchorY, quint64 generation);
    void showItem(const Prepared &prepared, std::optional<int> anchorY, quint64 generation);
    // Draws the card on a worker, then shows it, unless the highlight moved on meanwhile.
    void draw(const HoverCardContent &content, std::optional<int> anchorY, qint64 clipID, quint64 generation,
              const std::optional<HoverCard::TextBlock> &text = std::nullopt);
    void present(const HoverCardContent &content, const HoverCard::TextBlock &text, const HoverCard::Face &face,
                 std::optional<int> anchorY, qint64 clipID);

    ClipStore &m_store;
    const Clock &m_clock;
    ClockTimer *m_pending;
    QPointer<QWidget> m_menu;
    Listed m_listed;
    QSize m_menuContentSize;
    HoverCard *m_card = nullptr;
    QHash<QString, HoverCardContent::LoadedImage> m_imageCache;
    quint64 m_generation = 0;
    // The placement has been logged since the menu opened.
    bool m_loggedPlacement = false;
    std::optional<qint64> m_pendingID;
    std::optional<int> m_pendingAnchor;
};
