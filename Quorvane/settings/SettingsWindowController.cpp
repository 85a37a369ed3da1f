#include "settings/SettingsWindowController.h"

#include "settings/SettingsRootView.h"
#include "preferences/ShortcutCombination.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Where the window frame is remembered between runs.
const QString frameKey = QStringLiteral("windowFrames/QuorvaneSettings");

QSettings userDefaults()
{
    return QSettings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
}

bool isOpenSettingsKey(const QKeyEvent *event)
{
    // Exactly Ctrl: Shift, Alt, Super, the keypad or Caps Lock beside it let the key
    // through.
    return event->modifiers() == Qt::ControlModifier && !isCapsLockOn(*event) && event->key() == Qt::Key_Comma;
}

} // namespace

SettingsWindowController::SettingsWindowController(SettingsContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    m_frameSave.setSingleShot(true);
    m_frameSave.setInterval(500);
    connect(&m_frameSave, &QTimer::timeout, this, &SettingsWindowController::saveFrame);
    if (qApp)
        qApp->installEventFilter(this);
    QTimer::singleShot(0, this, &SettingsWindowController::buildAhead);
}

SettingsWindowController::~SettingsWindowController()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (!m_window)
        return;
    // A window destroyed while open hides itself: that hide must not reach a controller
    // half gone, so the filter goes first and an open window's frame is kept here.
    m_window->removeEventFilter(this);
    if (m_window->isVisible() || m_frameSave.isActive())
        saveFrame();
    m_window.reset();
}

int SettingsWindowController::windowHeight(SettingsPage page, std::optional<int> available)
{
    int height = 640;
    if (page == SettingsPage::privacy)
        height = 1000;
    else if (page == SettingsPage::history)
        height = 760;
    const int free = available.value_or(height + 20);
    return std::max(minimumHeight, std::min(height, free - 20));
}

void SettingsWindowController::show(std::optional<SettingsPage> page)
{
    if (page)
        m_nav.setPage(*page);
    if (!m_window)
        makeWindow();
    m_ahead = Ahead::done;
    resizeFor(m_nav.page());
    m_window->show();
    // Every widget shown queues a repaint of itself; taken now, while the window is not
    // yet on screen, they merge into its first frame instead of painting it all again
    // just after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    m_window->raise();
    m_window->activateWindow();
}

// One step per turn of the event loop, each well under a frame: the first show then only
// maps and paints. The window's pixel buffer is fresh memory whose first touch costs a
// page fault per 4 KiB (tens of milliseconds for the whole window where faults are
// dear), so it is touched here, a band of rows per turn.
void SettingsWindowController::buildAhead()
{
    switch (m_ahead) {
    case Ahead::widgets:
        makeWindow();
        m_ahead = Ahead::layout;
        break;
    case Ahead::layout:
        m_window->ensurePolished();
        m_window->layout()->activate();
        m_ahead = Ahead::native;
        break;
    case Ahead::native: {
        m_window->winId(); // makes the native window, and with it the backing store
        QBackingStore *store = m_window->backingStore();
        if (!store) {
            m_ahead = Ahead::done;
            break;
        }
        // As tall as any page makes the window, so the first show, on any page, keeps
        // this buffer (a shorter window reuses it down to half its size).
        QScreen *screen = m_window->screen();
        const std::optional<int> available =
            screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt;
        int height = minimumHeight;
        for (SettingsPage page : SettingsPages::all())
            height = std::max(height, windowHeight(page, available));
        store->resize(QSize(windowWidth, height));
        m_ahead = Ahead::buffer;
        break;
    }
    case Ahead::buffer:
        if (fillBuffer())
            m_ahead = Ahead::done;
        break;
    case Ahead::done:
        return;
    }
    if (m_ahead != Ahead::done)
        QTimer::singleShot(0, this, &SettingsWindowController::buildAhead);
}

// Fills bands of the buffer for about a millisecond; true once every row is touched.
// The first show paints all of it again. A scroll by nothing hands each band to the
// display server too, which then maps the shared buffer in now: otherwise the repaint
// that follows the first frame (the window turning active) waits on the server's faults.
bool SettingsWindowController::fillBuffer()
{
    QBackingStore *store = m_window->backingStore();
    const QSize size = store->size();
    constexpr int bandRows = 8;
    QElapsedTimer clock;
    clock.start();
    while (m_filledRows < size.height() && clock.nsecsElapsed() < 1'000'000) {
        const QRect band(0, m_filledRows, size.width(), std::min(bandRows, size.height() - m_filledRows));
        store->beginPaint(band);
        if (QPaintDevice *device = store->paintDevice()) {
            QPainter painter(device);
            painter.fillRect(band, m_window->palette().window());
        }
        store->endPaint();
        store->scroll(band, 0, 0);
        m_filledRows += band.height();
    }
    return m_filledRows >= size.height();
}

void SettingsWindowController::makeWindow()
{
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("QuorvaneSettings"));
    m_window->setWindowTitle(tr("Quorvane Settings"));
    m_window->setAccessibleName(m_window->windowTitle());
    m_window->setMinimumSize(windowWidth, minimumHeight);
    m_window->setMaximumSize(windowWidth, maximumHeight);
    m_window->resize(windowWidth, 660);

    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsRootView(m_context, m_nav, m_window.get()));

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->installEventFilter(this);
    m_nav.setOnPageChange([self = QPointer(this)](SettingsPage page) {
        if (self)
            self->resizeFor(page);
    });
    // After centring, so a frame remembered from an earlier run wins.
    const QByteArray frame = userDefaults().value(frameKey).toByteArray();
    if (!frame.isEmpty())
        m_window->restoreGeometry(frame);
}

void SettingsWindowController::resizeFor(SettingsPage page)
{
    if (!m_window)
        return;
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    std::optional<int> available;
    if (screen)
        available = screen->availableGeometry().height();
    // Resizing keeps the top-left corner, so the top edge stays where it was.
    m_window->resize(windowWidth, windowHeight(page, available));
}

void SettingsWindowController::saveFrame()
{
    m_frameSave.stop();
    if (m_window)
        userDefaults().setValue(frameKey, m_window->saveGeometry());
}

bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window && watched == m_window.get()) {
        // Writing the settings file is slow enough to be felt while dragging: moves and
        // resizes are saved once they settle, a hidden window at once.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            m_frameSave.start();
        else if (event->type() == QEvent::Hide)
            saveFrame();
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Hide)
            return false;
    }
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isOpenSettingsKey(key))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Keeps a Ctrl+comma shortcut elsewhere from firing; the key press follows.
            event->accept();
            return true;
        }
        show();
        return true;
    }
    return false;
}
