#pragma once

#include "statusmenu/HoverCardContent.h"

#include <QStringList>
#include <QWidget>

#include <optional>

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

    // A clip's text as the card draws it: lines at most `width` wide, broken between
    // words or, where a word does not fit, inside it; as many lines as fit in
    // `maxHeight`, the last one ending in an ellipsis when text is left over.
    struct TextBlock
    {
        QStringList lines;
        int width = 0;      // of the widest line
        int lineHeight = 0;
    };
    static TextBlock wrapText(const QString &text, const QFont &font, int width = maxContentWidth,
                              int maxHeight = maxTextHeight);
    // The font the text form draws in; wrapText() with it runs on any thread.
    static QFont textFont(bool monospaced);

    // `text` is the content's text already wrapped (on a worker, for a long clip); none
    // wraps it here.
    void setContent(HoverCardContent content, std::optional<TextBlock> text = std::nullopt);
    const HoverCardContent &content() const { return m_content; }
    const QStringList &textLines() const { return m_text.lines; }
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
    TextBlock m_text; // the text form's lines
};
