#pragma once

#include "onboarding/OnboardingModel.h"

#include <QWidget>

class MonoTag;
class PrimaryButton;
class OutlineButton;
class ProtectedRow;
class QVBoxLayout;
class SampleKeyText;
class StepHeader;

// Step 4: the secret guard at work on the sample key. The key card offers the key to
// copy; the detection card shows what the guard did with it: waiting, caught and
// counting down (masked, with the rule's name), destroyed. Everything follows the model.
class DemoStep final : public QWidget
{
    Q_OBJECT

public:
    explicit DemoStep(OnboardingModel &model, QWidget *parent = nullptr);

    StepHeader *header() const { return m_header; }
    SampleKeyText *keyText() const { return m_keyText; }
    PrimaryButton *copyButton() const { return m_copy; }
    MonoTag *blockedTag() const { return m_blocked; }
    // Present only while waiting with the fallback offered.
    OutlineButton *feedButton() const { return m_feed; }
    // Present only while the key is counted down.
    ProtectedRow *protectedRow() const { return m_protected; }
    // The texts of the phase block, top to bottom.
    QStringList phaseTexts() const;

private:
    void showHeader();
    void showPhase();
    void showCopyState();

    OnboardingModel &m_model;
    QVBoxLayout *m_headerSlot;
    StepHeader *m_header = nullptr;
    SampleKeyText *m_keyText;
    PrimaryButton *m_copy;
    MonoTag *m_blocked;
    QWidget *m_phaseBlock = nullptr;
    QVBoxLayout *m_detection;
    OutlineButton *m_feed = nullptr;
    ProtectedRow *m_protected = nullptr;
    std::optional<bool> m_headerForDestroyed;
};
