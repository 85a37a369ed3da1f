#pragma once

#include <QWidget>

class ThemedLabel;

// One check-marked line of text that wraps under itself.
class Bullet final : public QWidget
{
    Q_OBJECT

public:
    explicit Bullet(const QString &text, QWidget *parent = nullptr);

    ThemedLabel *label() const { return m_label; }

private:
    ThemedLabel *m_label;
};
