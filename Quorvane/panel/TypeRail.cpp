/*
 * Stacks one button per filter and mirrors the model's selection and counts on them. A click only
 * changes the model; the buttons follow through its signals.
 */
#include "panel/TypeRail.h"

#include "panel/PanelViewModel.h"
#include "panel/RailButton.h"

#include <QVBoxLayout>

TypeRail::TypeRail(PanelViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedWidth(railWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 8, 0, 8);
    stack->setSpacing(2);
    for (RailFilter filter : RailFilters::allCases()) {
        auto *button = new RailButton(filter, this);
        // Also when already selected: the list is rebuilt with the selection reset.
        connect(button, &QAbstractButton::clicked, this, [this, filter] { m_model.setRailFilter(filter); });
        m_buttons.insert(filter, button);
        // The stretch goes in just before the guarded button and takes up the spare height, which
        // pushes that button to the bottom, apart from the others.
        if (filter == RailFilter::guarded)
            stack->addStretch(1);
        stack->addWidget(button, 0, Qt::AlignHCenter);
    }
    connect(&model, &PanelViewModel::railFilterChanged, this, &TypeRail::refresh);
    connect(&model, &PanelViewModel::railCountsChanged, this, &TypeRail::refresh);
    refresh();
}

// Updates every button on either signal; a filter without an entry in the counts shows 0.
void TypeRail::refresh()
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setState(m_model.railFilter() == it.key(), m_model.railCounts().value(it.key(), 0));
}
