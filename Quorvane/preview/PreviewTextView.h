#pragma once

#include "preview/LineNumberTable.h"
#include "preview/PreviewTextInput.h"

#include <QPlainTextEdit>

#include <optional>

class LineNumberRuler;

// A clip's text, read-only and selectable, in the system or the monospaced font,
// wrapped or scrolling sideways, with an optional line-number ruler and JSON colours.
// Line breaks are made LF before the text goes in, so colours and numbers follow the
// document's blocks. Only what changed is redone: a change of wrapping alone keeps the
// text and the scroll position; a new text, font, colouring or numbering rebuilds the
// content and scrolls back to the top.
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class LineNumberRuler;

    void applyContent(const PreviewTextInput &input);
    void applyColours();
    void applyPalette();
    void updateRulerGeometry();

    std::optional<PreviewTextInput> m_applied;
    LineNumberRuler *m_ruler = nullptr;
    int m_contentBuilds = 0;
};
