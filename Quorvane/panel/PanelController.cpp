#include "panel/PanelController.h"

#include "panel/ClipPanel.h"
#include "panel/PanelPlacement.h"
#include "panel/PanelView.h"
#include "panel/PanelViewModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

PanelController::PanelController(PanelViewModel &model, const Clock &clock, PositionProvider positionProvider,
                                 QObject *parent)
    : QObject(parent), m_model(model), m_positionProvider(std::move(positionProvider)), m_panel(new ClipPanel)
{
    m_view = new PanelView(model, clock);
    m_panel->setContent(m_view);
    m_panel->setCardGeometry(QRect(QPoint(0, 0), PanelPlacement::defaultSize));

    QPointer<PanelController> self = this;
    m_panel->keyHandler = [self](QKeyEvent &event) { return self && self->handleKey(event); };
    m_panel->onCancel = [self] {
        if (self)
            self->cancelPressed();
    };
    m_panel->onDeactivated = [self] {
        if (self)
            self->focusLost();
    };
    m_focusPatience = new QTimer(this);
    m_focusPatience->setSingleShot(true);
    m_focusPatience->setInterval(focusPatienceMs);
    connect(m_focusPatience, &QTimer::timeout, this, [this] {
        if (isVisible() && !m_hadFocus)
            emit focusMissed();
    });
    m_panel->onExposed = [self] {
        if (!self || self->m_hadFocus || self->m_focusPatience->isActive())
            return;
        // Asked again now that the window manager surely has the window: an activation
        // asked for before it took it over (a show right after a hide) is dropped.
        self->askForFocus();
        self->m_focusPatience->start();
    };
    m_model.onHide = [self] {
        if (self)
            self->hidePanel();
    };
    m_model.onRefocus = [self] {
        if (self)
            self->refocus();
    };
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (panelHasFocus()) {
            // Only once the window manager agrees: keys let go on Qt's word alone went
            // to the window behind, Qt having taken a focus change the X server no
            // longer held. The window manager's news comes through activeWindowChanged.
            if (!isActiveWindow || isActiveWindow(m_panel->winId()))
                tookFocus();
        } else if (anotherOwnWindowFocused()) {
            // Qt may not count the panel as active: its loss would then not be told.
            focusLost();
        }
    });
}

PanelController::~PanelController()
{
    m_model.onHide = {};
    m_model.onRefocus = {};
    delete m_panel;
}

bool PanelController::isVisible() const
{
    return m_panel->isVisible();
}

void PanelController::showPanel()
{
    m_model.willShow();

    QList<PanelPlacement::Screen> screens;
    // The primary screen first, as the placement takes it when the pointer is on none.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append({screen->geometry(), screen->availableGeometry()});
    }
    const PanelPositionChoice choice = m_positionProvider ? m_positionProvider() : PanelPositionChoice::followCursor;
    const PanelPlacement placement =
        PanelPlacement::place(screens, QCursor::pos(), m_panel->cardGeometry().size(), choice);
    m_panel->setCardMaximumSize(placement.maximumSize);
    m_panel->setCardGeometry(placement.frame);

    m_hadFocus = false;
    m_focusPatience->stop();
    m_panel->fadeIn(reduceMotion && reduceMotion() ? reducedFadeMs : fadeMs);
}

void PanelController::hidePanel()
{
    m_model.willHide();
    m_panel->hide();
    if (!m_hadFocus) {
        m_focusPatience->stop();
        emit focusMissed();
    }
}

void PanelController::tookFocus()
{
    m_hadFocus = true;
    m_focusPatience->stop();
    emit focused();
}

void PanelController::togglePanel()
{
    if (isVisible())
        hidePanel();
    else
        showPanel();
}

void PanelController::cancelPressed()
{
    if (m_model.paletteOpen())
        m_model.closePalette();
    else
        hidePanel();
}

void PanelController::refocus()
{
    if (!isVisible())
        return;
    m_panel->raise();
    askForFocus();
}

void PanelController::askForFocus()
{
    if (activate)
        activate(m_panel->winId());
    else
        m_panel->activateWindow();
}

bool PanelController::panelHasFocus() const
{
    // Qt's focus window as well: it can show the panel again without marking it active.
    return m_panel->isActiveWindow()
        || (m_panel->windowHandle() && QGuiApplication::focusWindow() == m_panel->windowHandle());
}

bool PanelController::anotherOwnWindowFocused() const
{
    const QWindow *focus = QGuiApplication::focusWindow();
    // The panel's own prompts (the password) stand on it and keep it.
    for (const QWindow *window = focus; window; window = window->transientParent()) {
        if (window == m_panel->windowHandle())
            return false;
    }
    return focus != nullptr;
}

void PanelController::focusLost()
{
    // Either of the two news may come first: Qt's loss of the focus or the window
    // manager's new active window. The panel goes once both are in. Another window of
    // ours (the settings) takes the focus in Qt at once.
    if (anotherApplicationActive
        && (!(anotherApplicationActive() || anotherOwnWindowFocused()) || panelHasFocus() || !m_hadFocus))
        return;
    if (isVisible() && !m_model.keepOpenOnResignKey())
        hidePanel();
}

void PanelController::activeWindowChanged()
{
    if (!anotherApplicationActive || !isVisible())
        return;
    if (anotherApplicationActive())
        focusLost();
    else if (!isActiveWindow || isActiveWindow(m_panel->winId()))
        // Qt's focus window may not change when it was the panel already before the
        // last hide; no active window at all is not the panel's focus yet.
        tookFocus();
}

bool PanelController::handleKey(const QKeyEvent &event)
{
    // While an input method composes, its keys are its own; Ctrl combinations still act.
    if (m_panel->isComposing() && !(event.modifiers() & Qt::ControlModifier))
        return false;
    return m_model.handleKey(event.key(), event.modifiers(), event.nativeScanCode());
}
