#include "settings/PrivacyPage.h"

#include "capture/ClipCaptureService.h"
#include "capture/FailureDescription.h"
#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/OutlineButton.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "guard/GuardSettings.h"
#include "guard/SecretRule.h"
#include "platform/Clock.h"
#include "settings/AppChip.h"
#include "settings/ApplicationChooser.h"
#include "settings/FlowLayout.h"
#include "settings/LedgerSegmented.h"
#include "settings/PageHeader.h"
#include "settings/RuleTestBench.h"
#include "settings/SectionLabel.h"
#include "settings/SettingRow.h"
#include "lock/AppLock.h"
#include "preferences/SettingsStore.h"
#include "store/ClipStore.h"

#include <QCollator>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtConcurrentRun>

#include <cmath>

namespace {

constexpr int ruleColumnWidth = 130;
constexpr int exampleColumnWidth = 190;
constexpr int todayColumnWidth = 50;
constexpr qint64 guardLogLimit = 1000;

// The failure a finished store call ended in, if any.
template <typename T>
std::optional<QString> failureOf(QFuture<T> &future)
{
    try {
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            (void)future.result();
        return std::nullopt;
    } catch (...) {
        return describeFailure(std::current_exception());
    }
}

QFont columnTitleFont()
{
    QFont font = DesignStyle::font(10, QFont::Normal, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

QWidget *fixedCell(QWidget *content, int width, Qt::Alignment alignment)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 1, alignment | Qt::AlignVCenter);
    return cell;
}

QWidget *counter(const QString &value, ThemeColor color, const QString &caption, ThemedLabel **valueLabel = nullptr)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *number = new ThemedLabel(value, DesignStyle::font(18, QFont::Medium, true), color, box);
    row->addWidget(number, 0, Qt::AlignBottom);
    auto *text = new ThemedLabel(caption, DesignStyle::font(11, QFont::Normal, true), Theme::inkSecondary, box);
    // The caption sits on the number's baseline.
    text->setContentsMargins(0, 0, 0, number->fontMetrics().descent() - text->fontMetrics().descent());
    row->addWidget(text, 0, Qt::AlignBottom);
    if (valueLabel)
        *valueLabel = number;
    return box;
}

} // namespace

PrivacyPage::PrivacyPage(const SettingsContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(
        new PageHeader(tr("Privacy & Guard"), tr("What Quorvane does the moment a secret lands on your clipboard."), this));
    page->addWidget(makeCounters());
    page->addSpacing(22);
    page->addWidget(makeLockSection());
    page->addSpacing(22);
    page->addWidget(makeRuleTable());
    page->addSpacing(24);
    m_bench = new RuleTestBench(*m_context.store, this);
    page->addWidget(m_bench);
    page->addSpacing(24);
    page->addWidget(makeExcludedSection());

    connect(m_context.store, &SettingsStore::changed, this, [this](SettingsKey key) {
        if (key == SettingsKey::categoryActions)
            showActions();
        else if (key == SettingsKey::touchIDLockEnabled || key == SettingsKey::relockInterval)
            showLock();
    });
    connect(&m_listing, &QFutureWatcher<QList<InstalledApplication>>::finished, this, [this] {
        m_installed.clear();
        for (const InstalledApplication &application : m_listing.result())
            m_installed.insert(application.identifier.toLower(), application.entry);
        showExcluded();
        emit applicationsListed();
    });
    showLock();
    showActions();
    showExcluded();
}

// Tables

const QList<PrivacyPage::RuleRow> &PrivacyPage::ruleRows()
{
    static const QList<RuleRow> rows = {
        {SecretCategory::aiKey, QStringLiteral("sk-ant-\u2026 sk-proj-\u2026")},
        {SecretCategory::cloudKey, QStringLiteral("AKIA\u2026")},
        {SecretCategory::vcsToken, QStringLiteral("ghp_\u2026 github_pat_\u2026")},
        {SecretCategory::paymentKey, QStringLiteral("sk_live_\u2026 rk_live_\u2026")},
        {SecretCategory::messagingToken, QStringLiteral("xoxb-\u2026 xoxp-\u2026")},
        {SecretCategory::apiKey, QStringLiteral("AIza\u2026")},
        {SecretCategory::jwt, QStringLiteral("eyJ\u2026")},
        {SecretCategory::privateKey, QStringLiteral("-----BEGIN \u2026 KEY")},
        {SecretCategory::connectionString, QStringLiteral("postgres://u:p@\u2026")},
        {SecretCategory::creditCard, QStringLiteral("Luhn-valid digits")},
        {SecretCategory::highEntropy, QStringLiteral("32+ random chars")},
    };
    return rows;
}

QString PrivacyPage::todayName(SecretCategory category, int count)
{
    return tr("%1 today: %2").arg(categoryName(category), QString::number(count));
}

QString PrivacyPage::categoryName(SecretCategory category)
{
    switch (category) {
    case SecretCategory::aiKey: return tr("AI keys");
    case SecretCategory::cloudKey: return tr("Cloud keys");
    case SecretCategory::vcsToken: return tr("Git hosting tokens");
    case SecretCategory::paymentKey: return tr("Payment keys");
    case SecretCategory::messagingToken: return tr("Messaging tokens");
    case SecretCategory::apiKey: return tr("API keys");
    case SecretCategory::jwt: return tr("JWT");
    case SecretCategory::privateKey: return tr("Private key");
    case SecretCategory::connectionString: return tr("DB URL");
    case SecretCategory::creditCard: return tr("Card number");
    case SecretCategory::highEntropy: return tr("High-entropy");
    case SecretCategory::otp: return tr("One-time codes");
    }
    return {};
}

QList<ChoiceOption> PrivacyPage::actionChoices()
{
    return {{rawValue(GuardAction::drop), tr("Drop")},
            {rawValue(GuardAction::selfDestruct), QStringLiteral("30s")},
            {rawValue(GuardAction::mask), tr("Mask")},
            {rawValue(GuardAction::allow), tr("Off")}};
}

QList<ChoiceOption> PrivacyPage::relockOptions()
{
    return {{rawValue(RelockInterval::immediately), tr("Immediately")},
            {rawValue(RelockInterval::minute1), tr("1 min")},
            {rawValue(RelockInterval::minutes5), tr("5 min")},
            {rawValue(RelockInterval::minutes15), tr("15 min")},
            {rawValue(RelockInterval::hour1), tr("1 hour")}};
}

GuardAction PrivacyPage::currentAction(const SettingsStore &store, SecretCategory category)
{
    return store.categoryActions().value(category, SettingsStore::categoryDefaultAction(category));
}

QMap<SecretCategory, int> PrivacyPage::countsSince(const QList<GuardLogEntry> &entries, const QDateTime &startOfToday)
{
    QMap<SecretCategory, int> counts;
    for (const GuardLogEntry &entry : entries) {
        if (entry.date < startOfToday)
            continue;
        // Drop reasons and one-time codes name no rule and count nowhere.
        if (const std::optional<SecretRule> rule = SecretRule::builtInRule(entry.ruleID))
            ++counts[rule->category];
    }
    return counts;
}

QStringList PrivacyPage::sortedIdentifiers(QStringList identifiers)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(identifiers.begin(), identifiers.end(),
                     [&collator](const QString &l, const QString &r) { return collator.compare(l, r) < 0; });
    return identifiers;
}

// Sections

QWidget *PrivacyPage::makeCounters()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new HLine(false, box));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 12, 0, 12);
    row->addWidget(counter(QStringLiteral("0"), Theme::amber, tr("secrets intercepted"), &m_totalLabel));
    row->addStretch(1);
    row->addWidget(counter(QStringLiteral("0"), Theme::accent, tr("left this computer")));
    row->addStretch(1);
    const int seconds = int(std::lround(GuardSettings::defaults().destroyDelay));
    row->addWidget(counter(QStringLiteral("%1s").arg(seconds), Theme::ink, tr("default self-destruct")));
    column->addLayout(row);
    return box;
}

QWidget *PrivacyPage::makeLockSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SectionLabel(tr("Panel lock"), box));
    column->addSpacing(8);

    auto *control = new QWidget;
    auto *controlColumn = new QVBoxLayout(control);
    controlColumn->setContentsMargins(0, 0, 0, 0);
    controlColumn->setSpacing(6);
    m_lockToggle = new TealToggle;
    m_lockToggle->setAccessibleName(tr("Require password to open panel"));
    m_lockToggle->setLabelStyle(DesignStyle::font(11, QFont::Normal, true), Theme::inkSecondary);
    connect(m_lockToggle, &QAbstractButton::clicked, this, [this](bool on) {
        // The toggle shows the stored setting until the setting really changes.
        m_lockToggle->setChecked(m_context.store->touchIDLockEnabled());
        setLockEnabled(on);
    });
    controlColumn->addWidget(m_lockToggle, 0, Qt::AlignLeft);
    m_lockNote = new ThemedLabel(QString(), DesignStyle::font(11.5), Theme::amber);
    m_lockNote->setWordWrap(true);
    m_lockNote->hide();
    controlColumn->addWidget(m_lockNote);
    column->addWidget(new SettingRow(
        tr("Require password to open panel"),
        tr("Hides the panel, the tray menu’s Recent list and hover previews until you unlock with your account password."),
        control, box));

    m_relock = new LedgerSegmented(relockOptions(), rawValue(m_context.store->relockInterval()), 12);
    m_relock->setAccessibleName(tr("Lock again after"));
    m_relock->setGraphicsEffect(new QGraphicsOpacityEffect(m_relock));
    connect(m_relock, &LedgerSegmented::activated, this, [this](const QVariant &value) {
        if (!m_context.store->set(SettingsKey::relockInterval, rawValue(RelockInterval(value.toInt())))) {
            m_lockNote->setText(tr("The interval could not be saved: the settings file is not writable."));
            m_lockNote->show();
        }
    });
    column->addWidget(new SettingRow(tr("Lock again after"),
                                     tr("Counted from when the panel closes. Sleep and screen lock always lock."),
                                     m_relock, box));
    return box;
}

QWidget *PrivacyPage::makeRuleTable()
{
    auto *table = new QWidget(this);
    auto *column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QFont titleFont = columnTitleFont();
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 8);
    header->setSpacing(0);
    header->addWidget(fixedCell(new ThemedLabel(tr("RULE"), titleFont, Theme::inkTertiary), ruleColumnWidth, Qt::AlignLeft));
    header->addWidget(
        fixedCell(new ThemedLabel(tr("EXAMPLE"), titleFont, Theme::inkTertiary), exampleColumnWidth, Qt::AlignLeft));
    header->addWidget(new ThemedLabel(tr("ACTION"), titleFont, Theme::inkTertiary), 1);
    header->addWidget(
        fixedCell(new ThemedLabel(tr("TODAY"), titleFont, Theme::inkTertiary), todayColumnWidth, Qt::AlignRight));
    column->addLayout(header);

    for (const RuleRow &rule : ruleRows()) {
        column->addWidget(new HLine(false, table));
        auto *row = new QWidget(table);
        row->setFixedHeight(31);
        auto *cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);
        auto *name = new ThemedLabel(categoryName(rule.category), DesignStyle::font(13), Theme::ink);
        cells->addWidget(fixedCell(name, ruleColumnWidth, Qt::AlignLeft));
        auto *example = new ThemedLabel(rule.example, DesignStyle::font(11, QFont::Normal, true), Theme::inkTertiary);
        cells->addWidget(fixedCell(example, exampleColumnWidth, Qt::AlignLeft));
        auto *actions = new LedgerSegmented(actionChoices(), rawValue(currentAction(*m_context.store, rule.category)), 12);
        actions->setAccessibleName(categoryName(rule.category));
        const SecretCategory category = rule.category;
        connect(actions, &LedgerSegmented::activated, this,
                [this, category](const QVariant &value) { chooseAction(category, GuardAction(value.toInt())); });
        cells->addWidget(actions, 1, Qt::AlignLeft | Qt::AlignVCenter);
        auto *today = new ThemedLabel(QStringLiteral("0"), DesignStyle::font(12, QFont::Normal, true), Theme::inkTertiary);
        today->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        today->setAccessibleName(todayName(rule.category, 0));
        cells->addWidget(fixedCell(today, todayColumnWidth, Qt::AlignRight));
        column->addWidget(row);
        m_actionControls.insert(rule.category, actions);
        m_todayLabels.insert(rule.category, today);
    }

    m_actionsNote = new ThemedLabel(QString(), DesignStyle::font(11.5), Theme::amber, table);
    m_actionsNote->setWordWrap(true);
    m_actionsNote->hide();
    column->addSpacing(6);
    column->addWidget(m_actionsNote);
    return table;
}

QWidget *PrivacyPage::makeExcludedSection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionLabel(tr("Excluded apps \u00B7 never captured"), box));

    m_chipArea = new QWidget(box);
    m_flow = new FlowLayout(8, m_chipArea);
    m_addButton = new OutlineButton(tr("Add app"), OutlineButtonStyle::window().tinted(Theme::accent), m_chipArea);
    m_addButton->setSymbol(Symbol::plus);
    connect(m_addButton, &QPushButton::clicked, this, &PrivacyPage::addExcludedApps);
    m_flow->addWidget(m_addButton);
    column->addWidget(m_chipArea);

    auto *messageRow = new QHBoxLayout;
    messageRow->setSpacing(10);
    m_excludedMessage = new ThemedLabel(QString(), DesignStyle::font(12), Theme::danger, box);
    m_excludedMessage->setWordWrap(true);
    m_excludedMessage->hide();
    messageRow->addWidget(m_excludedMessage, 1);
    m_retryButton = new OutlineButton(tr("Try again"), OutlineButtonStyle::window(), box);
    m_retryButton->hide();
    connect(m_retryButton, &QPushButton::clicked, this, &PrivacyPage::loadExcluded);
    messageRow->addWidget(m_retryButton, 0, Qt::AlignTop);
    column->addLayout(messageRow);
    return box;
}

// Loading

void PrivacyPage::showEvent(QShowEvent *event)
{
    load();
    QWidget::showEvent(event);
}

void PrivacyPage::load()
{
    listApplications();
    loadExcluded();
    if (!m_context.clipStore)
        return;
    const quint64 generation = ++m_loadGeneration;
    // Today as the user's clock says, from its first moment.
    const QDateTime now = m_context.clock ? m_context.clock->now() : QDateTime::currentDateTimeUtc();
    const QTimeZone zone = m_context.clock ? m_context.clock->timeZone() : QTimeZone::systemTimeZone();
    const QDateTime startOfToday = now.toTimeZone(zone).date().startOfDay(zone);
    auto total = std::make_shared<std::optional<qint64>>();
    m_context.clipStore->guardLogCount().then(this, [total](QFuture<qint64> count) {
        if (!failureOf(count))
            *total = count.result();
    });
    // Answers come in call order: the entries arrive after the count.
    m_context.clipStore->recentGuardEntries(guardLogLimit)
        .then(this, [this, generation, total, startOfToday](QFuture<QList<GuardLogEntry>> entries) {
            if (generation != m_loadGeneration)
                return;
            m_total = total->value_or(0);
            m_today = failureOf(entries) ? QMap<SecretCategory, int>() : countsSince(entries.result(), startOfToday);
            m_totalLabel->setText(QString::number(m_total));
            for (auto it = m_todayLabels.cbegin(); it != m_todayLabels.cend(); ++it) {
                const int count = m_today.value(it.key());
                it.value()->setText(QString::number(count));
                it.value()->setAccessibleName(todayName(it.key(), count));
                it.value()->setColor(count != 0 ? Theme::ink : Theme::inkTertiary);
            }
            emit figuresLoaded();
        });
}

void PrivacyPage::loadExcluded()
{
    if (!m_context.clipStore || m_storing)
        return;
    const quint64 generation = ++m_excludedGeneration;
    m_excluded.reset();
    m_readFailure.clear();
    showExcluded();
    m_context.clipStore->excludedApps().then(this, [this, generation](QFuture<QStringList> list) {
        if (generation != m_excludedGeneration)
            return;
        if (const std::optional<QString> failure = failureOf(list))
            m_readFailure = *failure;
        else
            m_excluded = list.result();
        showExcluded();
        emit excludedShown();
    });
}

void PrivacyPage::listApplications()
{
    if (!m_context.applications || m_listing.isRunning())
        return;
    // The worker keeps the catalog; a page closed meanwhile drops the answer.
    m_listing.setFuture(QtConcurrent::run([catalog = m_context.applications] { return catalog->installed(); }));
}

// Showing

QString PrivacyPage::lockNote() const
{
    return m_lockNote->isHidden() ? QString() : m_lockNote->text();
}

QString PrivacyPage::excludedMessage() const
{
    return m_excludedMessage->isHidden() ? QString() : m_excludedMessage->text();
}

QString PrivacyPage::actionsNote() const
{
    return m_actionsNote->isHidden() ? QString() : m_actionsNote->text();
}

void PrivacyPage::showLock()
{
    const bool on = m_context.store->touchIDLockEnabled();
    m_lockToggle->setChecked(on);
    m_lockToggle->setText(on ? tr("on") : tr("off"));
    m_relock->setSelection(rawValue(m_context.store->relockInterval()));
    m_relock->setEnabled(on);
    static_cast<QGraphicsOpacityEffect *>(m_relock->graphicsEffect())->setOpacity(on ? 1.0 : 0.45);
}

void PrivacyPage::showActions()
{
    // A category's action hands capture the excluded set too: only a set that was read.
    const bool editable = m_excluded.has_value() && !m_storing;
    for (auto it = m_actionControls.cbegin(); it != m_actionControls.cend(); ++it) {
        it.value()->setSelection(rawValue(currentAction(*m_context.store, it.key())));
        it.value()->setEnabled(editable);
    }
    m_actionsNote->setVisible(!m_readFailure.isEmpty());
    m_actionsNote->setText(tr("Actions can’t be changed until the excluded apps below have been read."));
}

void PrivacyPage::showExcluded()
{
    // A chip may be the sender of the removal that got us here: deleted later.
    for (AppChip *chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (const QString &identifier : m_excluded.value_or(QStringList())) {
        const auto found = m_installed.constFind(identifier.toLower());
        const std::optional<ApplicationEntry> entry =
            found != m_installed.constEnd() ? std::optional<ApplicationEntry>(*found) : std::nullopt;
        auto *chip = new AppChip(identifier, entry, m_chipArea);
        chip->setEnabled(!m_storing);
        connect(chip, &AppChip::removeRequested, this, &PrivacyPage::removeExcludedApp);
        // Before "Add app", which stays last.
        m_flow->insertWidget(int(m_chips.size()), chip);
        chip->show();
        m_chips.append(chip);
    }
    // Heard by a screen reader and reached with Tab in the order drawn: the chips, then
    // "Add app" (Qt lists a widget's children in the order they were made).
    QWidget *before = m_addButton->previousInFocusChain();
    for (AppChip *chip : std::as_const(m_chips)) {
        QWidget::setTabOrder(before, chip);
        before = chip;
    }
    QWidget::setTabOrder(before, m_addButton);
    m_addButton->raise();
    m_addButton->setEnabled(m_excluded.has_value() && !m_storing);
    if (!m_readFailure.isEmpty()) {
        m_excludedMessage->setText(
            tr("The excluded apps couldn’t be read, so they can’t be changed now (%1).").arg(m_readFailure));
    } else if (!m_saveFailure.isEmpty()) {
        m_excludedMessage->setText(
            tr("The change couldn’t be saved (%1). The list shows what is stored.").arg(m_saveFailure));
    }
    m_excludedMessage->setVisible(!m_readFailure.isEmpty() || !m_saveFailure.isEmpty());
    m_retryButton->setVisible(!m_readFailure.isEmpty());
    m_chipArea->updateGeometry();
    showActions();
}

// Changes

ApplicationChooser *PrivacyPage::chooser() const
{
    return m_chooser;
}

void PrivacyPage::addExcludedApps()
{
    if (!m_excluded || m_storing || !m_context.applications)
        return;
    if (m_chooser)
        m_chooser->close();
    auto *chooser = new ApplicationChooser(m_context.applications, this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        if (const std::optional<QString> identifier = chooser->chosenIdentifier())
            addExcludedApp(*identifier);
    });
    m_chooser = chooser;
    chooser->open();
}

void PrivacyPage::addExcludedApp(const QString &bundleID)
{
    const QString identifier = bundleID.trimmed();
    if (!m_excluded || m_storing || identifier.isEmpty())
        return;
    for (const QString &present : std::as_const(*m_excluded)) {
        if (present.compare(identifier, Qt::CaseInsensitive) == 0)
            return;
    }
    storeExcluded(sortedIdentifiers(*m_excluded << identifier));
}

void PrivacyPage::removeExcludedApp(const QString &bundleID)
{
    if (!m_excluded || m_storing)
        return;
    QStringList kept;
    for (const QString &present : std::as_const(*m_excluded)) {
        if (present.compare(bundleID, Qt::CaseInsensitive) != 0)
            kept << present;
    }
    if (kept.size() != m_excluded->size())
        storeExcluded(kept);
}

void PrivacyPage::storeExcluded(const QStringList &identifiers)
{
    if (!m_context.clipStore)
        return;
    // Stored first, so a failure is known here; capture then finds the table as it
    // wants it and rewrites nothing.
    m_storing = true;
    ++m_excludedGeneration;
    m_saveFailure.clear();
    showExcluded();
    m_context.clipStore->resetExcludedApps(identifiers).then(this, [this, identifiers](QFuture<void> stored) {
        m_storing = false;
        if (const std::optional<QString> failure = failureOf(stored)) {
            // What the table holds now is what capture goes by: show that.
            m_saveFailure = *failure;
            loadExcluded();
            return;
        }
        m_excluded = identifiers;
        pushGuardSettings();
        showExcluded();
        emit excludedShown();
    });
}

void PrivacyPage::pushGuardSettings()
{
    if (!m_context.capture || !m_excluded)
        return;
    GuardSettings settings = GuardSettings::defaults();
    settings.excludedBundleIDs = QSet<QString>(m_excluded->cbegin(), m_excluded->cend());
    settings.categoryActions = m_context.store->guardActions();
    m_context.capture->updateSettings(settings);
}

void PrivacyPage::chooseAction(SecretCategory category, GuardAction action)
{
    if (!m_excluded || m_storing) {
        showActions();
        return;
    }
    const bool saved = m_context.store->setCategoryAction(action, category);
    // Capture goes by the new action now, saved or not.
    pushGuardSettings();
    if (!saved) {
        m_actionsNote->setText(tr("The action could not be saved: the settings file is not writable."));
        m_actionsNote->show();
    }
}

void PrivacyPage::setLockEnabled(bool enabled)
{
    m_lockNote->hide();
    if (!m_context.lock || !m_context.lock->canAuthenticate()) {
        m_lockNote->setText(tr("Password authentication isn’t available here (the PAM service “quorvane” is not "
                               "installed), so the lock can’t be used. The panel stays unlocked."));
        m_lockNote->show();
        return;
    }
    const QString reason = enabled ? tr("Turn on the Quorvane panel lock") : tr("Turn off the Quorvane panel lock");
    // The answer is applied even when the page has gone meanwhile.
    SettingsStore *store = m_context.store;
    AppLock *lock = m_context.lock;
    QPointer<PrivacyPage> page = this;
    lock->authenticate(reason, [store, lock, enabled, page](bool succeeded) {
        if (!succeeded)
            return;
        const bool saved = store->set(SettingsKey::touchIDLockEnabled, enabled);
        if (enabled)
            lock->markUnlocked();
        if (!saved && page) {
            page->m_lockNote->setText(tr("The lock setting could not be saved: the settings file is not writable."));
            page->m_lockNote->show();
        }
    });
}
