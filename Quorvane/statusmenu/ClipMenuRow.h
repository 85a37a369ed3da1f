#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>
#include <optional>

class QPainter;
class QRectF;

// One clip's row of the recent-clips menu as it is painted: the icon column, the
// action prefix, the fitted text (or an image's thumbnail and size), the countdown of a
// self-destructing clip and the time column at a fixed tab stop. Widths are those of
// MenuRowLayout, in device-independent pixels.
struct ClipMenuRow
{
    // The three forms of a row: paste, "Paste as Plain Text", "Copy Only".
    static constexpr int formCount = 3;

    struct Fonts
    {
        QFont menu;  // the menu's own font
        QFont small; // the menu font at 11 px: times, countdowns, image sizes
        QFont mono;  // the fixed font at 12 px for monospaced clips
        static Fonts forMenu(const QFont &menuFont);
        double lineHeight() const; // ascent plus descent of the menu font
    };

    struct Colors
    {
        QColor label, secondary, shield;
    };

    QImage icon;                      // 16 × 16, twice the resolution; null for none
    bool imageRow = false;            // an image clip that is not masked
    bool masked = false;
    bool monospaced = false;
    bool middle = false;              // paths and files lose their middle, other texts their end
    QString title;                    // the whole one-line title (a space when empty)
    QString imageText;                // an image row's pixel size
    std::optional<QImage> thumbnail;  // an image row's thumbnail or placeholder
    std::optional<QDateTime> expiresAt;
    QString time;                     // the relative time of last use
    QString shortcut;                 // "Ctrl+1" on the first nine rows
    std::array<QString, formCount> labels; // "", "Paste as Plain Text", "Copy Only"

    // Derived by update(): the countdown text and the title fitted for each form.
    QString countdown;
    std::array<QString, formCount> fitted;

    // Recomputes the countdown and the fitted titles for `now`. True when the painted row
    // changed.
    bool update(const Fonts &fonts, const QDateTime &now);
    bool hasExpired(const QDateTime &now) const { return expiresAt && *expiresAt <= now; }
    std::optional<double> remainingSeconds(const QDateTime &now) const;

    QString prefix(int form) const;
    const QFont &textFont(const Fonts &fonts) const;

    // Paints the row's content in `rect` (the item's rectangle less its inset).
    void paint(QPainter &painter, const QRectF &rect, int form, const Fonts &fonts, const Colors &colors) const;
};
