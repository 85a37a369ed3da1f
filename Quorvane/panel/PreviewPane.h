#pragma once

#include "display/ClipItem.h"
#include "preferences/SettingsKey.h"

#include <QWidget>

#include <optional>

class Clock;
class InspectionStrip;
class PanelViewModel;
class PreviewActionBar;
class PreviewImageView;
class PreviewTextView;
class QStackedLayout;
class QStackedWidget;
class SecretPreview;

// The selected clip in the panel: for an ordinary clip its inspection strip, its image or
// text and the command bar; for a protected clip the protected preview alone; nothing
// when no visible clip is selected. Keeps no state but the clip it last showed: everything
// is read from the panel model when a field it shows changes, and every button calls a
// model operation.
class PreviewPane final : public QWidget
{
    Q_OBJECT

public:
    enum class Body { empty, secret, ordinary };

    // `clock` times the countdowns and a token's expiry.
    PreviewPane(PanelViewModel &model, const Clock &clock, QWidget *parent = nullptr);

    Body body() const;
    // The monospaced font choice for a clip.
    static bool usesMonospacedFont(const ClipItem &item);

    InspectionStrip *strip() const { return m_strip; }
    PreviewTextView *textView() const { return m_text; }
    PreviewImageView *imageView() const { return m_image; }
    SecretPreview *secretPreview() const { return m_secret; }
    PreviewActionBar *actionBar() const { return m_actions; }

private:
    std::optional<ClipItem> shownItem() const;
    void refresh();
    // The highlighting and the time zone show in the preview.
    void settingChanged(SettingsKey key);

    PanelViewModel &m_model;
    QStackedLayout *m_bodies = nullptr;
    QWidget *m_empty = nullptr;
    SecretPreview *m_secret = nullptr;
    QWidget *m_ordinary = nullptr;
    InspectionStrip *m_strip = nullptr;
    QStackedWidget *m_content = nullptr;
    PreviewTextView *m_text = nullptr;
    PreviewImageView *m_image = nullptr;
    PreviewActionBar *m_actions = nullptr;
    std::optional<ClipItem> m_shown;
};
