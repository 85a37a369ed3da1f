#pragma once

#include <QWidget>

class ActionPalette;
class ThemedLabel;
class PalettePreviewBox;

// The live preview under the palette's rows: a header naming the highlighted transform,
// then the clip's beginning beside the transform's output, failure or "…".
class PaletteFooter final : public QWidget
{
    Q_OBJECT

public:
    // Characters (grapheme clusters) of the output laid out.
    static constexpr qsizetype outputCharacterLimit = 600;

    explicit PaletteFooter(ActionPalette &palette, QWidget *parent = nullptr);

    PalettePreviewBox *originalBox() const { return m_original; }
    PalettePreviewBox *outputBox() const { return m_output; }
    // The header, shown while a transform is highlighted.
    QWidget *header() const { return m_header; }
    QString headerText() const;

    // Whether the output of the transform with this id is shown coloured as JSON.
    static bool highlightsJSON(const QString &transformID);

private:
    void refresh();

    ActionPalette &m_palette;
    QWidget *m_header;
    ThemedLabel *m_title;
    PalettePreviewBox *m_original;
    PalettePreviewBox *m_output;
};
