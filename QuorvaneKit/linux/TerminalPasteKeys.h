#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The paste keys of the terminals, which read Ctrl+V as a key of its own (the tty's
// "literal next"), found by the window's WM_CLASS; a class the table does not know that
// names a terminal gets Ctrl+Shift+V; every other window pastes with Ctrl+V.
struct TerminalPasteKeys
{
    struct Keys
    {
        QList<quint32> keysyms;             // the modifiers, then the key
        QString text;                       // "Ctrl+Shift+V"
        bool readsPrimarySelection = false; // the key pastes PRIMARY, not CLIPBOARD

        bool operator==(const Keys &) const = default;
    };

    // The keys for a window of this WM_CLASS (instance and class, matched without
    // regard to case; the class first, as users rename instances more often).
    static Keys forWindowClass(const QByteArray &instance, const QByteArray &windowClass);
};
