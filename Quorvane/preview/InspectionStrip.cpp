/*
 * Builds a clip's two-row head and keeps it current. The setters for item, image size and zone
 * store their value and call refresh, which pushes the summary line and decides whether the wrap
 * button and chip row are visible. The chip row pulls its chips through a callback while painting,
 * then emits drawn, which sets the expiry timer; the timeout repaints the row, so one paint
 * arranges the next. The static summaryLine and factChips get the clock's zone and time as
 * arguments.
 */
#include "preview/InspectionStrip.h"

#include "design/SymbolButton.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "preview/FactChipRow.h"
#include "preview/PanelDisplayHelpers.h"
#include "preview/StripLineView.h"
#include "display/SourceAppLookup.h"
#include "transforms/TimestampTransforms.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace {

constexpr int padding = 16;

// The first row: the summary line from the leading edge, then the wrap button, with the
// strip's padding behind it. The line always gets the width its badge, sizes and time
// need (only its source gives way); on a row too narrow for that the padding, and then
// the button's place, give way instead, the button moving past the trailing edge.
class FirstRowLayout final : public QLayout
{
public:
    // The layout owns the two items it wraps around the widgets and deletes them in its
    // destructor; the widgets stay with their parent.
    FirstRowLayout(QWidget *line, QWidget *button)
    {
        setSpacing(8);
        addChildWidget(line);
        addChildWidget(button);
        m_items = {new QWidgetItem(line), new QWidgetItem(button)};
    }
    ~FirstRowLayout() override { qDeleteAll(m_items); }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // Answers null past the end, which is how QLayout's own walks over the items know to stop.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    // The caller takes ownership of the item, since the destructor no longer sees it.
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    QSize sizeHint() const override { return measure(&QLayoutItem::sizeHint); }
    QSize minimumSize() const override { return measure(&QLayoutItem::minimumSize); }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // A child widget deleted on its own takes its item out of the row.
        QLayoutItem *line = itemAt(0);
        QLayoutItem *button = itemAt(1);
        if (!line || !button)
            return;
        // A hidden button takes its spacing with it, so the line gains both. In a 400 px row a 20
        // px button makes this 28, and the line gets 400 - 28 - 16 = 356. If the line's minimum is
        // 380, it gets 380 and the button starts at 388, ending 8 px past the edge.
        const int trailing = button->isEmpty() ? 0 : spacing() + button->sizeHint().width();
        const int lineWidth = std::max(line->minimumSize().width(), rect.width() - trailing - padding);
        const auto centred = [&](int x, int width, int height) {
            return QRect(x, rect.top() + (rect.height() - height) / 2, width, height);
        };
        line->setGeometry(centred(rect.left(), lineWidth, line->sizeHint().height()));
        if (!button->isEmpty()) {
            const QSize size = button->sizeHint();
            button->setGeometry(centred(rect.left() + lineWidth + spacing(), size.width(), size.height()));
        }
    }

private:
    // Serves both size queries through a member pointer, so hint and minimum add up alike: widths
    // of 300 and 20 give 16 + 300 + 8 + 20 = 344. The height is that of the tallest visible item.
    QSize measure(QSize (QLayoutItem::*size)() const) const
    {
        QSize total(padding, 0);
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const QSize one = (item->*size)();
            total.rwidth() += one.width() + (item == m_items.first() ? 0 : spacing());
            total.rheight() = std::max(total.height(), one.height());
        }
        return total;
    }

    QList<QLayoutItem *> m_items;
};

} // namespace

// The clock is held by reference and must outlive the strip. The line, button and chip row are
// children of the strip, which deletes them.
InspectionStrip::InspectionStrip(const Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    // The trailing padding is each row's own: the first row's may give way.
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, 14, 0, 14);
    stack->setSpacing(8);

    m_line = new StripLineView(this);
    m_wrapButton = new SymbolButton(Symbol::textJustifyLeft, 11, Theme::inkTertiary, this);
    m_wrapButton->setToolTip(tr("Wrap lines (Alt+Z)"));
    m_wrapButton->setAccessibleName(tr("Wrap lines"));
    // A click only passes the signal on. The symbol and m_wrap stay as they are until
    // setWrapPreview is called.
    connect(m_wrapButton, &QAbstractButton::clicked, this, &InspectionStrip::wrapToggled);
    stack->addLayout(new FirstRowLayout(m_line, m_wrapButton));

    // The callback runs inside the row's paint, so it reads the item, zone and clock as they are
    // at that moment.
    m_chips = new FactChipRow([this] { return currentChips(); }, this);
    auto *second = new QHBoxLayout;
    second->setContentsMargins(0, 0, padding, 0);
    second->addWidget(m_chips);
    stack->addLayout(second);
    // The signal comes with every paint of the row, even with unchanged chips, so the timer is set
    // again after each timeout's repaint.
    connect(m_chips, &FactChipRow::drawn, this, &InspectionStrip::scheduleExpiryRedraw);

    m_expiryTimer = clock.createTimer(this);
    connect(m_expiryTimer, &ClockTimer::timeout, m_chips, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_wrap is already true, but this call also gives the button its first symbol and
    // description, so setWrapPreview must not skip equal values.
    setWrapPreview(true);
    // The source application's name comes in from the background on the first look.
    connect(&SourceAppLookup::shared(), &SourceAppLookup::applicationsChanged, this, &InspectionStrip::refresh);
}

// No comparison with the old item: a new one always refreshes. The image size is kept, so it has
// to be set separately when the clip changes.
void InspectionStrip::setItem(const ClipItem &item)
{
    m_item = item;
    refresh();
}

void InspectionStrip::setPreviewImageSize(std::optional<QSize> size)
{
    if (m_imageSize == size)
        return;
    m_imageSize = size;
    refresh();
}

void InspectionStrip::setWrapPreview(bool wrap)
{
    m_wrap = wrap;
    m_wrapButton->setSymbol(wrap ? Symbol::textJustifyLeft : Symbol::arrowLeftAndRight);
    // A plain widget has no accessible value; the description carries it.
    m_wrapButton->setAccessibleDescription(wrap ? tr("On") : tr("Off"));
}

void InspectionStrip::setTimestampZone(TimestampZone zone)
{
    if (m_zone == zone)
        return;
    m_zone = zone;
    refresh();
}

StripLine InspectionStrip::currentLine() const
{
    return summaryLine(m_item, m_imageSize, m_clock.timeZone());
}

QList<FactChip> InspectionStrip::currentChips() const
{
    return factChips(m_item, m_zone, m_clock.now());
}

void InspectionStrip::refresh()
{
    m_line->setLine(currentLine());
    // Hiding the button makes its layout item empty, and the first row then gives its place to the
    // summary line.
    m_wrapButton->setVisible(m_item.kind != ClipDisplayKind::image);
    // Visibility is settled here and not in the row's paint, because a hidden row is not painted
    // and could not show itself again.
    m_chips->setVisible(!currentChips().isEmpty());
    m_chips->update();
}

void InspectionStrip::scheduleExpiryRedraw()
{
    // The conditional yields a temporary optional, which the const reference keeps alive to the
    // end of the method. It is empty when the item has no inspection, so the test below returns
    // before reading the kind.
    const auto &jwt = m_item.inspection ? m_item.inspection->jwt : std::nullopt;
    if (!jwt || !jwt->expiry || m_item.inspection->kind != ContentKind::jwt) {
        m_expiryTimer->stop();
        return;
    }
    // With 150 s left the timer is set to 60 s, then 60 s, then the last 30 s; the repaint after
    // that finds nothing left, shows the token as expired and stops the timer.
    const qint64 left = m_clock.now().msecsTo(*jwt->expiry);
    if (left <= 0) {
        m_expiryTimer->stop();
        return;
    }
    // The age text moves at most once a minute; the expiry itself is caught on time.
    m_expiryTimer->start(std::chrono::milliseconds(std::clamp<qint64>(left, 1, 60'000)));
}

StripLine InspectionStrip::summaryLine(const ClipItem &item, std::optional<QSize> previewImageSize,
                                       const QTimeZone &timeZone)
{
    // For an image, the loaded picture's size wins over the one stored with the item, which serves
    // until then. For other kinds the inspection's line count wins over the item's own, and a
    // count below 2 is left out.
    StripLine line;
    line.type = typeBadgeText(item);
    line.typeColor = typeColor(item);
    if (item.kind == ClipDisplayKind::image) {
        if (previewImageSize)
            line.details << imagePixelSizeText(*previewImageSize);
        else if (item.imageDimensions)
            line.details << *item.imageDimensions;
    } else {
        line.details << formatByteCount(item.byteCount);
        const qint64 lines = item.inspection ? item.inspection->lineCount : item.lineCount;
        if (lines >= 2)
            line.details << tr("%1 lines").arg(lines);
    }
    // An unknown source gives an empty string; the applicationsChanged connection builds the line
    // again once names arrive.
    line.source = sourceAppName(item.sourceBundle).value_or(QString());
    line.time = clockTimeText(item.lastUsedAt, timeZone);
    return line;
}

QList<FactChip> InspectionStrip::factChips(const ClipItem &item, TimestampZone zone, const QDateTime &now)
{
    using Tone = TagChip::Tone;
    QList<FactChip> chips;
    // Without an inspection only an image with known dimensions has a chip; other items return an
    // empty list, which hides the row.
    if (!item.inspection) {
        if (item.kind == ClipDisplayKind::image && item.imageDimensions)
            chips.append({*item.imageDimensions, Tone::neutral});
        return chips;
    }
    const ContentInspection &inspection = *item.inspection;
    switch (inspection.kind.value()) {
    case ContentKind::json:
        // Validity has three states: true gives the teal chip, false the red one, and an absent
        // value gives neither.
        if (inspection.json) {
            if (inspection.json->isValid)
                chips.append(*inspection.json->isValid ? FactChip{tr("JSON ✓ valid"), Tone::teal}
                                                       : FactChip{tr("JSON ✗ invalid"), Tone::danger});
            // Only a JSON that was read whole has a count; one too large to read, or
            // not valid, carries a stand-in 0 that would be a wrong fact.
            const auto &top = inspection.json->topLevel;
            if (top && inspection.json->isValid == true) {
                chips.append({top->kind == JSONTopLevel::Case::object ? tr("object · %1 keys").arg(top->count)
                                                                      : tr("array · %1 items").arg(top->count),
                              Tone::neutral});
            }
        }
        break;
    case ContentKind::jwt:
        chips.append({tr("JWT ✓ valid"), Tone::teal});
        if (inspection.jwt) {
            // Judged now, not when the clip was inspected: a token that has since
            // expired reads "expired".
            if (const auto &expiry = inspection.jwt->expiry) {
                // Milliseconds become seconds for formatAge: 90,000 ms is passed as 90. The exact
                // moment of expiry counts as expired, matching the test that stops the timer.
                const double left = now.msecsTo(*expiry) / 1000.0;
                chips.append({left <= 0 ? tr("expired") : tr("exp in %1").arg(formatAge(left)), Tone::amber});
            }
            if (inspection.jwt->algorithm)
                chips.append({*inspection.jwt->algorithm, Tone::neutral});
        }
        break;
    case ContentKind::url:
        if (inspection.host)
            chips.append({*inspection.host, Tone::neutral});
        break;
    case ContentKind::timestamp:
        if (inspection.timestamp)
            chips.append({TimestampFormat::isoString(*inspection.timestamp, zone, false), Tone::neutral});
        break;
    case ContentKind::color:
        if (const auto &c = inspection.color)
            chips.append({QStringLiteral("rgb(%1, %2, %3)").arg(c->red).arg(c->green).arg(c->blue), Tone::neutral});
        break;
    default:
        break;
    }
    // Reached from every case of the switch, so an inspected item has at least this chip and its
    // row stays visible.
    chips.append({QStringLiteral("UTF-8"), Tone::neutral});
    if (item.isTruncated)
        chips.append({tr("first %1 chars").arg(QLocale().toString(ClipItem::previewCharacterLimit)), Tone::neutral});
    return chips;
}

QString InspectionStrip::imagePixelSizeText(QSize size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}
