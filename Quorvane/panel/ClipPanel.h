#pragma once

#include "design/BackgroundDrag.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QVariantAnimation;

// The floating panel window: frameless, above other windows, without a taskbar entry,
// movable by its background and resizable at its edges. It draws only the soft shadow
// around the card; the card and everything in it is the content widget. Without a
// compositing manager there is no shadow: the card fills the window. Every key
// press reaches the key handler before the focused field sees it.
//
// On X11 the panel is an ordinary active window: the window in front when it opened is
// remembered as the paste target, and a paste brings that window back before it types.
// When another application takes the focus the panel reports it and is hidden.
class ClipPanel : public QWidget
{
    Q_OBJECT

public:
    // Room around the card for the shadow, where windows are composited.
    static constexpr int shadowMargin = 24;

    explicit ClipPanel(QWidget *parent = nullptr);
    ~ClipPanel() override;

    // True when the key was handled: it goes no further.
    std::function<bool(QKeyEvent &)> keyHandler;
    // Escape that no one else handled.
    std::function<void()> onCancel;
    // The panel lost the focus to another window while visible.
    std::function<void()> onDeactivated;
    // The window is on the screen, after each show.
    std::function<void()> onExposed;

    // Takes ownership; the content fills the card.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // The card in desktop coordinates (the window without its shadow).
    QRect cardGeometry() const;
    void setCardGeometry(const QRect &card);
    void setCardMaximumSize(const QSize &size);
    QSize cardMaximumSize() const;

    // Whether an input method is composing text in one of the panel's fields.
    bool isComposing() const { return m_composing; }

    // Shows the window transparent, raises and focuses it, then fades it in.
    void fadeIn(int durationMs);
    bool isFading() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Qt::Edges edgesAt(QPoint position) const;
    QRect cardRect() const;
    // The room around the card: the shadow's, or none without compositing.
    QMargins margins() const;
    void followCompositing(bool composited);
    void renderShadow();

    QPointer<QWidget> m_content;
    QVariantAnimation *m_fade = nullptr;
    QPixmap m_shadow;
    bool m_shadowDark = false;
    bool m_composing = false;
    bool m_composited = true;
    BackgroundDrag m_drag{*this};
};
