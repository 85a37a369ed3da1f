/*
 * Draws clip rows over a normal menu and handles the keys that act on them. m_rows ties an action
 * to its row data; the style paints such a row's background and highlight, and paintEvent() lays
 * the content on top in the form of the current mode. The mode follows Alt and Shift, read when
 * the menu is shown and updated at key presses and releases. Key presses are tried in turn as a
 * mode change, a pin or delete command, a row's shortcut and a title search before StatusMenu gets
 * them.
 */
#include "statusmenu/RecentClipsMenu.h"

#include "design/Theme.h"

#include "platform/Clock.h"

#include <QActionEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionMenuItem>

namespace {
// Secondary text as the label colour at reduced strength, so the rows follow whatever
// palette the menu is drawn in.
QColor faded(QColor color, double alpha)
{
    // Multiplies the colour's own alpha instead of replacing it: a label at 0.5 faded by 0.6 ends
    // at 0.3.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}
} // namespace

RecentClipsMenu::RecentClipsMenu(const Clock &clock, QWidget *parent)
    : StatusMenu(parent), m_clock(clock), m_fonts(ClipMenuRow::Fonts::forMenu(font()))
{
    setAccessibleName(tr("Recent clips"));
}

// Alt is tested first, so Alt and Shift together give plain text.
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
    // The mode's value is the index into an action's three titles, so the order of Mode and of
    // those lists must agree. Actions without exactly three titles keep their text.
    const int index = static_cast<int>(mode);
    for (QAction *action : actions()) {
        const QStringList titles = action->property(titlesProperty).toStringList();
        if (titles.size() == 3)
            action->setText(titles.at(index));
    }
    // The clip rows are painted from m_mode, so they need a repaint even where no action's text
    // changed.
    update();
}

void RecentClipsMenu::setRow(QAction *action, ClipMenuRow row)
{
    m_rows.insert(action, std::move(row));
    updateRow(action);
}

// Points into m_rows, so do not keep the result past the next setRow() or removal of an action.
// Null for an action that is no clip row.
const ClipMenuRow *RecentClipsMenu::row(const QAction *action) const
{
    const auto found = m_rows.constFind(action);
    return found == m_rows.cend() ? nullptr : &*found;
}

// Changes made through this pointer do not repaint by themselves; call updateRow() afterwards.
ClipMenuRow *RecentClipsMenu::row(const QAction *action)
{
    const auto found = m_rows.find(action);
    return found == m_rows.end() ? nullptr : &*found;
}

QList<QAction *> RecentClipsMenu::rowActions() const
{
    // Walks actions() rather than m_rows to give the rows in menu order.
    QList<QAction *> rows;
    for (QAction *action : actions())
        if (m_rows.contains(action))
            rows.append(action);
    return rows;
}

void RecentClipsMenu::updateRow(QAction *action)
{
    if (isVisible())
        update(actionGeometry(action));
}

bool RecentClipsMenu::event(QEvent *event)
{
    // The highlight is compared around the base handling, whichever event cleared it. Only going
    // from a highlighted action to none emits; moving between two actions does not.
    const bool wasHighlighted = activeAction() != nullptr;
    const bool handled = StatusMenu::event(event);
    if (wasHighlighted && !activeAction())
        emit highlightCleared();
    return handled;
}

void RecentClipsMenu::actionEvent(QActionEvent *event)
{
    // Qt also sends this when an action is destroyed, so m_rows is not left with a dangling key.
    if (event->type() == QEvent::ActionRemoved)
        m_rows.remove(event->action());
    StatusMenu::actionEvent(event);
}

void RecentClipsMenu::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_fonts = ClipMenuRow::Fonts::forMenu(font());
    StatusMenu::changeEvent(event);
}

void RecentClipsMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    StatusMenu::initStyleOption(option, action);
    // The style draws only a row's background and highlight; paintEvent draws the rest.
    if (m_rows.contains(action)) {
        // Only the style's copy is emptied; the action keeps its own text and icon.
        option->text.clear();
        option->icon = QIcon();
    }
}

void RecentClipsMenu::paintEvent(QPaintEvent *event)
{
    // The base paints first, as its backgrounds would otherwise cover the row content.
    StatusMenu::paintEvent(event);
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Every part of a row comes from the one appearance the menu is drawn in.
    const QPalette &colors = palette();
    const QColor shield = Theme::shieldSymbolProvider.resolve(appearance());
    const int form = static_cast<int>(m_mode);
    for (QAction *action : actions()) {
        const auto found = m_rows.constFind(action);
        if (found == m_rows.cend() || !action->isVisible())
            continue;
        const QRect rect = actionGeometry(action);
        if (rect.isEmpty() || !event->region().intersects(rect))
            continue;
        ClipMenuRow::Colors rowColors;
        // Disabled is tested before highlighted, so a disabled row stays grey even when active. In
        // both states the shield takes the text colour instead of its own, to fit the background.
        if (!action->isEnabled()) {
            const QColor off = colors.color(QPalette::Disabled, QPalette::WindowText);
            rowColors = {off, off, off};
        } else if (action == activeAction()) {
            const QColor on = colors.color(QPalette::HighlightedText);
            rowColors = {on, faded(on, 0.8), on};
        } else {
            const QColor label = colors.color(QPalette::WindowText);
            rowColors = {label, faded(label, 0.6), shield};
        }
        found->paint(painter, QRectF(rect).adjusted(rowInset, 0, -rowInset, 0), form, m_fonts, rowColors);
    }
}

void RecentClipsMenu::showEvent(QShowEvent *event)
{
    // A modifier already held when the menu opens sends it no key press, so the state is asked for
    // directly.
    setMode(modeFor(QGuiApplication::queryKeyboardModifiers()));
    m_typed.clear();
    StatusMenu::showEvent(event);
}

// Collects letters typed in quick succession and highlights the first enabled row whose trimmed
// title starts with them, ignoring case. "a" then "b" looks for "ab"; once typeSearchPause has
// passed, "b" starts anew. Without a match the highlight stays, and the letters still count
// towards the next search.
bool RecentClipsMenu::jumpTo(const QString &typed)
{
    const QDateTime now = m_clock.now();
    if (!m_lastTyped.isValid() || m_lastTyped.msecsTo(now) >= typeSearchPause.count())
        m_typed.clear();
    m_lastTyped = now;
    m_typed += typed;
    for (QAction *action : actions()) {
        const ClipMenuRow *found = row(action);
        if (found && action->isEnabled()
            && found->title.trimmed().startsWith(m_typed, Qt::CaseInsensitive)) {
            setActiveAction(action);
            return true;
        }
    }
    return false;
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
    // QMenu closes on Alt (the style's menu-bar navigation); here Alt retitles the rows.
    if (event->key() == Qt::Key_Alt) {
        event->accept();
        return;
    }
    // Digits on the keypad carry an extra flag; dropping it lets them match the same shortcuts as
    // the main keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Exactly Ctrl: with Shift or Alt added, P and D are not taken as pin and delete.
    if (mods == Qt::ControlModifier) {
        const QAction *active = activeAction();
        // Only an action that carries data counts as a row here; on others the key goes on to the
        // checks below.
        const bool onRow = active && active->data().isValid();
        if (event->key() == Qt::Key_P && onRow) {
            if (onPinHighlighted)
                onPinHighlighted();
            // The key is used up even when no callback is set.
            return;
        }
        if (event->key() == Qt::Key_D && onRow) {
            if (onDeleteHighlighted)
                onDeleteHighlighted();
            return;
        }
    }
    // A row's alternates share its key with Alt or Shift added; the mode set above
    // decides which of them runs.
    if (mods & Qt::ControlModifier) {
        QAction *action = actionForKeys(QKeyCombination(mods, Qt::Key(event->key())), Qt::AltModifier | Qt::ShiftModifier);
        // A match that is no clip row is left to StatusMenu at the end.
        if (action && m_rows.contains(action)) {
            triggerRow(action);
            return;
        }
    }
    // Letters never reach the menu's mnemonics: a clip's text must not choose a row.
    const QString text = event->text();
    // Shift is allowed for capitals. A space counts only once a search has begun, as in "new y";
    // as the first key it goes on to StatusMenu.
    if (!(mods & ~Qt::ShiftModifier) && text.size() == 1 && text.at(0).isPrint()
        && !(text.at(0).isSpace() && m_typed.isEmpty())) {
        // The result is ignored on purpose here: a letter without a match must not reach the
        // mnemonics either.
        jumpTo(text);
        return;
    }
    StatusMenu::keyPressEvent(event);
}

void RecentClipsMenu::keyReleaseEvent(QKeyEvent *event)
{
    // Releasing Alt while Shift is still down therefore goes from plain text to copy only, not
    // straight to paste.
    Qt::KeyboardModifiers mods = event->modifiers();
    // The released key is still in the modifiers of its own release.
    if (event->key() == Qt::Key_Alt)
        mods &= ~Qt::AltModifier;
    if (event->key() == Qt::Key_Shift)
        mods &= ~Qt::ShiftModifier;
    setMode(modeFor(mods));
    StatusMenu::keyReleaseEvent(event);
}
