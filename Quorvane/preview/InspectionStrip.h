#pragma once

#include "preview/FactChip.h"
#include "preview/StripLine.h"
#include "display/ClipItem.h"
#include "transforms/TimestampZone.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class Clock;
class ClockTimer;
class FactChipRow;
class StripLineView;
class SymbolButton;

// The head of an ordinary clip's preview: the summary line with the wrap button, and
// the chips of what the classifier found in the text (JSON shape, JWT expiry, host,
// date, colour, encoding, truncation). Everything is derived from the values it is
// given; the one fact that depends on the time, a JWT's expiry, is judged against the
// clock whenever the chips are drawn, and redrawn while the token is shown.
class InspectionStrip final : public QWidget
{
    Q_OBJECT

public:
    explicit InspectionStrip(const Clock &clock, QWidget *parent = nullptr);

    void setItem(const ClipItem &item);
    // The decoded image's pixel size once the image is loaded.
    void setPreviewImageSize(std::optional<QSize> size);
    void setWrapPreview(bool wrap);
    // The zone of the timestamp fact (the settings' choice; local without settings).
    void setTimestampZone(TimestampZone zone);

    const ClipItem &item() const { return m_item; }
    bool wrapPreview() const { return m_wrap; }
    StripLine currentLine() const;
    QList<FactChip> currentChips() const;
    SymbolButton *wrapButton() const { return m_wrapButton; }

    static StripLine summaryLine(const ClipItem &item, std::optional<QSize> previewImageSize,
                                 const QTimeZone &timeZone);
    static QList<FactChip> factChips(const ClipItem &item, TimestampZone zone, const QDateTime &now);
    // "1920×1080".
    static QString imagePixelSizeText(QSize size);

signals:
    // The wrap button was pressed; the owner flips the preview's wrapping.
    void wrapToggled();

private:
    void refresh();
    void scheduleExpiryRedraw();

    const Clock &m_clock;
    ClipItem m_item;
    std::optional<QSize> m_imageSize;
    bool m_wrap = true;
    TimestampZone m_zone = TimestampZone::local;
    StripLineView *m_line = nullptr;
    SymbolButton *m_wrapButton = nullptr;
    FactChipRow *m_chips = nullptr;
    ClockTimer *m_expiryTimer = nullptr;
};
