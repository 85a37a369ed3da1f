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
    // Short of room a chip keeps the start of its text ("app:" and more) and an ellipsis.
    static constexpr int minimumCharacters = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn at the chip's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FilterToken m_token;
};
