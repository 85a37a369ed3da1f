#include "design/Theme.h"

#include "design/StandardWindowPalette.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QPointer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTheme, "app.quorvane.Quorvane.theme")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

Appearance paletteAppearance()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

// Read answers a variant that older portals wrap in a second variant.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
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

QPointer<Theme> sharedTheme;

} // namespace

QColor ThemeColor::operator()() const
{
    return resolve(Theme::shared().appearance());
}

Theme::Theme(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    m_appearance = paletteAppearance();
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    if (m_bus.isConnected()) {
        m_bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                      SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        askPortal();
    }
}

Theme &Theme::shared()
{
    if (!sharedTheme) {
        sharedTheme = new Theme(QDBusConnection::sessionBus(), qGuiApp);
        // Qt's own dialogs, menus and tooltips follow the program's appearance too.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            new StandardWindowPalette(*sharedTheme);
    }
    return *sharedTheme;
}

void Theme::setForcedAppearance(std::optional<Appearance> appearance)
{
    m_forced = appearance;
    update();
}

void Theme::setWindowsComposited(bool composited)
{
    if (composited == m_composited)
        return;
    m_composited = composited;
    emit windowsCompositedChanged(composited);
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void Theme::askPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    // Asked without waiting: the palette decides until (and unless) the portal answers.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(lcTheme) << "No desktop portal answers; the palette decides:" << w->error().message();
            return;
        }
        setPortalAppearance(reply.arguments().constFirst());
    });
}

void Theme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        setPortalAppearance(value.variant());
}

void Theme::setPortalAppearance(const QVariant &colorScheme)
{
    const QVariant value = unwrap(colorScheme);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // 1 prefers dark, 2 prefers light; 0 (no preference) leaves it to the palette.
    if (ok && scheme == 1)
        m_portal = Appearance::dark;
    else if (ok && scheme == 2)
        m_portal = Appearance::light;
    else
        m_portal.reset();
    update();
}

void Theme::update()
{
    const Appearance appearance = m_forced.value_or(m_portal.value_or(paletteAppearance()));
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    emit appearanceChanged(appearance);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            widget->update();
    }
}
