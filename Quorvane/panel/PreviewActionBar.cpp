/*
 * Puts five command buttons in a row and turns their clicks into calls on the panel model. Nothing
 * here listens to the model, so the owner has to call refresh() when the selected clip, its pin or
 * the accessibility trust changes. Both refresh() and a resize end in fit(), which asks
 * neededWidth() about the layouts and then sets the key hints and shows or hides the plain button.
 */
#include "panel/PreviewActionBar.h"

#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "panel/PanelViewModel.h"
#include "design/TextButton.h"

#include <QHBoxLayout>

namespace {

constexpr int sidePadding = 16;
constexpr int spacing = 8;
// Key hints name the keys as the status line does: Ctrl for the command key.
const QString pasteKeys = QStringLiteral("Ctrl+↵");
const QString plainKeys = QStringLiteral("Shift+Ctrl+↵");
const QString actionsKeys = QStringLiteral("Ctrl+K");

} // namespace

PreviewActionBar::PreviewActionBar(PanelViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(48);
    // Ignored lets the parent make the bar narrower than its buttons ask for; fit() then drops
    // hints and the plain button to suit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(spacing);
    m_primary = new PrimaryButton(tr("Paste"), ButtonStyle::panel(), this);
    m_primary->setKeys(pasteKeys);
    m_plain = new OutlineButton(tr("Plain"), OutlineButtonStyle::panel(), this);
    m_plain->setKeys(plainKeys);
    m_actions = new OutlineButton(tr("Actions"), OutlineButtonStyle::panel(), this);
    m_actions->setKeys(actionsKeys);
    m_pin = new TextButton(tr("Pin"), Theme::inkSecondary, this);
    m_delete = new TextButton(tr("Delete"), Theme::danger, this);
    row->addWidget(m_primary);
    row->addWidget(m_plain);
    row->addWidget(m_actions);
    row->addStretch(1);
    row->addWidget(m_pin);
    row->addWidget(m_delete);

    connect(m_primary, &QAbstractButton::clicked, this, [this] { m_model.pasteSelected(false); });
    connect(m_plain, &QAbstractButton::clicked, this, [this] { m_model.pasteSelected(true); });
    connect(m_actions, &QAbstractButton::clicked, this, [this] {
        if (m_model.paletteOpen())
            m_model.closePalette();
        else
            m_model.openPalette();
    });
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_model.togglePin(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_model.deleteSelected(); });
    refresh();
}

void PreviewActionBar::refresh()
{
    m_primary->setText(m_model.accessibilityTrusted() ? tr("Paste") : tr("Copy"));
    const std::optional<ClipItem> item = m_model.selectedItem();
    m_pin->setText(item && item->pinned ? tr("Unpin") : tr("Pin"));
    m_primary->updateGeometry();
    m_pin->updateGeometry();
    // New titles can change the width needed, so the layout is chosen again even without a resize.
    fit();
}

// Measures with the hints of the layout asked about, not those now showing, so the answer does not
// depend on the current layout.
int PreviewActionBar::neededWidth(Layout layout) const
{
    const bool hints = layout == Layout::hintsAndPlain;
    int total = 2 * sidePadding + m_primary->sizeHintWith(hints ? pasteKeys : QString()).width()
        + m_actions->sizeHintWith(hints ? actionsKeys : QString()).width() + m_pin->sizeHint().width()
        + m_delete->sizeHint().width() + 4 * spacing; // four gaps around the spacer
    if (layout != Layout::compact)
        total += m_plain->sizeHintWith(hints ? plainKeys : QString()).width() + spacing;
    return total;
}

// Tries the wider layout first. If hintsAndPlain needs 420 and plain 330, a bar 360 wide takes
// plain; at 300 neither fits and compact is used, without checking that it fits.
void PreviewActionBar::fit()
{
    Layout chosen = Layout::compact;
    for (Layout candidate : {Layout::hintsAndPlain, Layout::plain}) {
        if (neededWidth(candidate) <= width()) {
            chosen = candidate;
            break;
        }
    }
    m_layout = chosen;
    const bool hints = chosen == Layout::hintsAndPlain;
    m_primary->setKeys(hints ? pasteKeys : QString());
    m_plain->setKeys(hints ? plainKeys : QString());
    m_actions->setKeys(hints ? actionsKeys : QString());
    m_plain->setVisible(chosen != Layout::compact);
}

void PreviewActionBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit();
}
