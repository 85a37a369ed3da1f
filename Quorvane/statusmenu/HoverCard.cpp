#include "statusmenu/HoverCard.h"

#include "shell/SourceAppLookup.h"
#include "shell/Theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWindow>

#include <cmath>

namespace {
QFont cardFont(int pixels, bool monospaced = false)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    result.setPixelSize(pixels);
    return result;
}

QFont mainFont(const HoverCardContent &content)
{
    if (content.form == HoverCardContent::Form::masked)
        return cardFont(13, true);
    if (content.form == HoverCardContent::Form::imageUnavailable)
        return cardFont(12);
    return HoverCard::textFont(content.isMonospaced);
}

QSize imageSize(const QImage &image)
{
    const double fit = std::min({double(HoverCard::maxContentWidth) / std::max(1, image.width()),
                                 310.0 / std::max(1, image.height()), 1.0});
    return {std::max(1, int(std::floor(image.width() * fit))), std::max(1, int(std::floor(image.height() * fit)))};
}
} // namespace

HoverCard::HoverCard(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Clip preview"));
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

void HoverCard::setContent(HoverCardContent content, std::optional<TextBlock> text)
{
    m_content = std::move(content);
    if (m_content.form != HoverCardContent::Form::text)
        m_text = TextBlock();
    else
        m_text = text ? std::move(*text) : wrapText(m_content.text, mainFont(m_content));
    resize(layoutSize());
    update();
}

QRect HoverCard::mainRect() const
{
    const HoverCardContent &c = m_content;
    if (c.form == HoverCardContent::Form::image)
        return QRect(QPoint(0, 0), imageSize(c.image));
    const QFontMetrics metrics(mainFont(c));
    if (c.form == HoverCardContent::Form::text) {
        const int width = std::clamp(m_text.width + 2, 40, maxContentWidth);
        const int height = std::max(int(m_text.lines.size()), 1) * m_text.lineHeight;
        return QRect(0, 0, width, height);
    }
    int width = std::min(maxContentWidth, metrics.horizontalAdvance(c.text));
    int height = c.form == HoverCardContent::Form::masked ? 22 : 16;
    if (!c.countdown.isEmpty()) {
        width = std::max(width, QFontMetrics(cardFont(12)).horizontalAdvance(c.countdown));
        height = 38;
    }
    return QRect(0, 0, width, height);
}

QSize HoverCard::layoutSize() const
{
    const QRect main = mainRect();
    const int icon = m_content.sourceBundle ? 19 : 0;
    const QFontMetrics small(cardFont(11));
    const int line1 = std::min(small.horizontalAdvance(m_content.footer), maxContentWidth - icon) + icon;
    const int line2 = std::min(small.horizontalAdvance(m_content.metadata), maxContentWidth);
    int width = std::max({main.width(), line1, line2});
    width = width <= minContentWidth ? minContentWidth : std::min(width, maxContentWidth);
    const int y = main.height() + 10 + 7 + 17;
    return {width + 2 * margin, std::min(y + 15 + 2 * margin, maxHeight)};
}

void HoverCard::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // The window must be input-transparent for the window system too (an empty input
    // shape on X11), so the pointer reaches whatever lies beneath: Qt's attribute only
    // skips its own dispatch. Qt's xcb window takes that shape from a change of flags,
    // not from the flags it is shown with, so they are changed once it is on screen.
    QWindow *window = windowHandle();
    if (visible && window) {
        const Qt::WindowFlags flags = window->flags();
        window->setFlags(flags & ~Qt::WindowTransparentForInput);
        window->setFlags(flags | Qt::WindowTransparentForInput);
    }
}

void HoverCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(background, Theme::surfaceRaised());
    painter.setPen(QPen(Theme::stroke(), 1));
    painter.drawPath(background);

    const HoverCardContent &c = m_content;
    const int width = this->width() - 2 * margin;
    painter.translate(margin, margin);
    const QRect main = mainRect();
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
        painter.setFont(mainFont(c));
        painter.setPen(Theme::shieldSymbolProvider());
        const QFontMetrics metrics(painter.font());
        painter.drawText(QRect(0, 0, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(c.text, Qt::ElideMiddle, width));
        if (!c.countdown.isEmpty()) {
            painter.setFont(cardFont(12));
            painter.setPen(Theme::inkSecondary());
            painter.drawText(QRect(0, 22, width, 16), Qt::AlignLeft | Qt::AlignVCenter, c.countdown);
        }
        break;
    }
    case HoverCardContent::Form::imageUnavailable:
        painter.setFont(mainFont(c));
        painter.setPen(Theme::inkSecondary());
        painter.drawText(QRect(0, 0, width, 16), Qt::AlignLeft | Qt::AlignVCenter, c.text);
        break;
    case HoverCardContent::Form::text: {
        painter.setFont(mainFont(c));
        painter.setPen(Theme::ink());
        const int ascent = QFontMetrics(painter.font()).ascent();
        for (qsizetype i = 0; i < m_text.lines.size(); ++i)
            painter.drawText(QPoint(0, int(i) * m_text.lineHeight + ascent), m_text.lines.at(i));
        break;
    }
    }

    int y = main.height() + 10;
    painter.fillRect(QRect(0, y, width, 1), Theme::hairline());
    y += 7;
    painter.setFont(cardFont(11));
    const QFontMetrics small(painter.font());
    int x = 0;
    if (c.sourceBundle) {
        sourceAppIcon(c.sourceBundle).paint(&painter, QRect(0, y, 14, 14));
        x = 19;
    }
    painter.setPen(Theme::inkSecondary());
    painter.drawText(QRect(x, y, width - x, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(c.footer, Qt::ElideRight, width - x));
    y += 17;
    painter.setPen(Theme::inkTertiary());
    painter.drawText(QRect(0, y, width, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     small.elidedText(c.metadata, Qt::ElideRight, width));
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
