#pragma once

#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;
class QVariant;

// The freedesktop portal's "color-scheme" setting: asked once without waiting, then
// followed through the portal's SettingChanged signal. Where no portal answers the
// preference stays none.
class PortalColorScheme final : public QObject, public DesktopColorScheme
{
    Q_OBJECT

public:
    // Listens on the given bus (the session bus in the program).
    explicit PortalColorScheme(const QDBusConnection &bus, QObject *parent = nullptr);

    Preference preference() const override { return m_preference; }

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void ask();
    void setColorScheme(const QVariant &colorScheme);

    QDBusConnection m_bus;
    Preference m_preference = Preference::none;
};
