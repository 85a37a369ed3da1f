#include "statusmenu/StatusMenuController.h"
#include "statusmenu/TrayIcon.h"
#include "store/ClipStore.h"

#include "design/Theme.h"

#include "StatusMenuFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

// A StatusNotifierWatcher of our own on the test's private session bus: the tray of a
// desktop that shows StatusNotifierItems.
class FakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

signals:
    void itemRegistered(const QString &service);

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        m_items << service;
        emit itemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    QStringList m_items;
};

// The tray icon where a StatusNotifierItem host shows it: the host draws the icon, so
// the program names its symbolic icon, which the host colours as its own, wherever that
// icon is installed. This suite runs apart from tst_TrayIcon: Qt decides once per
// process whether the tray speaks D-Bus.
class tst_StatusNotifierTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatusMenuFixture> m_menu;
    // On a connection and a thread of its own: Qt asks the watcher with blocking calls
    // from this thread.
    QThread m_watcherThread;
    FakeStatusNotifierWatcher *m_watcher = nullptr;
    QStringList m_registered;

    // A property of the registered item, read over the bus as a host reads it.
    QVariant itemProperty(const QString &name)
    {
        if (m_registered.isEmpty())
            return {};
        QDBusMessage get = QDBusMessage::createMethodCall(m_registered.first(),
                                                          QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        // The item answers from this process's own event loop: wait for it here.
        QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(get);
        if (!QTest::qWaitFor([&call] { return call.isFinished(); }, 60000) || call.isError())
            return {};
        return call.reply().arguments().value(0).value<QDBusVariant>().variant();
    }

    static QString installedIconPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/icons/hicolor/symbolic/apps/app.quorvane.Quorvane-symbolic.svg");
    }

private slots:
    void initTestCase()
    {
        // Before anything asks Qt about the tray.
        m_watcher = new FakeStatusNotifierWatcher;
        connect(m_watcher, &FakeStatusNotifierWatcher::itemRegistered, this,
                [this](const QString &service) { m_registered << service; });
        m_watcher->moveToThread(&m_watcherThread);
        connect(&m_watcherThread, &QThread::finished, m_watcher, &QObject::deleteLater);
        m_watcherThread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("watcher"));
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QFile::remove(installedIconPath());

        m_menu = std::make_unique<StatusMenuFixture>();
    }

    void cleanupTestCase()
    {
        m_menu.reset();
        QFile::remove(installedIconPath());
        m_watcherThread.quit();
        m_watcherThread.wait();
    }

    void hostGetsTheSymbolicIconByNameOnceInstalled()
    {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        m_menu->controller.installTrayIcon();
        QVERIFY(m_menu->controller.trayIcon());
        QTRY_COMPARE_WITH_TIMEOUT(m_registered.size(), 1, 60000);
        // Not installed: no name a host would look for in vain; the drawn glyph only.
        QCOMPARE(itemProperty(QStringLiteral("IconName")), QVariant(QString()));
        QVERIFY(itemProperty(QStringLiteral("IconPixmap")).isValid());
        // No window of its own to read a tray colour from.
        QVERIFY(!m_menu->controller.trayIcon()->geometry().isValid());

        // Installed (as `cmake --install` does, here into the user's data folder): the
        // next change of the icon names it.
        QVERIFY(QDir().mkpath(QFileInfo(installedIconPath()).absolutePath()));
        QVERIFY(QFile::copy(QStringLiteral(QUORVANE_DIST_DIR "/icons/hicolor/symbolic/apps/app.quorvane.Quorvane-symbolic.svg"),
                            installedIconPath()));
        Theme &theme = Theme::shared();
        theme.setForcedAppearance(theme.isDark() ? Appearance::light : Appearance::dark);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty(QStringLiteral("IconName")),
                                  QVariant(TrayIcon::symbolicIconName), 60000);
        QCOMPARE(m_menu->controller.trayIcon()->icon().name(), TrayIcon::symbolicIconName);
    }
};

QTEST_MAIN(tst_StatusNotifierTray)
#include "tst_StatusNotifierTray.moc"
