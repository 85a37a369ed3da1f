#include "statusmenu/HoverCard.h"

#include "design/AccessibilityHiding.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {
QFont cardFont(int pixels, bool monospaced = false)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    result.setPixelSize(pixels);
    return result;
}

const QFont &mainFont(const HoverCardContent &content, const HoverCard::Look &look)
{
    if (content.form == HoverCardContent::Form::masked)
        return look.masked;
    if (content.form == HoverCardContent::Form::imageUnavailable)
        return look.note;
    return content.isMonospaced ? look.monospacedText : look.text;
}

QSize imageSize(const QImage &image)
{
    const double fit = std::min({double(HoverCard::maxContentWidth) / std::max(1, image.width()),
                                 310.0 / std::max(1, image.height()), 1.0});
    return {std::max(1, int(std::floor(image.width() * fit))), std::max(1, int(std::floor(image.height() * fit)))};
}

QRect mainRect(const HoverCardContent &c, const HoverCard::TextBlock &text, const HoverCard::Look &look)
{
    if (c.form == HoverCardContent::Form::image)
        return QRect(QPoint(0, 0), imageSize(c.image));
    const QFontMetrics metrics(mainFont(c, look));
    if (c.form == HoverCardContent::Form::text) {
        const int width = std::clamp(text.width + 2, 40, HoverCard::maxContentWidth);
        const int height = std::max(int(text.lines.size()), 1) * text.lineHeight;
        return QRect(0, 0, width, height);
    }
    int width = std::min(HoverCard::maxContentWidth, metrics.horizontalAdvance(c.text));
    int height = c.form == HoverCardContent::Form::masked ? 22 : 16;
    if (!c.countdown.isEmpty()) {
        width = std::max(width, QFontMetrics(look.note).horizontalAdvance(c.countdown));
        height = 38;
    }
    return QRect(0, 0, width, height);
}

QSize layoutSize(const HoverCardContent &content, const HoverCard::TextBlock &text, const HoverCard::Look &look)
{
    const QRect main = mainRect(content, text, look);
    const int icon = content.sourceBundle ? 19 : 0;
    const QFontMetrics small(look.small);
    const int line1 = std::min(small.horizontalAdvance(content.footer), HoverCard::maxContentWidth - icon) + icon;
    const int line2 = std::min(small.horizontalAdvance(content.metadata), HoverCard::maxContentWidth);
    int width = std::max({main.width(), line1, line2});
    width = width <= HoverCard::minContentWidth ? HoverCard::minContentWidth : std::min(width, HoverCard::maxContentWidth);
    const int y = main.height() + 10 + 7 + 17;
    return {width + 2 * HoverCard::margin, std::min(y + 15 + 2 * HoverCard::margin, HoverCard::maxHeight)};
}

// Where the footer's first line starts, in the card's coordinates less its margin.
int footerTop(const HoverCardContent &content, const HoverCard::TextBlock &text, const HoverCard::Look &look)
{
    return mainRect(content, text, look).height() + 10 + 7;
}

// A shape wholly outside the window: the display server shows nothing of it, and the
// window stays mapped where it is.
const QRegion &nothing()
{
    static const QRegion region(-1, -1, 1, 1);
    return region;
}
} // namespace

HoverCard::HoverCard(QWidget *parent)
    // The window is input-transparent for the window system too (an empty input shape on
    // X11), so the pointer reaches whatever lies beneath; Qt's xcb window gives that shape
    // when it makes the native window. It keeps a tool tip on top whatever the flags say;
    // without the hint here it takes any change of flags for a change of stacking and
    // makes a new native window at the next show: round trips to the display server on
    // every hover, and the new window loses the input shape.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Only a look beside the menu: the menu's row already says which clip it is.
    AccessibilityHiding::hide(this);
    connect(&Theme::shared(), &Theme::windowsCompositedChanged, this, qOverload<>(&QWidget::update));
}

HoverCard::TextBlock HoverCard::wrapText(const QString &text, const QFont &font, int width, int maxHeight)
{
    const QFontMetrics metrics(font);
    TextBlock block;
    block.lineHeight = metrics.lineSpacing();
    const qsizetype maxLines = std::max(1, maxHeight / std::max(1, block.lineHeight));
    QString flow = text;
    flow.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(flow, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<std::pair<qsizetype, qsizetype>> ranges;
    layout.beginLayout();
    // One line past the last that fits tells whether text is left over.
    while (ranges.size() <= maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const bool leftOver = ranges.size() > maxLines;
    if (leftOver)
        ranges.resize(maxLines);
    auto withoutTrailingSpace = [](QString line) {
        while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator))
            line.chop(1);
        return line;
    };
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        QString line;
        if (leftOver && i == ranges.size() - 1) {
            // The rest of its paragraph, shortened to fit with the ellipsis.
            QString rest = flow.mid(ranges[i].first);
            const qsizetype end = rest.indexOf(QChar::LineSeparator);
            if (end >= 0)
                rest.truncate(end);
            line = metrics.elidedText(withoutTrailingSpace(rest) + QChar(0x2026), Qt::ElideRight, width);
        } else {
            line = withoutTrailingSpace(flow.mid(ranges[i].first, ranges[i].second));
        }
        block.width = std::max(block.width, metrics.horizontalAdvance(line));
        block.lines.append(line);
    }
    return block;
}

QFont HoverCard::textFont(bool monospaced)
{
    return monospaced ? cardFont(12, true) : cardFont(13);
}

HoverCard::Look HoverCard::Look::of(const QWidget &card)
{
    return Look{textFont(false),
                textFont(true),
                cardFont(13, true),
                cardFont(12),
                cardFont(11),
                Theme::surfaceRaised(),
                Theme::stroke(),
                Theme::hairline(),
                Theme::ink(),
                Theme::inkSecondary(),
                Theme::inkTertiary(),
                Theme::shieldSymbolProvider(),
                card.devicePixelRatioF(),
                Theme::shared().windowsComposited()};
}

void HoverCard::setContent(HoverCardContent content, std::optional<TextBlock> text, std::optional<Face> face)
{
    m_content = std::move(content);
    const Look look = Look::of(*this);
    if (m_content.form != HoverCardContent::Form::text)
        m_text = TextBlock();
    else
        m_text = text ? std::move(*text) : wrapText(m_content.text, mainFont(m_content, look));
    m_face = std::move(face);
    m_size = layoutSize(m_content, m_text, look);
    // A mapped card takes its size with its place, in one request to the display server.
    if (!isVisible())
        resize(m_size);
    update();
}

void HoverCard::present(QPoint position)
{
    const QRect geometry(position, m_size);
    if (this->geometry() != geometry)
        setGeometry(geometry);
    if (m_stowed) {
        clearMask();
        m_stowed = false;
    }
    if (!isVisible())
        show();
}

void HoverCard::stow()
{
    if (!m_stowed) {
        winId(); // the shape goes with the window before it is mapped: no empty card flashes
        setMask(nothing());
        m_stowed = true;
    }
    if (!isVisible()) {
        // A card never shown maps at the largest card's size, so that the buffer it
        // paints into serves the cards that follow.
        if (m_size.isEmpty())
            resize(maxContentWidth + 2 * margin, maxHeight);
        show();
    }
}

HoverCard::Face HoverCard::drawFace(const HoverCardContent &c, const TextBlock &text, const Look &look)
{
    const QSize size = layoutSize(c, text, look);
    QImage image(size * look.pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(look.pixelRatio);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    const qreal radius = look.rounded ? 12 : 0;
    background.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (look.rounded)
        painter.fillPath(background, look.surface);
    else
        painter.fillRect(QRect(QPoint(0, 0), size), look.surface); // to the last pixel: none shows black
    painter.setPen(QPen(look.stroke, 1));
    painter.drawPath(background);

    const int width = size.width() - 2 * margin;
    painter.translate(margin, margin);
    const QRect main = mainRect(c, text, look);
    switch (c.form) {
    case HoverCardContent::Form::image: {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(main), 6, 6);
        painter.save();
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(main, c.image);
        painter.restore();
        break;
    }
    case HoverCardContent::Form::masked: {
        painter.setFont(mainFont(c, look));
        painter.setPen(look.shield);
        const QFontMetrics metrics(painter.font());
        painter.drawText(QRect(0, 0, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(c.text, Qt::ElideMiddle, width));
        if (!c.countdown.isEmpty()) {
            painter.setFont(look.note);
            painter.setPen(look.inkSecondary);
            painter.drawText(QRect(0, 22, width, 16), Qt::AlignLeft | Qt::AlignVCenter, c.countdown);
        }
        break;
    }
    case HoverCardContent::Form::imageUnavailable:
        painter.setFont(mainFont(c, look));
        painter.setPen(look.inkSecondary);
        painter.drawText(QRect(0, 0, width, 16), Qt::AlignLeft | Qt::AlignVCenter, c.text);
        break;
    case HoverCardContent::Form::text: {
        painter.setFont(mainFont(c, look));
        painter.setPen(look.ink);
        const int ascent = QFontMetrics(painter.font()).ascent();
        for (qsizetype i = 0; i < text.lines.size(); ++i)
            painter.drawText(QPoint(0, int(i) * text.lineHeight + ascent), text.lines.at(i));
        break;
    }
    }

    int y = main.height() + 10;
    painter.fillRect(QRect(0, y, width, 1), look.hairline);
    y += 7;
    painter.setFont(look.small);
    const QFontMetrics small(painter.font());
    const int x = c.sourceBundle ? 19 : 0; // the icon's place
    painter.setPen(look.inkSecondary);
    painter.drawText(QRect(x, y, width - x, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(c.footer, Qt::ElideRight, width - x));
    y += 17;
    painter.setPen(look.inkTertiary);
    painter.drawText(QRect(0, y, width, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(c.metadata, Qt::ElideRight, width));
    painter.end();
    return Face{std::move(image), look};
}

void HoverCard::paintEvent(QPaintEvent *)
{
    if (m_stowed)
        return; // nothing of it shows
    // A face drawn in another theme, font or pixel ratio than the window's now is drawn
    // again here.
    const Look look = Look::of(*this);
    if (!m_face || !(m_face->look == look))
        m_face = drawFace(m_content, m_text, look);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_face->image);
    if (m_content.sourceBundle) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(margin, margin);
        sourceAppIcon(m_content.sourceBundle).paint(&painter, QRect(0, footerTop(m_content, m_text, look), 14, 14));
    }
}

QPoint HoverCard::placement(const QRect &menu, QSize card, const QRect &available, std::optional<int> anchorY,
                            int inset)
{
    inset = std::clamp(inset, 0, 30);
    int x = menu.right() + 1 - inset + 6;
    if (x + card.width() > available.right() + 1 - 4)
        x = menu.left() + inset - 6 - card.width();
    x = std::max(x, available.left() + 4);
    x = std::min(x, available.right() + 1 - card.width() - 4);
    // Global coordinates grow downwards: the card's top sits 14 above the anchor.
    const int anchor = anchorY.value_or(menu.top() + 20);
    int y = anchor - 14;
    y = std::min(y, available.bottom() + 1 - card.height() - 4);
    y = std::max(y, available.top() + 4);
    return {x, y};
}
