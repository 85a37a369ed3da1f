#include "panel/ClipPanel.h"

#include "design/Theme.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QtMath>
#include <QVariantAnimation>
#include <QWindow>

namespace {

constexpr qreal cardRadius = 22;
// How far outside the card a press resizes instead of doing nothing.
constexpr int resizeGrip = 8;
constexpr int shadowOffsetY = 6;

} // namespace

ClipPanel::ClipPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Quorvane"));
    setMouseTracking(true);
    m_composited = Theme::shared().windowsComposited();
    setContentsMargins(margins());
    setMinimumSize(QSize(620, 400).grownBy(margins()));
    resize(QSize(760, 500).grownBy(margins()));

    // Keys are taken from the window, before the focused widget's own handling.
    create();
    windowHandle()->installEventFilter(this);
    // Input-method events go straight to the focused field; the application sees them all.
    qApp->installEventFilter(this);

    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setWindowOpacity(value.toDouble()); });
    connect(&Theme::shared(), &Theme::appearanceChanged, this, [this] {
        m_shadow = {};
        update();
    });
    connect(&Theme::shared(), &Theme::windowsCompositedChanged, this, &ClipPanel::followCompositing);
}

ClipPanel::~ClipPanel() = default;

void ClipPanel::setContent(QWidget *content)
{
    delete m_content;
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(cardRect());
    content->show();
}

QMargins ClipPanel::margins() const
{
    const int room = m_composited ? shadowMargin : 0;
    return {room, room, room, room};
}

void ClipPanel::followCompositing(bool composited)
{
    if (composited == m_composited)
        return;
    // The card keeps its place and size; the window grows or shrinks around it.
    const QRect card = cardGeometry();
    const QSize maximum = cardMaximumSize();
    m_composited = composited;
    m_shadow = {};
    setContentsMargins(margins());
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setCardMaximumSize(maximum);
    setCardGeometry(card);
    if (m_content)
        m_content->setGeometry(cardRect());
    update();
}

QRect ClipPanel::cardRect() const
{
    return rect().marginsRemoved(margins());
}

QRect ClipPanel::cardGeometry() const
{
    return geometry().marginsRemoved(margins());
}

void ClipPanel::setCardGeometry(const QRect &card)
{
    setGeometry(card.marginsAdded(margins()));
}

void ClipPanel::setCardMaximumSize(const QSize &size)
{
    // The minimum gives way when the screen is too small for it; it is lowered before
    // the maximum is set, so the two never cross.
    const QSize maximum = size.grownBy(margins()).boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const QSize minimum = QSize(620, 400).grownBy(margins()).boundedTo(maximum);
    setMinimumSize(minimumSize().boundedTo(minimum));
    setMaximumSize(maximum);
    setMinimumSize(minimum);
}

QSize ClipPanel::cardMaximumSize() const
{
    return maximumSize().shrunkBy(margins());
}

void ClipPanel::fadeIn(int durationMs)
{
    m_fade->stop();
    setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    m_fade->setDuration(durationMs);
    m_fade->start();
}

bool ClipPanel::isFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

bool ClipPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::KeyPress && keyHandler)
        return keyHandler(*static_cast<QKeyEvent *>(event));
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() && onExposed)
        onExposed();
    if (event->type() == QEvent::InputMethod && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this)
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
    return QWidget::eventFilter(watched, event);
}

void ClipPanel::keyPressEvent(QKeyEvent *event)
{
    // Escape travels up from the focused field when nothing on the way took it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onCancel)
            onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && onDeactivated)
        onDeactivated();
}

void ClipPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shadow = {};
    if (m_content)
        m_content->setGeometry(cardRect());
}

void ClipPanel::renderShadow()
{
    const qreal ratio = devicePixelRatioF();
    m_shadow = QPixmap(size() * ratio);
    m_shadow.setDevicePixelRatio(ratio);
    m_shadow.fill(Qt::transparent);
    m_shadowDark = Theme::shared().isDark();

    // A soft edge from rings of falling opacity; a blur would cost more than it shows.
    QPainter p(&m_shadow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const qreal strength = m_shadowDark ? 0.5 : 0.22;
    const QRectF card = QRectF(cardRect()).translated(0, shadowOffsetY);
    const int rings = shadowMargin - 2;
    for (int i = rings; i >= 1; --i) {
        const qreal falloff = 1.0 - qreal(i) / rings;
        QColor color(0, 0, 0);
        color.setAlphaF(float(strength * falloff * falloff * 0.18));
        p.setPen(QPen(color, 2));
        const QRectF ring = card.adjusted(-i, -i, i, i);
        p.drawRoundedRect(ring, cardRadius + i, cardRadius + i);
    }
}

void ClipPanel::paintEvent(QPaintEvent *event)
{
    if (!m_composited)
        return; // the card covers the whole window
    // Inside the card the shadow is clear but near the rounded corners and the top edge
    // (it sits lower): a repaint of the content elsewhere leaves it nothing to draw.
    const QRect card = cardRect();
    const int corner = qCeil(cardRadius) + 1;
    const QRegion clear = QRegion(card.adjusted(corner, shadowOffsetY + 2, -corner, 0))
        + QRegion(card.adjusted(0, corner, 0, -corner));
    const QRegion dirty = event->region() - clear;
    if (dirty.isEmpty())
        return;
    if (m_shadow.isNull() || m_shadowDark != Theme::shared().isDark())
        renderShadow();
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Rectangle by rectangle: a drawing clipped to a complex region costs as much as the
    // whole window.
    for (const QRect &part : dirty) {
        p.setClipRect(part);
        p.drawPixmap(0, 0, m_shadow);
    }
}

Qt::Edges ClipPanel::edgesAt(QPoint position) const
{
    const QRect card = cardRect();
    // Without the shadow's room around the card, its own edge is the grip.
    const QRect grip = m_composited ? card.adjusted(-resizeGrip, -resizeGrip, resizeGrip, resizeGrip) : card;
    const QRect inside = m_composited ? card : card.adjusted(resizeGrip, resizeGrip, -resizeGrip, -resizeGrip);
    if (!grip.contains(position) || inside.contains(position))
        return {};
    Qt::Edges edges;
    if (position.x() < card.left() + cardRadius / 2)
        edges |= Qt::LeftEdge;
    if (position.x() > card.right() - cardRadius / 2)
        edges |= Qt::RightEdge;
    if (position.y() < card.top() + cardRadius / 2)
        edges |= Qt::TopEdge;
    if (position.y() > card.bottom() - cardRadius / 2)
        edges |= Qt::BottomEdge;
    return edges;
}

void ClipPanel::mouseMoveEvent(QMouseEvent *event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    if (m_drag.move(*event))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void ClipPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !windowHandle())
        return QWidget::mousePressEvent(event);
    const QPoint position = event->position().toPoint();
    if (const Qt::Edges edges = edgesAt(position))
        m_drag.press(*event, edges);
    else if (cardRect().contains(position))
        // A press on the card's background that no control took moves the panel.
        m_drag.press(*event);
    event->accept();
}

void ClipPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}
