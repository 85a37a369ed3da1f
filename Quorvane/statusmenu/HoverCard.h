#pragma once

#include "statusmenu/HoverCardContent.h"

#include <QWidget>

// The floating card beside the recent-clips menu. Never takes focus, and the pointer
// passes through it to the window beneath.
class HoverCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int margin = 12;
    static constexpr int maxContentWidth = 396;
    static constexpr int minContentWidth = 150;
    static constexpr int maxTextHeight = 280;
    static constexpr int maxHeight = 400;

    explicit HoverCard(QWidget *parent = nullptr);

    void setContent(HoverCardContent content);
    const HoverCardContent &content() const { return m_content; }
    void setVisible(bool visible) override;

    // Beside the menu (right, else left), its top 14 above the anchor, kept 4 inside the
    // screen's available area. `anchorY` is in global coordinates; none: near the top.
    static QPoint placement(const QRect &menu, QSize card, const QRect &available, std::optional<int> anchorY,
                            int inset = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize layoutSize() const;
    QRect mainRect() const;

    HoverCardContent m_content;
};
