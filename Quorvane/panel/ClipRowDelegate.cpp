#include "panel/ClipRowDelegate.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "design/RedactBar.h"
#include "design/SymbolPainter.h"
#include "panel/ClipListModel.h"
#include "platform/Clock.h"
#include "design/CountdownRing.h"
#include "preview/PanelDisplayHelpers.h"
#include "display/CountdownFormat.h"
#include "design/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QStringBuilder>
#include <QtMath>

#include <array>
#include <cmath>

namespace {

constexpr int sidePadding = 16;
constexpr int contentSpacing = 10;

QFont headerFont()
{
    QFont font = DesignStyle::font(10.5, QFont::Normal, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

// A clip's title; a code-like or masked one is monospaced.
QFont titleFont(bool monospaced)
{
    return monospaced ? DesignStyle::font(12.5, QFont::Normal, true) : DesignStyle::font(13);
}

// The time left of a self-destructing clip.
QFont countdownFont()
{
    return DesignStyle::font(11, QFont::Normal, true);
}

struct Badge
{
    QString text;   // empty for a symbol
    std::optional<Symbol> symbol; // none for a text
    qreal size = 10;
    QFont::Weight weight = QFont::Normal;
};

QFont badgeFont(const Badge &badge)
{
    return DesignStyle::font(badge.size, badge.weight, true);
}

Badge badgeFor(const ClipItem &item)
{
    const ContentKind kind = item.contentKind.value_or(ContentKind::plainText);
    switch (kind.value()) {
    case ContentKind::json: return {QStringLiteral("{}"), {}, 11, QFont::DemiBold};
    case ContentKind::jwt: return {QStringLiteral("JWT"), {}, 8, QFont::Bold};
    case ContentKind::url: return {QStringLiteral("URL"), {}, 8, QFont::Bold};
    case ContentKind::base64: return {QStringLiteral("B64"), {}, 8, QFont::Bold};
    case ContentKind::timestamp: return {{}, Symbol::clock, 10, QFont::Normal};
    case ContentKind::color: return {QStringLiteral("#"), {}, 11, QFont::DemiBold};
    case ContentKind::uuid: return {{}, Symbol::number, 10, QFont::Normal};
    case ContentKind::email: return {QStringLiteral("@"), {}, 11, QFont::DemiBold};
    case ContentKind::filePath: return {QStringLiteral("/"), {}, 12, QFont::DemiBold};
    case ContentKind::code: return {QStringLiteral("</>"), {}, 10, QFont::DemiBold};
    case ContentKind::plainText: break;
    }
    return {QStringLiteral("Aa"), {}, 10, QFont::Medium};
}

// A symbol drawn at a font size: its box is about the size of a capital letter.
QRectF symbolBox(const QPointF &center, qreal pointSize)
{
    const qreal side = pointSize * 1.1;
    return {center.x() - side / 2, center.y() - side / 2, side, side};
}

// Laid out lines of text by font, width and text. Each new copy moves every row of the
// list, and shaping the titles again cost more than the rest of the repaint.
QCache<QString, QStaticText> &laidOutLines()
{
    static QCache<QString, QStaticText> lines(1000);
    // Emptied while the application still lives: the layouts hold its font engines.
    static const bool emptiedAtExit = [] {
        qAddPostRoutine([] { laidOutLines().clear(); });
        return true;
    }();
    Q_UNUSED(emptiedAtExit);
    return lines;
}

// The key caps of the hints Ctrl+1 to Ctrl+9, measured once while the list is shown:
// measuring shapes the text, for each hint of each repaint otherwise.
std::array<QSize, 9> &hotkeySizes()
{
    static std::array<QSize, 9> sizes;
    return sizes;
}

QSize hotkeySize(int hotkey)
{
    if (hotkey < 1 || hotkey > int(hotkeySizes().size()))
        return KeyCap::sizeFor(ClipRowDelegate::hotkeyText(hotkey));
    QSize &size = hotkeySizes().at(hotkey - 1);
    if (!size.isValid())
        size = KeyCap::sizeFor(ClipRowDelegate::hotkeyText(hotkey));
    return size;
}

// One line of text, elided to the box and centred in it vertically (and horizontally
// when `centred`), laid out once and drawn from that layout after.
void drawLine(QPainter &painter, const QRectF &box, const QFont &font, const QString &text, bool centred = false)
{
    QCache<QString, QStaticText> &lines = laidOutLines();
    painter.setFont(font);
    const QString key =
        painter.font().key() % QLatin1Char('\x1f') % QString::number(box.width()) % QLatin1Char('\x1f') % text;
    QStaticText *line = lines.object(key);
    if (!line) {
        // One line: a title is one line already, but a stray break must not wrap it.
        line = new QStaticText(QFontMetricsF(painter.font()).elidedText(oneLineText(text), Qt::ElideRight, box.width()));
        line->setTextFormat(Qt::PlainText);
        line->prepare(painter.transform(), painter.font());
        lines.insert(key, line);
    }
    // Centred as drawText centres a line: by its ascent and descent, without the leading.
    const QFontMetricsF metrics(painter.font());
    const qreal x = centred ? box.left() + (box.width() - line->size().width()) / 2 : box.left();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - metrics.ascent() - metrics.descent()) / 2), *line);
}

// What rows draw with each of their fonts, in pieces small enough to draw between two
// events: every badge, and the letters of headers, titles and countdowns.
QList<std::pair<QFont, QString>> warmUpPieces()
{
    QList<std::pair<QFont, QString>> pieces;
    for (const ContentKind &kind : ContentKind::allCases()) {
        ClipItem item;
        item.contentKind = kind;
        const Badge badge = badgeFor(item);
        if (!badge.text.isEmpty())
            pieces.append({badgeFont(badge), badge.text});
    }
    QString printable;
    for (char16_t c = u' '; c <= u'~'; ++c)
        printable.append(QChar(c));
    const QString lower = printable.mid(printable.indexOf(u'`'));
    const QString upperAndSigns = printable.left(printable.indexOf(u'`'));
    pieces.append({headerFont(), upperAndSigns});
    for (const QFont &title : {titleFont(false), titleFont(true)}) {
        pieces.append({title, upperAndSigns});
        pieces.append({title, lower});
    }
    pieces.append({countdownFont(), QStringLiteral("0123456789:hms")});
    return pieces;
}

} // namespace

bool ClipRowDelegate::warmUp(int piece)
{
    // Made again each time: fonts must not outlive the application in a static.
    const QList<std::pair<QFont, QString>> pieces = warmUpPieces();
    if (piece < 0 || piece >= pieces.size())
        return false;
    // The format of a translucent window's backing store: glyphs are cached per format.
    QImage canvas(QSize(600, 40), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(pieces.at(piece).first);
    painter.drawText(QPointF(0, 30), pieces.at(piece).second);
    return piece + 1 < pieces.size();
}

ClipRowDelegate::ClipRowDelegate(const ClipListModel &rows, const Clock &clock, QObject *parent)
    : QStyledItemDelegate(parent), m_rows(rows), m_clock(clock)
{
}

void ClipRowDelegate::forgetLaidOutText()
{
    laidOutLines().clear();
    hotkeySizes().fill(QSize());
}

int ClipRowDelegate::headerHeight()
{
    return 10 + qCeil(QFontMetricsF(headerFont()).height()) + 4;
}

QString ClipRowDelegate::hotkeyText(int hotkey)
{
    return QStringLiteral("Ctrl+%1").arg(hotkey);
}

std::pair<double, double> ClipRowDelegate::countdown(const ClipItem &item, const QDateTime &now)
{
    if (!item.expiresAt)
        return {0, 1};
    const double remaining = std::max(0.0, now.msecsTo(*item.expiresAt) / 1000.0);
    const double total = std::max(1.0, item.createdAt.msecsTo(*item.expiresAt) / 1000.0);
    return {remaining, total};
}

QSize ClipRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PanelRow *row = m_rows.rowAt(index.row());
    const int height = row && row->kind == PanelRow::Kind::header ? headerHeight() : rowHeight;
    return {option.rect.width(), height};
}

void ClipRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PanelRow *row = m_rows.rowAt(index.row());
    if (!row)
        return;
    if (row->kind == PanelRow::Kind::header) {
        paintHeader(*painter, option.rect, row->title);
        return;
    }
    paintClip(*painter, option.rect, row->item, ClipListModel::hotkey(*row), m_rows.isSelected(*row),
              m_rows.thumbnail(*row), m_clock.now());
}

void ClipRowDelegate::paintHeader(QPainter &painter, const QRect &rect, const QString &title)
{
    painter.save();
    painter.setPen(DesignStyle::color(Theme::inkTertiary));
    drawLine(painter, rect.adjusted(sidePadding, 10, -sidePadding, -4), headerFont(), title.toUpper());
    painter.restore();
}

void ClipRowDelegate::paintGlyph(QPainter &painter, const QRectF &box, const ClipItem &item, const QImage &thumbnail)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath tile;
    tile.addRoundedRect(box, 5, 5);

    if (!item.isMasked && item.kind == ClipDisplayKind::image && !thumbnail.isNull()) {
        // Aspect fill: the middle of the thumbnail, cropped to the square.
        const QSizeF source = thumbnail.size();
        const qreal side = std::min(source.width(), source.height());
        const QRectF crop((source.width() - side) / 2, (source.height() - side) / 2, side, side);
        painter.setClipPath(tile);
        painter.drawImage(box, thumbnail, crop);
        painter.restore();
        return;
    }

    painter.fillPath(tile, DesignStyle::color(Theme::fillSoft));
    const QPointF center = box.center();
    if (item.isMasked) {
        SymbolPainter::paint(painter, Symbol::keyFill, symbolBox(center, 10), DesignStyle::color(Theme::amber));
    } else if (item.kind == ClipDisplayKind::file) {
        SymbolPainter::paint(painter, Symbol::doc, symbolBox(center, 10), DesignStyle::color(Theme::inkSecondary));
    } else if (item.kind == ClipDisplayKind::image) {
        SymbolPainter::paint(painter, Symbol::photo, symbolBox(center, 10), DesignStyle::color(Theme::typeImage));
    } else if (item.contentKind == ContentKind::color && item.inspection && item.inspection->color) {
        const ColorRGBA &rgba = *item.inspection->color;
        QColor color = QColor::fromRgb(rgba.red, rgba.green, rgba.blue);
        color.setAlphaF(float(rgba.alpha));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(center, 6.5, 6.5);
    } else {
        const Badge badge = badgeFor(item);
        const QColor color = DesignStyle::color(typeColor(item));
        if (badge.symbol) {
            SymbolPainter::paint(painter, *badge.symbol, symbolBox(center, badge.size), color);
        } else {
            painter.setPen(color);
            drawLine(painter, box, badgeFont(badge), badge.text, true);
        }
    }
    painter.restore();
}

void ClipRowDelegate::paintClip(QPainter &painter, const QRect &rect, const ClipItem &item, std::optional<int> hotkey,
                                bool selected, const QImage &thumbnail, const QDateTime &now)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF row(rect);

    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::color(Theme::fill));
        painter.drawRoundedRect(row.adjusted(6, 0, -6, 0), 8, 8);
        painter.setBrush(DesignStyle::color(Theme::accent));
        painter.drawRect(QRectF(row.left(), row.center().y() - 9, 2, 18));
    }

    const qreal centerY = row.center().y();
    qreal x = row.left() + sidePadding;
    paintGlyph(painter, QRectF(x, centerY - glyphSize / 2.0, glyphSize, glyphSize), item, thumbnail);
    x += glyphSize + contentSpacing;

    // The trailing element first: the title takes what is left.
    qreal right = row.right() + 1 - sidePadding;
    if (item.isMasked && item.expiresAt) {
        const auto [remaining, total] = countdown(item, now);
        const QString text = CountdownFormat::format(remaining);
        const QFont font = countdownFont();
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        painter.setFont(font);
        painter.setPen(DesignStyle::color(Theme::amber));
        painter.drawText(QRectF(right - textWidth, row.top(), textWidth, row.height()),
                         Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, text);
        right -= textWidth + 6;
        const QRectF ring(right - 14, centerY - 7, 14, 14);
        const double fraction = CountdownRing::fraction(remaining, total);
        QPen track(DesignStyle::color(Theme::amber, 0.22), 2, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(track);
        painter.setBrush(Qt::NoBrush);
        const QRectF circle = ring.adjusted(1, 1, -1, -1);
        painter.drawEllipse(circle);
        if (fraction > 0) {
            painter.setPen(QPen(DesignStyle::color(Theme::amber), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(circle, 90 * 16, -qRound(fraction * 360 * 16));
        }
        right -= 14;
    } else {
        if (hotkey) {
            const QString text = hotkeyText(*hotkey);
            const QSize size = hotkeySize(*hotkey);
            KeyCap::paint(painter, QRectF(right - size.width(), centerY - size.height() / 2.0, size.width(), size.height()),
                          text);
            right -= size.width() + 6;
        }
        if (item.pinned) {
            SymbolPainter::paint(painter, Symbol::pinFill, symbolBox(QPointF(right - 5, centerY), 9),
                                   DesignStyle::color(Theme::accent));
            right -= 10 + 6;
        }
    }

    const QRectF titleBox(x, row.top(), std::max<qreal>(0, right - contentSpacing - x), row.height());
    painter.setPen(DesignStyle::color(Theme::ink));
    if (item.isMasked) {
        // Only the visible ends around the hidden run are drawn; the secret never is.
        const QFont font = titleFont(true);
        painter.setFont(font);
        painter.setClipRect(titleBox);
        const QFontMetricsF metrics(font);
        constexpr qreal barWidth = 56;
        qreal at = titleBox.left();
        // The text before the bar gives way first, so the bar always shows whole.
        const QString prefix = metrics.elidedText(oneLineText(item.maskedPrefix.value_or(QString())), Qt::ElideRight,
                                                  std::max<qreal>(0, titleBox.width() - barWidth));
        if (!prefix.isEmpty()) {
            painter.drawText(QRectF(at, titleBox.top(), titleBox.width(), titleBox.height()),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, prefix);
            at += metrics.horizontalAdvance(prefix);
        }
        // On whole pixels, so the bar's edges are solid and not two half columns.
        at = std::round(at);
        RedactBar::paint(painter, QRectF(at, std::round(centerY - 6), barWidth, 12), 3);
        at += barWidth;
        const QString suffix = metrics.elidedText(oneLineText(item.maskedSuffix.value_or(QString())), Qt::ElideRight,
                                                  std::max<qreal>(0, titleBox.right() - at));
        if (!suffix.isEmpty())
            painter.drawText(QRectF(at, titleBox.top(), std::max<qreal>(0, titleBox.right() - at), titleBox.height()),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, suffix);
    } else {
        drawLine(painter, titleBox, titleFont(hasMonospacedKind(item)), item.title);
    }
    painter.restore();
}
