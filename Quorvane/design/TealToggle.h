#pragma once

#include "design/DesignStyle.h"

#include <QAbstractButton>

class QVariantAnimation;

// The on/off switch of the settings pages: a 36 by 22 capsule, teal when on, with a
// white knob that slides over in 0.12 s, followed by the toggle's label. Space, a
// click or a screen reader's Toggle or Press clicks it; toggled() reports the new state.
class TealToggle final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TealToggle(const QString &label = {}, QWidget *parent = nullptr);

    void setLabelStyle(const QFont &font, ThemeColor color);
    // The knob's travel, 0 at the off end and 1 at the on end.
    qreal knobPosition() const { return m_knob; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;

private:
    void moveKnob(bool animated);
    void describe();

    QFont m_labelFont;
    ThemeColor m_labelColor = Theme::inkSecondary;
    qreal m_knob = 0;
    QVariantAnimation *m_animation;
};
