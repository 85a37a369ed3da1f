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

    ThemedLabel *titleLabel() const { return m_title; }

private:
    ThemedLabel *m_title;
};
