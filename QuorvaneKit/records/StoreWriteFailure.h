#pragma once

#include "records/DatabaseError.h"

#include <QString>

// A queued store write that failed: which operation, and why.
struct StoreWriteFailure
{
    QString operation; // such as "deleteClip"
    DatabaseError error;

    bool operator==(const StoreWriteFailure &) const = default;
};
