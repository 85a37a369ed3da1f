#pragma once

#include "design/ThemeColor.h"

#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QWidget>

// One box of the palette's preview: text of at most eight lines from the top-left,
// padded 8, on a rounded window-coloured ground with a hairline border, clipped to it.
// Colour runs (JSON) are ranges of the text drawn over its base colour.
class PalettePreviewBox final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maximumLines = 8;

    explicit PalettePreviewBox(QWidget *parent = nullptr);

    void setContent(const QString &text, const QFont &font, const ThemeColor &color,
                    const QList<QTextLayout::FormatRange> &runs = {});
    const QString &text() const { return m_text; }
    const ThemeColor &color() const { return m_color; }
    bool isHighlighted() const { return !m_runs.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
    ThemeColor m_color;
    QList<QTextLayout::FormatRange> m_runs;
};
