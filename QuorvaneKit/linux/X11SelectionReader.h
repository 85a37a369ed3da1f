#pragma once

#include "linux/X11ReadingConnection.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

// Reads the CLIPBOARD selection from other applications over the reading side's
// connection (not the toolkit's), so that every wait has a deadline of our choosing and
// never depends on the toolkit's event handling; the answers come to a window of its
// own. Each read is one turn on the connection, and the wait for the turn counts
// against the read's response timeout. Handles incremental (INCR) transfers. One thread
// at a time: the capture thread in the program.
class X11SelectionReader
{
public:
    enum class Status {
        ok,
        refused,   // the owner answered that it cannot give this target
        noOwner,   // nobody owns the clipboard
        timedOut,  // the owner did not answer within the response timeout
        ownerGone, // ownership changed or the owner exited during the read
        failed,    // connection error, or the data grew beyond the size cap
        cancelled, // cancel() was called
    };

    struct Result
    {
        Status status = Status::failed;
        QByteArray data;
        QString type; // the type the owner gave its answer (what TEXT turned out to be)
    };

    // `responseTimeout` bounds each wait for the owner; `totalTimeout` the whole read,
    // also of a transfer that trickles in. `maxBytes` caps what one read may collect.
    X11SelectionReader(std::shared_ptr<X11ReadingConnection> connection, std::chrono::milliseconds responseTimeout,
                       std::chrono::milliseconds totalTimeout, qint64 maxBytes);
    // On a connection of its own.
    X11SelectionReader(std::chrono::milliseconds responseTimeout, std::chrono::milliseconds totalTimeout,
                       qint64 maxBytes);
    ~X11SelectionReader();

    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    bool isConnected() const;
    // Whether the X server has the XFixes extension, which clipboard-change
    // notifications need.
    bool hasXFixes() const;

    // The window that owns the clipboard now; 0 when none does.
    std::uint32_t owner();

    // The targets the owner offers, by name, in its order, each once: the first thousand,
    // and any marker (password-manager hint, concealed, transient, ...) after them; with
    // the window that owned the clipboard throughout the read (for reads of the same
    // content after).
    Result targets(QStringList &names, std::uint32_t *readOwner = nullptr);
    // The data of one target. With `expectedOwner`, the read belongs to that owner's
    // content: another owner before or by the end of it gives ownerGone, never its data.
    Result read(const QString &target, std::uint32_t expectedOwner = 0);

    // Makes the read in progress, and every read after, give up at once (for quitting:
    // an owner that never answers must not hold the program). Any thread may call it.
    void cancel();

    static QString statusText(Status status);

private:
    // The turn of a read, or why the read ends before it starts.
    std::optional<X11ReadingConnection::Turn> takeTurn(Status &failure);
    std::uint32_t currentOwner();
    Result convert(std::uint32_t target, std::uint32_t expectedOwner, std::uint32_t *readOwner = nullptr);
    Result readProperty(std::uint32_t startOwner, std::chrono::steady_clock::time_point overall);
    Result readIncremental(std::uint32_t startOwner,
                           std::chrono::steady_clock::time_point overall);
    bool fetchProperty(QByteArray &out, std::uint32_t &type, bool &overCap);
    void discardPendingEvents();
    // The atoms of the marker targets, interned on first use.
    QSet<std::uint32_t> markerAtoms();

    std::shared_ptr<X11ReadingConnection> m_connection;
    // The shared connection, from the first turn on; used in a turn only.
    X11Connection *m_x11 = nullptr;
    std::uint32_t m_window = 0;
    // Written to by cancel(), so that a wait for the owner wakes at once.
    int m_cancelEvent = -1;
    std::atomic<bool> m_cancelled = false;
    static constexpr int propertyAtomCount =
        X11Connection::QUORVANE_SELECTION_7 - X11Connection::QUORVANE_SELECTION_0 + 1;
    int m_propertyIndex = 0;
    std::uint32_t m_propertyAtom = 0; // the property of the read in progress
    bool m_hasXFixes = false;
    QSet<std::uint32_t> m_markerAtoms;
    std::chrono::milliseconds m_responseTimeout;
    std::chrono::milliseconds m_totalTimeout;
    qint64 m_maxBytes;
};
