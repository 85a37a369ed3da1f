#pragma once

#include "design/ThemedLabel.h"

// A small upper-case caption over a group of rows.
class SectionLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit SectionLabel(const QString &text, QWidget *parent = nullptr);
};
