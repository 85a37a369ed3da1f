/*
 * Shows the model's selected clip in one of three stacked bodies: empty, secret or ordinary. Model
 * and settings signals lead to refresh(), which reads the clip through shownItem(), fills the
 * widgets of the matching body and only then brings it to the front. Button and strip signals go
 * the other way, as calls on the model, and the pane changes when the model signals back. m_shown
 * holds the clip of the last refresh, so that list changes can be compared with it.
 */
#include "panel/PreviewPane.h"

#include "design/HLine.h"
#include "panel/PanelViewModel.h"
#include "panel/PreviewActionBar.h"
#include "panel/PreviewImageView.h"
#include "preview/InspectionStrip.h"
#include "preview/PanelDisplayHelpers.h"
#include "preview/PreviewTextView.h"
#include "preview/SecretPreview.h"
#include "preferences/SettingsStore.h"

#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

PreviewPane::PreviewPane(PanelViewModel &model, const Clock &clock, QWidget *parent) : QWidget(parent), m_model(model)
{
    setAccessibleName(tr("Preview"));
    m_bodies = new QStackedLayout(this);
    m_empty = new QWidget(this);
    m_bodies->addWidget(m_empty);

    m_secret = new SecretPreview(clock, this);
    m_bodies->addWidget(m_secret);
    connect(m_secret, &SecretPreview::revealRequested, this, [this] { m_model.revealSelected(); });
    connect(m_secret, &SecretPreview::keepRequested, this, [this] { m_model.extendExpiry(); });
    connect(m_secret, &SecretPreview::destroyRequested, this, [this] { m_model.deleteSelected(); });

    m_ordinary = new QWidget(this);
    auto *stack = new QVBoxLayout(m_ordinary);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_strip = new InspectionStrip(clock, m_ordinary);
    connect(m_strip, &InspectionStrip::wrapToggled, this, [this] { m_model.toggleWrap(); });
    stack->addWidget(m_strip);
    stack->addWidget(new HLine(false, m_ordinary));
    m_content = new QStackedWidget(m_ordinary);
    m_text = new PreviewTextView(m_content);
    m_image = new PreviewImageView(m_content);
    m_content->addWidget(m_text);
    m_content->addWidget(m_image);
    stack->addWidget(m_content, 1);
    stack->addWidget(new HLine(false, m_ordinary));
    m_actions = new PreviewActionBar(model, m_ordinary);
    stack->addWidget(m_actions);
    m_bodies->addWidget(m_ordinary);

    // A new copy changes the list but seldom the selected clip: only that one matters.
    connect(&model, &PanelViewModel::itemsChanged, this, [this] {
        // Compares the whole clip, so a change to the selected one, such as its pin, still
        // refreshes. Two empty results are equal and do nothing.
        if (shownItem() != m_shown)
            refresh();
    });
    // The braced list needs a single pointer type, so these four signals must share one signature.
    for (auto signal : {&PanelViewModel::previewImageChanged, &PanelViewModel::revealedTextChanged,
                        &PanelViewModel::revealedUntilChanged, &PanelViewModel::settingsChanged})
        connect(&model, signal, this, &PreviewPane::refresh);
    connect(&model, &PanelViewModel::selectedIDChanged, this, &PreviewPane::refresh);
    connect(&model, &PanelViewModel::wrapPreviewChanged, this, &PreviewPane::refresh);
    connect(&model, &PanelViewModel::accessibilityTrustedChanged, this, &PreviewPane::refresh);
    connect(&model, &PanelViewModel::paletteOpenChanged, this, &PreviewPane::refresh);
    connect(&model, &PanelViewModel::contentLockChanged, this, &PreviewPane::refresh);
    // The store can be null when the pane is built, so this runs now and again on settingsChanged.
    // UniqueConnection keeps a second run on the same store from connecting twice; it works with a
    // member function as the slot, not with a lambda.
    const auto watchSettings = [this] {
        if (SettingsStore *settings = m_model.settings()) {
            connect(settings, &SettingsStore::changed, this, &PreviewPane::settingChanged, Qt::UniqueConnection);
        }
    };
    connect(&model, &PanelViewModel::settingsChanged, this, watchSettings);
    watchSettings();
    refresh();
}

// Read from the stacked layout itself, so it cannot disagree with what is in front.
PreviewPane::Body PreviewPane::body() const
{
    if (m_bodies->currentWidget() == m_secret)
        return Body::secret;
    return m_bodies->currentWidget() == m_ordinary ? Body::ordinary : Body::empty;
}

bool PreviewPane::usesMonospacedFont(const ClipItem &item)
{
    return item.isMonospaced || hasMonospacedKind(item);
}

std::optional<ClipItem> PreviewPane::shownItem() const
{
    // Behind the lock no text of a clip stays in a hidden widget either.
    return m_model.isContentLocked() ? std::nullopt : m_model.selectedItem();
}

// Other keys do not touch the preview directly, so they cause no refresh here.
void PreviewPane::settingChanged(SettingsKey key)
{
    if (key == SettingsKey::codeHighlight || key == SettingsKey::timestampZone)
        refresh();
}

void PreviewPane::refresh()
{
    const std::optional<ClipItem> item = shownItem();
    m_shown = item;
    // Revealed text must not outlive the masked clip it belongs to, so it is cleared before either
    // of the other bodies is shown.
    if (!item || !item->isMasked)
        m_secret->setRevealed(std::nullopt, std::nullopt);
    if (!item) {
        // Emptied as well as hidden: this branch also runs when the content is locked.
        m_text->setInput({});
        m_image->setImage({});
        m_bodies->setCurrentWidget(m_empty);
        return;
    }
    if (item->isMasked) {
        // A protected image too: never the image itself.
        m_secret->setItem(*item);
        m_secret->setRevealed(m_model.revealedText(), m_model.revealedUntil());
        m_bodies->setCurrentWidget(m_secret);
        return;
    }

    SettingsStore *settings = m_model.settings();
    const QImage &image = m_model.previewImage();
    std::optional<QSize> imageSize;
    // A huge image arrives scaled down to the preview box; its stored size says more.
    if (!image.isNull()
        && !(item->imageDimensions
             && std::max(image.width(), image.height()) >= PanelViewModel::previewImagePixels))
        imageSize = image.size();
    m_strip->setItem(*item);
    m_strip->setPreviewImageSize(item->kind == ClipDisplayKind::image ? imageSize : std::nullopt);
    m_strip->setWrapPreview(m_model.wrapPreview());
    m_strip->setTimestampZone(settings ? settings->timestampZone() : TimestampZone::local);

    if (item->kind == ClipDisplayKind::image) {
        m_image->setImage(image);
        m_content->setCurrentWidget(m_image);
    } else {
        // Drops the picture of an earlier clip, which would otherwise stay in the hidden view.
        m_image->setImage({});
        const bool isJSON = item->contentKind == ContentKind::json;
        // Only JSON is highlighted, and without a settings store it counts as switched on. A clip
        // without preview text shows an empty string.
        m_text->setInput({item->previewText.value_or(QString()), usesMonospacedFont(*item), m_model.wrapPreview(),
                          showsLineNumbers(*item),
                          isJSON && (!settings || settings->codeHighlight() != CodeHighlightChoice::monochrome)});
        m_content->setCurrentWidget(m_text);
    }
    // The bar does not follow the model itself, so its titles are brought up to date here, before
    // the body comes to the front.
    m_actions->refresh();
    m_bodies->setCurrentWidget(m_ordinary);
}
