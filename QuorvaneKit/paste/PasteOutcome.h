#pragma once

#include <QLatin1StringView>

// How a paste ended.
enum class PasteOutcome {
    pasted,     // written, and the paste keystroke posted to the target
    copiedOnly, // written; no keystroke (not trusted, or the target could not take it)
    failed,     // nothing could be written; the pasteboard was left as it was
};

inline QLatin1StringView rawValue(PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::pasted:
        return QLatin1StringView("pasted");
    case PasteOutcome::copiedOnly:
        return QLatin1StringView("copiedOnly");
    case PasteOutcome::failed:
        return QLatin1StringView("failed");
    }
    return {};
}
