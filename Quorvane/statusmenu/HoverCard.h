#pragma once

#include "statusmenu/HoverCardContent.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>

// The floating card beside the recent-clips menu. Never takes focus, and the pointer
// passes through it to the window beneath. Between hovers its window stays mapped,
// shaped to nothing (stow()): mapping a window costs the GUI thread several round trips
// to the display server, which a hover would wait for.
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

    // What the card draws with: the theme's colours and the application's fonts, read on
    // the GUI thread, where they live, and used on any.
    struct Look
    {
        QFont text, monospacedText, masked, note, small;
        QColor surface, stroke, hairline, ink, inkSecondary, inkTertiary, shield;
        qreal pixelRatio = 1;
        // Rounded corners where windows are composited; square, filling the window, where
        // the corners' see-through pixels would show black.
        bool rounded = true;
        static Look of(const QWidget &card);
        bool operator==(const Look &) const = default;
    };

    // All the card shows but the source's icon, drawn ahead: Qt's painter hands large fills
    // to its own threads and waits for them, which a busy machine makes long, so a worker
    // draws and the GUI thread only copies. The icon stays with the window (icons are the
    // GUI thread's).
    struct Face
    {
        QImage image;
        Look look;
    };
    // Safe on any thread.
    static Face drawFace(const HoverCardContent &content, const TextBlock &text, const Look &look);

    // `text` is the content's text already wrapped and `face` the card drawn, both on a
    // worker; what is not given is made on the GUI thread.
    void setContent(HoverCardContent content, std::optional<TextBlock> text = std::nullopt,
                    std::optional<Face> face = std::nullopt);
    const HoverCardContent &content() const { return m_content; }
    // The size the content asks for; the window takes it at present() once mapped.
    QSize sizeHint() const override { return m_size; }

    // Shows the card at `position` (global).
    void present(QPoint position);
    // Hides the card and keeps its window mapped, shaped to nothing; maps it so when it is
    // not. hide() unmaps it.
    void stow();
    // Shown for the user to see: mapped and not stowed.
    bool isPresented() const { return isVisible() && !m_stowed; }
    const QStringList &textLines() const { return m_text.lines; }

    // Beside the menu (right, else left), its top 14 above the anchor, kept 4 inside the
    // screen's available area. `anchorY` is in global coordinates; none: near the top.
    static QPoint placement(const QRect &menu, QSize card, const QRect &available, std::optional<int> anchorY,
                            int inset = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HoverCardContent m_content;
    TextBlock m_text; // the text form's lines
    std::optional<Face> m_face;
    QSize m_size;
    bool m_stowed = false;
};
