/*
 * Shows the stored shortcut and, after a click, records a new one. Recording suspends the panel
 * shortcut and puts an event filter on the whole application, which hands key presses to
 * handleKeyPress; that clears, cancels, waits for more or offers the combination to PanelShortcut.
 * Each end of recording goes through stopRecording, which removes the filter, resumes the shortcut
 * and reads it back. m_shortcut is a copy for painting, sizing and the accessible description, so
 * readShortcut must run after a change.
 */
#include "shortcut/ShortcutRecorder.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "shortcut/PanelShortcut.h"
#include "shortcut/ShortcutRecorderAccessible.h"
#include "preferences/ShortcutCombination.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal padding = 8;
constexpr qreal spacing = 6;
constexpr qreal capFont = 11;


QFont hintFont()
{
    return DesignStyle::font(11, QFont::Normal, true);
}

} // namespace

ShortcutRecorder::ShortcutRecorder(PanelShortcut &shortcut, QWidget *parent)
    : QAbstractButton(parent), m_panelShortcut(shortcut)
{
    ShortcutRecorderAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Global shortcut"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_recording)
            stopRecording();
        else
            startRecording();
    });
    // While recording, handleKeyPress reports the errors itself, so problems from the shortcut are
    // left aside.
    connect(&m_panelShortcut, &PanelShortcut::problemChanged, this, [this](const QString &problem) {
        if (!m_recording)
            setError(problem);
    });
    // Another program taking the focus ends recording, so no key stays swallowed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopRecording();
    });
    readShortcut();
    setError(m_panelShortcut.problem());
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Destroyed in mid-recording, the recorder would otherwise leave the panel shortcut suspended.
    // The PanelShortcut must therefore outlive it.
    stopRecording();
}

QStringList ShortcutRecorder::keycapParts(QKeyCombination combination)
{
    return shortcutKeyNames(combination);
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    // The shortcut reaches the program as an ordinary key, so it can be recorded again.
    m_panelShortcut.suspend();
    qApp->installEventFilter(this);
    announceRecording();
    update();
}

void ShortcutRecorder::stopRecording()
{
    // This also runs when nothing is being recorded, as on each hide, and then a screen reader
    // must not be told of a change.
    const bool wasRecording = m_recording;
    if (m_recording) {
        qApp->removeEventFilter(this);
        // Cleared before resume, so that a problem found while registering again passes the check
        // in the problemChanged handler and is shown.
        m_recording = false;
        m_panelShortcut.resume();
    }
    readShortcut();
    if (wasRecording)
        announceRecording();
    update();
}

void ShortcutRecorder::announceRecording()
{
    // A screen reader tells the user that the next keys are taken, and when they no
    // longer are: the description reads as the recorder does, and it is on meanwhile.
    describe();
    // The flag names the state that changed, not its new value; that is read from the accessible's
    // state(), which asks isRecording().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ShortcutRecorder::describe()
{
    if (m_recording)
        setAccessibleDescription(tr("Press shortcut…"));
    else
        setAccessibleDescription(m_shortcut ? shortcutText(*m_shortcut) : tr("none"));
}

void ShortcutRecorder::readShortcut()
{
    const std::optional<QKeyCombination> shortcut = m_panelShortcut.combination();
    // The width depends on the key caps, so the layout is asked to measure again only when the
    // combination differs.
    if (shortcut != m_shortcut) {
        m_shortcut = shortcut;
        updateGeometry();
    }
    describe();
}

void ShortcutRecorder::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged(error);
}

bool ShortcutRecorder::eventFilter(QObject *, QEvent *event)
{
    if (!m_recording)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Keeps the program's own shortcuts from firing; the key press follows.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        handleKeyPress(*static_cast<QKeyEvent *>(event));
        return true;
    }
    // Key releases and mouse events pass, so a click on the recorder can still end recording.
    return false;
}

void ShortcutRecorder::handleKeyPress(const QKeyEvent &event)
{
    // Keys of the number pad carry an extra modifier; without it, Delete there also counts as
    // pressed alone.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    // With a modifier these keys are not a request to clear: Ctrl+Backspace goes on to be tried as
    // a shortcut.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier) {
        m_panelShortcut.setCombination(std::nullopt);
        setError(QString());
        stopRecording();
        return;
    }
    // Modifiers are not looked at, so no combination with Escape can be recorded.
    if (key == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    // A modifier pressed on its own starts a combination.
    if (isShortcutModifierKey(key))
        return;
    // Shift alone is not enough: Shift+A beeps, and recording goes on.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QApplication::beep();
        return;
    }
    const std::optional<QKeyCombination> combination = m_panelShortcut.combinationFor(event);
    if (!combination)
        return;
    if (const std::optional<QString> refused = m_panelShortcut.setCombination(combination)) {
        // The old shortcut stays; the user may try another combination.
        setError(*refused);
        update();
        return;
    }
    // Emptied before stopRecording, whose resume may report a new problem that must not be wiped.
    setError(QString());
    stopRecording();
}

QSize ShortcutRecorder::sizeHint() const
{
    // Adds up what paintEvent draws, so the two must change together. Two caps 20 and 24 wide give
    // 16 for the padding, 26 and 30 with their spacing, and 8 before the hint: 80 plus the width
    // of the hint. Totals below 224 are raised to 224.
    qreal width = 2 * padding;
    if (m_recording) {
        width += QFontMetricsF(hintFont()).horizontalAdvance(tr("Press shortcut…"));
    } else {
        if (m_shortcut) {
            const QStringList parts = keycapParts(*m_shortcut);
            for (const QString &part : parts)
                width += KeyCap::sizeFor(part, KeyCapStyle::key(capFont)).width() + spacing;
            width += 8;
        } else {
            width += 4;
        }
        width += QFontMetricsF(hintFont()).horizontalAdvance(tr("click to record"));
    }
    return {std::max(224, qCeil(width)), 34};
}

void ShortcutRecorder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.setBrush(DesignStyle::color(m_hovering || m_recording ? Theme::fill : Theme::fillSoft));
    if (m_recording) {
        p.setPen(QPen(DesignStyle::color(Theme::accent), 1.5));
        // Moved in by half the pen width, so the whole 1.5 outline falls inside the widget.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    } else {
        p.setPen(QPen(DesignStyle::color(hasFocus() ? Theme::accent : Theme::stroke, hasFocus() ? 0.6 : 1.0), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

    qreal x = padding;
    p.setFont(hintFont());
    if (m_recording) {
        p.setPen(DesignStyle::color(Theme::accent));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, tr("Press shortcut…"));
        return;
    }
    if (m_shortcut) {
        const KeyCapStyle capStyle = KeyCapStyle::key(capFont);
        for (const QString &part : keycapParts(*m_shortcut)) {
            const QSize size = KeyCap::sizeFor(part, capStyle);
            KeyCap::paint(p, QRectF(x, (height() - size.height()) / 2.0, size.width(), size.height()), part, capStyle);
            x += size.width() + spacing;
        }
        // The last cap has already added its spacing of 6, so the hint starts 14 after it.
        x += 8;
    } else {
        x += 4;
    }
    p.setFont(hintFont());
    p.setPen(DesignStyle::color(Theme::inkTertiary));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, tr("click to record"));
}

void ShortcutRecorder::showEvent(QShowEvent *event)
{
    // The shortcut may have been changed elsewhere (the walkthrough's recorder).
    readShortcut();
    QAbstractButton::showEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent *event)
{
    // A hidden recorder would go on taking every key press of the program.
    stopRecording();
    QAbstractButton::hideEvent(event);
}

void ShortcutRecorder::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ShortcutRecorder::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
