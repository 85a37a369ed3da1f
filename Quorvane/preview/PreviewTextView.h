#pragma once

#include "preview/LineNumberTable.h"
#include "preview/LongLineRows.h"
#include "preview/PreviewTextInput.h"

#include <QPlainTextEdit>

#include <optional>

class LineNumberRuler;

// A clip's text, read-only and selectable, in the system or the monospaced font,
// wrapped or scrolling sideways, with an optional line-number ruler and JSON colours.
// Line breaks are made LF before the text goes in, so colours and numbers follow the
// document's blocks, and a line longer than a few thousand characters is held as rows
// of its own (LongLineRows), so no more than the rows in sight is laid out at once
// however long the line; the rows read as one line for copying and numbering. Only
// what changed is redone: a change of wrapping alone keeps the text and the scroll
// position; a new text, font, colouring or numbering rebuilds the content and scrolls
// back to the top.
class PreviewTextView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PreviewTextView(QWidget *parent = nullptr);
    ~PreviewTextView() override;

    void setInput(const PreviewTextInput &input);
    std::optional<PreviewTextInput> input() const { return m_applied; }

    // The ruler, created the first time line numbers are wanted; hidden when they are not.
    bool hasRuler() const { return m_ruler != nullptr; }
    bool isRulerShown() const;
    int rulerThickness() const;
    const LineNumberTable &lineTable() const;

    // Each content rebuild counts one (tests check what an update redoes).
    int contentBuilds() const { return m_contentBuilds; }
    // The text shown, as the rows of its long lines are held in the document.
    const LongLineRows &rows() const { return m_rows; }
    // The line number of a document block; none on a row that continues a line.
    std::optional<qsizetype> lineNumberOf(const QTextBlock &block) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The selection as it stands in the text: without the breaks between rows.
    QMimeData *createMimeDataFromSelection() const override;

private:
    friend class LineNumberRuler;

    void applyContent(const PreviewTextInput &input);
    void applyColours();
    void applyPalette();
    void updateRulerGeometry();

    std::optional<PreviewTextInput> m_applied;
    LongLineRows m_rows;
    LineNumberRuler *m_ruler = nullptr;
    int m_contentBuilds = 0;
};
