#pragma once

#include "display/ClipItem.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class Clock;
class ClockTimer;
class CountdownRing;
class ThemedLabel;
class OutlineButton;
class QGridLayout;
class QVBoxLayout;
class RevealedTextView;
class StripLineView;

// The preview of a protected clip. It never shows the secret by default: the masked
// preview's visible ends around a redaction bar, the rule that caught it, the
// self-destruct countdown and how the clip is kept. The plain text appears only while
// the owner hands it in after a reveal, painted where nothing can select it or read it
// aloud, with the seconds until it hides again. Both countdowns are redrawn once a
// second from the clock.
class SecretPreview final : public QWidget
{
    Q_OBJECT

public:
    explicit SecretPreview(const Clock &clock, QWidget *parent = nullptr);

    void setItem(const ClipItem &item);
    // The revealed plain text and the end of its window; none hides it.
    void setRevealed(const std::optional<QString> &text, const std::optional<QDateTime> &until);

    const ClipItem &item() const { return m_item; }
    bool isRevealed() const;

    // What the countdown shows at `now`: seconds left (never below 0) and the whole
    // countdown (never below 1).
    static double remainingSeconds(const ClipItem &item, const QDateTime &now);
    static double totalSeconds(const ClipItem &item);
    // Seconds until the reveal ends, rounded up; 0 below one second.
    static qint64 revealSecondsLeft(const QDateTime &until, const QDateTime &now);

    // The texts as shown, for tests and the gallery.
    QString titleText() const;
    QString statusText() const;
    // The visible ends of the masked line around "[bar]", and the source fact.
    QString maskedLineText() const;
    QString sourceText() const;
    QString revealTimerText() const;
    OutlineButton *revealButton() const { return m_reveal; }
    OutlineButton *keepButton() const { return m_keep; }
    OutlineButton *destroyButton() const { return m_destroy; }

signals:
    void revealRequested();
    void keepRequested();
    void destroyRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void tick();
    void scheduleTick();

    const Clock &m_clock;
    ClipItem m_item;
    std::optional<QDateTime> m_revealedUntil;
    ClockTimer *m_ticker = nullptr;

    StripLineView *m_line = nullptr;
    ThemedLabel *m_prefix = nullptr;
    ThemedLabel *m_suffix = nullptr;
    QWidget *m_maskedRow = nullptr;
    QWidget *m_revealedBlock = nullptr;
    RevealedTextView *m_revealedText = nullptr;
    ThemedLabel *m_revealTimer = nullptr;
    CountdownRing *m_ring = nullptr;
    ThemedLabel *m_title = nullptr;
    ThemedLabel *m_rule = nullptr;
    ThemedLabel *m_status = nullptr;
    ThemedLabel *m_sourceValue = nullptr;
    OutlineButton *m_reveal = nullptr;
    OutlineButton *m_keep = nullptr;
    OutlineButton *m_destroy = nullptr;
};
