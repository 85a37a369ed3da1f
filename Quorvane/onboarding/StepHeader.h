#pragma once

#include <QWidget>

class ThemedLabel;

// The heading that opens a step: a small upper-cased eyebrow, the title and, where the
// step has one, a paragraph that wraps.
class StepHeader final : public QWidget
{
    Q_OBJECT

public:
    StepHeader(const QString &eyebrow, const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    ThemedLabel *eyebrowLabel() const { return m_eyebrow; }
    ThemedLabel *titleLabel() const { return m_title; }
    // None when the header has no subtitle.
    ThemedLabel *subtitleLabel() const { return m_subtitle; }

private:
    ThemedLabel *m_eyebrow;
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle = nullptr;
};
