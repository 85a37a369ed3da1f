/*
 * Builds the card as two stacked pages, main and locked, with the palette overlay and the border
 * laid over them outside the layout. Model signals drive it: each leads to a refresh method that
 * reads the model afresh and sets the widgets to match, so the refreshes can run repeatedly. The
 * lock picks the page, the content refresh picks list, error or empty state within the main page,
 * and the width decides on preview and compact status line. Stacking is kept by hand: whatever
 * raises the overlay must raise the border after it.
 */
#include "panel/PanelView.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "palette/ActionPaletteCard.h"
#include "panel/ClipListView.h"
#include "panel/GuardStatus.h"
#include "panel/LockedPanelView.h"
#include "panel/PaletteOverlay.h"
#include "panel/PanelViewModel.h"
#include "panel/PreviewPane.h"
#include "panel/SearchRow.h"
#include "panel/StatusLine.h"
#include "panel/TypeRail.h"
#include "design/EmptyStateView.h"
#include "design/VLine.h"
#include "lock/AppLock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The preview's place beside the list, on the preview surface.
class PreviewArea final : public QWidget
{
public:
    explicit PreviewArea(QWidget *parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DesignStyle::color(Theme::surface));
    }
};

// The card's border, over the content so the preview's surface cannot cover it. It
// covers the whole card, so every repaint inside reaches it: it draws only the part of
// the edge a repaint touches, from a copy of the stroke made once per size and colour.
class CardBorder final : public QWidget
{
public:
    explicit CardBorder(QWidget *parent) : QWidget(parent)
    {
        // The border lies above the whole card, so without this it would take the clicks meant for
        // the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Two overlapping rectangles cover all that the stroke cannot touch. With radius 22,
        // corner is 23: one rectangle leaves out 23 pixels left and right and 2 above and below,
        // the other the reverse, so what remains is a 2-pixel frame and the four corners. With
        // radius 0, corner is 1 and little more than the outermost ring of pixels remains.
        const int corner = PanelView::shownCornerRadius() + 1;
        const QRegion inside =
            QRegion(rect().adjusted(corner, 2, -corner, -2)) + QRegion(rect().adjusted(2, corner, -2, -corner));
        const QRegion edge = event->region() - inside;
        if (edge.isEmpty())
            return;
        const QColor color = DesignStyle::color(Theme::stroke);
        const qreal ratio = devicePixelRatioF();
        const int radius = PanelView::shownCornerRadius();
        // The size is compared in device pixels by the same formula render() uses: a 700 by 500
        // card at ratio 1.5 needs a 1050 by 750 pixmap. If the two formulas differed, every paint
        // at the edge would render the stroke again.
        if (m_stroke.size() != (QSizeF(size()) * ratio).toSize() || m_stroke.devicePixelRatio() != ratio
            || m_color != color || m_radius != radius)
            render(color, ratio, radius);
        QPainter p(this);
        // Rectangle by rectangle: a drawing clipped to a complex region costs as much as
        // the whole card.
        for (const QRect &part : edge) {
            p.setClipRect(part);
            p.drawPixmap(0, 0, m_stroke);
        }
    }

private:
    void render(const QColor &color, qreal ratio, int radius)
    {
        m_color = color;
        m_radius = radius;
        m_stroke = QPixmap((QSizeF(size()) * ratio).toSize());
        // Set before the painter opens, so that the drawing below is in the widget's logical
        // coordinates. The fill is needed because a new pixmap's content is undefined.
        m_stroke.setDevicePixelRatio(ratio);
        m_stroke.fill(Qt::transparent);
        QPainter p(&m_stroke);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen is centred on its path, which therefore runs half a pixel inside the edge.
        // Its radius shrinks by the same half, 22 to 21.5, and stays at 0 for square corners
        // instead of becoming negative.
        const qreal inner = std::max(0.0, radius - 0.5);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    }

    QPixmap m_stroke;
    QColor m_color;
    int m_radius = -1;
};

// What assistive technology sees of the card: while the history is locked only the
// locked screen, the main page is not in the tree at all (hidden widgets would be);
// otherwise everything but the locked screen.
class PanelViewAccessible final : public QAccessibleWidget
{
public:
    explicit PanelViewAccessible(PanelView *view) : QAccessibleWidget(view, QAccessible::Pane) { }

    // The list of screens is worked out anew on every call, here and in child() and
    // indexOfChild(), so an index holds only until the lock or the child widgets change.
    int childCount() const override { return int(screens().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> widgets = screens();
        return index >= 0 && index < widgets.size() ? QAccessible::queryAccessibleInterface(widgets.at(index))
                                                    : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(screens().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        QAccessibleInterface *focused = QAccessibleWidget::focusChild();
        if (!focused || !view().isHistoryLocked())
            return focused;
        // While the history is locked the focus can still sit in a field of the main page. It is
        // reported only when it is the locked screen or something inside it.
        auto *widget = qobject_cast<QWidget *>(focused->object());
        return widget && (widget == &view().lockedView() || view().lockedView().isAncestorOf(widget)) ? focused
                                                                                                     : nullptr;
    }

private:
    PanelView &view() const { return *static_cast<PanelView *>(widget()); }
    QList<QWidget *> screens() const
    {
        QWidget *locked = &view().lockedView();
        if (view().isHistoryLocked())
            return {locked};
        QList<QWidget *> widgets;
        // The layout is among the children too, but is no widget and drops out at the cast; child
        // windows such as dialogs are left out because they are not part of the card.
        for (QObject *object : view().children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (child && !child->isWindow() && child != locked)
                widgets.append(child);
        }
        return widgets;
    }
};

QAccessibleInterface *panelViewAccessible(const QString &, QObject *object)
{
    // Qt asks an installed factory about objects of other classes as well; null leaves those to
    // the other factories.
    auto *view = qobject_cast<PanelView *>(object);
    return view ? new PanelViewAccessible(view) : nullptr;
}

} // namespace

PanelView::PanelView(PanelViewModel &model, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    // The factory is registered for the whole application, so the static initializer installs it
    // once, however many views are made.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(panelViewAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setMinimumSize(620, 400);
    setAttribute(Qt::WA_TranslucentBackground);
    m_screens = new QStackedLayout(this);
    m_screens->setStackingMode(QStackedLayout::StackOne);

    m_locked = new LockedPanelView(model, this);
    m_main = new QWidget(this);
    // The first widget added becomes the current one, so the view starts on the main page and
    // isShowingLocked() is false until refreshLock() switches.
    m_screens->addWidget(m_main);
    m_screens->addWidget(m_locked);

    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_searchRow = new SearchRow(model, m_main);
    column->addWidget(m_searchRow);
    column->addWidget(new HLine(false, m_main));

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    m_rail = new TypeRail(model, m_main);
    middle->addWidget(m_rail);
    middle->addWidget(new VLine(m_main));

    m_content = new QStackedWidget(m_main);
    m_listAndPreview = new QWidget(m_content);
    auto *listRow = new QHBoxLayout(m_listAndPreview);
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->setSpacing(0);
    m_list = new ClipListView(model, clock, m_listAndPreview);
    // List and preview both stretch. With the preview shown, refreshLayout() fixes the list's
    // width and the preview gets the rest; with it hidden, the list takes the whole row.
    listRow->addWidget(m_list, 1);
    m_previewRule = new VLine(m_listAndPreview);
    listRow->addWidget(m_previewRule);
    m_preview = new PreviewArea(m_listAndPreview);
    auto *previewLayout = new QVBoxLayout(m_preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewPane = new PreviewPane(model, clock, m_preview);
    // The preview takes what the list leaves, down to 295 at 641 wide; it never widens the card.
    m_previewPane->setMinimumWidth(1);
    previewLayout->addWidget(m_previewPane);
    listRow->addWidget(m_preview, 1);
    m_content->addWidget(m_listAndPreview);
    middle->addWidget(m_content, 1);
    column->addLayout(middle, 1);

    column->addWidget(new HLine(false, m_main));
    m_status = new StatusLine(model, m_main);
    column->addWidget(m_status);

    m_overlay = new PaletteOverlay(this);
    // The click just asks the model to close; the overlay is hidden when paletteOpenChanged
    // reaches refreshPalette().
    static_cast<PaletteOverlay *>(m_overlay)->onOutsideClick = [this] { m_model.closePalette(); };
    m_paletteCard = new ActionPaletteCard(model.palette());
    static_cast<PaletteOverlay *>(m_overlay)->setCard(m_paletteCard);
    m_overlay->hide();
    m_border = new CardBorder(this);

    connect(&model, &PanelViewModel::lockChanged, this, &PanelView::watchLock);
    connect(&model, &PanelViewModel::paletteOpenChanged, this, &PanelView::refreshPalette);
    connect(&model, &PanelViewModel::openTokenChanged, this, &PanelView::focusSearchSoon);
    connect(&model, &PanelViewModel::previewEnabledChanged, this, &PanelView::refreshLayout);
    // Several of these may fire for one change. That costs little, as refreshContent() keeps an
    // empty state whose key is unchanged.
    for (auto signal : {&PanelViewModel::itemsChanged, &PanelViewModel::loadErrorChanged,
                        &PanelViewModel::captureStatusChanged, &PanelViewModel::tokensChanged,
                        &PanelViewModel::recentItemsChanged})
        connect(&model, signal, this, &PanelView::refreshContent);
    connect(&model, &PanelViewModel::queryChanged, this, &PanelView::refreshContent);
    connect(&model, &PanelViewModel::listPendingChanged, this, &PanelView::refreshContent);
    connect(&model, &PanelViewModel::railFilterChanged, this, &PanelView::refreshContent);
    connect(&Theme::shared(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    connect(&Theme::shared(), &Theme::windowsCompositedChanged, this, [this] {
        update();
        m_border->update();
    });

    // The lock comes first because refreshPalette() depends on which page is showing.
    watchLock();
    refreshContent();
    refreshLayout();
    refreshPalette();
}

void PanelView::watchLock()
{
    // The model may now hold another lock or none. Dropping the stored connection keeps the former
    // lock from driving this view and a kept one from being connected twice; on the first call the
    // connection is empty and this does nothing.
    disconnect(m_lockConnection);
    if (AppLock *lock = m_model.lock())
        m_lockConnection = connect(lock, &AppLock::isLockedChanged, this, &PanelView::refreshLock);
    refreshLock();
}

bool PanelView::isHistoryLocked() const
{
    return m_model.isContentLocked();
}

bool PanelView::isShowingLocked() const
{
    return m_screens->currentWidget() == m_locked;
}

void PanelView::refreshLock()
{
    const AppLock *lock = m_model.lock();
    const bool locked = lock && lock->isLocked();
    // A signal that leaves the page as it is must not move the focus or touch the palette.
    if (locked == isShowingLocked())
        return;
    // The page is switched before the palette is refreshed, since refreshPalette() hides the
    // overlay by asking isShowingLocked().
    m_screens->setCurrentWidget(locked ? static_cast<QWidget *>(m_locked) : m_main);
    refreshPalette();
    focusSearchSoon();
}

void PanelView::refreshPalette()
{
    const bool open = m_model.paletteOpen() && !isShowingLocked();
    m_overlay->setVisible(open);
    if (open) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
    // Raised after the overlay, which would otherwise cover the card's edge.
    m_border->raise();
    setFocusTarget(m_model.paletteOpen() ? PanelFocus::palette : PanelFocus::search);
}

std::optional<PanelFocus> PanelView::focus() const
{
    // The window's own focus widget is asked, not the application's, so the answer also holds
    // while another window is active. Focus anywhere else, such as in the list, gives no value.
    const QWidget *focused = window()->focusWidget();
    if (focused && focused == &m_searchRow->field())
        return PanelFocus::search;
    if (focused && m_paletteCard->isAncestorOf(focused))
        return PanelFocus::palette;
    return std::nullopt;
}

void PanelView::setFocusTarget(PanelFocus focus)
{
    if (focus == PanelFocus::search) {
        m_searchRow->field().setFocus(Qt::OtherFocusReason);
        return;
    }
    m_paletteCard->focusSearchField();
}

void PanelView::focusSearchSoon()
{
    // On the next turn of the event loop, after the change that asked for it.
    QTimer::singleShot(0, this, [this] { setFocusTarget(PanelFocus::search); });
}

bool PanelView::isShowingPreview() const
{
    // Visibility is taken relative to this view, so a panel not yet shown can still answer true;
    // the locked screen makes it false because it hides the main page.
    return m_preview->isVisibleTo(const_cast<PanelView *>(this)) && m_content->currentWidget() == m_listAndPreview;
}

bool PanelView::isCompact() const
{
    return m_status->isCompact();
}

EmptyStateView *PanelView::emptyState() const
{
    // An old state stays in the stack after the list has come back, so a non-null m_empty does not
    // mean it is showing; the current page decides.
    return m_content->currentWidget() == m_empty ? m_empty : nullptr;
}

void PanelView::refreshLayout()
{
    // At 640 wide there is no preview, at 641 there is one beside a 300 wide list. From 641 to 699
    // the preview and the compact status line go together; at 700 the line is full again.
    const bool showPreview = m_model.previewEnabled() && width() > previewAbove;
    m_previewRule->setVisible(showPreview);
    m_preview->setVisible(showPreview);
    if (showPreview) {
        m_list->setFixedWidth(listWidthWithPreview);
    } else {
        // A fixed width sets both minimum and maximum, so both are undone; otherwise the list
        // would stay 300 wide with an empty space beside it.
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_status->setCompact(width() < compactBelow);
}

void PanelView::showEmptyState(EmptyStateView *state)
{
    if (m_empty) {
        m_content->removeWidget(m_empty);
        // Deleted later, not at once: the state's own button can lead here, through the model's
        // signals, while its click is still being handled.
        m_empty->deleteLater();
    }
    m_empty = state;
    m_content->addWidget(state);
    m_content->setCurrentWidget(state);
}

void PanelView::refreshContent()
{
    if (const std::optional<QString> &error = m_model.loadError()) {
        // An error outranks clips already loaded. The prefix keeps its key apart from those of the
        // empty states, which begin with the symbol's number.
        const QString key = QStringLiteral("error:") + *error;
        if (key != m_emptyKey || !emptyState()) {
            m_emptyKey = key;
            showEmptyState(new EmptyStateView(Symbol::exclamationmarkTriangle, Theme::danger, *error));
        }
        return;
    }
    // The list on its way is no empty history: the blank list waits for it.
    if (!m_model.items().isEmpty() || (m_model.isListPending() && !m_model.hasQueryText())) {
        m_emptyKey.clear();
        m_content->setCurrentWidget(m_listAndPreview);
        return;
    }

    const bool hasQueryText = m_model.hasQueryText();
    const CaptureStatus status = m_model.captureStatus();
    Symbol symbol = Symbol::magnifyingGlass;
    QString title;
    std::optional<QString> message;
    const ThemeColor *tint = &Theme::inkSecondary;
    std::optional<QString> actionTitle;
    std::function<void()> action;
    const auto clearFilters = [this] { m_model.clearFilters(); };

    // The order of the cases matters. An empty guarded filter is answered first, as it would
    // otherwise fall to the next case whenever there are no recent clips, and so read as an empty
    // history.
    if (m_model.railFilter() == RailFilter::guarded && !hasQueryText && m_model.tokens().isEmpty()) {
        symbol = Symbol::exclamationmarkShield;
        tint = &Theme::amber;
        title = tr("Nothing in this filter");
        message = tr("No guarded secrets right now");
        actionTitle = tr("Clear Filter");
        action = clearFilters;
    } else if (!m_model.isFiltering() || (m_model.recentItems().isEmpty() && !hasQueryText)) {
        // Reached with no filter on, or with a filter over a history without recent clips and no
        // query text. Clearing a filter would bring nothing up here, so no such button is offered.
        if (!status.paused) {
            symbol = Symbol::docOnClipboard;
            tint = &Theme::accent;
            title = tr("Nothing here yet");
            message = tr("Copy something and it will show up here. Secrets are guarded automatically.");
        } else {
            symbol = Symbol::pauseCircle;
            tint = &Theme::amber;
            title = tr("Recording paused");
            message = status.until ? tr("Resumes automatically at %1. Anything you copy while paused is not saved.")
                                         .arg(GuardStatus::pauseTimeText(*status.until))
                                   : tr("Anything you copy while paused is not saved.");
            // Capture that has not started cannot be resumed from here.
            if (status.started) {
                actionTitle = tr("Resume Now");
                action = [this] {
                    if (m_model.onResumeCapture)
                        m_model.onResumeCapture();
                    // Asked after the handler, so that the status read is the one the handler left
                    // behind.
                    m_model.refreshCaptureStatus();
                };
            }
        }
    } else {
        // What is left is a filter with query text or with recent clips behind it: there is
        // something to go back to, hence the button.
        symbol = Symbol::magnifyingGlass;
        title = hasQueryText ? tr("No results for %1").arg(m_model.query().trimmed()) : tr("Nothing in this filter");
        message = tr("Sensitive items are not searched.");
        actionTitle = tr("Clear Filter");
        action = clearFilters;
    }

    // The key holds what the user sees, so a new pause time replaces the state while a repeated
    // signal keeps the widget as it is. The tint is not in it because each symbol above goes with
    // one tint, and the action follows from its title.
    const QString key = QStringList{QString::number(int(symbol)), title, message.value_or(QString()), actionTitle.value_or(QString())}.join(
        QChar(0x1f));
    if (key == m_emptyKey && emptyState())
        return;
    m_emptyKey = key;
    auto *state = new EmptyStateView(symbol, *tint, title, message);
    if (actionTitle)
        state->setAction(actionTitle, action);
    showEmptyState(state);
}

int PanelView::shownCornerRadius()
{
    return Theme::shared().windowsComposited() ? cornerRadius : 0;
}

void PanelView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QColor background = DesignStyle::color(Theme::windowBackground);
    const int radius = shownCornerRadius();
    // A repaint away from the rounded corners (the list's rows) needs no antialiased shape.
    const QRegion square = QRegion(rect().adjusted(radius, 0, -radius, 0))
        + QRegion(rect().adjusted(0, radius, 0, -radius));
    // A list row repainted from y 100 to 140 in a 500 high card lies between the corners and takes
    // this short way. With radius 0 `square` is the whole card, so the rounded shape is never
    // built.
    if ((event->region() - square).isEmpty()) {
        for (const QRect &part : event->region())
            p.fillRect(part, background);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    p.fillPath(shape, background);
}

void PanelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlay and the border, so they follow the card's size here; the
    // preview and the compact line depend on the width and are decided again.
    m_overlay->setGeometry(rect());
    m_border->setGeometry(rect());
    m_border->raise();
    refreshLayout();
}

void PanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Just the first showing asks for the focus here; later requests come through
    // openTokenChanged.
    if (!m_shownOnce) {
        m_shownOnce = true;
        focusSearchSoon();
    }
}
