#include "design/StandardWindowPalette.h"

#include "design/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QToolTip>

namespace {

// Marks a window whose palette this follower set, so it is set again on a change.
constexpr char followed[] = "quorvaneFollowsTheme";

// `amount` of the way from `from` to `to`, opaque.
QColor mixed(const QColor &from, const QColor &to, qreal amount)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

bool isStandardWindow(const QWidget *widget)
{
    return widget->isWindow() && (qobject_cast<const QDialog *>(widget) || qobject_cast<const QMenu *>(widget));
}

bool isToolTip(const QWidget *widget)
{
    return widget->inherits("QTipLabel");
}

} // namespace

StandardWindowPalette::StandardWindowPalette(Theme &theme) : QObject(&theme), m_theme(theme)
{
    qApp->installEventFilter(this);
    connect(&theme, &Theme::appearanceChanged, this, &StandardWindowPalette::applyToAll);
    applyToAll();
}

QPalette StandardWindowPalette::forAppearance(Appearance appearance)
{
    const QColor raised = Theme::surfaceRaised.resolve(appearance);
    const QColor field = Theme::surface.resolve(appearance);
    const QColor ink = Theme::ink.resolve(appearance);
    const QColor off = Theme::inkTertiary.resolve(appearance);
    const QColor accent = Theme::accent.resolve(appearance);
    QPalette colors;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase, QPalette::ToolTipBase})
        colors.setColor(role, raised);
    colors.setColor(QPalette::Base, field);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        colors.setColor(role, ink);
    colors.setColor(QPalette::PlaceholderText, off);
    colors.setColor(QPalette::BrightText, Theme::onAccent.resolve(appearance));
    // Bevels and frames, from the raised surface toward the text.
    colors.setColor(QPalette::Light, mixed(raised, ink, 0.30));
    colors.setColor(QPalette::Midlight, mixed(raised, ink, 0.20));
    colors.setColor(QPalette::Mid, mixed(raised, ink, 0.40));
    colors.setColor(QPalette::Dark, mixed(raised, ink, 0.55));
    colors.setColor(QPalette::Shadow, mixed(raised, Qt::black, 0.6));
    colors.setColor(QPalette::Highlight, accent);
    colors.setColor(QPalette::HighlightedText, Theme::onAccent.resolve(appearance));
    colors.setColor(QPalette::Link, accent);
    colors.setColor(QPalette::LinkVisited, accent);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colors.setColor(QPalette::Disabled, role, off);
    // No etched shadow under disabled text.
    colors.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return colors;
}

bool StandardWindowPalette::eventFilter(QObject *watched, QEvent *event)
{
    // A window is polished once, as it is first shown: before it is drawn.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // One with colours of its own (the tray's menus) keeps them.
        if (isStandardWindow(widget) && !widget->testAttribute(Qt::WA_SetPalette))
            apply(widget);
    }
    return QObject::eventFilter(watched, event);
}

void StandardWindowPalette::apply(QWidget *window) const
{
    QPalette colors = forAppearance(m_theme.appearance());
    // A menu's rows lie on its base colour: the raised surface, as the tray's menus.
    if (qobject_cast<QMenu *>(window))
        colors.setColor(QPalette::Base, colors.color(QPalette::Window));
    window->setPalette(colors);
    window->setProperty(followed, true);
}

void StandardWindowPalette::applyToAll() const
{
    QToolTip::setPalette(forAppearance(m_theme.appearance()));
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->property(followed).toBool())
            apply(window);
        else if (isToolTip(window))
            window->setPalette(QToolTip::palette());
    }
}
