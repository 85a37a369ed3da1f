#pragma once

#include <QString>

// How many stored clips came from one source application.
struct SourceAppCount {
    QString bundle; // bundle identifier, stored as the source gave it
    qint64 count = 0;

    bool operator==(const SourceAppCount &) const = default;
};
