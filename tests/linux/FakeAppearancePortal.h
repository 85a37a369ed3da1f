/*
 * Answers colour-scheme reads over D-Bus from a value held in memory and announces changes to it.
 * Nothing is reachable until start() has succeeded; after that, changeColorScheme() updates the
 * value that Read() returns and signals it.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

// The desktop portal's Settings interface with only the colour scheme, served on its
// own connection to the session bus. Its answer wraps the value in a second variant,
// as the portals that implement only Read do.
class FakeAppearancePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    static constexpr const char *service = "org.freedesktop.portal.Desktop";
    static constexpr const char *path = "/org/freedesktop/portal/desktop";

    explicit FakeAppearancePortal(uint colorScheme)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal")),
          m_colorScheme(colorScheme)
    {
    }

    ~FakeAppearancePortal() override
    {
        // Undone by hand because the named connection is held by Qt, not by this object, and would
        // outlive it.
        m_connection.unregisterObject(path);
        m_connection.unregisterService(service);
        QDBusConnection::disconnectFromBus("fake-portal");
    }

    bool start()
    {
        // The object goes first, so whoever sees the name appear can call it at once. False also
        // when another process already owns the name.
        return m_connection.registerObject(path, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
               && m_connection.registerService(service);
    }

    void changeColorScheme(uint colorScheme)
    {
        // Stored before the signal goes out, so a read made in response gets the new value.
        m_colorScheme = colorScheme;
        QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
        // One variant here, against two in Read(): 1 travels as variant(1), there as
        // variant(variant(1)).
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(colorScheme));
        m_connection.send(signal);
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group != u"org.freedesktop.appearance" || key != u"color-scheme") {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            // Ignored by the caller, since sendErrorReply() has already answered the call.
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
    }

private:
    QDBusConnection m_connection;
    uint m_colorScheme;
};
