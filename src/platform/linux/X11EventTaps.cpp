#include "platform/linux/X11EventTaps.h"

#include "foundation/DebugLog.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11KeyTranslation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace quillora::platform {

namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A chord is grabbed once with each of these, so that Caps Lock and Num Lock do not matter.
constexpr unsigned int lockCombinations[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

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
    int opcode = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (XkbQueryExtension(native, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        XkbSelectEventDetails(native, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                              XkbAllStateComponentsMask);
        XkbSelectEvents(native, XkbUseCoreKbd, XkbControlsNotifyMask, XkbControlsNotifyMask);
        XkbStateRec state{};
        if (XkbGetState(native, XkbUseCoreKbd, &state) == Success) {
            modifiers_ = state.mods;
            group_ = state.group;
        }
        readRepeatSettings();
    }
    events_ = display_->addEventHandler([this](const XEvent& event) { handle(event); });
    if (hasXInput22_) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        display_->trap([&](Display* d) { XISelectEvents(d, display_->rootWindow(), &mask, 1); });
    }
}

X11EventTaps::~X11EventTaps()
{
    *alive_ = false;
    repeatTimer_.cancel();
    decidingTimeout_.cancel();
    events_.cancel();
    if (display_) {
        for (const Grab& grab : held_) {
            ungrab(grab);
        }
        XFlush(display_->native());
    }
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
    if (event.type == KeyPress) {
        heldKeyPress(event.xkey.keycode, event.xkey.state, event.xkey.time);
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
    return chain_.deliver(event);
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
    repeat_ = {};
    XkbDescPtr controls = XkbGetMap(display_->native(), 0, XkbUseCoreKbd);
    if (!controls) {
        return;
    }
    if (XkbGetControls(display_->native(), XkbRepeatKeysMask | XkbPerKeyRepeatMask | XkbControlsEnabledMask,
                       controls) == Success &&
        controls->ctrls) {
        repeat_.enabled = (controls->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0;
        repeat_.delay = controls->ctrls->repeat_delay;
        repeat_.interval = controls->ctrls->repeat_interval;
        repeat_.perKey.assign(std::begin(controls->ctrls->per_key_repeat), std::end(controls->ctrls->per_key_repeat));
    }
    XkbFreeKeyboard(controls, XkbAllComponentsMask, True);
}

bool X11EventTaps::isXTestDevice(int deviceId)
{
    if (const auto known = xTestDevices_.find(deviceId); known != xTestDevices_.end()) {
        return known->second;
    }
    // Each master's XTest keyboard is a slave named after it ("Virtual core XTEST keyboard").
    bool xTest = false;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display_->native(), deviceId, &count)) {
        xTest = count == 1 && info->name && std::string_view(info->name).find("XTEST") != std::string_view::npos;
        XIFreeDeviceInfo(info);
    }
    xTestDevices_[deviceId] = xTest;
    return xTest;
}

void X11EventTaps::rawKey(std::uint32_t xKeyCode, bool down, bool fromXTest, std::uint32_t time)
{
    const X11PostedKeys::Claim claim = postedKeys_ ? postedKeys_->claim(xKeyCode, down, fromXTest)
                                                   : X11PostedKeys::Claim{};
    std::optional<InputEvent> event = keyEvent(xKeyCode, modifiers_, down);
    const bool held = down && event && std::ranges::any_of(held_, [&](const Grab& grab) {
                          return grab.chord == KeyChord::of(event->keyCode, event->flags);
                      });
    if (held) {
        // The grab's own KeyPress comes next and decides the press; until then the keyboard is
        // frozen and keys posted meanwhile would reach this program.
        deciding_ = true;
        if (claim.ours) {
            postedHeldPress_ = claim.event;
        }
        decidingTimeout_.cancel();
        decidingTimeout_ = executor_.runAfter(0.5, [this, alive = alive_] {
            if (*alive) {
                endDeciding();
            }
        });
        if (!claim.ours) {
            finishRepeat(time);
        }
        return;
    }
    if (claim.ours) {
        if (claim.event) {
            deliver(*claim.event);
        }
        return;
    }
    if (!event) {
        return;
    }
    event->pressedAt = uptimeAt(time);
    if (down) {
        finishRepeat(time);
        const InputEvent keyDown = *event;
        if (!deliver(*event)) {
            debugSink_("[X11EventTaps] A tap swallowed " + describe(KeyChord::of(event->keyCode, event->flags)) +
                       ", which is not held: it reaches the application all the same.");
        }
        startRepeat(xKeyCode, keyDown, time);
        return;
    }
    if (repeating_ && repeating_->xKeyCode == xKeyCode) {
        finishRepeat(time);
    }
    deliver(*event);
}

void X11EventTaps::endDeciding()
{
    decidingTimeout_.cancel();
    postedHeldPress_.reset();
    if (std::exchange(deciding_, false) && postedKeys_) {
        postedKeys_->heldKeyDecided();
    }
}

void X11EventTaps::heldKeyPress(std::uint32_t xKeyCode, std::uint32_t state, unsigned long time)
{
    Display* native = display_->native();
    bool swallowed = false;
    if (postedHeldPress_) {
        // The program's own key: the taps see the posted event it carries, and it goes on to
        // the field whatever they answer.
        if (*postedHeldPress_) {
            deliver(**postedHeldPress_);
        }
    } else {
        std::optional<InputEvent> event = keyEvent(xKeyCode, state, true);
        swallowed = event && !deliver(*event);
    }
    if (swallowed) {
        // The release and whatever is typed or posted next reach the focused window.
        XAllowEvents(native, AsyncKeyboard, time);
        XUngrabKeyboard(native, time);
    } else {
        XAllowEvents(native, ReplayKeyboard, time);
    }
    // Keys posted from now on must reach the server after the keyboard is free.
    XSync(native, False);
    endDeciding();
}

void X11EventTaps::rawButton(std::uint32_t button)
{
    InputEvent event;
    event.type = button == 1   ? InputEventType::leftMouseDown
                 : button == 3 ? InputEventType::rightMouseDown
                               : InputEventType::otherMouseDown;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(display_->native(), display_->rootWindow(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    const std::optional<LinuxScreenSpace> space = screenSpace_ ? screenSpace_() : std::nullopt;
    if (space) {
        const foundation::Rect points = space->topLeftPoints({double(rootX), double(rootY), 0, 0});
        event.location = {points.x, points.y};
    } else {
        event.location = {double(rootX), double(rootY)};
    }
    deliver(event);
}

void X11EventTaps::startRepeat(std::uint32_t xKeyCode, const InputEvent& keyDown, std::uint32_t time)
{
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
    const Repeating r = *repeating_;
    stopRepeat();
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

std::optional<X11EventTaps::Grab> X11EventTaps::grabOf(KeyChord chord) const
{
    const std::optional<X11KeyTranslation::XKey> key = translation_ ? translation_->xKey(chord.keyCode, chord.modifiers)
                                                                    : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    return Grab{chord, key->keyCode, key->state};
}

bool X11EventTaps::grab(const Grab& grab)
{
    for (const unsigned int locks : lockCombinations) {
        const bool grabbed = display_->trap([&](Display* native) {
            XGrabKey(native, static_cast<int>(grab.xKeyCode), grab.xState | locks, display_->rootWindow(), False,
                     GrabModeAsync, GrabModeSync);
        });
        if (!grabbed) {
            ungrab(grab);
            return false;
        }
    }
    return true;
}

void X11EventTaps::ungrab(const Grab& grab)
{
    display_->trap([&](Display* native) {
        for (const unsigned int locks : lockCombinations) {
            XUngrabKey(native, static_cast<int>(grab.xKeyCode), grab.xState | locks, display_->rootWindow());
        }
    });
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
    if (!display_ || !display_->isConnected()) {
        held_.clear();
        return {};
    }
    for (const Grab& grab : held_) {
        ungrab(grab);
    }
    held_.clear();
    std::vector<KeyChord> taken;
    for (const KeyChord& chord : chords) {
        const std::optional<Grab> wanted = grabOf(chord);
        if (!wanted) {
            continue;
        }
        if (grab(*wanted)) {
            held_.push_back(*wanted);
        } else {
            taken.push_back(chord);
        }
    }
    reportTaken(taken);
    noteTakenKeyChords(chords, taken);
    return taken;
}

std::vector<KeyChord> X11EventTaps::probeKeyChords(const std::vector<KeyChord>& chords)
{
    foundation::assertMainThread();
    std::vector<KeyChord> taken;
    if (display_ && display_->isConnected()) {
        for (const KeyChord& chord : chords) {
            // A chord held here is ours: grabbing it again would only let go of it.
            if (std::ranges::any_of(held_, [&](const Grab& grab) { return grab.chord == chord; })) {
                continue;
            }
            const std::optional<Grab> wanted = grabOf(chord);
            if (!wanted) {
                continue;
            }
            if (grab(*wanted)) {
                ungrab(*wanted);
            } else {
                taken.push_back(chord);
            }
        }
    }
    noteTakenKeyChords(chords, taken);
    return taken;
}

}  // namespace quillora::platform
