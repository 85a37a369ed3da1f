/*
 * Builds all widgets once in the constructor and afterwards changes only their texts, values and
 * visibility. setItem stores a clip and runs rebuild for what depends on the clip, while
 * setRevealed swaps the masked row for the plain text. Both end in tick, which reads the clock,
 * rewrites the countdowns and lets scheduleTick start or stop the timer. The three buttons only
 * emit requests, and a countdown that reaches zero changes nothing but its text: ending a reveal
 * or removing the clip is left to the owner.
 */
#include "preview/SecretPreview.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/OutlineButton.h"
#include "design/RedactBar.h"
#include "design/ThemedLabel.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "design/CountdownRing.h"
#include "preview/PanelDisplayHelpers.h"
#include "preview/RevealedTextView.h"
#include "preview/StripLineView.h"
#include "design/TagChip.h"
#include "display/CountdownFormat.h"
#include "display/LocalizedRuleName.h"
#include "display/SourceAppLookup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

QFont mono(qreal size)
{
    return DesignStyle::font(size, QFont::Normal, true);
}

} // namespace

// The clock is kept by reference and must outlive this widget. All children are made before
// rebuild or tick can run, since both use them without null checks.
SecretPreview::SecretPreview(const Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    setAccessibleName(tr("Protected clip"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header, laid out like the inspection strip.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 14, 16, 14);
    header->setSpacing(8);
    m_line = new StripLineView(this);
    header->addWidget(m_line);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(new TagChip(QStringLiteral("⚠ ") + tr("secret detected"), TagChip::Tone::amber, this));
    chips->addWidget(new TagChip(tr("not indexed"), TagChip::Tone::neutral, this));
    chips->addWidget(new TagChip(tr("not synced"), TagChip::Tone::neutral, this));
    chips->addStretch(1);
    header->addLayout(chips);
    stack->addLayout(header);
    stack->addWidget(new HLine(false, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the status text wraps instead of running out at
    // the side. With both scroll bars off, taller content can still be scrolled with the wheel.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(0);

    // The redacted card.
    auto *card = new QVBoxLayout;
    card->setSpacing(12);
    QFont caption = mono(10.5);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    card->addWidget(new ThemedLabel(tr("CLIPBOARD CONTENT · REDACTED"), caption, Theme::inkTertiary, body));

    // The revealed block and the masked row share one place in the card; setRevealed shows one and
    // hides the other.
    m_revealedBlock = new QWidget(body);
    auto *revealed = new QVBoxLayout(m_revealedBlock);
    revealed->setContentsMargins(0, 0, 0, 0);
    revealed->setSpacing(6);
    m_revealedText = new RevealedTextView(m_revealedBlock);
    revealed->addWidget(m_revealedText);
    m_revealTimer = new ThemedLabel({}, mono(10.5), Theme::amber, m_revealedBlock);
    revealed->addWidget(m_revealTimer);
    card->addWidget(m_revealedBlock);

    m_maskedRow = new QWidget(body);
    auto *masked = new QHBoxLayout(m_maskedRow);
    masked->setContentsMargins(0, 0, 0, 0);
    masked->setSpacing(0);
    m_prefix = new ThemedLabel({}, mono(16), Theme::ink, m_maskedRow);
    m_suffix = new ThemedLabel({}, mono(16), Theme::ink, m_maskedRow);
    masked->addWidget(m_prefix);
    masked->addWidget(new RedactBar(130, 22, 4, m_maskedRow));
    masked->addWidget(m_suffix);
    masked->addStretch(1);
    card->addWidget(m_maskedRow);
    content->addLayout(card);

    content->addSpacing(18);
    content->addWidget(new HLine(false, body));
    content->addSpacing(18);

    // The countdown row.
    auto *countdown = new QHBoxLayout;
    countdown->setSpacing(20);
    m_ring = new CountdownRing(72, body);
    m_ring->setLineWidth(5);
    countdown->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new ThemedLabel({}, DesignStyle::font(17, QFont::DemiBold), Theme::ink, body);
    m_rule = new ThemedLabel({}, mono(11.5), Theme::amber, body);
    m_status = new ThemedLabel({}, DesignStyle::font(13), Theme::inkSecondary, body);
    m_status->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_rule);
    texts->addWidget(m_status);
    countdown->addLayout(texts, 1);
    content->addLayout(countdown);

    // How the clip is kept.
    content->addSpacing(18);
    auto *facts = new QGridLayout;
    facts->setHorizontalSpacing(18);
    facts->setVerticalSpacing(7);
    // The source value starts empty because it depends on the clip. Its label is kept in
    // m_sourceValue for rebuild to fill, so the source has to stay the first row.
    const QList<std::pair<QString, QString>> rows{{tr("source"), {}},
                                                  {tr("storage"), tr("AES-256 encrypted")},
                                                  {tr("search"), tr("excluded from index")},
                                                  {tr("paste"), tr("plain text · marked concealed")}};
    for (int row = 0; row < rows.size(); ++row) {
        facts->addWidget(new ThemedLabel(rows[row].first, mono(11), Theme::inkTertiary, body), row, 0);
        auto *value = new ThemedLabel(rows[row].second, mono(11), Theme::inkSecondary, body);
        facts->addWidget(value, row, 1);
        if (row == 0)
            m_sourceValue = value;
    }
    // Column 2 holds no widget and takes the spare width, which keeps names and values together at
    // the left.
    facts->setColumnStretch(2, 1);
    content->addLayout(facts);
    content->addStretch(1);
    // Hands body over to the scroll area. setWidget also turns on the body's background fill, so
    // switching the fill off has to come after it.
    scroll->setWidget(body);
    // The scroll area paints its content's background; the pane's surface shows through.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);

    stack->addWidget(new HLine(false, this));
    auto *buttonBar = new QWidget(this);
    buttonBar->setFixedHeight(48);
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->setSpacing(8);
    m_reveal = new OutlineButton(tr("Reveal (password)"), OutlineButtonStyle::panel(), buttonBar);
    m_keep = new OutlineButton(tr("Keep 1h"), OutlineButtonStyle::panel(), buttonBar);
    m_destroy = new OutlineButton(tr("Destroy now"), OutlineButtonStyle::panel().tinted(Theme::danger, 0.55), buttonBar);
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_keep);
    buttons->addStretch(1);
    buttons->addWidget(m_destroy);
    stack->addWidget(buttonBar);
    connect(m_reveal, &QAbstractButton::clicked, this, &SecretPreview::revealRequested);
    connect(m_keep, &QAbstractButton::clicked, this, &SecretPreview::keepRequested);
    connect(m_destroy, &QAbstractButton::clicked, this, &SecretPreview::destroyRequested);

    // Application names come in from the desktop entries after the first look.
    connect(&SourceAppLookup::shared(), &SourceAppLookup::applicationsChanged, this, &SecretPreview::rebuild);
    m_ticker = clock.createTimer(this);
    connect(m_ticker, &ClockTimer::timeout, this, &SecretPreview::tick);
    // Starts out masked. This also runs the first tick, so the ticker must already exist.
    setRevealed(std::nullopt, std::nullopt);
}

// Does not touch the reveal: a text shown for the previous clip stays until setRevealed is called.
void SecretPreview::setItem(const ClipItem &item)
{
    m_item = item;
    rebuild();
}

// Uses isHidden because isVisible is also false while a parent is hidden, which would report a
// revealed text as masked in a closed window.
bool SecretPreview::isRevealed() const
{
    return !m_revealedBlock->isHidden();
}

// The presence of a text decides, not its content, so an empty string also counts as revealed.
// Without a text the view drops its copy of the last one.
void SecretPreview::setRevealed(const std::optional<QString> &text, const std::optional<QDateTime> &until)
{
    if (text)
        m_revealedText->setSecret(*text);
    else
        m_revealedText->clear();
    // An end time without a text is ignored. A text without an end time is shown with no timer
    // line and stays until the next call.
    m_revealedUntil = text ? until : std::nullopt;
    m_revealedBlock->setVisible(text.has_value());
    m_revealTimer->setVisible(m_revealedUntil.has_value());
    m_maskedRow->setVisible(!text);
    m_reveal->setText(text ? tr("Hide") : tr("Reveal (password)"));
    // The two labels differ in width, so the button bar has to lay the button out again.
    m_reveal->updateGeometry();
    tick();
}

// A clip without an expiry gives 0, and so does one whose expiry has passed: 2,500 ms ahead gives
// 2.5, three seconds ago gives 0.
double SecretPreview::remainingSeconds(const ClipItem &item, const QDateTime &now)
{
    if (!item.expiresAt)
        return 0;
    return std::max(0.0, now.msecsTo(*item.expiresAt) / 1000.0);
}

// The lower limit of 1 also covers an expiry at or before the creation time, so the result can be
// divided by. A clip made at 12:00 that expires at 12:10 gives 600.
double SecretPreview::totalSeconds(const ClipItem &item)
{
    if (!item.expiresAt)
        return 1;
    return std::max(1.0, item.createdAt.msecsTo(*item.expiresAt) / 1000.0);
}

// With 29,200 ms left this gives 30 and with 1,000 ms it gives 1, but 999 ms gives 0, where
// rounding up alone would still give 1. A time already past gives 0 too.
qint64 SecretPreview::revealSecondsLeft(const QDateTime &until, const QDateTime &now)
{
    const double left = now.msecsTo(until) / 1000.0;
    return left < 1 ? 0 : static_cast<qint64>(std::ceil(left));
}

QString SecretPreview::titleText() const
{
    return m_title->text();
}

// Reads the labels' texts even while the masked row is hidden by a reveal.
QString SecretPreview::maskedLineText() const
{
    return m_prefix->text() + QStringLiteral("[bar]") + m_suffix->text();
}

QString SecretPreview::sourceText() const
{
    return m_sourceValue->text();
}

QString SecretPreview::statusText() const
{
    return m_status->text();
}

QString SecretPreview::revealTimerText() const
{
    return m_revealTimer->text();
}

// Runs for a new clip and again when application names arrive, so it must leave the reveal state
// alone.
void SecretPreview::rebuild()
{
    // An unknown application becomes an empty string, which leaves the source out of the header
    // line and shows a dash in the facts below.
    const QString source = sourceAppName(m_item.sourceBundle).value_or(QString());
    m_line->setLine({typeBadgeText(m_item), Theme::amber, {tr("%1 chars").arg(m_item.charCount)}, source,
                     clockTimeText(m_item.lastUsedAt, m_clock.timeZone())});

    // On one line as the clip's row draws it: the text before the hidden run shows also
    // when the run starts a line.
    const QString prefix = oneLineText(m_item.maskedPrefix.value_or(QString()));
    const QString suffix = m_item.maskedSuffix.value_or(QString());
    m_prefix->setText(prefix);
    // The row has no spacing, so with an empty end hidden the bar stands at the very edge of the
    // text.
    m_prefix->setVisible(!prefix.isEmpty());
    m_suffix->setText(suffix);
    m_suffix->setVisible(!suffix.isEmpty());

    // A clip without a rule gets the general title and no rule line.
    m_title->setText(m_item.ruleID ? localizedRuleName(*m_item.ruleID) : tr("Sensitive item"));
    m_rule->setText(m_item.ruleID ? tr("rule %1").arg(*m_item.ruleID) : QString());
    m_rule->setVisible(m_item.ruleID.has_value());
    m_sourceValue->setText(source.isEmpty() ? QStringLiteral("—") : source);
    // The ring and the Keep button only concern a clip that expires; without an expiry both are
    // hidden and the status says just that the clip is masked.
    m_ring->setVisible(m_item.expiresAt.has_value());
    m_keep->setVisible(m_item.expiresAt.has_value());
    tick();
}

// Reads the time once, so both countdowns are worked out from the same moment. It depends only on
// stored state and can be called at any time.
void SecretPreview::tick()
{
    const QDateTime now = m_clock.now();
    if (m_item.expiresAt) {
        const double remaining = remainingSeconds(m_item, now);
        const QString left = CountdownFormat::format(remaining);
        // The ring gets the time left and the whole span, for example 150 of 600 seconds.
        m_ring->setTime(remaining, totalSeconds(m_item));
        m_ring->setLabel(left);
        m_status->setText(tr("Self-destructs in %1. Never indexed, never synced.").arg(left));
    } else {
        m_status->setText(tr("Masked. Never indexed, never synced."));
    }
    // Without an end time the label keeps its old text, but setRevealed has hidden it by then.
    if (m_revealedUntil)
        m_revealTimer->setText(tr("Hides in %1 s").arg(revealSecondsLeft(*m_revealedUntil, now)));
    scheduleTick();
}

// The ticker stands still while the widget is hidden, so the texts may be old. The widget already
// counts as visible here, which lets scheduleTick start the timer again.
void SecretPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tick();
}

// The clip and the reveal's end stay stored, so the next show picks up both countdowns at their
// true values.
void SecretPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->stop();
}

// Decides afresh after each tick, so a new clip, a reveal or its end starts or stops the timer
// without code of its own. A clip without an expiry and with no timed reveal needs no timer.
void SecretPreview::scheduleTick()
{
    // Only what is seen is counted down.
    if (isVisible() && (m_item.expiresAt || m_revealedUntil))
        m_ticker->start(std::chrono::seconds(1));
    else
        m_ticker->stop();
}
