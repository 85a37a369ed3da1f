#pragma once

#include "preferences/PanelPositionChoice.h"

#include <QAbstractButton>

// One choice of where the panel opens: a miniature screen with the panel drawn where it
// would appear, and the choice's name. Checked means it is the chosen position.
class PositionCard final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PositionCard(PanelPositionChoice position, QWidget *parent = nullptr);

    PanelPositionChoice position() const { return m_position; }
    static QString label(PanelPositionChoice position);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    PanelPositionChoice m_position;
};
