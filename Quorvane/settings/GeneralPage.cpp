/*
 * Builds the general settings and ties each to what it controls. Panel position and appearance are
 * written to the store on a click and shown again from its `changed` signal. Launch at login
 * bypasses the store: a click goes to the login item, and readLaunchAtLogin then sets the toggle
 * from the item's status. The shortcut row wraps a recorder and shows its error text below it.
 * Errors of the shortcut and of the login item each have a label that is hidden while there is
 * nothing to report.
 */
#include "settings/GeneralPage.h"

#include "design/DesignStyle.h"
#include "shortcut/ShortcutRecorder.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "platform/LoginItem.h"
#include "settings/LedgerSegmented.h"
#include "settings/PageHeader.h"
#include "settings/PositionCard.h"
#include "settings/SettingRow.h"
#include "preferences/SettingsStore.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

GeneralPage::GeneralPage(const SettingsContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    // The store is dereferenced at once and must be present, unlike panelShortcut and loginItem,
    // which may be null.
    SettingsStore &store = *m_context.store;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageHeader(tr("General"), tr("Shortcut, startup and how the panel appears."), this));

    // Without a panel shortcut the row is left out, and m_recorder and m_shortcutError stay null.
    if (m_context.panelShortcut) {
        auto *shortcut = new QWidget;
        auto *shortcutColumn = new QVBoxLayout(shortcut);
        shortcutColumn->setContentsMargins(0, 0, 0, 0);
        shortcutColumn->setSpacing(6);
        m_recorder = new ShortcutRecorder(*m_context.panelShortcut);
        shortcutColumn->addWidget(m_recorder, 0, Qt::AlignLeft);
        // The recorder may already have an error when the page is built, before errorChanged could
        // report it, so the label starts from its current text.
        m_shortcutError = new ThemedLabel(m_recorder->error(), DesignStyle::font(11), Theme::danger);
        m_shortcutError->setWordWrap(true);
        m_shortcutError->setVisible(!m_recorder->error().isEmpty());
        connect(m_recorder, &ShortcutRecorder::errorChanged, m_shortcutError, [this](const QString &error) {
            m_shortcutError->setText(error);
            m_shortcutError->setVisible(!error.isEmpty());
        });
        shortcutColumn->addWidget(m_shortcutError);
        page->addWidget(new SettingRow(tr("Global shortcut"), tr("Opens the panel from anywhere."), shortcut, this));
    }

    auto *login = new QWidget;
    auto *loginColumn = new QVBoxLayout(login);
    loginColumn->setContentsMargins(0, 0, 0, 0);
    loginColumn->setSpacing(6);
    m_launchAtLogin = new TealToggle;
    m_launchAtLogin->setAccessibleName(tr("Launch at login"));
    // Without a login item the toggle stays visible but disabled, and reads as off.
    m_launchAtLogin->setEnabled(m_context.loginItem != nullptr);
    // `clicked` comes from the user, not from setChecked. With `toggled`, readLaunchAtLogin would
    // set off another registration whenever it corrected the toggle.
    connect(m_launchAtLogin, &QAbstractButton::clicked, this, &GeneralPage::changeLaunchAtLogin);
    loginColumn->addWidget(m_launchAtLogin);
    m_loginError = new ThemedLabel(QString(), DesignStyle::font(11), Theme::danger);
    m_loginError->setWordWrap(true);
    m_loginError->hide();
    loginColumn->addWidget(m_loginError);
    page->addWidget(new SettingRow(tr("Launch at login"), tr("Start Quorvane when you sign in."), login, this));
    readLaunchAtLogin();

    auto *cards = new QWidget;
    auto *cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(8);
    for (PanelPositionChoice position : panelPositionChoiceNames.allCases()) {
        auto *card = new PositionCard(position);
        connect(card, &QAbstractButton::clicked, this,
                [this, position] { m_context.store->set(SettingsKey::panelPosition, rawValue(position)); });
        m_cards.insert(position, card);
        cardRow->addWidget(card, 0, Qt::AlignVCenter);
    }
    cardRow->addStretch(1);
    // Checks the card of the stored position now, as `changed` reports later changes alone.
    showPosition(store.panelPosition());
    page->addWidget(new SettingRow(tr("Panel position"), tr("Where the panel opens."), cards, this));

    m_appearance = new LedgerSegmented({{int(AppearanceChoice::automatic), tr("Auto")},
                                        {int(AppearanceChoice::light), tr("Light")},
                                        {int(AppearanceChoice::dark), tr("Dark")}},
                                       int(store.appearance()));
    connect(m_appearance, &LedgerSegmented::activated, this,
            [this](const QVariant &value) {
                m_context.store->set(SettingsKey::appearance, rawValue(AppearanceChoice(value.toInt())));
            });
    connect(&store, &SettingsStore::changed, this, [this](SettingsKey key) {
        if (key == SettingsKey::panelPosition)
            showPosition(m_context.store->panelPosition());
        else if (key == SettingsKey::appearance)
            m_appearance->setSelection(int(m_context.store->appearance()));
    });
    page->addWidget(new SettingRow(tr("Appearance"), tr("Match the system or force a theme."), m_appearance, this));
}

QString GeneralPage::shortcutError() const
{
    // isHidden() asks whether the label itself was hidden, so an error is still returned while the
    // page is not on screen, where isVisible() would be false. The pointer test covers the page
    // without a shortcut row.
    return m_shortcutError && !m_shortcutError->isHidden() ? m_shortcutError->text() : QString();
}

QString GeneralPage::loginError() const
{
    return m_loginError->isHidden() ? QString() : m_loginError->text();
}

void GeneralPage::showEvent(QShowEvent *event)
{
    // The entry may have changed outside the program meanwhile.
    readLaunchAtLogin();
    QWidget::showEvent(event);
}

void GeneralPage::changeLaunchAtLogin(bool on)
{
    if (!m_context.loginItem)
        return;
    // A LoginItemError leaves the previous registration for readLaunchAtLogin to find, and its
    // description stays on show until a later change succeeds.
    try {
        if (on)
            m_context.loginItem->registerItem();
        else
            m_context.loginItem->unregisterItem();
        m_loginError->clear();
        m_loginError->hide();
    } catch (const LoginItemError &error) {
        m_loginError->setText(error.description());
        m_loginError->show();
    }
    // The click has already flipped the toggle. If registering fails and the status is not
    // enabled, this sets it back to off beside the error.
    readLaunchAtLogin();
}

void GeneralPage::readLaunchAtLogin()
{
    // A status other than enabled counts as off, as does a missing login item.
    const bool on = m_context.loginItem && m_context.loginItem->status() == LoginItem::Status::enabled;
    m_launchAtLogin->setChecked(on);
    m_launchAtLogin->setText(on ? tr("on") : tr("off"));
}

void GeneralPage::showPosition(PanelPositionChoice position)
{
    // Sets each card, so the one checked before is cleared in the same pass.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setChecked(it.key() == position);
}
