#pragma once

#include "panel/RailFilter.h"

#include <QHash>
#include <QWidget>

class PanelViewModel;
class RailButton;

// The column of filter buttons at the panel's left edge, the guarded filter set apart
// at the bottom.
class TypeRail final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int railWidth = 44;

    explicit TypeRail(PanelViewModel &model, QWidget *parent = nullptr);

    RailButton *button(RailFilter filter) const { return m_buttons.value(filter); }

private:
    void refresh();

    PanelViewModel &m_model;
    QHash<RailFilter, RailButton *> m_buttons;
};
