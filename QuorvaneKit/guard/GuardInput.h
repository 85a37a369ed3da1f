#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The guard engine's question about one clipboard change.
struct GuardInput {
    // Type identifiers of the change ("public.utf8-plain-text", marker types, ...).
    QStringList types;
    // The text to scan; empty when there is none.
    QString text;
    // The application that was frontmost when the change was seen.
    std::optional<QString> sourceBundleID;
    // The capture's kind of the content; only "file" is looked at.
    std::optional<QString> kind;

    bool operator==(const GuardInput &) const = default;

    // From a captured clip (anything with types, text, sourceBundleID and kind), so the
    // guard needs nothing of the capture library.
    template <typename Captured>
    static GuardInput fromCaptured(const Captured &clip)
    {
        return GuardInput{clip.types, clip.text, clip.sourceBundleID, std::optional<QString>(clip.kind)};
    }
};
