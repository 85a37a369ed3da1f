#pragma once

#include "shell/Theme.h"
#include "shell/ThemeColor.h"

#include <QAbstractButton>

// The panel's secondary button: the title in 13 px medium and an optional key hint in
// the tint colour, 30 px high inside a 1 px rounded outline; the whole shape takes clicks.
// Ordinary actions use ink on the stroke colour, a destructive one danger on danger at 55 %.
class PanelOutlineButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PanelOutlineButton(const QString &title, const QString &keys = {}, QWidget *parent = nullptr);

    QString keys() const { return m_keys; }
    void setKeys(const QString &keys);
    ThemeColor tint() const { return m_tint; }
    void setTint(const ThemeColor &tint);
    // The outline: a theme colour at an opacity.
    void setStroke(const ThemeColor &stroke, qreal opacity = 1.0);

    QSize sizeHint() const override;
    // Squeezed, the button gives up its key hint first.
    QSize minimumSizeHint() const override;
    // The size with `keys` as the hint, whatever the current one.
    QSize sizeHintWith(const QString &keys) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_keys;
    ThemeColor m_tint = Theme::ink;
    ThemeColor m_stroke = Theme::stroke;
    qreal m_strokeOpacity = 1.0;
};
