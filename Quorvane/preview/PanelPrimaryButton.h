#pragma once

#include <QAbstractButton>

// The panel's filled accent button: the title in 13 px semibold, an optional key hint
// after it, 30 px high on an accent rounded rectangle. Dimmed while pressed or disabled.
class PanelPrimaryButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PanelPrimaryButton(const QString &title, const QString &keys = {}, QWidget *parent = nullptr);

    QString keys() const { return m_keys; }
    void setKeys(const QString &keys);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_keys;
};
