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
    // Squeezed, the button gives up its key hint first.
    QSize minimumSizeHint() const override;
    // The size with `keys` as the hint, whatever the current one.
    QSize sizeHintWith(const QString &keys) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_keys;
};
