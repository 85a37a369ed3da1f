/*
 * Reads the clipboard by asking its owner to convert it and waiting for the answer, within limits
 * of time and size. targets() and read() first take a turn on the shared connection, which also
 * sets m_x11; convert() then sends the request, waits in waitForEvent() and collects the data
 * through readProperty(), which hands over to readIncremental() when the owner sends it in pieces.
 * The owner seen at the start is compared again during and after the wait, so a change ends the
 * read as ownerGone. cancel() ends the waits through a flag, an eventfd and the connection's
 * wake().
 */
#include "linux/X11SelectionReader.h"

#include "capture/PasteboardMarker.h"
#include "linux/PasteboardMimeMapping.h"
#include "linux/X11Reply.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <functional>

using Clock = std::chrono::steady_clock;

namespace {

// How often an unanswered read checks whether the owner is still the same.
constexpr std::chrono::milliseconds ownerCheckInterval{100};
// The targets of one owner that are looked at; real applications offer a few dozen.
constexpr qsizetype maxTargets = 1000;
// Words (of 4 bytes) fetched per property request.
constexpr std::uint32_t propertyChunkWords = 1024 * 1024;

} // namespace

X11SelectionReader::X11SelectionReader(std::chrono::milliseconds responseTimeout,
                                       std::chrono::milliseconds totalTimeout, qint64 maxBytes)
    : X11SelectionReader(std::make_shared<X11ReadingConnection>(), responseTimeout, totalTimeout, maxBytes)
{
}

X11SelectionReader::X11SelectionReader(std::shared_ptr<X11ReadingConnection> connection,
                                       std::chrono::milliseconds responseTimeout,
                                       std::chrono::milliseconds totalTimeout, qint64 maxBytes)
    : m_connection(std::move(connection)),
      m_responseTimeout(responseTimeout),
      m_totalTimeout(totalTimeout),
      m_maxBytes(maxBytes)
{
    // Non-blocking, so the write in cancel() cannot hang. If this fails, the -1 keeps it out of
    // the poll, and a wait sees m_cancelled when its sleep ends, after about 100 ms at most.
    m_cancelEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without a turn: another reader's may last as long as its owner takes to answer.
    if (!m_connection->isOpen())
        return;
    xcb_connection_t *x11 = m_connection->connection();
    // This window is the requestor: owners put their answers into its properties, and its property
    // events drive readIncremental().
    m_window = xcb_generate_id(x11);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x11, XCB_COPY_FROM_PARENT, m_window, m_connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);

    static const char xfixes[] = "XFIXES";
    // xcb matches a reply to its request, so this round trip takes no event from the turn's
    // holder.
    X11Reply<xcb_query_extension_reply_t> extension(
        xcb_query_extension_reply(x11, xcb_query_extension(x11, std::strlen(xfixes), xfixes), nullptr));
    m_hasXFixes = extension && extension->present;
}

X11SelectionReader::~X11SelectionReader()
{
    // A plain request, without waiting for a turn that a read of another may hold.
    if (isConnected()) {
        xcb_destroy_window(m_connection->connection(), m_window);
        // xcb buffers requests, and the shared connection may live on with nothing else to send.
        xcb_flush(m_connection->connection());
    }
    if (m_cancelEvent >= 0)
        ::close(m_cancelEvent);
}

void X11SelectionReader::cancel()
{
    // Set before both wakeups, since a woken wait checks the flag and would go back to sleep if it
    // were still false. takeTurn() refuses every read that starts afterwards.
    m_cancelled = true;
    if (m_cancelEvent >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_cancelEvent, &one, sizeof one);
    }
    m_connection->wake();
}

bool X11SelectionReader::isConnected() const
{
    return m_window != XCB_WINDOW_NONE && m_connection->isOpen();
}

bool X11SelectionReader::hasXFixes() const
{
    return m_hasXFixes;
}

// Waits without a deadline and without the cancel flag, so it can last as long as the present
// holder's turn.
std::uint32_t X11SelectionReader::owner()
{
    const std::optional<X11ReadingConnection::Turn> turn = m_connection->take();
    if (!turn)
        return XCB_WINDOW_NONE;
    // currentOwner() goes through m_x11, so this must be set first.
    m_x11 = &turn->x11();
    return currentOwner();
}

// Writes `failure` only when it returns no turn. Waiting for the turn has its own response
// timeout; the total time of a read starts later, in convert().
std::optional<X11ReadingConnection::Turn> X11SelectionReader::takeTurn(Status &failure)
{
    if (m_cancelled) {
        failure = Status::cancelled;
        return std::nullopt;
    }
    if (!isConnected()) {
        failure = Status::failed;
        return std::nullopt;
    }
    std::optional<X11ReadingConnection::Turn> turn =
        m_connection->take(Clock::now() + m_responseTimeout, &m_cancelled);
    // take() returns nothing for a passed deadline and for a cancellation alike; the flag tells
    // them apart.
    if (!turn)
        failure = m_cancelled ? Status::cancelled : Status::timedOut;
    else
        m_x11 = &turn->x11();
    return turn;
}

// Needs a held turn, as it uses the connection's atom table. A lost reply counts as no owner,
// which ends a running read as ownerGone.
std::uint32_t X11SelectionReader::currentOwner()
{
    if (!isConnected())
        return XCB_WINDOW_NONE;
    X11Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        m_x11->connection(), xcb_get_selection_owner(m_x11->connection(), m_x11->atom(X11Connection::CLIPBOARD)), nullptr));
    return reply ? reply->owner : std::uint32_t(XCB_WINDOW_NONE);
}

void X11SelectionReader::discardPendingEvents()
{
    // Late answers to a read that was given up must not be taken for the next one.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x11->connection()))
        std::free(event);
}

namespace {

enum class WaitOutcome { event, timedOut, ownerGone, failed, cancelled };

// Waits for an event that `match` accepts; checks now and then that the clipboard still
// has the owner the read started with. A write to `cancelEvent` (with `cancelled` set)
// ends the wait at once.
WaitOutcome waitForEvent(xcb_connection_t *connection,
                         const std::function<bool(xcb_generic_event_t *)> &match,
                         const std::function<bool()> &ownerUnchanged, Clock::time_point deadline,
                         int cancelEvent, const std::atomic<bool> &cancelled,
                         X11Reply<xcb_generic_event_t> &found)
{
    // Without this the request could stay in xcb's buffer while the poll below sleeps, and the
    // owner would not be asked.
    xcb_flush(connection);
    Clock::time_point nextOwnerCheck = Clock::now() + ownerCheckInterval;
    for (;;) {
        if (cancelled)
            return WaitOutcome::cancelled;
        // The queue is emptied before polling because xcb may have read events from the socket
        // while it waited for a reply, and poll() sees only the socket.
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if (match(event)) {
                // The caller owns the accepted event from here; those that do not match are freed
                // and lost.
                found.reset(event);
                return WaitOutcome::event;
            }
            std::free(event);
        }
        // Checked after the queue, as is the deadline, so an answer that has already arrived still
        // counts.
        if (xcb_connection_has_error(connection))
            return WaitOutcome::failed;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return WaitOutcome::timedOut;
        if (now >= nextOwnerCheck) {
            if (!ownerUnchanged())
                return WaitOutcome::ownerGone;
            nextOwnerCheck = now + ownerCheckInterval;
            continue; // the check may have queued events
        }
        // Sleeps until the nearer of the two times: with 30 ms to the deadline and 80 ms to the
        // owner check, 30 ms.
        const auto wait = std::min(deadline, nextOwnerCheck) - now;
        pollfd descriptors[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {cancelEvent, POLLIN, 0}};
        // Rounded up, because 0.4 ms rounded down would be 0 and the loop would spin until the
        // time is reached. The result of poll() is not needed: the next round looks at everything
        // again.
        const int waitMs =
            int(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        ::poll(descriptors, cancelEvent >= 0 ? 2 : 1, std::max(waitMs, 1));
    }
}

// For every outcome but `event`, which the callers handle themselves; `failed` falls under the
// default.
X11SelectionReader::Status statusFor(WaitOutcome outcome)
{
    switch (outcome) {
    case WaitOutcome::timedOut:
        return X11SelectionReader::Status::timedOut;
    case WaitOutcome::ownerGone:
        return X11SelectionReader::Status::ownerGone;
    case WaitOutcome::cancelled:
        return X11SelectionReader::Status::cancelled;
    default:
        return X11SelectionReader::Status::failed;
    }
}

} // namespace

// One whole request, made in a turn the caller holds. An `expectedOwner` of XCB_WINDOW_NONE
// accepts any owner. `readOwner` is left untouched by the early returns and is written only once
// an answer or a refusal has been handled.
X11SelectionReader::Result X11SelectionReader::convert(std::uint32_t target, std::uint32_t expectedOwner,
                                                       std::uint32_t *readOwner)
{
    if (m_cancelled)
        return {Status::cancelled, {}, {}};
    if (!isConnected() || target == XCB_ATOM_NONE)
        return {Status::failed, {}, {}};
    const std::uint32_t startOwner = currentOwner();
    if (startOwner == XCB_WINDOW_NONE)
        return {Status::noOwner, {}, {}};
    if (expectedOwner != XCB_WINDOW_NONE && startOwner != expectedOwner)
        return {Status::ownerGone, {}, {}};
    // Fixed once, so that an owner sending many pieces cannot stretch the read by renewing the
    // response timeout. With 2 s per answer and 10 s in total, a wait begun at 9 s ends at 10 s,
    // not at 11 s.
    const Clock::time_point overall = Clock::now() + m_totalTimeout;

    discardPendingEvents();
    // Each read writes to the next property of a ring, so that a late answer to a read
    // that was given up can never be taken for this one.
    m_propertyIndex = (m_propertyIndex + 1) % propertyAtomCount;
    // Relies on the ring's atoms following QUORVANE_SELECTION_0 in the enum without a gap,
    // propertyAtomCount of them.
    m_propertyAtom = m_x11->atom(X11Connection::Atom(X11Connection::QUORVANE_SELECTION_0 + m_propertyIndex));
    // Clears what a late answer may have left in this property on an earlier round of the ring.
    xcb_delete_property(m_x11->connection(), m_window, m_propertyAtom);
    xcb_convert_selection(m_x11->connection(), m_window, m_x11->atom(X11Connection::CLIPBOARD), target, m_propertyAtom,
                          XCB_CURRENT_TIME);

    const std::uint32_t window = m_window;
    const std::uint32_t clipboard = m_x11->atom(X11Connection::CLIPBOARD);
    const std::uint32_t property = m_propertyAtom;
    X11Reply<xcb_generic_event_t> event;
    const WaitOutcome outcome = waitForEvent(
        m_x11->connection(),
        [=](xcb_generic_event_t *e) {
            // The owner delivers this through SendEvent, which sets the top bit; unmasked, the
            // type would not match.
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            // A refusal names no property, hence the second alternative in the last condition.
            return notify->requestor == window && notify->selection == clipboard
                   && notify->target == target
                   && (notify->property == property || notify->property == XCB_ATOM_NONE);
        },
        [this, startOwner] { return currentOwner() == startOwner; },
        std::min(Clock::now() + m_responseTimeout, overall), m_cancelEvent, m_cancelled, event);
    if (outcome != WaitOutcome::event)
        return {statusFor(outcome), {}, {}};

    auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event.get());
    // After a refusal there is no property to read.
    Result result = notify->property == XCB_ATOM_NONE ? Result{Status::refused, {}, {}}
                                                      : readProperty(startOwner, overall);
    // An answer, or a refusal, counts only if the clipboard still had the same owner when
    // it came: a new owner may have been asked in its place, or its content differ.
    if ((result.status == Status::ok || result.status == Status::refused) && currentOwner() != startOwner)
        return {Status::ownerGone, {}, {}};
    if (readOwner)
        *readOwner = startOwner;
    return result;
}

// Collects the property piece by piece without deleting it. When it returns false, `overCap` tells
// the size limit from a lost reply, and `out` may hold part of the data.
bool X11SelectionReader::fetchProperty(QByteArray &out, std::uint32_t &type, bool &overCap)
{
    out.clear();
    overCap = false;
    std::uint32_t offsetWords = 0;
    for (;;) {
        X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_x11->connection(),
            xcb_get_property(m_x11->connection(), 0, m_window, m_propertyAtom, XCB_GET_PROPERTY_TYPE_ANY,
                             offsetWords, propertyChunkWords),
            nullptr));
        if (!reply)
            return false;
        type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        // Tested before appending, so `out` never grows past m_maxBytes; exactly m_maxBytes is
        // still accepted.
        if (out.size() + length > m_maxBytes) {
            overCap = true;
            return false;
        }
        out.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        // The test for zero length ends the loop even if the server reports bytes left but
        // delivers none.
        if (reply->bytes_after == 0 || length == 0)
            return true;
        // Offsets count 4-byte words. A 10 MiB property is read at 0, 1048576 and 2097152, giving
        // 4, 4 and 2 MiB; a piece with more to follow is full, so the division leaves no
        // remainder.
        offsetWords += std::uint32_t(length / 4);
    }
}

X11SelectionReader::Result X11SelectionReader::readProperty(std::uint32_t startOwner,
                                                            Clock::time_point overall)
{
    QByteArray data;
    std::uint32_t type = XCB_ATOM_NONE;
    bool overCap = false;
    const bool fetched = fetchProperty(data, type, overCap);
    // Deleted also after a failed fetch, so no large value stays on the server.
    xcb_delete_property(m_x11->connection(), m_window, m_propertyAtom);
    xcb_flush(m_x11->connection());
    if (!fetched)
        return {Status::failed, {}, {}};
    // An INCR value is a size estimate, not content, so the fetched bytes are dropped.
    if (type == m_x11->atom(X11Connection::INCR))
        return readIncremental(startOwner, overall);
    return {Status::ok, data, m_x11->atomName(type)};
}

X11SelectionReader::Result X11SelectionReader::readIncremental(std::uint32_t startOwner,
                                                               Clock::time_point overall)
{
    // Deleting the INCR property (done by the caller) asks the owner for the first chunk;
    // each chunk is a new value of the property, deleted to ask for the next, and an
    // empty chunk ends the transfer.
    const std::uint32_t window = m_window;
    const std::uint32_t property = m_propertyAtom;
    QByteArray data;
    QString dataType;
    for (;;) {
        X11Reply<xcb_generic_event_t> event;
        // Each piece gets a fresh response timeout, capped by the read's overall limit.
        const WaitOutcome outcome = waitForEvent(
            m_x11->connection(),
            [=](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(e);
                // Our own deletions raise the same event with the state "deleted"; without this
                // test they would be taken for new pieces.
                return notify->window == window && notify->atom == property
                       && notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            [this, startOwner] { return currentOwner() == startOwner; },
            std::min(Clock::now() + m_responseTimeout, overall), m_cancelEvent, m_cancelled, event);
        if (outcome != WaitOutcome::event)
            return {statusFor(outcome), {}, {}};

        QByteArray chunk;
        std::uint32_t type = XCB_ATOM_NONE;
        bool overCap = false;
        const bool fetched = fetchProperty(chunk, type, overCap);
        // Must follow the fetch: it tells the owner to overwrite the property with the next piece.
        xcb_delete_property(m_x11->connection(), m_window, m_propertyAtom);
        xcb_flush(m_x11->connection());
        // fetchProperty() limits a single piece, this the sum. With a limit of 10 MiB and pieces
        // of 4 MiB, the third would make 12 and fails the read; nothing partial is returned.
        if (!fetched || data.size() + chunk.size() > m_maxBytes)
            return {Status::failed, {}, {}};
        if (chunk.isEmpty())
            return {Status::ok, data, dataType};
        // Taken from the first piece that carries data; a transfer with no data at all ends with
        // an empty type name.
        if (dataType.isEmpty())
            dataType = m_x11->atomName(type);
        data.append(chunk);
    }
}

X11SelectionReader::Result X11SelectionReader::targets(QStringList &names, std::uint32_t *readOwner)
{
    names.clear();
    Status failure{};
    const std::optional<X11ReadingConnection::Turn> turn = takeTurn(failure);
    if (!turn)
        return {failure, {}, {}};
    Result result = convert(m_x11->atom(X11Connection::TARGETS), XCB_WINDOW_NONE, readOwner);
    if (result.status != Status::ok)
        return result;
    // Trailing bytes that do not make a whole atom are dropped: 10 bytes give 2 targets.
    const qsizetype count = result.data.size() / qsizetype(sizeof(std::uint32_t));
    const auto *offered = reinterpret_cast<const std::uint32_t *>(result.data.constData());
    // The first targets, each once, and beyond them only the markers: an owner may offer
    // any number of targets, and no marker may be lost among them.
    const QSet<std::uint32_t> markers = markerAtoms();
    QList<std::uint32_t> values;
    QSet<std::uint32_t> seen;
    for (qsizetype i = 0; i < count; ++i) {
        // The owner decides how long the list is, so the flag is looked at every 4096 entries to
        // keep quitting quick.
        if (i % 4096 == 0 && m_cancelled)
            return {Status::cancelled, {}, {}};
        std::uint32_t value;
        // Copied rather than dereferenced, since the byte array need not be aligned for 32-bit
        // values.
        std::memcpy(&value, offered + i, sizeof value);
        // Once 1000 values are kept, an ordinary target is skipped while a marker not seen yet is
        // still added, so the list exceeds maxTargets by at most the number of markers.
        if ((values.size() < maxTargets || markers.contains(value)) && !seen.contains(value)) {
            seen.insert(value);
            values.append(value);
        }
    }
    // The caller gets the names instead of the raw atoms; the result keeps its status and type.
    result.data.clear();
    // Every unknown name in one round trip.
    m_x11->fetchAtomNames(values);
    for (const std::uint32_t value : std::as_const(values)) {
        // An atom whose name cannot be found is left out; the others keep the owner's order.
        if (const QString name = m_x11->atomName(value); !name.isEmpty())
            names.append(name);
    }
    return result;
}

// Call within a turn, as it looks up atoms. The set is filled once and reused, since an atom keeps
// its value as long as the server runs.
QSet<std::uint32_t> X11SelectionReader::markerAtoms()
{
    if (m_markerAtoms.isEmpty()) {
        for (const QLatin1StringView name :
             {PasteboardMimeMapping::passwordManagerHint, PasteboardMimeMapping::internalMimeType,
              PasteboardMimeMapping::legacyInternalMimeType, PasteboardMarker::concealed, PasteboardMarker::transient,
              PasteboardMarker::autoGenerated, PasteboardMarker::internal, PasteboardMarker::legacyInternal}) {
            // Zero means no atom. Inserted, it would make a zero in an owner's list pass for a
            // marker.
            if (const std::uint32_t atom = m_x11->atom(QByteArray(name.data(), name.size())))
                m_markerAtoms.insert(atom);
        }
    }
    return m_markerAtoms;
}

// Passing the owner that targets() reported ties the data to that list: if the clipboard has
// changed hands since, convert() answers ownerGone without asking the new owner.
X11SelectionReader::Result X11SelectionReader::read(const QString &target, std::uint32_t expectedOwner)
{
    Status failure{};
    const std::optional<X11ReadingConnection::Turn> turn = takeTurn(failure);
    if (!turn)
        return {failure, {}, {}};
    return convert(m_x11->atom(target.toUtf8()), expectedOwner);
}

QString X11SelectionReader::statusText(Status status)
{
    switch (status) {
    case Status::ok:
        return QStringLiteral("ok");
    case Status::refused:
        return QStringLiteral("refused by the owner");
    case Status::noOwner:
        return QStringLiteral("no owner");
    case Status::timedOut:
        return QStringLiteral("the owner did not answer in time");
    case Status::ownerGone:
        return QStringLiteral("the owner went away");
    case Status::failed:
        return QStringLiteral("failed");
    case Status::cancelled:
        return QStringLiteral("cancelled: the program is quitting");
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when a new status lacks its text.
    return {};
}
