#include "platform/linux/X11EventTaps.h"

#include "platform/linux/ThreadWakeups.h"

#include "foundation/DebugLog.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11KeyTranslation.h"
#include "platform/linux/X11XkbReads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <poll.h>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <glib.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace quillora::platform {

namespace {

// How long a held press's raw event and its decision may wait for each other before the press
// is taken as passed to the application (a grab that was not in place yet) or delivered alone.
constexpr double decisionPairingSeconds = 0.5;
// How long the main thread waits for the decision of a held press it has just caught up with.
constexpr double decisionWaitSeconds = 0.01;
// How long it waits for that decision when a key typed after the press has come: the keyboard
// was held until the press was decided, so the decision is made and only its notice is on its
// way, one round trip of the grabs' thread.
constexpr double decidedNoticeWaitSeconds = 0.1;

// A GLib source for one descriptor, or with none one whose prepare runs before each wait.
struct CallbackSource {
    GSource base;
    std::function<void()>* onReady;
    std::function<void()>* onPrepare;
    gpointer tag;
};

gboolean prepareCallbackSource(GSource* source, gint* timeout)
{
    *timeout = -1;
    auto* self = reinterpret_cast<CallbackSource*>(source);
    if (self->onPrepare != nullptr) {
        (*self->onPrepare)();
    }
    return FALSE;
}

gboolean checkCallbackSource(GSource* source)
{
    auto* self = reinterpret_cast<CallbackSource*>(source);
    return self->tag != nullptr && g_source_query_unix_fd(source, self->tag) != 0;
}

gboolean dispatchCallbackSource(GSource* source, GSourceFunc, gpointer)
{
    auto* self = reinterpret_cast<CallbackSource*>(source);
    if (self->onReady != nullptr) {
        (*self->onReady)();
    }
    return G_SOURCE_CONTINUE;
}

void finalizeCallbackSource(GSource* source)
{
    auto* self = reinterpret_cast<CallbackSource*>(source);
    delete self->onReady;
    delete self->onPrepare;
}

GSourceFuncs callbackSourceFunctions = {
    prepareCallbackSource, checkCallbackSource, dispatchCallbackSource, finalizeCallbackSource, nullptr, nullptr};

GSource* attachCallbackSource(int descriptor, gint priority, std::function<void()> onReady,
                              std::function<void()> onPrepare)
{
    GSource* source = g_source_new(&callbackSourceFunctions, sizeof(CallbackSource));
    auto* self = reinterpret_cast<CallbackSource*>(source);
    self->onReady = onReady ? new std::function<void()>(std::move(onReady)) : nullptr;
    self->onPrepare = onPrepare ? new std::function<void()>(std::move(onPrepare)) : nullptr;
    self->tag = descriptor >= 0 ? g_source_add_unix_fd(source, descriptor, G_IO_IN) : nullptr;
    g_source_set_priority(source, priority);
    g_source_attach(source, nullptr);
    return source;
}

void destroySource(GSource*& source)
{
    if (source != nullptr) {
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
}

bool isWaylandSession()
{
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    return (waylandDisplay && *waylandDisplay) || (sessionType && std::string_view(sessionType) == "wayland");
}

std::string describe(KeyChord chord)
{
    return "key " + std::to_string(chord.keyCode) + " with modifiers 0x" + [&] {
        char buffer[20];
        std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(chord.modifiers));
        return std::string(buffer);
    }();
}

}  // namespace

X11EventTaps::X11EventTaps(foundation::MainExecutor& executor, ScreenSpace screenSpace, const char* displayName,
                           DebugSink debugSink)
    : executor_(executor), screenSpace_(std::move(screenSpace)), debugSink_(std::move(debugSink))
{
    if (!debugSink_) {
        debugSink_ = [](std::string_view line) {
            if (foundation::isDebugLogEnabled()) {
                foundation::writeDebugLine(line);
            }
        };
    }
    try {
        display_ = std::make_unique<X11Display>(displayName);
    } catch (const X11DisplayError&) {
        return;
    }
    Display* native = display_->native();
    int event = 0;
    int error = 0;
    if (XQueryExtension(native, "XInputExtension", &xiOpcode_, &event, &error)) {
        int major = 2;
        int minor = 2;
        hasXInput22_ = XIQueryVersion(native, &major, &minor) == Success && (major > 2 || minor >= 2);
    }
    translation_ = std::make_unique<X11KeyTranslation>(*display_);
    translation_->setKeymapNoticeHandler([this](const X11KeyTranslation::KeymapNotice& keys) {
        // The poster lends spare key codes for every post: the user's keys did not change.
        if (!keys || !postedKeys_ || !postedKeys_->isOwnKeymapChange(keys->first, keys->second)) {
            translation_->reloadKeymap();
        }
    });
    int opcode = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (XkbQueryExtension(native, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        XkbSelectEventDetails(native, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                              XkbAllStateComponentsMask);
        XkbSelectEvents(native, XkbUseCoreKbd, XkbControlsNotifyMask, XkbControlsNotifyMask);
        if (const std::optional<XkbKeyboardState> state = readXkbKeyboardState(*display_)) {
            modifiers_ = state->modifiers;
            group_ = state->group;
        }
        readRepeatSettings();
    }
    events_ = display_->addEventHandler([this](const XEvent& event) { handle(event); });
    if (hasXInput22_) {
        // XCB's side of the connection asks for the extension's data at its first request, and
        // would wait for it without a bound: asked now, boundedly, before any key.
        (void)display_->extension(xcb_input_id);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        display_->trap([&](Display* d) { XISelectEvents(d, display_->rootWindow(), &mask, 1); });
        heldGrabs_ = std::make_unique<X11HeldKeyGrabs>(displayName);
        if (heldGrabs_->isAvailable()) {
            // Above the X source: a decision goes to the taps before the keys typed after it.
            decidedSource_ = attachCallbackSource(
                heldGrabs_->decidedDescriptor(), G_PRIORITY_HIGH, [this] { takeDecided(); }, nullptr);
            readinessSource_ = attachCallbackSource(-1, G_PRIORITY_DEFAULT, nullptr, [this] { publishReadiness(); });
        }
    }
}

X11EventTaps::~X11EventTaps()
{
    *alive_ = false;
    repeatTimer_.cancel();
    decidedTimeout_.cancel();
    events_.cancel();
    destroySource(decidedSource_);
    destroySource(readinessSource_);
    // Its connection's end lets go of every held chord.
    heldGrabs_.reset();
}

std::unique_ptr<EventTap> X11EventTaps::createSessionTap(EventMask mask, EventTapOptions options, Callback callback)
{
    foundation::assertMainThread();
    if ((mask & eventMask::keyDownAndUp) != 0 && !preflightListenEventAccess()) {
        return nullptr;
    }
    return chain_.add(mask, options, std::move(callback));
}

bool X11EventTaps::preflightListenEventAccess()
{
    const bool granted = display_ && display_->isConnected() && hasXInput22_;
    if (granted && isWaylandSession() && !waylandReported_) {
        waylandReported_ = true;
        debugSink_("[X11EventTaps] A Wayland session: only the keys typed into X11 (XWayland) applications are seen.");
    }
    return granted;
}

bool X11EventTaps::requestListenEventAccess()
{
    ++accessRequests_;
    return preflightListenEventAccess();
}

void X11EventTaps::handle(const XEvent& event)
{
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_) {
        XGenericEventCookie cookie = event.xcookie;
        if (!XGetEventData(display_->native(), &cookie)) {
            return;
        }
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        const int type = cookie.evtype;
        const auto detail = static_cast<std::uint32_t>(raw->detail);
        const int source = raw->sourceid;
        const auto time = static_cast<std::uint32_t>(raw->time);
        XFreeEventData(display_->native(), &cookie);
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            rawKey(detail, type == XI_RawKeyPress, isXTestDevice(source), time);
        } else if (type == XI_RawButtonPress) {
            rawButton(detail);
        }
        return;
    }
    if (event.type == xkbEventBase_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify) {
            modifiers_ = xkb.state.mods;
            group_ = xkb.state.group;
        } else if (xkb.any.xkb_type == XkbControlsNotify || xkb.any.xkb_type == XkbNewKeyboardNotify) {
            readRepeatSettings();
        }
        return;
    }
}

std::optional<InputEvent> X11EventTaps::keyEvent(std::uint32_t xKeyCode, std::uint32_t state, bool down) const
{
    const std::optional<KeyTranslationTable::Key> key = translation_->translate(xKeyCode, state, group_);
    if (!key) {
        return std::nullopt;
    }
    InputEvent event;
    event.type = down ? InputEventType::keyDown : InputEventType::keyUp;
    event.keyCode = key->keyCode;
    event.flags = key->flags;
    event.characters = key->characters;
    return event;
}

std::optional<InputEvent> X11EventTaps::deliver(InputEvent event)
{
    event.serial = nextSerial_++;
    ++delivering_;
    std::optional<InputEvent> passed = chain_.deliver(event);
    --delivering_;
    // An accept's text goes to the server before anything else happens here.
    if (postedKeys_) {
        postedKeys_->sendPosted();
    }
    return passed;
}

double X11EventTaps::uptimeAt(std::uint32_t time)
{
    const double now = executor_.uptime();
    // A server on this machine stamps its events with the monotonic clock in milliseconds, cut to
    // 32 bits, so the difference is how long the event waited before it was handled.
    const auto localMilliseconds = static_cast<std::uint32_t>(static_cast<std::uint64_t>(monotonicSeconds() * 1000));
    const auto waited = static_cast<std::int32_t>(localMilliseconds - time);
    if (waited > -5 && waited < 60'000) {
        return now - std::max(waited, 0) / 1000.0;
    }
    // Another clock: the quickest delivery seen so far stands for none; a jump of an hour (the
    // server's clock wrapped, or it restarted) starts over.
    const double offset = now - time / 1000.0;
    if (!serverClockOffset_ || offset < *serverClockOffset_ || offset - *serverClockOffset_ > 3600) {
        serverClockOffset_ = offset;
    }
    return std::min(now, time / 1000.0 + *serverClockOffset_);
}

void X11EventTaps::readRepeatSettings()
{
    // Settings the server did not give in time are asked for again at the next key held, once
    // the server answers; the ones before serve meanwhile.
    repeatSettingsStale_ = true;
    if (std::optional<XkbRepeatControls> controls = readXkbRepeatControls(*display_)) {
        repeat_ = std::move(*controls);
        repeatSettingsStale_ = false;
    }
}

bool X11EventTaps::isXTestDevice(int deviceId)
{
    if (const auto known = xTestDevices_.find(deviceId); known != xTestDevices_.end()) {
        return known->second;
    }
    // Each master's XTest keyboard is a slave named after it ("Virtual core XTEST keyboard").
    // Without the extension's data (the server did not answer yet), asked again at the
    // device's next key.
    if (display_->extension(xcb_input_id) == nullptr) {
        return false;
    }
    const auto info =
        display_->await(xcb_input_xi_query_device(display_->connection(), static_cast<xcb_input_device_id_t>(deviceId)),
                        xcb_input_xi_query_device_reply);
    if (!info) {
        // Not answered in time: asked again at the device's next key.
        return false;
    }
    bool xTest = false;
    xcb_input_xi_device_info_iterator_t devices = xcb_input_xi_query_device_infos_iterator(info.get());
    if (devices.rem == 1) {
        const std::string_view name(xcb_input_xi_device_info_name(devices.data),
                                    static_cast<std::size_t>(xcb_input_xi_device_info_name_length(devices.data)));
        xTest = name.find("XTEST") != std::string_view::npos;
    }
    xTestDevices_[deviceId] = xTest;
    return xTest;
}

void X11EventTaps::rawKey(std::uint32_t xKeyCode, bool down, bool fromXTest, std::uint32_t time)
{
    // Read before the decisions: once the grabs' connection has ended, every press it decided
    // is among the decisions taken next.
    const bool holding = heldGrabs_ && heldGrabs_->isHolding();
    // Decisions that came first belong before this key.
    pressAfterDecisions_ = down;
    takeDecided();
    pressAfterDecisions_ = false;
    const std::optional<KeyEventStamp> before = handled_.last();
    const X11PostedKeys::Claim claim = postedKeys_ ? postedKeys_->claim(xKeyCode, down, fromXTest)
                                                   : X11PostedKeys::Claim{};
    std::optional<InputEvent> event = keyEvent(xKeyCode, modifiers_, down);
    handled_.next(time);
    if (xKeyCode < 256) {
        const auto bit = static_cast<std::uint8_t>(1U << (xKeyCode % 8));
        keysDown_[xKeyCode / 8] = down ? (keysDown_[xKeyCode / 8] | bit) : (keysDown_[xKeyCode / 8] & ~bit);
    }
    if (claim.ours) {
        if (claim.event) {
            deliver(*claim.event);
        }
        publishReadiness();
        return;
    }
    if (down && !undecided_.empty() && pressesReachedApplications(before, 1)) {
        markUndecidedFollowed();
        awaitDecisions(decidedNoticeWaitSeconds);
    }
    if (claim.amongPosted) {
        debugSink_("[X11EventTaps] A key pressed while this program's keys were on their way reached the "
                   "applications among them.");
    }
    const bool decided = down && std::ranges::any_of(decided_, [&](const auto& decision) {
                             return decision.first.time == time && decision.first.grab.xKeyCode == xKeyCode;
                         });
    if (down && (decided || (holding && holdsChord(xKeyCode, modifiers_)))) {
        // The grabs decide this press on their own thread and tell of it afterwards; the keys
        // after it wait for that in the taps, not in the server.
        finishRepeat(time);
        undecided_.push_back({time, monotonicSeconds(), xKeyCode, modifiers_});
        armDecidedTimeout();
        deliverDecided(false);
        publishReadiness();
        awaitDecisions(decisionWaitSeconds);
        return;
    }
    if (!event) {
        publishReadiness();
        return;
    }
    event->pressedAt = uptimeAt(time);
    event->reachedApplication = true;
    if (down) {
        finishRepeat(time);
        const InputEvent keyDown = *event;
        if (!deliver(*event)) {
            debugSink_("[X11EventTaps] A tap swallowed " + describe(KeyChord::of(event->keyCode, event->flags)) +
                       ", which is not held: it reaches the application all the same.");
        }
        startRepeat(xKeyCode, keyDown, time);
    } else {
        if (repeating_ && repeating_->xKeyCode == xKeyCode) {
            finishRepeat(time);
        }
        deliver(*event);
    }
    publishReadiness();
}

void X11EventTaps::deliverPendingEvents()
{
    foundation::assertMainThread();
    if (display_ && display_->isConnected()) {
        takeDecided();
        display_->dispatchPendingEvents();
    }
}

bool X11EventTaps::isHeld(std::uint32_t xKeyCode, std::uint32_t state) const
{
    return heldGrabs_ && heldGrabs_->isHolding() && holdsChord(xKeyCode, state);
}

bool X11EventTaps::holdsChord(std::uint32_t xKeyCode, std::uint32_t state) const
{
    const std::uint32_t modifiers = state & 0xFF & ~static_cast<std::uint32_t>(LockMask | Mod2Mask);
    return std::ranges::any_of(held_, [&](const X11HeldKeyGrabs::Grab& grab) {
        return grab.xKeyCode == xKeyCode && grab.xState == modifiers;
    });
}

void X11EventTaps::takeDecided()
{
    if (!heldGrabs_) {
        return;
    }
    const bool holding = heldGrabs_->isHolding();
    const double now = monotonicSeconds();
    for (X11HeldKeyGrabs::Press& press : heldGrabs_->takeDecided()) {
        decided_.emplace_back(std::move(press), now);
    }
    armDecidedTimeout();
    deliverDecided(false);
    if (holding == !heldGrabsEnded_) {
        return;
    }
    heldGrabsEnded_ = !holding;
    if (holding) {
        debugSink_("[X11EventTaps] The held keys are grabbed again on a new connection.");
        return;
    }
    debugSink_("[X11EventTaps] The connection that holds the accept keys ended: they reach the applications until "
               "a new one holds them.");
    // Every press the ended connection decided is among the decisions now: the held presses
    // handled without one went to the application.
    while (!undecided_.empty()) {
        settleUndecided();
    }
}

void X11EventTaps::awaitDecisions(double seconds)
{
    // The grabs decide a press the moment they learn that this thread caught up with it; taking
    // the decision here, before any other work of this thread, lets an accept's text follow
    // its key at once instead of after keys typed meanwhile, which the server no longer holds.
    const double until = monotonicSeconds() + seconds;
    while (heldGrabs_ && !undecided_.empty()) {
        const double remaining = until - monotonicSeconds();
        pollfd decided{heldGrabs_->decidedDescriptor(), POLLIN, 0};
        if (remaining <= 0 || poll(&decided, 1, static_cast<int>(std::ceil(remaining * 1000))) <= 0) {
            return;
        }
        takeDecided();
    }
}

void X11EventTaps::armDecidedTimeout()
{
    if (decided_.empty() && undecided_.empty()) {
        return;
    }
    // Due when the oldest waiting press or decision is: the keys typed meanwhile must not put
    // it off, or a press nobody decides would wait for the user's next pause.
    const double now = monotonicSeconds();
    double due = std::numeric_limits<double>::infinity();
    if (!decided_.empty()) {
        due = decided_.front().second + decisionPairingSeconds;
    }
    if (!undecided_.empty()) {
        due = std::min(due, undecided_.front().handledAt + decisionPairingSeconds);
    }
    if (decidedTimeoutDue_ && *decidedTimeoutDue_ <= due) {
        return;
    }
    decidedTimeout_.cancel();
    decidedTimeoutDue_ = due;
    decidedTimeout_ = executor_.runAfter(std::max(due - now, 0.0), [this, alive = alive_] {
        if (*alive) {
            decidedTimeoutDue_.reset();
            // Decisions that came meanwhile pair first.
            if (heldGrabs_) {
                const double now = monotonicSeconds();
                for (X11HeldKeyGrabs::Press& press : heldGrabs_->takeDecided()) {
                    decided_.emplace_back(std::move(press), now);
                }
            }
            deliverDecided(true);
            armDecidedTimeout();
        }
    });
}

void X11EventTaps::deliverDecided(bool expired)
{
    const double now = monotonicSeconds();
    while (!decided_.empty()) {
        // Copied: delivering a press may change the queues.
        const auto [press, decidedAt] = decided_.front();
        const auto raw = std::ranges::find(undecided_, press.time, &Undecided::time);
        const bool paired = raw != undecided_.end();
        const bool followed = paired && raw->followed;
        if (!paired && !press.repeat && !(expired && now - decidedAt >= decisionPairingSeconds)) {
            // Its raw press has not been handled yet: the keys before it go first.
            break;
        }
        if (paired) {
            // The grabs decide presses in the server's order, and a press they hold keeps the
            // keyboard until it is decided: a press before this one that has no decision was
            // never theirs, and it goes first, as it went to the application first.
            while (!undecided_.empty() && undecided_.front().time != press.time) {
                settleUndecided();
            }
            if (!undecided_.empty()) {
                undecided_.pop_front();
            }
        }
        decided_.pop_front();
        deliverPress(press, followed);
        releaseHeldBack();
    }
    while (expired && !undecided_.empty() && now - undecided_.front().handledAt >= decisionPairingSeconds) {
        settleUndecided();
    }
    if (decided_.empty() && undecided_.empty()) {
        decidedTimeout_.cancel();
        decidedTimeoutDue_.reset();
    }
}

void X11EventTaps::settleUndecided()
{
    // A held press that nobody decided: its grab was not in place, so it went to the
    // application as any other key, and the taps hear of it as such.
    const Undecided press = undecided_.front();
    undecided_.pop_front();
    if (std::optional<InputEvent> event = keyEvent(press.xKeyCode, press.state, true)) {
        event->reachedApplication = true;
        debugSink_("[X11EventTaps] " + describe(KeyChord::of(event->keyCode, event->flags)) +
                   " went to the application: it was pressed before its grab was in place.");
        deliver(*event);
    }
    releaseHeldBack();
}

void X11EventTaps::markUndecidedFollowed()
{
    // The server lets go of the keyboard before the main thread hears that a press was taken:
    // the user's input after it may reach the applications, and be handled here, first.
    for (Undecided& press : undecided_) {
        press.followed = true;
    }
}

void X11EventTaps::deliverPress(const X11HeldKeyGrabs::Press& press, bool followed)
{
    std::optional<InputEvent> event = keyEvent(press.grab.xKeyCode, press.state, true);
    if (!event) {
        return;
    }
    if (press.taken && (followed || keysTypedAfter())) {
        event->overtaken = true;
        debugSink_("[X11EventTaps] Keys typed or buttons pressed after the held " + describe(press.grab.chord) +
                   " reached the applications before this thread could act on it: it does nothing.");
    }
    if (!press.taken) {
        event->reachedApplication = true;
        if (press.late) {
            debugSink_("[X11EventTaps] " + describe(press.grab.chord) +
                       " went to the application: the taps were busy when it was pressed.");
        }
        deliver(*event);
        publishReadiness();
        return;
    }
    if (const std::optional<InputEvent> passed = deliver(*event)) {
        // Taken on the strength of the readiness, but nothing wanted it by now: typed again, after
        // anything the taps posted while they had it.
        if (postedKeys_) {
            postedKeys_->repost(*passed);
        }
        debugSink_("[X11EventTaps] No tap swallowed the held " + describe(press.grab.chord) +
                   " after all: it was typed again for the application.");
    }
    publishReadiness();
}

bool X11EventTaps::keysTypedAfter() const
{
    // The raw presses still queued came after the press being delivered, and the keyboard was
    // free then: their keys are with the application already. Posted keys of this program
    // cannot be told apart here, so nothing counts while some are on their way.
    if (postedKeys_ != nullptr && postedKeys_->isPosting()) {
        return false;
    }
    return userInputWaiting();
}

bool X11EventTaps::userInputWaiting() const
{
    const QueuedInput queued = queuedInput();
    // A click is newer input too: it may have moved the focus. The queue does not tell a wheel
    // turn from a click; one in that instant counts as well.
    if (queued.buttonPresses) {
        return true;
    }
    // The press being handled, whose decisions go first, comes before those queued.
    return pressesReachedApplications(handled_.last(), queued.keyPresses + (pressAfterDecisions_ ? 1 : 0));
}

bool X11EventTaps::pressesReachedApplications(const std::optional<KeyEventStamp>& after, std::size_t count) const
{
    // A held press (another accept key typed at once, say) waits in the frozen keyboard for its
    // decision, or was taken: it has reached no application, unless it was replayed.
    return count > 0 && (!heldGrabs_ || heldGrabs_->pressesReachedApplications(after, count));
}

bool X11EventTaps::keyEventsWaiting() const
{
    const QueuedInput queued = queuedInput();
    return queued.keyPresses > 0 || queued.keyReleases || queued.buttonPresses;
}

bool X11EventTaps::inputWaiting() const
{
    return !decided_.empty() || !undecided_.empty() || (heldGrabs_ && heldGrabs_->hasDecided()) || keyEventsWaiting();
}

X11EventTaps::QueuedInput X11EventTaps::queuedInput() const
{
    Display* native = display_->native();
    XEventsQueued(native, QueuedAfterReading);
    struct Search {
        int opcode;
        QueuedInput found;
    } search{xiOpcode_, {}};
    XEvent ignored;
    XCheckIfEvent(
        native, &ignored,
        [](Display*, XEvent* event, XPointer argument) -> Bool {
            auto* search = reinterpret_cast<Search*>(argument);
            if (event->type == GenericEvent && event->xcookie.extension == search->opcode) {
                search->found.keyPresses += event->xcookie.evtype == XI_RawKeyPress ? 1 : 0;
                search->found.keyReleases = search->found.keyReleases || event->xcookie.evtype == XI_RawKeyRelease;
                search->found.buttonPresses = search->found.buttonPresses || event->xcookie.evtype == XI_RawButtonPress;
            }
            return False;
        },
        reinterpret_cast<XPointer>(&search));
    return search.found;
}

void X11EventTaps::publishReadiness()
{
    if (!heldGrabs_ || !heldGrabs_->isAvailable()) {
        return;
    }
    // A held press typed while posted keys (an accept's text) wait behind it must not reach the
    // application before them: it is taken, and typed again after them when no tap wants it.
    const bool posting = postedKeys_ && postedKeys_->isPosting();
    std::vector<KeyChord> takeable;
    for (const X11HeldKeyGrabs::Grab& grab : held_) {
        if (posting || heldChordReady(grab.chord)) {
            takeable.push_back(grab.chord);
        }
    }
    heldGrabs_->publish(handled_.last(), takeable, posting);
}

void X11EventTaps::deliverClick(const InputEvent& click)
{
    // The grabs hold only the keyboard: a click made after a held press can come before its
    // decision, and it goes after the press, as the user made them.
    takeDecided();
    if (!undecided_.empty()) {
        heldBack_.push_back({click, undecided_.back().time});
        return;
    }
    deliver(click);
}

void X11EventTaps::releaseHeldBack()
{
    while (!heldBack_.empty() &&
           std::ranges::find(undecided_, heldBack_.front().after, &Undecided::time) == undecided_.end()) {
        const InputEvent click = std::move(heldBack_.front().event);
        heldBack_.pop_front();
        deliver(click);
    }
}

void X11EventTaps::rawButton(std::uint32_t button)
{
    if (button >= 4 && button <= 7) {
        // A turn of the wheel: no click.
        return;
    }
    markUndecidedFollowed();
    InputEvent event;
    event.type = button == 1   ? InputEventType::leftMouseDown
                 : button == 3 ? InputEventType::rightMouseDown
                               : InputEventType::otherMouseDown;
    const auto pointer =
        display_->await(xcb_query_pointer(display_->connection(), static_cast<xcb_window_t>(display_->rootWindow())),
                        xcb_query_pointer_reply);
    if (!pointer) {
        // A server that does not answer now: the click is seen without its place.
        deliverClick(event);
        return;
    }
    const int rootX = pointer->root_x;
    const int rootY = pointer->root_y;
    const std::optional<LinuxScreenSpace> space = screenSpace_ ? screenSpace_() : std::nullopt;
    if (space) {
        const foundation::Rect points = space->topLeftPoints({double(rootX), double(rootY), 0, 0});
        event.location = {points.x, points.y};
    } else {
        event.location = {double(rootX), double(rootY)};
    }
    deliverClick(event);
}

void X11EventTaps::refreshStaleRepeatSettings()
{
    if (!repeatSettingsStale_ || !display_->isResponsive()) {
        return;
    }
    readRepeatSettings();
    // The server has repeated the key held meanwhile at the pace it had, from its press on.
    if (!repeatSettingsStale_ && repeating_) {
        repeating_->delay = repeat_.delay;
        repeating_->interval = repeat_.interval;
    }
}

void X11EventTaps::startRepeat(std::uint32_t xKeyCode, const InputEvent& keyDown, std::uint32_t time)
{
    refreshStaleRepeatSettings();
    const bool repeats = repeat_.enabled && xKeyCode / 8 < repeat_.perKey.size() &&
                         (repeat_.perKey[xKeyCode / 8] & (1U << (xKeyCode % 8))) != 0;
    if (!repeats || repeat_.interval == 0) {
        return;
    }
    repeating_ = Repeating{xKeyCode, keyDown, time, monotonicSeconds(), repeat_.delay, repeat_.interval, 0};
    scheduleRepeat();
}

void X11EventTaps::scheduleRepeat()
{
    // The next repeat is due a delay and some intervals after the press was handled here, which
    // is never before the server made it.
    const Repeating& r = *repeating_;
    const double due = r.handledAt + (r.delay + static_cast<double>(r.delivered) * r.interval) / 1000.0;
    repeatTimer_ = executor_.runAfter(std::max(0.0, due - monotonicSeconds()), [this, alive = alive_] {
        if (!*alive || !repeating_) {
            return;
        }
        // A release already on its way ends the repeats at its own time.
        deliverPendingEvents();
        if (!repeating_) {
            return;
        }
        // Settings the server did not give at the press are taken as soon as it answers.
        refreshStaleRepeatSettings();
        if (repeating_->interval == 0) {
            stopRepeat();
            return;
        }
        const double elapsed = (monotonicSeconds() - repeating_->handledAt) * 1000.0;
        while (repeating_ &&
               repeating_->delay + static_cast<double>(repeating_->delivered) * repeating_->interval <= elapsed) {
            deliver(repeatOf(*repeating_, repeating_->delivered++));
        }
        if (repeating_) {
            scheduleRepeat();
        }
    });
}

void X11EventTaps::finishRepeat(std::uint32_t time)
{
    if (!repeating_) {
        return;
    }
    refreshStaleRepeatSettings();
    const Repeating r = *repeating_;
    stopRepeat();
    if (r.interval == 0) {
        return;
    }
    // The repeats the server made before this event, by the server's clock.
    const std::uint32_t held = time - r.pressTime;
    const long made = held < r.delay || held > 0x7FFFFFFFU ? 0 : static_cast<long>((held - r.delay) / r.interval) + 1;
    for (long i = r.delivered; i < made; ++i) {
        deliver(repeatOf(r, i));
    }
}

InputEvent X11EventTaps::repeatOf(const Repeating& r, long index)
{
    InputEvent repeat = r.keyDown;
    repeat.pressedAt = uptimeAt(r.pressTime + r.delay + static_cast<std::uint32_t>(index) * r.interval);
    return repeat;
}

void X11EventTaps::stopRepeat()
{
    repeatTimer_.cancel();
    repeating_.reset();
}

std::optional<X11HeldKeyGrabs::Grab> X11EventTaps::grabOf(KeyChord chord) const
{
    const std::optional<X11KeyTranslation::XKey> key = translation_ ? translation_->xKey(chord.keyCode, chord.modifiers)
                                                                    : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    return X11HeldKeyGrabs::Grab{chord, key->keyCode, key->state};
}

void X11EventTaps::reportTaken(const std::vector<KeyChord>& taken)
{
    for (const KeyChord& chord : taken) {
        if (reportedTaken_.insert(chord).second) {
            debugSink_("[X11EventTaps] Another program holds " + describe(chord) + ".");
        }
    }
}

std::vector<KeyChord> X11EventTaps::holdKeyChords(const std::vector<KeyChord>& chords)
{
    foundation::assertMainThread();
    if (!display_ || !display_->isConnected() || !heldGrabs_ || !heldGrabs_->isAvailable()) {
        held_.clear();
        return {};
    }
    const std::vector<X11HeldKeyGrabs::Grab> wanted = grabsOf(chords);
    const std::optional<std::vector<KeyChord>> answer = heldGrabs_->hold(wanted);
    if (!answer) {
        debugSink_("[X11EventTaps] The X server did not answer the key grabs in time; they are made when it does.");
    }
    const std::vector<KeyChord> taken = answer.value_or(std::vector<KeyChord>{});
    held_.clear();
    for (const X11HeldKeyGrabs::Grab& grab : wanted) {
        if (std::ranges::find(taken, grab.chord) == taken.end()) {
            held_.push_back(grab);
        }
    }
    reportTaken(taken);
    noteTakenKeyChords(chords, taken);
    publishReadiness();
    return taken;
}

std::vector<KeyChord> X11EventTaps::probeKeyChords(const std::vector<KeyChord>& chords)
{
    foundation::assertMainThread();
    std::vector<KeyChord> taken;
    if (display_ && display_->isConnected() && heldGrabs_ && heldGrabs_->isAvailable()) {
        taken = heldGrabs_->probe(grabsOf(chords)).value_or(std::vector<KeyChord>{});
    }
    noteTakenKeyChords(chords, taken);
    return taken;
}

std::vector<X11HeldKeyGrabs::Grab> X11EventTaps::grabsOf(const std::vector<KeyChord>& chords) const
{
    std::vector<X11HeldKeyGrabs::Grab> grabs;
    for (const KeyChord& chord : chords) {
        if (const std::optional<X11HeldKeyGrabs::Grab> grab = grabOf(chord)) {
            grabs.push_back(*grab);
        }
    }
    return grabs;
}

}  // namespace quillora::platform
