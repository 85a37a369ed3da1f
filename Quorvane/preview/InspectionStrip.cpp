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
#include <QLocale>
#include <QVBoxLayout>

InspectionStrip::InspectionStrip(const Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 14, 16, 14);
    stack->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_line = new StripLineView(this);
    first->addWidget(m_line, 1);
    m_wrapButton = new SymbolButton(Symbol::textJustifyLeft, 11, Theme::inkTertiary, this);
    m_wrapButton->setToolTip(tr("Wrap lines (Alt+Z)"));
    m_wrapButton->setAccessibleName(tr("Wrap lines"));
    connect(m_wrapButton, &QAbstractButton::clicked, this, &InspectionStrip::wrapToggled);
    first->addWidget(m_wrapButton);
    stack->addLayout(first);

    m_chips = new FactChipRow([this] { return currentChips(); }, this);
    stack->addWidget(m_chips);
    connect(m_chips, &FactChipRow::drawn, this, &InspectionStrip::scheduleExpiryRedraw);

    m_expiryTimer = clock.createTimer(this);
    connect(m_expiryTimer, &ClockTimer::timeout, m_chips, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWrapPreview(true);
    // The source application's name comes in from the background on the first look.
    connect(&SourceAppLookup::shared(), &SourceAppLookup::applicationsChanged, this, &InspectionStrip::refresh);
}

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
    m_wrapButton->setVisible(m_item.kind != ClipDisplayKind::image);
    m_chips->setVisible(!currentChips().isEmpty());
    m_chips->update();
}

void InspectionStrip::scheduleExpiryRedraw()
{
    const auto &jwt = m_item.inspection ? m_item.inspection->jwt : std::nullopt;
    if (!jwt || !jwt->expiry || m_item.inspection->kind != ContentKind::jwt) {
        m_expiryTimer->stop();
        return;
    }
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
    line.source = sourceAppName(item.sourceBundle).value_or(QString());
    line.time = clockTimeText(item.lastUsedAt, timeZone);
    return line;
}

QList<FactChip> InspectionStrip::factChips(const ClipItem &item, TimestampZone zone, const QDateTime &now)
{
    using Tone = TagChip::Tone;
    QList<FactChip> chips;
    if (!item.inspection) {
        if (item.kind == ClipDisplayKind::image && item.imageDimensions)
            chips.append({*item.imageDimensions, Tone::neutral});
        return chips;
    }
    const ContentInspection &inspection = *item.inspection;
    switch (inspection.kind.value()) {
    case ContentKind::json:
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
    chips.append({QStringLiteral("UTF-8"), Tone::neutral});
    if (item.isTruncated)
        chips.append({tr("first %1 chars").arg(QLocale().toString(ClipItem::previewCharacterLimit)), Tone::neutral});
    return chips;
}

QString InspectionStrip::imagePixelSizeText(QSize size)
{
    return QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
}
