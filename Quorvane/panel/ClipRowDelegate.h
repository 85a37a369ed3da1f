#pragma once

#include "display/ClipItem.h"

#include <QDateTime>
#include <QImage>
#include <QStyledItemDelegate>

#include <optional>

class ClipListModel;
class Clock;
struct PanelRow;

// Paints the clip list's rows: a section header, or a clip with its type glyph, its
// one-line title (a redaction bar in place of a protected clip's secret), its pin mark
// and Ctrl+1 to Ctrl+9 hint, or the countdown of a protected clip that destroys itself.
class ClipRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 34;
    static constexpr int glyphSize = 22;

    ClipRowDelegate(const ClipListModel &rows, const Clock &clock, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The pieces of a row, also for the views that draw one clip the same way.
    static void paintHeader(QPainter &painter, const QRect &rect, const QString &title);
    static void paintClip(QPainter &painter, const QRect &rect, const ClipItem &item, std::optional<int> hotkey,
                          bool selected, const QImage &thumbnail, const QDateTime &now);
    static void paintGlyph(QPainter &painter, const QRectF &box, const ClipItem &item, const QImage &thumbnail);
    static int headerHeight();
    // "Ctrl+1".
    static QString hotkeyText(int hotkey);
    // Rows keep the lines of text they drew laid out for the next repaint; this drops
    // them all, so that no title outlasts the list being shown.
    static void forgetLaidOutText();
    // Draws, off screen, a piece of what rows may show (each badge, the header, titles,
    // countdowns) in its font, so that the first copy of a kind not yet listed, or a
    // title with letters not yet drawn, finds its font loaded and its glyphs rendered.
    // `piece` counts from 0; false when it was the last.
    static bool warmUp(int piece);
    // Seconds left and the whole countdown of a self-destructing clip at `now`.
    static std::pair<double, double> countdown(const ClipItem &item, const QDateTime &now);

private:
    const ClipListModel &m_rows;
    const Clock &m_clock;
};
