/*
 * Builds a row from a key tile, a prefix and suffix around a redaction bar, and a ring with its
 * countdown text. tick() does all the updating: it works out the time left from the clock, sets
 * the ring and the text from it, and starts the timer again only while the row is visible. Showing
 * the row sets this going and hiding it stops the timer.
 */
#include "onboarding/ProtectedRow.h"

#include "design/AccessibilityMerging.h"
#include "design/DesignStyle.h"
#include "design/RedactBar.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "onboarding/CardFrame.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "design/CountdownRing.h"
#include "display/CountdownFormat.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

// The row receives only the two visible ends of the key, never the part under the bar. The clock
// is kept by reference and must outlive the row; total is in seconds, like the time left.
ProtectedRow::ProtectedRow(const QString &prefix, const QString &suffix, const QString &ruleName,
                           const QDateTime &deadline, qreal total, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_deadline(deadline), m_clock(clock), m_timeline(clock.createTimer(this))
{
    // Heard as one element by its name; its parts are drawn, not read.
    AccessibilityMerging::merge(this, QAccessible::StaticText);
    setFixedHeight(36);
    setAccessibleName(tr("Sensitive item, %1").arg(ruleName));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(8);

    auto *tile = new CardFrame({5, Theme::fillSoft, 1, std::nullopt, 1, false});
    tile->setFixedSize(22, 22);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto *key = new SymbolView(Symbol::keyFill, 10, Theme::amber);
    key->setInset(0.5);
    tileLayout->addWidget(key, 0, Qt::AlignCenter);
    row->addWidget(tile);

    const QFont mono = DesignStyle::font(12, QFont::Normal, true);
    // No spacing, and labels of fixed size, so prefix, bar and suffix read as one string.
    auto *masked = new QHBoxLayout;
    masked->setSpacing(0);
    auto *prefixLabel = new ThemedLabel(prefix, mono, Theme::ink);
    auto *suffixLabel = new ThemedLabel(suffix, mono, Theme::ink);
    for (ThemedLabel *label : {prefixLabel, suffixLabel})
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    masked->addWidget(prefixLabel);
    masked->addWidget(new RedactBar(40, 12, 3), 0, Qt::AlignVCenter);
    masked->addWidget(suffixLabel);
    row->addLayout(masked);
    row->addStretch(1);

    m_ring = new CountdownRing(16);
    m_ring->setLineWidth(2);
    // Stores the full duration in the ring; tick() reads it back from there, so this comes before
    // the first tick.
    m_ring->setTime(total, total);
    row->addWidget(m_ring);
    row->addSpacing(6 - row->spacing());
    m_time = new ThemedLabel(QString(), DesignStyle::font(11, QFont::Normal, true), Theme::amber);
    row->addWidget(m_time);

    connect(m_timeline, &ClockTimer::timeout, this, &ProtectedRow::tick);
    // Fills in the time before the row is first shown. The row is not visible yet, so no timer
    // starts.
    tick();
}

QString ProtectedRow::countdownText() const
{
    return m_time->text();
}

void ProtectedRow::tick()
{
    // 90,500 ms to go gives 90.5 s. Past the deadline the span is negative and becomes 0, and an
    // invalid deadline also gives 0.
    const qreal left = m_clock.now().msecsTo(m_deadline) / 1000.0;
    m_remaining = std::isfinite(left) && left > 0 ? left : 0;
    m_ring->setTime(m_remaining, m_ring->total());
    m_time->setText(CountdownFormat::format(m_remaining));
    // Each tick asks for the next, so one that finds the row hidden ends the chain. It goes on at
    // 0 while the row is shown.
    if (isVisible())
        m_timeline->start(250ms);
}

// The row already counts as visible here, so tick() both catches up on the time spent hidden and
// starts the timer.
void ProtectedRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tick();
}

void ProtectedRow::hideEvent(QHideEvent *event)
{
    m_timeline->stop();
    QWidget::hideEvent(event);
}

void ProtectedRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesignStyle::color(Theme::hairline), 1));
    p.setBrush(DesignStyle::color(Theme::surface));
    // The half-pixel inset puts the 1-wide outline on whole pixels; on the bare edge its outer
    // half would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
}
