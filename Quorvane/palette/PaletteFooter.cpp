/*
 * Shows what the highlighted transform would do to the clip: a header line above two boxes, the
 * original at a fixed width and the result in the space left over. Three palette signals, for the
 * preview, the highlighted index and the results, all lead to refresh. It rereads the palette each
 * time instead of tracking what changed, so the signals may arrive in any order and the last one
 * leaves the widgets matching the palette.
 */
#include "palette/PaletteFooter.h"

#include "design/DesignStyle.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "palette/ActionPalette.h"
#include "palette/LeadingCharacters.h"
#include "palette/PalettePreviewBox.h"
#include "palette/TransformLabel.h"
#include "preview/JSONHighlighting.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QFont headerFont()
{
    QFont font = DesignStyle::font(10, QFont::Normal, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    return font;
}

} // namespace

PaletteFooter::PaletteFooter(ActionPalette &palette, QWidget *parent) : QWidget(parent), m_palette(palette)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    m_header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    m_title = new ThemedLabel(QString(), headerFont(), Theme::inkTertiary, m_header);
    // Ignored takes the title's text width out of the layout, so a long transform name gets the
    // room the copy hint leaves and doesn't push the footer wider than the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *copyHint = new ThemedLabel(tr("Alt+↵ copy"), DesignStyle::font(10, QFont::Normal, true),
                                    Theme::inkTertiary, m_header);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(copyHint);
    column->addWidget(m_header);

    auto *previewRow = new QWidget(this);
    previewRow->setFixedHeight(88);
    auto *boxes = new QHBoxLayout(previewRow);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(8);
    m_original = new PalettePreviewBox(previewRow);
    m_original->setFixedWidth(126);
    m_original->setAccessibleName(tr("Original"));
    m_output = new PalettePreviewBox(previewRow);
    m_output->setAccessibleName(tr("Result"));
    boxes->addWidget(m_original);
    boxes->addWidget(new SymbolView(Symbol::arrowRight, 11, Theme::accent, previewRow),
                     0, Qt::AlignVCenter);
    boxes->addWidget(m_output, 1);
    column->addWidget(previewRow);

    connect(&palette, &ActionPalette::palettePreviewChanged, this, &PaletteFooter::refresh);
    connect(&palette, &ActionPalette::paletteIndexChanged, this, &PaletteFooter::refresh);
    connect(&palette, &ActionPalette::paletteResultsChanged, this, &PaletteFooter::refresh);
    refresh();
}

QString PaletteFooter::headerText() const
{
    return m_title->text();
}

bool PaletteFooter::highlightsJSON(const QString &transformID)
{
    // The dot belongs to the first two prefixes, so an id must continue after "json." or "jwt." as
    // a separate part. "url.query" has no closing dot and also matches longer words that begin
    // with it.
    return transformID.startsWith(u"json.") || transformID.startsWith(u"jwt.")
        || transformID.startsWith(u"url.query");
}

void PaletteFooter::refresh()
{
    const std::optional<ClipTransform> transform = m_palette.selectedTransform();
    m_header->setVisible(transform.has_value());
    // With no transform highlighted the old title stays in the label, but the header around it has
    // just been hidden.
    if (transform)
        m_title->setText(tr("LIVE PREVIEW · %1").arg(TransformLabel::localizedTransformTitle(*transform).toUpper()));

    const std::optional<PalettePreview> &preview = m_palette.palettePreview();
    const QFont mono = DesignStyle::font(11, QFont::Normal, true);
    // Without a preview the original box is emptied, so the text of an earlier clip doesn't
    // linger.
    m_original->setContent(preview ? preview->original : QString(), mono, Theme::inkSecondary);

    // The failure is tested first and wins if both fields are set. The last branch covers a
    // preview still computing and also no preview at all.
    if (preview && preview->error) {
        m_output->setContent(*preview->error, DesignStyle::font(12), Theme::danger);
    } else if (preview && preview->output) {
        // The cut comes before the colouring: the runs are worked out on the same shortened text
        // the box receives, so their offsets fit it, and a huge output isn't tokenized whole.
        const QString shown = leadingCharacters(*preview->output, outputCharacterLimit);
        const bool json = transform && highlightsJSON(transform->id()) && m_palette.colorsJSON();
        m_output->setContent(shown, mono, Theme::ink,
                             json ? JSONHighlighting::highlightedText(shown) : QList<QTextLayout::FormatRange>());
    } else {
        m_output->setContent(tr("…"), mono, Theme::inkTertiary);
    }
}
