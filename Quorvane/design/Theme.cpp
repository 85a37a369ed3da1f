/*
 * Decides whether the program is drawn light or dark and tells the widgets when that changes. The
 * setters and the application's palette event all lead to update(), which works out the appearance
 * again and goes on just when it differs. ThemeColor reads the result through the shared instance.
 */
#include "design/Theme.h"

#include "design/StandardWindowPalette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace {

Appearance paletteAppearance()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

// Clears itself when the application deletes its child theme, so shared() can't return a dangling
// reference.
QPointer<Theme> sharedTheme;

} // namespace

QColor ThemeColor::operator()() const
{
    return resolve(Theme::shared().appearance());
}

Theme::Theme(QObject *parent) : QObject(parent)
{
    m_appearance = paletteAppearance();
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

Theme &Theme::shared()
{
    if (!sharedTheme) {
        sharedTheme = new Theme(qGuiApp);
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

void Theme::setDesktopAppearance(std::optional<Appearance> appearance)
{
    m_desktop = appearance;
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

void Theme::update()
{
    const Appearance appearance = m_forced.value_or(m_desktop.value_or(paletteAppearance()));
    if (appearance == m_appearance)
        return;
    // Stored before the signal goes out, so that slots resolving a ThemeColor, such as
    // ThemedLabel::applyColor(), already get the new colours.
    m_appearance = appearance;
    emit appearanceChanged(appearance);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            widget->update();
    }
}
