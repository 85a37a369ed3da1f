#pragma once

#include <QString>

// The application that owns the pasteboard did not deliver what it announced: it did
// not answer in time, or it went away during the read; or the program gave up reading
// because it is quitting.
struct PasteboardReadError
{
    enum class Case {
        timedOut,  // the owner did not answer within the time limit
        ownerGone, // the owner gave up ownership or exited during the read
        failed,    // the connection to the display failed, or the data was too large
        cancelled, // the program is quitting (PasteboardAccess::cancelReads)
    };

    Case kind;

    QString description() const
    {
        switch (kind) {
        case Case::timedOut:
            return QStringLiteral("the clipboard owner did not answer in time");
        case Case::ownerGone:
            return QStringLiteral("the clipboard owner went away during the read");
        case Case::failed:
            return QStringLiteral("the clipboard could not be read");
        case Case::cancelled:
            return QStringLiteral("reading was cancelled: the program is quitting");
        }
        return {};
    }

    bool operator==(const PasteboardReadError &) const = default;
};
