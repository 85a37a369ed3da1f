#pragma once

#include "panel/FilterToken.h"

#include <QAbstractButton>

// One filter chip of the search row: its text form on an accent capsule; a click
// removes it.
class FilterChip final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit FilterChip(const FilterToken &token, QWidget *parent = nullptr);

    const FilterToken &token() const { return m_token; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FilterToken m_token;
};
