#pragma once

#include "design/DesignStyle.h"

#include <QWidget>

#include <optional>

// A rounded box that the walkthrough's cards, chips and rows sit on: an optional fill
// and a 1-pixel border inside its edge, solid or dashed. Holds its content in a layout
// of its own.
class CardFrame final : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        qreal radius = 10;
        std::optional<ThemeColor> fill;
        qreal fillOpacity = 1;
        std::optional<ThemeColor> border;
        qreal borderOpacity = 1;
        bool dashed = false;
    };

    explicit CardFrame(Look look, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
