/*
 * Keeps settings in memory in front of QSettings, driven by one table that gives each key its
 * stored name, default and reader. Loading and assigning pass through the same readers, so the
 * array holds only accepted values or defaults, and the typed getters can parse it again without
 * surprises. The guard actions take a separate path: a map of overrides stored as a group, with
 * one entry per category. Assignments update memory first, then QSettings, and signal last, so a
 * slot that reads the store back sees the new value.
 */
#include "preferences/SettingsStore.h"

#include "preferences/ShortcutCombination.h"
#include "guard/SecretRule.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcSettings, "app.quorvane.Quorvane.settings")

namespace {

// INI files hold text: "true"/"false" and decimal digits. A native store holds typed
// values; both are read, anything else is mistyped.
std::optional<QString> readText(const QVariant &value)
{
    // A missing key comes back as an invalid variant, which fails this test too, and so ends up as
    // the setting's default.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> readBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Only these two spellings count: "True", "1" and "yes" give none rather than a guess.
    const QString text = value.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

std::optional<int> readInt(const QVariant &value)
{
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
        // One leading minus is set aside so that the loop can demand digits alone. A lone "-"
        // leaves nothing and is refused, and so are "+300" and " 300", which toInt by itself would
        // take.
        const QStringView digits = text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text);
        if (digits.isEmpty())
            return std::nullopt;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        const int number = text.toInt(&ok);
        // Text can be all digits and still not fit: "3000000000" exceeds a 32-bit int, so ok is
        // false and the result is none.
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Each reader takes a stored value (or one handed to set) and answers it in the form
// kept in memory, or none when the setting does not accept it.
using Reader = std::optional<QVariant> (*)(const QVariant &);

// The table is a template argument, not a parameter, so each instance is a plain function that
// fits the Reader pointer in the settings table.
template <const auto &names>
std::optional<QVariant> readChoice(const QVariant &value)
{
    const std::optional<QString> text = readText(value);
    if (!text || !names.fromRawValue(*text))
        return std::nullopt;
    // The text goes on, not the enum value: memory and file then share one form, which the getters
    // parse.
    return *text;
}

std::optional<QVariant> readFlag(const QVariant &value)
{
    const std::optional<bool> flag = readBool(value);
    return flag ? std::optional<QVariant>(*flag) : std::nullopt;
}

std::optional<QVariant> readZone(const QVariant &value)
{
    const std::optional<QString> text = readText(value);
    if (!text || !TimestampZone::fromRawValue(*text))
        return std::nullopt;
    return *text;
}

// Settles on an int whatever came in: "300" from an INI file and a typed 300 both become 300,
// while 301 is refused because it is not one of the intervals.
std::optional<QVariant> readRelock(const QVariant &value)
{
    const std::optional<int> seconds = readInt(value);
    if (!seconds || !relockIntervalFromRawValue(*seconds))
        return std::nullopt;
    return *seconds;
}

// Any text: which combinations are allowed is the shortcut's own rule, applied where
// the combination is read.
std::optional<QVariant> readShortcut(const QVariant &value)
{
    const std::optional<QString> text = readText(value);
    return text ? std::optional<QVariant>(*text) : std::nullopt;
}

// An id is judged against its own kind: "json.minify" is accepted for json but refused for jwt.
template <DefaultActionKey key>
std::optional<QVariant> readDefaultAction(const QVariant &value)
{
    const std::optional<QString> id = readText(value);
    if (!id || !allowedDefaultActions(key).contains(*id))
        return std::nullopt;
    return *id;
}

struct Setting {
    SettingsKey key;
    const char16_t *name;
    QVariant defaultValue;
    Reader read; // none for the guard actions, a group of their own
    // When true, set() syncs to disk before it returns and reports the outcome; otherwise
    // QSettings writes in its own time.
    bool saveAtOnce = false;
};

// The stored names and defaults are those of the users' settings files: never change one.
const std::array<Setting, settingsKeyCount> &settingsTable()
{
    // Rows must stand in the order of SettingsKey, because the key's number is the index. A new
    // setting needs its enum case and its row at the same position.
    static const std::array<Setting, settingsKeyCount> table = {{
        {SettingsKey::retention, u"settings.retention", QStringLiteral("forever"), readChoice<retentionChoiceNames>},
        {SettingsKey::panelPosition, u"settings.panelPosition", QStringLiteral("followCursor"),
         readChoice<panelPositionChoiceNames>},
        {SettingsKey::appearance, u"settings.appearance", QStringLiteral("auto"), readChoice<appearanceChoiceNames>},
        {SettingsKey::onboardingCompleted, u"onboarding.completed", false, readFlag},
        {SettingsKey::imageLimit, u"settings.history.imageLimit", QStringLiteral("gb1"),
         readChoice<imageLimitChoiceNames>},
        {SettingsKey::dedupeEnabled, u"settings.history.dedupe", true, readFlag},
        {SettingsKey::timestampZone, u"settings.developer.timestampZone", QStringLiteral("local"), readZone},
        {SettingsKey::codeHighlight, u"settings.developer.codeHighlight", QStringLiteral("vault"),
         readChoice<codeHighlightChoiceNames>},
        {SettingsKey::touchIDLockEnabled, u"settings.privacy.touchIDLock", false, readFlag, true},
        {SettingsKey::relockInterval, u"settings.privacy.relockInterval", rawValue(RelockInterval::minutes5),
         readRelock, true},
        // Qt's portable text of the combination; empty when the user cleared the shortcut.
        {SettingsKey::togglePanelShortcut, u"shortcuts.togglePanel", QStringLiteral("Meta+Shift+V"), readShortcut},
        {SettingsKey::defaultActionJson, u"settings.developer.defaultAction.json", QStringLiteral("json.pretty"),
         readDefaultAction<DefaultActionKey::json>},
        {SettingsKey::defaultActionTimestamp, u"settings.developer.defaultAction.timestamp",
         QStringLiteral("time.iso"), readDefaultAction<DefaultActionKey::timestamp>},
        {SettingsKey::defaultActionJwt, u"settings.developer.defaultAction.jwt", QStringLiteral("jwt.payload"),
         readDefaultAction<DefaultActionKey::jwt>},
        // One key per category, so that the INI file keeps plain text.
        {SettingsKey::categoryActions, u"settings.guard.categoryActions", QVariant(), nullptr, true},
    }};
    return table;
}

const Setting &setting(SettingsKey key)
{
    const Setting &entry = settingsTable()[std::size_t(key)];
    // Catches a row out of order in debug builds; in release builds the wrong row would be used
    // silently.
    Q_ASSERT(entry.key == key);
    return entry;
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

SettingsStore::SettingsStore(QObject *parent)
    : SettingsStore(std::make_unique<QSettings>(QStringLiteral("Quorvane"), QStringLiteral("Quorvane")),
                    parent)
{
}

// Takes ownership of the store; the other constructor delegates here, so both get the same setup
// and load.
SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    // Must come before load(): with fallbacks on, a key missing from the user's file could be
    // answered from an organization-wide or system-wide one instead of the table's default.
    m_settings->setFallbacksEnabled(false);
    load();
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::storedName(SettingsKey key)
{
    return QString::fromUtf16(setting(key).name);
}

void SettingsStore::load()
{
    for (const Setting &entry : settingsTable()) {
        if (!entry.read)
            continue;
        // Only reads: a refused entry is replaced by the default in memory, and nothing is written
        // back until the key is assigned.
        m_values[std::size_t(entry.key)] =
            entry.read(m_settings->value(storedName(entry.key))).value_or(entry.defaultValue);
    }

    // A bad entry is skipped on its own: dropping the whole map would lose the user's
    // other choices at the next change, which writes the map back.
    m_settings->beginGroup(storedName(SettingsKey::categoryActions));
    // Inside the group the keys come without its prefix, so each name is the bare category text
    // that the lookup expects.
    const QStringList names = m_settings->childKeys();
    for (const QString &name : names) {
        const std::optional<SecretCategory> category = secretCategoryFromRawValue(name);
        const std::optional<int> number = readInt(m_settings->value(name));
        const std::optional<GuardAction> action = number ? guardActionFromRawValue(*number) : std::nullopt;
        if (category && action)
            m_categoryActions.insert(*category, *action);
        else
            qCWarning(lcSettings) << "Ignoring the unreadable guard action of" << name;
    }
    m_settings->endGroup();
}

bool SettingsStore::saveNow(SettingsKey key)
{
    // setValue may only queue the change, so the status says something about this write only after
    // sync has tried it.
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError)
        return true;
    qCWarning(lcSettings).nospace() << "Could not save " << storedName(key) << " to " << m_settings->fileName()
                                    << ": " << statusText(status);
    emit saveFailed(key);
    return false;
}

QVariant SettingsStore::value(SettingsKey key) const
{
    return m_values[std::size_t(key)];
}

bool SettingsStore::set(SettingsKey key, const QVariant &value)
{
    const Setting &entry = setting(key);
    // The guard actions have no reader, so assigning them here is always refused; they go through
    // setCategoryAction.
    const std::optional<QVariant> accepted = entry.read ? entry.read(value) : std::nullopt;
    if (!accepted) {
        qCWarning(lcSettings) << "Refusing" << value << "for" << storedName(key);
        return false;
    }
    QVariant &held = m_values[std::size_t(key)];
    // Compared before the overwrite and in accepted form, so assigning the text "300" over a held
    // 300 is no change.
    const bool isChange = held != *accepted;
    held = *accepted;
    m_settings->setValue(storedName(key), *accepted);
    // A failed save doesn't roll back: memory keeps the new value, and changed and assigned still
    // follow saveFailed, so the running program acts on the choice even though false is returned.
    const bool saved = !entry.saveAtOnce || saveNow(key);
    if (isChange)
        emit changed(key);
    emit assigned(key);
    return saved;
}

RetentionChoice SettingsStore::retention() const
{
    return retentionChoiceFromRawValue(value(SettingsKey::retention).toString()).value_or(RetentionChoice::forever);
}

PanelPositionChoice SettingsStore::panelPosition() const
{
    return panelPositionChoiceFromRawValue(value(SettingsKey::panelPosition).toString())
        .value_or(PanelPositionChoice::followCursor);
}

AppearanceChoice SettingsStore::appearance() const
{
    return appearanceChoiceFromRawValue(value(SettingsKey::appearance).toString())
        .value_or(AppearanceChoice::automatic);
}

ImageLimitChoice SettingsStore::imageLimit() const
{
    return imageLimitChoiceFromRawValue(value(SettingsKey::imageLimit).toString()).value_or(ImageLimitChoice::gb1);
}

TimestampZone SettingsStore::timestampZone() const
{
    return TimestampZone::fromRawValue(value(SettingsKey::timestampZone).toString()).value_or(TimestampZone::local);
}

CodeHighlightChoice SettingsStore::codeHighlight() const
{
    return codeHighlightChoiceFromRawValue(value(SettingsKey::codeHighlight).toString())
        .value_or(CodeHighlightChoice::vault);
}

RelockInterval SettingsStore::relockInterval() const
{
    return relockIntervalFromRawValue(value(SettingsKey::relockInterval).toInt()).value_or(RelockInterval::minutes5);
}

std::optional<QKeyCombination> SettingsStore::togglePanelShortcut() const
{
    // Empty text means the user cleared the shortcut and must stay none; only text that fails to
    // parse falls back to the default. Testing for empty first keeps the two apart.
    const QString stored = value(SettingsKey::togglePanelShortcut).toString();
    if (stored.isEmpty())
        return std::nullopt;
    return shortcutFromStoredText(stored).value_or(defaultTogglePanelShortcut());
}

void SettingsStore::setTogglePanelShortcut(std::optional<QKeyCombination> combination)
{
    set(SettingsKey::togglePanelShortcut, combination ? shortcutStoredText(*combination) : QString());
}

void SettingsStore::setCategoryActions(const QMap<SecretCategory, GuardAction> &actions)
{
    // An equal map ends here without a signal. A different one emits changed but not assigned,
    // since nothing was stored.
    if (m_categoryActions == actions)
        return;
    m_categoryActions = actions;
    emit changed(SettingsKey::categoryActions);
}

bool SettingsStore::setCategoryAction(GuardAction action, SecretCategory category)
{
    QMap<SecretCategory, GuardAction> actions = m_categoryActions;
    // An action equal to the default is kept as no override, so the category follows its rules if
    // their defaults change later.
    if (action == categoryDefaultAction(category))
        actions.remove(category);
    else
        actions.insert(category, action);
    const bool isChange = actions != m_categoryActions;
    m_categoryActions = actions;

    const QString name = storedName(SettingsKey::categoryActions);
    // The whole group is cleared before it is written again; otherwise the entry of an override
    // just removed would stay in the file and return at the next load.
    m_settings->remove(name);
    m_settings->beginGroup(name);
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        m_settings->setValue(rawValue(it.key()), rawValue(it.value()));
    m_settings->endGroup();
    const bool saved = saveNow(SettingsKey::categoryActions);

    if (isChange)
        emit changed(SettingsKey::categoryActions);
    emit assigned(SettingsKey::categoryActions);
    return saved;
}

QMap<SecretCategory, GuardAction> SettingsStore::guardActions() const
{
    QMap<SecretCategory, GuardAction> actions;
    // Each category gets an entry, overridden or not, so a reader of this map needs no fallback.
    for (SecretCategory category : allSecretCategories())
        actions.insert(category, m_categoryActions.value(category, categoryDefaultAction(category)));
    return actions;
}

GuardAction SettingsStore::categoryDefaultAction(SecretCategory category)
{
    std::optional<GuardAction> strictest;
    for (const SecretRule &rule : SecretRule::builtIn()) {
        // Keeps the greatest action seen so far, which relies on GuardAction being declared from
        // mildest to strictest. Reordering that enum would change the defaults.
        if (rule.category == category && (!strictest || rule.defaultAction > *strictest))
            strictest = rule.defaultAction;
    }
    return strictest.value_or(GuardAction::selfDestruct);
}
