#pragma once

#include "design/Symbol.h"
#include "panel/RailFilter.h"

#include <QAbstractButton>

// One button of the type rail: the filter's symbol over its count of clips.
class RailButton final : public QAbstractButton
{
    Q_OBJECT

public:
    RailButton(RailFilter filter, QWidget *parent = nullptr);

    RailFilter filter() const { return m_filter; }
    void setState(bool selected, qint64 count);
    bool isSelected() const { return m_selected; }
    qint64 count() const { return m_count; }
    QSize sizeHint() const override { return {34, 40}; }

    static Symbol symbol(RailFilter filter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RailFilter m_filter;
    bool m_selected = false;
    qint64 m_count = 0;
};
