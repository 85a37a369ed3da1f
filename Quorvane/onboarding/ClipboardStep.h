#pragma once

#include "onboarding/OnboardingModel.h"

#include <QWidget>

class CardFrame;
class ThemedLabel;

// Step 2: why the clipboard is read, and the state of access to it, which follows the
// model in place.
class ClipboardStep final : public QWidget
{
    Q_OBJECT

public:
    explicit ClipboardStep(OnboardingModel &model, QWidget *parent = nullptr);

    // None while nothing has been checked.
    CardFrame *statusCard() const { return m_card; }
    QString statusMessage() const;

private:
    void showResult();

    OnboardingModel &m_model;
    CardFrame *m_card = nullptr;
    ThemedLabel *m_message = nullptr;
};
