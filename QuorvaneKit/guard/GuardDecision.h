#pragma once

#include "guard/DropReason.h"
#include "guard/GuardInput.h"
#include "guard/GuardLogEntry.h"
#include "guard/SecretMatch.h"

#include <QDateTime>
#include <QList>

// The guard engine's answer for one change.
struct GuardDecision {
    enum class Case {
        drop,           // store nothing
        storeSensitive, // store as sensitive, destroyed at expiresAt, masked with matches
        storeMasked,    // store as sensitive without expiry, masked with matches
        store,          // store as a normal clip
    };

    Case kind = Case::store;
    DropReason reason;          // drop only
    QDateTime expiresAt;        // storeSensitive only
    QList<SecretMatch> matches; // storeSensitive and storeMasked, in text order

    bool operator==(const GuardDecision &) const = default;

    static GuardDecision drop(const DropReason &reason) { return {Case::drop, reason, {}, {}}; }
    static GuardDecision storeSensitive(const QDateTime &expiresAt, const QList<SecretMatch> &matches)
    {
        return {Case::storeSensitive, {}, expiresAt, matches};
    }
    static GuardDecision storeMasked(const QList<SecretMatch> &matches) { return {Case::storeMasked, {}, {}, matches}; }
    static GuardDecision store() { return {}; }

    // The guard-log entries of this decision on the given input, stamped with the given
    // date: one for a drop (its reason's code), one "otp" for a self-destructing one-time
    // code, one per match for a caught secret, none otherwise.
    QList<GuardLogEntry> logEntries(const GuardInput &input, const QDateTime &date) const;
};
