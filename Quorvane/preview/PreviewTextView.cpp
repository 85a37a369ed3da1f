/*
 * Shows a text in a read-only editor whose document holds the rows of LongLineRows, one block to a
 * row. setInput compares the new input with the applied one and passes on to applyContent, which
 * fills rows and document, and then applyColours, which lays JSON colours over the blocks. Offsets
 * in the text and positions in the document differ once a line is cut, so colouring, numbering and
 * copying translate between them through m_rows.
 */
#include "preview/PreviewTextView.h"

#include "design/DesignStyle.h"
#include "design/ThemedScrollBars.h"
#include "preview/JSONHighlighting.h"
#include "preview/LineBreaks.h"
#include "preview/LineNumberRuler.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// Text container inset 6 and line fragment padding 6 beside the text, 12 above and below.
constexpr int textMargin = 12;

} // namespace

PreviewTextView::PreviewTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(textMargin);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(tr("Preview"));
    applyPalette();
    ThemedScrollBars::follow(this);
    // The JSON colours are stored in the block formats, so a new palette alone would leave the old
    // ones in place.
    connect(&Theme::shared(), &Theme::appearanceChanged, this, [this] {
        applyPalette();
        applyColours();
    });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (!m_ruler || !m_ruler->isVisible())
            return;
        // A scroll shifts the ruler's pixels by the same distance as the text; otherwise the strip
        // beside the changed area is repainted.
        if (dy)
            m_ruler->scroll(0, dy);
        else
            m_ruler->update(0, rect.y(), m_ruler->width(), rect.height());
    });
}

PreviewTextView::~PreviewTextView() = default;

bool PreviewTextView::isRulerShown() const
{
    return m_ruler && !m_ruler->isHidden();
}

int PreviewTextView::rulerThickness() const
{
    return m_ruler ? m_ruler->thickness() : LineNumberTable::initialThickness;
}

const LineNumberTable &PreviewTextView::lineTable() const
{
    // Static, because the method returns a reference that has to outlive the call.
    static const LineNumberTable empty;
    return m_ruler ? m_ruler->table() : empty;
}

void PreviewTextView::setInput(const PreviewTextInput &input)
{
    if (m_applied == input)
        return;

    // The ruler has to exist before applyContent, which hands it the text, and its visibility has
    // to be set before updateRulerGeometry, which reads it.
    if (input.lineNumbers && !m_ruler)
        m_ruler = new LineNumberRuler(this);
    if (m_ruler)
        m_ruler->setVisible(input.lineNumbers);

    if (!m_applied || m_applied->wrap != input.wrap) {
        // Rewrapping relays every line; the line at the top stays at the top.
        const int topBlock = firstVisibleBlock().blockNumber();
        setLineWrapMode(input.wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(input.wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        // The scroll bar counts laid-out lines, not pixels, and a block's first line number
        // changes with the wrapping, so the value is looked up again from the block.
        verticalScrollBar()->setValue(document()->findBlockByNumber(topBlock).firstLineNumber());
    }

    // Wrapping is left out on purpose: a change of it alone must not rebuild the document or lose
    // the scroll position.
    const bool sameContent = m_applied && m_applied->text == input.text && m_applied->monospaced == input.monospaced
        && m_applied->highlightJSON == input.highlightJSON && m_applied->lineNumbers == input.lineNumbers;
    if (!sameContent)
        applyContent(input);

    m_applied = input;
    updateRulerGeometry();
    if (m_ruler)
        m_ruler->update();
}

void PreviewTextView::applyContent(const PreviewTextInput &input)
{
    ++m_contentBuilds;
    setFont(input.monospaced ? DesignStyle::font(12, QFont::Normal, true) : DesignStyle::font(13));
    m_rows = LongLineRows(LineBreaks::normalized(input.text));
    setPlainText(m_rows.shown());
    // Set before applyColours, which reads the input from here; setInput's own assignment comes
    // too late for that.
    m_applied = input;
    applyColours();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // The ruler gets the text without the cuts, so its table is built from real lines.
    if (input.lineNumbers && m_ruler)
        m_ruler->update(QStringView(m_rows.text()));
}

void PreviewTextView::applyColours()
{
    if (!m_applied || !m_applied->highlightJSON)
        return;
    QTextDocument *doc = document();
    const QString &text = m_rows.text();
    // Tokenized uncut, so a break put in by a cut cannot split a string or number.
    QList<JSONToken> tokens = JSONHighlighting::tokenize(text, JSONHighlighting::previewLimit);
    // Onto the document's positions, which count a break at every cut of a long line.
    if (m_rows.hasCuts()) {
        for (JSONToken &token : tokens) {
            // Maps the last unit and adds one, because an end that falls on a cut would map to the
            // next row's start. With one cut at 2048, a token from 2040 to 2048 ends at shown
            // 2048, not 2049; one from 2046 to 2051 ends at 2052 and takes in the break.
            const qsizetype end = m_rows.shownPosition(token.end() - 1) + 1;
            token.location = m_rows.shownPosition(token.location);
            token.length = end - token.location;
        }
    }
    QTextCharFormat formats[4];
    for (JSONTokenKind kind : {JSONTokenKind::key, JSONTokenKind::string, JSONTokenKind::number, JSONTokenKind::boolean})
        formats[static_cast<int>(kind)].setForeground(JSONHighlighting::color(kind)());

    // By text block: a block's formats are offsets into the block, and a token (an
    // unterminated string) may run over several blocks.
    qsizetype next = 0;
    const qsizetype limit = m_rows.shownPosition(std::min<qsizetype>(text.size(), JSONHighlighting::previewLimit));
    for (QTextBlock block = doc->begin(); block.isValid() && block.position() < limit; block = block.next()) {
        const qsizetype start = block.position();
        const qsizetype end = start + block.length() - 1; // without the break
        // Drops the tokens that end before this block; one that reaches into it stays, so a token
        // over several blocks is met again in each. This relies on tokens in ascending order.
        while (next < tokens.size() && tokens[next].end() <= start)
            ++next;
        QList<QTextLayout::FormatRange> ranges;
        for (qsizetype i = next; i < tokens.size() && tokens[i].location < end; ++i) {
            // Clips the token to the block. One from 10 to 30 over blocks starting at 0 and 21
            // gives 10 units at offset 10, then 9 units at offset 0.
            const qsizetype from = std::max(tokens[i].location, start);
            const qsizetype to = std::min(tokens[i].end(), end);
            if (to > from)
                ranges.append({static_cast<int>(from - start), static_cast<int>(to - from),
                               formats[static_cast<int>(tokens[i].kind)]});
        }
        // Set even when empty, which clears colours from an earlier pass.
        block.layout()->setFormats(ranges);
    }
    // Formats put straight on a layout do not notify the document, so the range is marked for a
    // new layout and repaint.
    doc->markContentsDirty(0, static_cast<int>(limit));
}

std::optional<qsizetype> PreviewTextView::lineNumberOf(const QTextBlock &block) const
{
    if (m_rows.continuesLine(block.position()))
        return std::nullopt;
    // Blocks count from 0. If the first line is cut into three rows, the second line is block 3
    // with two cut breaks before it: 3 + 1 - 2 = 2.
    return block.blockNumber() + 1 - m_rows.breaksBefore(block.position());
}

QMimeData *PreviewTextView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    // The cursor counts shown positions; mapping both ends back and slicing the text itself leaves
    // out the cut breaks. The caller takes ownership of the returned data.
    const qsizetype from = m_rows.textOffset(cursor.selectionStart());
    auto *data = new QMimeData;
    data->setText(m_rows.text().sliced(from, m_rows.textOffset(cursor.selectionEnd()) - from));
    return data;
}

void PreviewTextView::applyPalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, DesignStyle::color(Theme::ink));
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Highlight, DesignStyle::color(Theme::accent, 0.3));
    pal.setColor(QPalette::HighlightedText, DesignStyle::color(Theme::ink));
    setPalette(pal);
}

void PreviewTextView::updateRulerGeometry()
{
    // A hidden ruler gives a margin of 0, so the text takes back its room.
    const int width = isRulerShown() ? m_ruler->thickness() : 0;
    setViewportMargins(width, 0, 0, 0);
    if (m_ruler) {
        const QRect area = contentsRect();
        m_ruler->setGeometry(area.left(), area.top(), width, area.height());
    }
}

void PreviewTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    updateRulerGeometry();
}
