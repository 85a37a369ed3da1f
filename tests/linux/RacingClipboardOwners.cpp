// Two clipboard owners on two display connections of one process, racing as a slow
// application and a password manager do: owner A takes the clipboard and answers one
// of its targets late; a set time after A was asked for that target, owner B takes the
// clipboard with a password-manager hint. Both timings are kept to the millisecond
// here, whatever the reader does. Says "ready" once A owns the clipboard, "asked" when
// A is asked for its late target and "taken" once B owns the clipboard.
//
// Mode: race-<late>-<delay ms>-<gap ms>, where <late> is the target A answers late:
// targets (its list of targets), text, html or image.
#include "ClipboardOwnerContent.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

struct Target
{
    QByteArray name;
    QByteArray type;
    QByteArray bytes;
};

// One owner: a window on a connection of its own, and what it offers.
struct Owner
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    std::vector<Target> offers;
};

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

xcb_atom_t intern(xcb_connection_t *connection, const QByteArray &name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool connect(Owner &owner)
{
    owner.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(owner.connection))
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(owner.connection)).data;
    owner.window = xcb_generate_id(owner.connection);
    xcb_create_window(owner.connection, XCB_COPY_FROM_PARENT, owner.window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    return true;
}

bool take(Owner &owner, xcb_atom_t clipboard)
{
    xcb_set_selection_owner(owner.connection, owner.window, clipboard, XCB_CURRENT_TIME);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(owner.connection, xcb_get_selection_owner(owner.connection, clipboard), nullptr),
        &std::free);
    return reply && reply->owner == owner.window;
}

void answer(Owner &owner, const xcb_selection_request_event_t &request)
{
    xcb_connection_t *connection = owner.connection;
    xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    const xcb_atom_t targets = intern(connection, "TARGETS");
    bool served = false;
    if (request.target == targets) {
        std::vector<xcb_atom_t> offered{targets};
        for (const Target &target : owner.offers)
            offered.push_back(intern(connection, target.name));
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            std::uint32_t(offered.size()), offered.data());
        served = true;
    }
    for (const Target &target : owner.offers) {
        if (served || request.target != intern(connection, target.name))
            continue;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            intern(connection, target.type), 8, std::uint32_t(target.bytes.size()),
                            target.bytes.constData());
        served = true;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : xcb_atom_t(XCB_ATOM_NONE);
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
    xcb_flush(connection);
}

int remainingMs(std::optional<Clock::time_point> at)
{
    if (!at)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - Clock::now()).count();
    return int(std::max<long long>(left, 0));
}

} // namespace

int runRacingOwners(const QString &mode)
{
    using namespace ClipboardOwnerContent;
    const QStringList parts = mode.split(u'-');
    if (parts.size() != 4)
        return 2;
    const QString late = parts.at(1);
    const std::chrono::milliseconds delay(parts.at(2).toInt());
    const std::chrono::milliseconds gap(parts.at(3).toInt());

    Owner first;
    Owner second;
    if (!connect(first) || !connect(second))
        return 1;
    // Text under two names, as toolkits offer it: a reader that gives up on one may try
    // the other.
    const QByteArray utf8 = "UTF8_STRING";
    const QByteArray plain = "text/plain;charset=utf-8";
    if (late == u"targets" || late == u"text")
        first.offers = {{utf8, utf8, plainText().toUtf8()}, {plain, plain, plainText().toUtf8()}};
    else if (late == u"html")
        first.offers = {{"text/html", "text/html", html().toUtf8()}, {utf8, utf8, htmlText().toUtf8()},
                        {plain, plain, htmlText().toUtf8()}};
    else if (late == u"image")
        first.offers = {{"image/png", "image/png", encodeImage(image(), "png")}};
    else
        return 2;
    second.offers = {{utf8, utf8, secret().toUtf8()},
                     {plain, plain, secret().toUtf8()},
                     {"x-kde-passwordManagerHint", utf8, "secret"}};
    const QByteArray lateTarget = late == u"targets" ? QByteArray("TARGETS") : first.offers.front().name;

    const xcb_atom_t clipboard = intern(first.connection, "CLIPBOARD");
    const xcb_atom_t lateAtom = intern(first.connection, lateTarget);
    if (!take(first, clipboard)) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    say("ready");

    std::optional<xcb_selection_request_event_t> held; // A's late request
    std::optional<Clock::time_point> answerAt;
    std::optional<Clock::time_point> takeAt;
    bool asked = false;
    for (;;) {
        pollfd descriptors[] = {{xcb_get_file_descriptor(first.connection), POLLIN, 0},
                                {xcb_get_file_descriptor(second.connection), POLLIN, 0}};
        int wait = remainingMs(answerAt);
        const int untilTake = remainingMs(takeAt);
        if (untilTake >= 0 && (wait < 0 || untilTake < wait))
            wait = untilTake;
        ::poll(descriptors, 2, wait);

        if (takeAt && Clock::now() >= *takeAt) {
            takeAt.reset();
            if (!take(second, clipboard))
                return 1;
            say("taken");
        }
        if (answerAt && Clock::now() >= *answerAt) {
            answerAt.reset();
            answer(first, *held);
            held.reset();
        }
        for (Owner *owner : {&first, &second}) {
            if (xcb_connection_has_error(owner->connection))
                return 1;
            while (xcb_generic_event_t *event = xcb_poll_for_event(owner->connection)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                    const auto request = *reinterpret_cast<xcb_selection_request_event_t *>(event);
                    if (owner == &first && request.target == lateAtom && !asked) {
                        asked = true;
                        held = request;
                        const Clock::time_point now = Clock::now();
                        answerAt = now + delay;
                        takeAt = now + gap;
                        say("asked");
                    } else {
                        answer(*owner, request);
                    }
                }
                std::free(event);
            }
        }
    }
}
