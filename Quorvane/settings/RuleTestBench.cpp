/*
 * Lets a text be tried against the secret rules and shows the outcome below the field. A change of
 * the text or of the category actions calls rescan(), which runs RuleTestResult::evaluate() on a
 * worker thread; the watcher's finished signal brings the result back to showResult(), which shows
 * either the match box or the placeholder. The flags m_running and m_stale allow one scan at a
 * time and are touched only on the widget's own thread. The preview lays out the scanned text and
 * covers each secret range with a bar.
 */
#include "settings/RuleTestBench.h"

#include "design/DesignStyle.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "settings/SectionLabel.h"
#include "preferences/SettingsStore.h"
#include "design/Theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

// Shared by lines() and the painting in MatchPreview, so the height asked for fits the lines
// drawn.
constexpr int previewLineLimit = 2;

// A rounded box behind its children: a fill, and an optional 1-pixel outline.
class RoundedBox final : public QWidget
{
public:
    RoundedBox(std::optional<ThemeColor> fill, std::optional<ThemeColor> stroke, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_stroke(stroke)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel pen is centred on the edge; the half-pixel inset puts the outline on whole
        // pixels and keeps it inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_stroke ? QPen(DesignStyle::color(*m_stroke), 1) : QPen(Qt::NoPen));
        p.setBrush(m_fill ? DesignStyle::color(*m_fill) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 8, 8);
    }

private:
    std::optional<ThemeColor> m_fill;
    std::optional<ThemeColor> m_stroke;
};

} // namespace

// The scanned text in the secondary ink, each secret a solid bar of its own length, on
// at most two lines.
class MatchPreview final : public QWidget
{
public:
    explicit MatchPreview(QWidget *parent = nullptr) : QWidget(parent), m_font(DesignStyle::font(11.5, QFont::Normal, true))
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Wrapping makes the height depend on the width, so the layout must ask heightForWidth().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setContent(const QString &text, const QList<TextRange> &secrets)
    {
        // Line breaks and tabs would start lines of their own; one blank each keeps
        // every offset.
        m_text = text;
        for (QChar &c : m_text) {
            if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        m_secrets = secrets;
        updateGeometry();
        update();
    }

    // Wraps with the same font, width rule and limit as paintEvent(), so a change to one belongs
    // in the other. Text past the last line is left out.
    QStringList lines(int width) const
    {
        QStringList result;
        QTextLayout layout(m_text, m_font);
        layout.beginLayout();
        for (int i = 0; i < previewLineLimit; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            result << m_text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return result;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The height never falls below one line, and a width of 0, as before the first layout,
        // counts as 1.
        const int count = std::max<int>(1, int(lines(std::max(width, 1)).size()));
        return qCeil(QFontMetricsF(m_font).lineSpacing() * count);
    }
    QSize sizeHint() const override { return {200, heightForWidth(std::max(width(), 200))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QTextLayout layout(m_text, m_font);
        QList<QTextLayout::FormatRange> formats;
        const QColor bar = DesignStyle::color(Theme::redaction);
        // Text and background get the same colour, so the glyphs vanish into a bar as long as the
        // text it covers. Ranges count UTF-16 units of m_text, which is why setContent() must not
        // change its length.
        for (const TextRange &secret : std::as_const(m_secrets)) {
            if (secret.location < 0 || secret.end() > m_text.size())
                continue;
            QTextLayout::FormatRange range;
            range.start = int(secret.location);
            range.length = int(secret.length);
            range.format.setForeground(bar);
            range.format.setBackground(bar);
            formats << range;
        }
        layout.setFormats(formats);
        layout.beginLayout();
        qreal y = 0;
        for (int i = 0; i < previewLineLimit; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // The pen colours only the text without a format of its own; the bars keep theirs.
        p.setPen(DesignStyle::color(Theme::inkSecondary));
        layout.draw(&p, QPointF(0, 0), {}, QRectF(rect()));
    }

private:
    QFont m_font;
    QString m_text;
    QList<TextRange> m_secrets;
};

BenchField::BenchField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setDragEnabled(false);
    setFont(DesignStyle::font(12.5, QFont::Normal, true));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setPlaceholderText(tr("Paste anything to test"));
    setAccessibleName(tr("Text to test"));
    // The hints ask input methods not to predict from, or keep, what may be a secret.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    QPalette colors = palette();
    // A transparent base lets the fill of the surrounding box show through.
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
}

// Only the left button stops here. The line edit pastes PRIMARY on a middle release, so other
// buttons must still reach it.
void BenchField::mouseReleaseEvent(QMouseEvent *event)
{
    // The line edit would hand the selection to PRIMARY here; nothing else happens on a
    // left release while dragging text out is off.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// Each entry extends the selection from the cursor, or selects all. Line, block and document share
// home() and end(), since the field has a single line.
void BenchField::keyPressEvent(QKeyEvent *event)
{
    // The line edit offers a selection made by keys as PRIMARY too; these make the
    // same selections without that.
    const std::pair<QKeySequence::StandardKey, std::function<void()>> selections[] = {
        {QKeySequence::SelectAll, [this] { selectAll(); }},
        {QKeySequence::SelectStartOfLine, [this] { home(true); }},
        {QKeySequence::SelectStartOfBlock, [this] { home(true); }},
        {QKeySequence::SelectStartOfDocument, [this] { home(true); }},
        {QKeySequence::SelectEndOfLine, [this] { end(true); }},
        {QKeySequence::SelectEndOfBlock, [this] { end(true); }},
        {QKeySequence::SelectEndOfDocument, [this] { end(true); }},
        {QKeySequence::SelectPreviousChar, [this] { cursorBackward(true); }},
        {QKeySequence::SelectNextChar, [this] { cursorForward(true); }},
        {QKeySequence::SelectPreviousWord, [this] { cursorWordBackward(true); }},
        {QKeySequence::SelectNextWord, [this] { cursorWordForward(true); }},
    };
    // matches() follows the platform's own key bindings. A match returns before the line edit sees
    // the key; typing, copying and the rest fall through to it.
    for (const auto &[key, select] : selections) {
        if (event->matches(key)) {
            select();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void BenchField::paintEvent(QPaintEvent *event)
{
    // Colours follow the appearance at every paint.
    QPalette colors = palette();
    const QColor ink = DesignStyle::color(Theme::ink);
    const QColor placeholder = DesignStyle::color(Theme::inkTertiary);
    // setPalette() schedules another paint, so calling it unconditionally would repaint without
    // end. Once the colours agree, the next paint leaves the palette alone.
    if (colors.color(QPalette::Text) != ink || colors.color(QPalette::PlaceholderText) != placeholder) {
        colors.setColor(QPalette::Text, ink);
        colors.setColor(QPalette::PlaceholderText, placeholder);
        setPalette(colors);
    }
    QLineEdit::paintEvent(event);
}

RuleTestBench::RuleTestBench(SettingsStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(new SectionLabel(tr("Rule test bench"), this));
    header->addStretch(1);
    header->addWidget(new ThemedLabel(tr("nothing is saved"), DesignStyle::font(10, QFont::Normal, true),
                                      Theme::inkTertiary, this));
    column->addLayout(header);

    auto *input = new RoundedBox(Theme::windowBackground, Theme::stroke, this);
    input->setFixedHeight(40);
    auto *inputRow = new QHBoxLayout(input);
    inputRow->setContentsMargins(12, 0, 12, 0);
    inputRow->setSpacing(8);
    inputRow->addWidget(new SymbolView(Symbol::magnifyingGlass, 12, Theme::inkTertiary, input));
    m_field = new BenchField(input);
    inputRow->addWidget(m_field, 1);
    column->addWidget(input);

    // This box and m_placeholderBox share the place below the field; showResult() shows exactly
    // one of them.
    m_matchBox = new RoundedBox(Theme::accentTint, std::nullopt, this);
    auto *match = new QVBoxLayout(m_matchBox);
    match->setContentsMargins(12, 9, 12, 9);
    match->setSpacing(8);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new SymbolView(Symbol::checkmark, 11, Theme::accent, m_matchBox));
    m_matchLine = new ThemedLabel(QString(), DesignStyle::font(13, QFont::Medium), Theme::ink, m_matchBox);
    line->addWidget(m_matchLine);
    line->addStretch(1);
    m_ruleTag = new ThemedLabel(QString(), DesignStyle::font(11, QFont::Normal, true), Theme::accent, m_matchBox);
    line->addWidget(m_ruleTag);
    match->addLayout(line);
    m_preview = new MatchPreview(m_matchBox);
    match->addWidget(m_preview);
    column->addWidget(m_matchBox);

    m_placeholderBox = new QWidget(this);
    auto *placeholder = new QVBoxLayout(m_placeholderBox);
    placeholder->setContentsMargins(12, 9, 12, 9);
    m_placeholder = new ThemedLabel(QString(), DesignStyle::font(11.5, QFont::Normal, true), Theme::inkTertiary,
                                    m_placeholderBox);
    m_placeholder->setWordWrap(true);
    placeholder->addWidget(m_placeholder);
    column->addWidget(m_placeholderBox);

    connect(m_field, &QLineEdit::textChanged, this, &RuleTestBench::rescan);
    // The actions decide the outcome shown, so a new one makes the current result outdated even
    // though the text is the same.
    connect(&m_store, &SettingsStore::changed, this, [this](SettingsKey key) {
        if (key == SettingsKey::categoryActions)
            rescan();
    });
    // A default result has no match, so the bench starts with the placeholder for an empty field
    // and the match box hidden.
    showResult(RuleTestResult{});
}

RuleTestBench::~RuleTestBench() = default;

// isHidden() tells only whether the box itself was hidden. isVisible() would also be false while
// the window is not shown, and the wrong text would be returned.
QString RuleTestBench::resultText() const
{
    return m_matchBox->isHidden() ? m_placeholder->text() : m_matchLine->text();
}

QString RuleTestBench::ruleText() const
{
    // The tag keeps the text of the last match while its box is hidden, so it must not be read
    // then.
    return m_matchBox->isHidden() ? QString() : m_ruleTag->text();
}

QStringList RuleTestBench::previewLines() const
{
    return m_matchBox->isHidden() ? QStringList() : m_preview->lines(std::max(m_preview->width(), 1));
}

// Typing "a", "ab" and "abc" while "a" is being scanned starts no further scan: the later calls
// only set m_stale. When the first scan ends, "abc" is scanned, "ab" never is, and only the last
// result is shown.
void RuleTestBench::rescan()
{
    if (m_running) {
        m_stale = true;
        return;
    }
    m_running = true;
    m_stale = false;
    auto *watcher = new QFutureWatcher<RuleTestResult>(this);
    connect(watcher, &QFutureWatcher<RuleTestResult>::finished, this, [this, watcher] {
        // Deletion waits for the event loop, as this runs inside the watcher's own signal;
        // result() can still be read below.
        watcher->deleteLater();
        // Must be cleared before the rescan() below, which would otherwise only set m_stale again
        // and start nothing.
        m_running = false;
        // Text typed meanwhile is scanned at once; its result replaces this one.
        if (m_stale) {
            rescan();
            return;
        }
        showResult(watcher->result());
    });
    // The future is set after the connection, so a quick scan's finished signal is not missed. The
    // worker gets its own copies of the text and actions, and so never reads the field or the
    // store from its thread.
    watcher->setFuture(QtConcurrent::run(&RuleTestResult::evaluate, m_field->text(), m_store.categoryActions()));
}

void RuleTestBench::showResult(const RuleTestResult &result)
{
    // Stored first, so that a receiver of resultShown() finds it in result().
    m_result = result;
    m_matchBox->setVisible(result.matched);
    m_placeholderBox->setVisible(!result.matched);
    if (result.matched) {
        m_matchLine->setText(result.matchLine());
        m_ruleTag->setText(tr("rule %1").arg(result.ruleID));
        m_preview->setContent(result.scanned, result.secrets);
    } else {
        // The field still holds the text that was scanned: a change during the scan would have set
        // m_stale and skipped this result.
        m_placeholder->setText(RuleTestResult::placeholder(m_field->text().isEmpty()));
    }
    emit resultShown();
}
