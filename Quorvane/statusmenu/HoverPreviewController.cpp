#include "statusmenu/HoverPreviewController.h"

#include "display/ClipItem.h"
#include "statusmenu/HoverCard.h"

#include "concurrency/FutureHandOff.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "store/ClipStore.h"
#include "records/ImageThumbnailer.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(menuLog, "app.quorvane.Quorvane.menu")

// Sizes and rectangles as Qt writes them: "538x235", "1062,749 538x235".
QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3").arg(rect.x()).arg(rect.y()).arg(sizeText(rect.size()));
}

} // namespace

HoverPreviewController::HoverPreviewController(ClipStore &store, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_pending(clock.createTimer(this))
{
    connect(m_pending, &ClockTimer::timeout, this, [this] {
        if (m_pendingID)
            showPreview(*m_pendingID, m_pendingAnchor, m_generation);
    });
    // The card's native window is made ahead, once the event loop runs: making it takes
    // round trips to the display server, which the first hover would wait for.
    QMetaObject::invokeMethod(this, [this] { ensureCard().winId(); }, Qt::QueuedConnection);
}

HoverPreviewController::~HoverPreviewController()
{
    // Reads and decodes still running answer nobody: their continuations go with this.
    delete m_card;
}

void HoverPreviewController::schedulePreview(std::optional<qint64> clipID, std::optional<int> anchorY)
{
    ++m_generation; // whatever is waiting or loading no longer shows
    m_pending->stop();
    if (clipID)
        ensureCard().stow(); // mapped now, in the pause, if it is not: the show then only places and paints it
    else if (m_card && m_card->isVisible())
        m_card->stow();
    m_pendingID = clipID;
    m_pendingAnchor = anchorY;
    if (clipID)
        m_pending->start(delay);
}

void HoverPreviewController::hidePreview()
{
    ++m_generation;
    m_pending->stop();
    m_pendingID.reset();
    if (m_card)
        m_card->hide();
    m_imageCache.clear();
    m_loggedPlacement = false;
}

std::optional<HoverCardContent::LoadedImage> HoverPreviewController::decodeImage(const QByteArray &bytes)
{
    const std::optional<ImageThumbnail> thumbnail = ImageThumbnailer::thumbnail(bytes, 1000, 800);
    if (!thumbnail || thumbnail->image.isNull())
        return std::nullopt;
    return HoverCardContent::LoadedImage{thumbnail->image, thumbnail->originalWidth, thumbnail->originalHeight,
                                         bytes.size()};
}

HoverCard &HoverPreviewController::ensureCard()
{
    if (!m_card)
        m_card = new HoverCard;
    return *m_card;
}

HoverCard::Look HoverPreviewController::look()
{
    return HoverCard::Look::of(ensureCard());
}

std::optional<HoverPreviewController::Prepared> HoverPreviewController::prepare(ClipRecord light, ClipItem item,
                                                                              const QDateTime &now,
                                                                              const HoverCard::Look &look)
{
    if (light.expiresAt && *light.expiresAt <= double(now.toSecsSinceEpoch()))
        return std::nullopt;
    std::optional<HoverCard::TextBlock> text;
    if (item.previewText && !item.isMasked && item.kind != ClipDisplayKind::image) {
        // One character past the limit still tells that the text goes on.
        item.previewText->truncate(HoverCardContent::textLimit + 1);
        text = HoverCard::wrapText(HoverCardContent::previewText(item), item.isMonospaced ? look.monospacedText : look.text);
    }
    return Prepared{std::move(light), std::move(item), std::move(text)};
}

void HoverPreviewController::showPreview(qint64 clipID, std::optional<int> anchorY, quint64 generation)
{
    // The display form is made on a worker, and the card's text cut to what it can show
    // and laid out there: counting and wrapping a clip of many megabytes takes a while,
    // and the GUI thread must not wait for it.
    const auto show = [this, anchorY, generation](const std::optional<Prepared> &prepared) {
        // A highlight that moved on meanwhile shows nothing.
        if (prepared && generation == m_generation)
            showItem(*prepared, anchorY, generation);
    };
    const QDateTime now = m_clock.now();
    if (std::optional<std::pair<ClipRecord, ClipItem>> listed = m_listed ? m_listed(clipID) : std::nullopt) {
        // Reading a large clip again would fill fresh memory with all of it, which stalls
        // every thread of the program on some machines; the list has what the card shows.
        whenFinished(QtConcurrent::run([listed = std::move(*listed), now, look = look()] {
                         return std::optional<Prepared>(prepare(listed.first, listed.second, now, look));
                     }),
                     this, [show](const QFuture<std::optional<Prepared>> &prepared) { show(prepared.result()); });
        return;
    }
    // The store finishes its futures on this thread, so a continuation is safe here; the
    // worker's result comes back through whenFinished.
    m_store.record(clipID)
        .then(this,
              [this, now, show](const std::optional<ClipRecord> &record) {
                  whenFinished(QtConcurrent::run([record, now, look = look()]() -> std::optional<Prepared> {
                                   if (!record || !record->id)
                                       return std::nullopt;
                                   std::optional<ClipItem> item = ClipItem::make(*record, std::nullopt, false, now);
                                   if (!item)
                                       return std::nullopt;
                                   ClipRecord light = *record;
                                   // The card shows the item's preview, never the whole text or its indexes.
                                   light.text.reset();
                                   light.richBlob.reset();
                                   light.pinyin.reset();
                                   light.initials.reset();
                                   return prepare(std::move(light), std::move(*item), now, look);
                               }),
                               this,
                               [show](const QFuture<std::optional<Prepared>> &prepared) { show(prepared.result()); });
              })
        .onFailed(this, [] {}); // an unreadable clip shows no card; the store logged it
}

void HoverPreviewController::showItem(const Prepared &prepared, std::optional<int> anchorY, quint64 generation)
{
    const ClipRecord &record = prepared.record;
    const ClipItem &item = prepared.item;
    const QDateTime now = m_clock.now();
    const qint64 clipID = *record.id;
    if (item.kind != ClipDisplayKind::image || item.isMasked || !record.imagePath) {
        draw(HoverCardContent::make(item, std::nullopt, now), anchorY, clipID, generation, prepared.text);
        return;
    }
    const QString path = *record.imagePath;
    if (const auto cached = m_imageCache.constFind(path); cached != m_imageCache.cend()) {
        draw(HoverCardContent::make(item, *cached, now), anchorY, clipID, generation);
        return;
    }
    using Loaded = std::optional<HoverCardContent::LoadedImage>;
    const auto shown = [this, path, item, anchorY, clipID, generation](const Loaded &image) {
        if (generation != m_generation)
            return;
        if (image)
            m_imageCache.insert(path, *image);
        draw(HoverCardContent::make(item, image, m_clock.now()), anchorY, clipID, generation);
    };
    m_store.loadImage(path)
        .then(this,
              [this, shown](const QByteArray &bytes) {
                  whenFinished(QtConcurrent::run([bytes] { return Loaded(decodeImage(bytes)); }), this,
                               [shown](const QFuture<Loaded> &image) { shown(image.result()); });
              })
        .onFailed(this, [shown] { shown(Loaded()); }); // a missing or undecryptable file: the card says so
}

void HoverPreviewController::draw(const HoverCardContent &content, std::optional<int> anchorY, qint64 clipID,
                                  quint64 generation, const std::optional<HoverCard::TextBlock> &text)
{
    const HoverCard::Look look = this->look();
    HoverCard::TextBlock block;
    if (content.form == HoverCardContent::Form::text)
        block = text ? *text : HoverCard::wrapText(content.text, content.isMonospaced ? look.monospacedText : look.text);
    whenFinished(QtConcurrent::run([content, block, look] { return HoverCard::drawFace(content, block, look); }), this,
                 [this, content, block, anchorY, clipID, generation](const QFuture<HoverCard::Face> &face) {
                     if (generation == m_generation)
                         present(content, block, face.result(), anchorY, clipID);
                 });
}

void HoverPreviewController::present(const HoverCardContent &content, const HoverCard::TextBlock &text,
                                     const HoverCard::Face &face, std::optional<int> anchorY, qint64 clipID)
{
    if (!m_menu || !m_menu->isVisible())
        return;
    m_card->setContent(content, text, face);
    const QRect menu = m_menu->frameGeometry();
    QScreen *screen = QGuiApplication::screenAt(menu.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : menu;
    const double rawInset = m_menuContentSize.width() > 0 ? (menu.width() - m_menuContentSize.width()) * 0.5 : 0;
    const int inset = int(rawInset);
    const QSize size = m_card->sizeHint();
    const QPoint at = HoverCard::placement(menu, size, available, anchorY, inset);
    if (!std::exchange(m_loggedPlacement, true))
        qCDebug(menuLog, "preview placement geometry=%s menuSize=%s rawInset=%f inset=%f anchorY=%f preview=%s",
               qPrintable(rectText(menu)), qPrintable(sizeText(m_menuContentSize)), rawInset,
               double(std::clamp(inset, 0, 30)), anchorY ? double(*anchorY) : -1.0,
               qPrintable(rectText(QRect(at, size))));
    m_card->present(at);
    emit cardShown(clipID);
}
