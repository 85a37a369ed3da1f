#include "preferences/SettingsStore.h"

#include "guard/SecretRule.h"
#include "shell/Theme.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSettings, "app.quorvane.Quorvane.settings")

namespace {

bool monochrome = false;

const QString retentionKey = QStringLiteral("settings.retention");
const QString panelPositionKey = QStringLiteral("settings.panelPosition");
const QString appearanceKey = QStringLiteral("settings.appearance");
const QString onboardingKey = QStringLiteral("onboarding.completed");
const QString imageLimitKey = QStringLiteral("settings.history.imageLimit");
const QString dedupeKey = QStringLiteral("settings.history.dedupe");
const QString timestampZoneKey = QStringLiteral("settings.developer.timestampZone");
const QString codeHighlightKey = QStringLiteral("settings.developer.codeHighlight");
const QString lockKey = QStringLiteral("settings.privacy.touchIDLock");
const QString relockKey = QStringLiteral("settings.privacy.relockInterval");
// Qt's portable text of the combination; empty when the user cleared the shortcut.
const QString togglePanelShortcutKey = QStringLiteral("shortcuts.togglePanel");
const QString defaultActionPrefix = QStringLiteral("settings.developer.defaultAction.");
// Stored as a group: one key per category, so that the INI file keeps plain text.
const QString categoryActionsKey = QStringLiteral("settings.guard.categoryActions");

// INI files hold text: "true"/"false" and decimal digits. A native store (macOS) holds
// typed values; both are read, anything else is mistyped.
std::optional<QString> readText(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> readBool(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

std::optional<int> readInt(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
        if (digits.isEmpty())
            return std::nullopt;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        const int number = text.toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

template <typename Enum>
Enum readChoice(const QSettings &settings, const QString &key,
                std::optional<Enum> (*fromRaw)(const QString &), Enum fallback)
{
    if (const std::optional<QString> text = readText(settings, key)) {
        if (const std::optional<Enum> value = fromRaw(*text))
            return *value;
    }
    return fallback;
}

const char *statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return "no error";
    case QSettings::AccessError:
        return "access error";
    case QSettings::FormatError:
        return "format error";
    }
    return "unknown error";
}

} // namespace

bool jsonHighlightMonochrome()
{
    return monochrome;
}

SettingsStore::SettingsStore(QObject *parent)
    : SettingsStore(std::make_unique<QSettings>(QStringLiteral("Quorvane"), QStringLiteral("Quorvane")),
                    parent)
{
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    m_settings->setFallbacksEnabled(false);
    load();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::load()
{
    const QSettings &s = *m_settings;
    m_retention = readChoice(s, retentionKey, retentionChoiceFromRawValue, RetentionChoice::forever);
    m_panelPosition = readChoice(s, panelPositionKey, panelPositionChoiceFromRawValue,
                                 PanelPositionChoice::followCursor);
    m_appearance = readChoice(s, appearanceKey, appearanceChoiceFromRawValue, AppearanceChoice::automatic);
    m_onboardingCompleted = readBool(s, onboardingKey).value_or(false);
    m_imageLimit = readChoice(s, imageLimitKey, imageLimitChoiceFromRawValue, ImageLimitChoice::gb1);
    m_dedupeEnabled = readBool(s, dedupeKey).value_or(true);
    m_timestampZone = readText(s, timestampZoneKey) == u"utc" ? TimestampZone::utc : TimestampZone::local;
    m_touchIDLockEnabled = readBool(s, lockKey).value_or(false);
    const std::optional<int> relockSeconds = readInt(s, relockKey);
    m_relockInterval = (relockSeconds ? relockIntervalFromRawValue(*relockSeconds) : std::nullopt)
                           .value_or(RelockInterval::minutes5);
    if (const std::optional<QString> shortcut = readText(s, togglePanelShortcutKey)) {
        if (shortcut->isEmpty())
            m_togglePanelShortcut = std::nullopt;
        else if (const std::optional<QKeyCombination> combination = shortcutFromStoredText(*shortcut))
            m_togglePanelShortcut = combination;
    }
    m_codeHighlight = readChoice(s, codeHighlightKey, codeHighlightChoiceFromRawValue, CodeHighlightChoice::vault);
    monochrome = m_codeHighlight == CodeHighlightChoice::monochrome;

    for (DefaultActionKey key : defaultActionKeyNames.allCases()) {
        const std::optional<QString> id = readText(s, defaultActionPrefix + rawValue(key));
        if (id && allowedDefaultActions(key).contains(*id))
            m_defaultActions.insert(key, *id);
    }

    // A bad entry is skipped on its own: dropping the whole map would lose the user's
    // other choices at the next change, which writes the map back.
    m_settings->beginGroup(categoryActionsKey);
    const QStringList names = m_settings->childKeys();
    for (const QString &name : names) {
        const std::optional<SecretCategory> category = secretCategoryFromRawValue(name);
        const std::optional<int> number = readInt(s, name);
        const std::optional<GuardAction> action = number ? guardActionFromRawValue(*number) : std::nullopt;
        if (category && action)
            m_categoryActions.insert(*category, *action);
        else
            qCWarning(lcSettings) << "Ignoring the unreadable guard action of" << name;
    }
    m_settings->endGroup();
}

bool SettingsStore::saveNow(const QString &key)
{
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError)
        return true;
    qCCritical(lcSettings).nospace() << "Could not save " << key << " to " << m_settings->fileName()
                                     << ": " << statusText(status);
    emit saveFailed(key);
    return false;
}

void SettingsStore::setRetention(RetentionChoice value)
{
    const bool changed = std::exchange(m_retention, value) != value;
    m_settings->setValue(retentionKey, rawValue(value));
    if (changed)
        emit retentionChanged(value);
    if (onRetentionChanged)
        onRetentionChanged();
}

void SettingsStore::setPanelPosition(PanelPositionChoice value)
{
    const bool changed = std::exchange(m_panelPosition, value) != value;
    m_settings->setValue(panelPositionKey, rawValue(value));
    if (changed)
        emit panelPositionChanged(value);
}

void SettingsStore::setAppearance(AppearanceChoice value)
{
    const bool changed = std::exchange(m_appearance, value) != value;
    m_settings->setValue(appearanceKey, rawValue(value));
    if (changed)
        emit appearanceChanged(value);
    applyAppearance();
}

void SettingsStore::setOnboardingCompleted(bool value)
{
    m_onboardingCompleted = value;
    m_settings->setValue(onboardingKey, value);
}

void SettingsStore::setImageLimit(ImageLimitChoice value)
{
    const bool changed = std::exchange(m_imageLimit, value) != value;
    m_settings->setValue(imageLimitKey, rawValue(value));
    if (changed)
        emit imageLimitChanged(value);
    if (onImageLimitChanged)
        onImageLimitChanged();
}

void SettingsStore::setDedupeEnabled(bool value)
{
    const bool changed = std::exchange(m_dedupeEnabled, value) != value;
    m_settings->setValue(dedupeKey, value);
    if (changed)
        emit dedupeEnabledChanged(value);
    if (onDedupeChanged)
        onDedupeChanged();
}

void SettingsStore::setTimestampZone(TimestampZone value)
{
    const bool changed = std::exchange(m_timestampZone, value) != value;
    m_settings->setValue(timestampZoneKey, value.rawValue());
    if (changed)
        emit timestampZoneChanged(value);
}

void SettingsStore::setCodeHighlight(CodeHighlightChoice value)
{
    const bool changed = std::exchange(m_codeHighlight, value) != value;
    m_settings->setValue(codeHighlightKey, rawValue(value));
    monochrome = value == CodeHighlightChoice::monochrome;
    if (changed)
        emit codeHighlightChanged(value);
}

bool SettingsStore::setTouchIDLockEnabled(bool value)
{
    const bool changed = std::exchange(m_touchIDLockEnabled, value) != value;
    m_settings->setValue(lockKey, value);
    const bool saved = saveNow(lockKey);
    if (changed)
        emit touchIDLockEnabledChanged(value);
    if (onLockSettingsChanged)
        onLockSettingsChanged();
    return saved;
}

bool SettingsStore::setRelockInterval(RelockInterval value)
{
    const bool changed = std::exchange(m_relockInterval, value) != value;
    m_settings->setValue(relockKey, rawValue(value));
    const bool saved = saveNow(relockKey);
    if (changed)
        emit relockIntervalChanged(value);
    if (onLockSettingsChanged)
        onLockSettingsChanged();
    return saved;
}

void SettingsStore::setTogglePanelShortcut(std::optional<QKeyCombination> value)
{
    const bool changed = std::exchange(m_togglePanelShortcut, value) != value;
    m_settings->setValue(togglePanelShortcutKey, value ? shortcutStoredText(*value) : QString());
    if (changed)
        emit togglePanelShortcutChanged(value);
}

void SettingsStore::setCategoryActions(const QMap<SecretCategory, GuardAction> &actions)
{
    if (m_categoryActions == actions)
        return;
    m_categoryActions = actions;
    emit categoryActionsChanged();
}

QString SettingsStore::defaultAction(DefaultActionKey key) const
{
    if (const auto found = m_defaultActions.constFind(key); found != m_defaultActions.constEnd())
        return *found;
    return allowedDefaultActions(key).constFirst();
}

void SettingsStore::setDefaultAction(const QString &transformId, DefaultActionKey key)
{
    if (!allowedDefaultActions(key).contains(transformId))
        return;
    const bool changed = m_defaultActions.value(key) != transformId;
    m_defaultActions.insert(key, transformId);
    m_settings->setValue(defaultActionPrefix + rawValue(key), transformId);
    if (changed)
        emit defaultActionsChanged();
}

bool SettingsStore::setCategoryAction(GuardAction action, SecretCategory category,
                                      const QSet<QString> &excludedBundleIDs)
{
    QMap<SecretCategory, GuardAction> actions = m_categoryActions;
    if (action == categoryDefaultAction(category))
        actions.remove(category);
    else
        actions.insert(category, action);
    const bool changed = actions != m_categoryActions;
    m_categoryActions = actions;

    m_settings->remove(categoryActionsKey);
    m_settings->beginGroup(categoryActionsKey);
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        m_settings->setValue(rawValue(it.key()), rawValue(it.value()));
    m_settings->endGroup();
    const bool saved = saveNow(categoryActionsKey);

    if (changed)
        emit categoryActionsChanged();
    GuardSettings guard = GuardSettings::defaults();
    guard.excludedBundleIDs = excludedBundleIDs;
    guard.categoryActions = actions;
    if (onGuardSettingsChanged)
        onGuardSettingsChanged(guard);
    return saved;
}

GuardAction SettingsStore::categoryDefaultAction(SecretCategory category)
{
    std::optional<GuardAction> strictest;
    for (const SecretRule &rule : SecretRule::builtIn()) {
        if (rule.category == category && (!strictest || rule.defaultAction > *strictest))
            strictest = rule.defaultAction;
    }
    return strictest.value_or(GuardAction::selfDestruct);
}

void SettingsStore::applyAppearance()
{
    if (!qGuiApp)
        return;
    switch (m_appearance) {
    case AppearanceChoice::automatic:
        Theme::shared().setForcedAppearance(std::nullopt);
        break;
    case AppearanceChoice::light:
        Theme::shared().setForcedAppearance(Appearance::light);
        break;
    case AppearanceChoice::dark:
        Theme::shared().setForcedAppearance(Appearance::dark);
        break;
    }
}
