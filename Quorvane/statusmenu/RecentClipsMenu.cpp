#include "statusmenu/RecentClipsMenu.h"

#include <QGuiApplication>
#include <QKeyEvent>

RecentClipsMenu::RecentClipsMenu(QWidget *parent) : QMenu(parent)
{
    setAccessibleName(tr("Recent clips"));
}

RecentClipsMenu::Mode RecentClipsMenu::modeFor(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::AltModifier)
        return Mode::plainText;
    if (modifiers & Qt::ShiftModifier)
        return Mode::copyOnly;
    return Mode::paste;
}

void RecentClipsMenu::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    const int index = static_cast<int>(mode);
    for (QAction *action : actions()) {
        const QStringList titles = action->property(titlesProperty).toStringList();
        if (titles.size() == 3)
            action->setText(titles.at(index));
    }
    emit modeChanged(mode);
}

void RecentClipsMenu::showEvent(QShowEvent *event)
{
    setMode(modeFor(QGuiApplication::queryKeyboardModifiers()));
    QMenu::showEvent(event);
}

void RecentClipsMenu::keyPressEvent(QKeyEvent *event)
{
    // A modifier's own press does not always carry its flag yet.
    Qt::KeyboardModifiers held = event->modifiers();
    if (event->key() == Qt::Key_Alt)
        held |= Qt::AltModifier;
    if (event->key() == Qt::Key_Shift)
        held |= Qt::ShiftModifier;
    setMode(modeFor(held));
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        const QAction *active = activeAction();
        const bool onRow = active && active->data().isValid();
        if (event->key() == Qt::Key_P && onRow) {
            if (onPinHighlighted)
                onPinHighlighted();
            return;
        }
        if (event->key() == Qt::Key_D && onRow) {
            if (onDeleteHighlighted)
                onDeleteHighlighted();
            return;
        }
        if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
            const QKeySequence wanted(Qt::ControlModifier | Qt::Key(event->key()));
            for (QAction *action : actions()) {
                if (action->shortcut() == wanted && action->isEnabled()) {
                    action->activate(QAction::Trigger);
                    close();
                    return;
                }
            }
        }
    }
    QMenu::keyPressEvent(event);
}

void RecentClipsMenu::keyReleaseEvent(QKeyEvent *event)
{
    Qt::KeyboardModifiers mods = event->modifiers();
    // The released key is still in the modifiers of its own release.
    if (event->key() == Qt::Key_Alt)
        mods &= ~Qt::AltModifier;
    if (event->key() == Qt::Key_Shift)
        mods &= ~Qt::ShiftModifier;
    setMode(modeFor(mods));
    QMenu::keyReleaseEvent(event);
}
