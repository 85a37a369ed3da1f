/*
 * Learns over D-Bus whether the desktop prefers dark or light and keeps the answer as a
 * Preference. Construction subscribes to changes and then sends one Read; the reply and each later
 * signal end in setColorScheme, which unwraps the value, stores it and calls onChange. Nothing
 * here blocks, so the preference stays none until the event loop has delivered an answer.
 */
#include "linux/PortalColorScheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcColorScheme, "app.quorvane.Quorvane.Kit.theme")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant that older portals wrap in a second variant.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A nested variant can also arrive still packed in a QDBusArgument. It is taken out and
    // unwrapped again, so a variant in a variant holding 1 ends as plain 1.
    if (value.typeId() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            argument >> inner;
            return unwrap(inner.variant());
        }
    }
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Subscribed before the Read goes out, so a change made while the reply is on its way is not
    // missed.
    m_bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));
    ask();
}

void PortalColorScheme::ask()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    // Asked without waiting: the answer comes through onChange, set after construction.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deleted later because the watcher is still emitting finished while this runs.
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(lcColorScheme) << "No desktop portal answers; the palette decides:" << w->error().message();
            return;
        }
        setColorScheme(reply.arguments().constFirst());
    });
}

void PortalColorScheme::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal reports changes of other portal settings too.
    if (group == appearanceGroup && key == colorSchemeKey)
        setColorScheme(value.variant());
}

void PortalColorScheme::setColorScheme(const QVariant &colorScheme)
{
    const QVariant value = unwrap(colorScheme);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // 1 prefers dark, 2 prefers light; 0 (no preference) and anything else leave it open.
    Preference preference = Preference::none;
    if (ok && scheme == 1)
        preference = Preference::dark;
    else if (ok && scheme == 2)
        preference = Preference::light;
    // Stored before the call, so a handler that asks preference() already gets the new value. The
    // handler also runs when the value is the same as before.
    m_preference = preference;
    if (onChange)
        onChange(preference);
}
