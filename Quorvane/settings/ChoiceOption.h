#pragma once

#include <QString>
#include <QVariant>

// One choice of a segmented control or a retention track: the value it stands for and
// its label.
struct ChoiceOption {
    QVariant value;
    QString label;

    bool operator==(const ChoiceOption &) const = default;
};
