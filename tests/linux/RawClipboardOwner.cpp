// The clipboard owner's modes that Qt cannot play: an old-style X11 application that
// offers its text only under TEXT, COMPOUND_TEXT or a MIME type in another charset,
// and one that owns the clipboard but never answers (saying "asked" on every request,
// so a test knows a read is waiting on it), and one that offers its text among 100,000
// other targets, with a password-manager hint last, and one that sends a big text in
// chunks (an incremental transfer) waiting as long as the reader takes for each, where
// Qt gives a slow reader a few seconds (the built-in text, or a file's). Speaks the
// selection protocol over xcb directly.
#include "ClipboardOwnerContent.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Offer
{
    QByteArray target;
    QByteArray replyType;
    QByteArray bytes;
    bool silent = false;
    int extraTargets = 0; // offered after the text, each under a name of its own
    bool incremental = false;
};

// Small enough that a big text takes many chunks.
constexpr qsizetype incrementalChunkBytes = 1024 * 1024;

// One reader's incremental transfer: the next chunk goes when it deletes the last.
struct Transfer
{
    xcb_window_t requestor;
    xcb_atom_t property;
    qsizetype sent = 0;
};

bool offerFor(const QString &mode, const QString &argument, Offer &offer)
{
    using namespace ClipboardOwnerContent;
    if (mode == u"raw-text-as-compound")
        offer = {"TEXT", "COMPOUND_TEXT", latin2CompoundText()};
    else if (mode == u"raw-compound")
        offer = {"COMPOUND_TEXT", "COMPOUND_TEXT", mixedCompoundText()};
    else if (mode == u"raw-charset")
        offer = {"text/plain;charset=ISO-8859-15", "text/plain;charset=ISO-8859-15", latin9Bytes()};
    else if (mode == u"raw-silent")
        offer = {"UTF8_STRING", "UTF8_STRING", {}, true};
    else if (mode == u"raw-many-targets")
        offer = {"UTF8_STRING", "UTF8_STRING", plainText().toUtf8(), false, 100000};
    else if (mode == u"raw-big")
        offer = {"UTF8_STRING", "UTF8_STRING", bigText().toUtf8(), false, 0, true};
    else if (mode == u"raw-big-file") {
        QFile file(argument);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        offer = {"UTF8_STRING", "UTF8_STRING", file.readAll(), false, 0, true};
    } else
        return false;
    return true;
}

xcb_atom_t intern(xcb_connection_t *connection, const QByteArray &name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

} // namespace

int runRawOwner(const QString &mode, const QString &argument)
{
    Offer offer;
    if (!offerFor(mode, argument, offer)) {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    const xcb_atom_t targets = intern(connection, "TARGETS");
    const xcb_atom_t target = intern(connection, offer.target);
    const xcb_atom_t replyType = intern(connection, offer.replyType);
    std::vector<xcb_atom_t> offered{targets, target};
    if (offer.extraTargets > 0) {
        // Every name asked for first, then every answer: one round trip.
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i < offer.extraTargets; ++i) {
            const QByteArray name = "application/x-many-" + QByteArray::number(i);
            cookies.push_back(xcb_intern_atom(connection, 0, name.size(), name.constData()));
        }
        for (const xcb_intern_atom_cookie_t cookie : cookies) {
            std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
                xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
            if (reply)
                offered.push_back(reply->atom);
        }
        offered.push_back(intern(connection, "x-kde-passwordManagerHint"));
    }
    const xcb_atom_t hint = intern(connection, "x-kde-passwordManagerHint");
    const xcb_atom_t incr = intern(connection, "INCR");
    std::vector<Transfer> transfers;
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr), &std::free);
    if (!owner || owner->owner != window) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            const auto transfer = std::find_if(transfers.begin(), transfers.end(), [notify](const Transfer &t) {
                return t.requestor == notify->window && t.property == notify->atom;
            });
            if (notify->state == XCB_PROPERTY_DELETE && transfer != transfers.end()) {
                // An empty chunk after the last ends the transfer.
                const qsizetype size = std::min(incrementalChunkBytes, offer.bytes.size() - transfer->sent);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                                    replyType, 8, std::uint32_t(size), offer.bytes.constData() + transfer->sent);
                transfer->sent += size;
                if (size == 0) {
                    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                    xcb_change_window_attributes(connection, transfer->requestor, XCB_CW_EVENT_MASK, &none);
                    transfers.erase(transfer);
                }
                xcb_flush(connection);
            }
        } else if (type == XCB_SELECTION_REQUEST && offer.silent) {
            std::printf("asked\n");
            std::fflush(stdout);
        } else if (type == XCB_SELECTION_REQUEST) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (request->target == targets) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM,
                                    32, std::uint32_t(offered.size()), offered.data());
            } else if (request->target == target && offer.incremental) {
                // The reader's deletion of this property asks for the first chunk.
                const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &watch);
                const std::uint32_t size = std::uint32_t(offer.bytes.size());
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, incr, 32, 1,
                                    &size);
                transfers.push_back({request->requestor, property});
            } else if (request->target == target) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, replyType, 8,
                                    offer.bytes.size(), offer.bytes.constData());
            } else if (request->target == hint && offer.extraTargets > 0) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, target, 8,
                                    6, "secret");
            } else {
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&notify));
            xcb_flush(connection);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
