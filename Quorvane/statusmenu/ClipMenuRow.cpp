/*
 * Lays out one row of the recent-clips menu and draws it. update() turns the expiry into a
 * countdown and cuts the title to the room left in each form; paint() only reads those stored
 * results, so update() has to run first. Both take the prefix from prefix() and the title's font
 * from textFont(), which keeps measured and drawn widths in step.
 */
#include "statusmenu/ClipMenuRow.h"

#include "display/CountdownFormat.h"
#include "display/MenuRowLayout.h"
#include "display/MenuTextFit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

ClipMenuRow::Fonts ClipMenuRow::Fonts::forMenu(const QFont &menuFont)
{
    Fonts fonts;
    fonts.menu = menuFont;
    fonts.small = menuFont;
    fonts.small.setPixelSize(11);
    fonts.mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fonts.mono.setPixelSize(12);
    fonts.mono.setWeight(QFont::Normal);
    return fonts;
}

double ClipMenuRow::Fonts::lineHeight() const
{
    const QFontMetricsF metrics(menu);
    return metrics.ascent() + metrics.descent();
}

std::optional<double> ClipMenuRow::remainingSeconds(const QDateTime &now) const
{
    if (!expiresAt)
        return std::nullopt;
    // Clamped at zero, so an expired clip counts as 0 and not as a negative time; 2500 ms left
    // gives 2.5.
    return std::max<qint64>(0, now.msecsTo(*expiresAt)) / 1000.0;
}

QString ClipMenuRow::prefix(int form) const
{
    // at() throws for a form outside 0 to formCount - 1.
    const QString &label = labels.at(form);
    // An empty label gives no prefix at all instead of a lone colon.
    return label.isEmpty() ? QString() : label + QStringLiteral(": ");
}

const QFont &ClipMenuRow::textFont(const Fonts &fonts) const
{
    // Masking wins: a masked clip is drawn in the menu font even when it is monospaced.
    return monospaced && !masked ? fonts.mono : fonts.menu;
}

bool ClipMenuRow::update(const Fonts &fonts, const QDateTime &now)
{
    const std::optional<double> remaining = remainingSeconds(now);
    const QString newCountdown =
        remaining ? QStringLiteral("  · ") + CountdownFormat::format(*remaining) : QString();
    // The fitted titles start out null, which marks a row not laid out yet.
    const bool first = fitted.front().isNull();
    // Only the countdown is compared, so a changed title, label, icon or font does not by itself
    // lead to a new fit.
    if (!first && newCountdown == countdown)
        return false;
    // The titles depend on the countdown's width, not its text: where digits are equally wide, a
    // tick that changes one digit leaves them as they are.
    const bool widthChanged = first || MenuTextFit::width(newCountdown, fonts.small)
                                           != MenuTextFit::width(countdown, fonts.small);
    // Replaced only now, because the comparison above needs the old text.
    countdown = newCountdown;
    if (!widthChanged)
        return true;
    for (int form = 0; form < formCount; ++form) {
        if (imageRow) {
            fitted[form] = imageText;
            continue;
        }
        const double prefixWidth = labels.at(form).isEmpty() ? 0 : MenuTextFit::width(prefix(form), fonts.menu);
        // A longer prefix or countdown leaves less room, hence one fitted title per form.
        const double available = MenuRowLayout::textWidth(icon.isNull() ? 0 : MenuRowLayout::iconSize, prefixWidth,
                                                          MenuTextFit::width(countdown, fonts.small));
        // Fitted 2 pixels narrower than the room: 200 available gives 198.
        fitted[form] = MenuTextFit::fit(title.isEmpty() ? QStringLiteral(" ") : title, textFont(fonts),
                                        middle ? MenuTextFit::Mode::middle : MenuTextFit::Mode::tail, available - 2);
    }
    return true;
}

void ClipMenuRow::paint(QPainter &painter, const QRectF &rect, int form, const Fonts &fonts,
                        const Colors &colors) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFontMetricsF menuMetrics(fonts.menu);
    const double lineHeight = menuMetrics.ascent() + menuMetrics.descent();
    // Every run sits on the menu font's baseline, centred in the row.
    const double baseline = rect.top() + (rect.height() - lineHeight) / 2 + menuMetrics.ascent();
    double x = rect.left();

    // Draws at x and moves x past the text, so the order of the calls below is the order on
    // screen. Empty text takes no room.
    auto run = [&](const QString &text, const QFont &font, const QColor &color) {
        if (text.isEmpty())
            return;
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), text);
        x += QFontMetricsF(font).horizontalAdvance(text);
    };

    if (!icon.isNull()) {
        const double side = MenuRowLayout::iconSize;
        painter.drawImage(QRectF(x, rect.center().y() - side / 2, side, side), icon);
        // The text moves on by the whole icon column, not just by the icon's side.
        x += MenuRowLayout::iconColumnWidth;
    }
    run(prefix(form), fonts.menu, colors.secondary);
    if (imageRow) {
        if (thumbnail && !thumbnail->isNull()) {
            // Size after the pixel ratio: a thumbnail of 64 × 32 pixels at ratio 2 takes 32 × 16
            // here.
            const QSizeF size = thumbnail->deviceIndependentSize();
            painter.drawImage(QRectF(QPointF(x, rect.center().y() - size.height() / 2), size), *thumbnail);
            x += size.width();
        }
        run(fitted.at(form), fonts.small, colors.secondary);
    } else {
        run(fitted.at(form), textFont(fonts), masked ? colors.shield : colors.label);
    }
    run(countdown, fonts.small, colors.shield);
    // The time starts at the tab stop, or right after the content when that already reaches beyond
    // it, so the two do not overlap.
    x = std::max(x, rect.left() + MenuRowLayout::timeTabLocation);
    run(time, fonts.small, colors.secondary);
    if (!shortcut.isEmpty()) {
        painter.setFont(fonts.menu);
        painter.setPen(colors.secondary);
        // Aligned to the row's right edge, whatever x has come to.
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
    }
    painter.restore();
}
