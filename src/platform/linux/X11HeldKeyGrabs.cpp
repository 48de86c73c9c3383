#include "platform/linux/X11HeldKeyGrabs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace quillora::platform {

namespace {

// A chord is grabbed once with each of these, so that Caps Lock and Num Lock do not matter.
constexpr std::uint16_t lockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint32_t lockBits = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Server times are milliseconds that wrap around after 49 days.
bool notBefore(std::uint32_t time, std::uint32_t reference) { return static_cast<std::int32_t>(time - reference) >= 0; }

void signal(int descriptor)
{
    const std::uint64_t one = 1;
    while (write(descriptor, &one, sizeof one) < 0 && errno == EINTR) {}
}

void drain(int descriptor)
{
    std::uint64_t count = 0;
    while (read(descriptor, &count, sizeof count) < 0 && errno == EINTR) {}
}

}  // namespace

struct X11HeldKeyGrabs::Command {
    std::vector<Grab> grabs;
    // Probing: the grabs are let go of at once and the held ones stay.
    bool probe = false;
    std::promise<std::vector<KeyChord>> taken;
};

X11HeldKeyGrabs::X11HeldKeyGrabs(const char* displayName)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    xcb_input_xi_query_version_reply_t* version =
        xinput != nullptr && xinput->present != 0
            ? xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
            : nullptr;
    const bool hasRawEvents = version != nullptr && (version->major_version > 2 ||
                                                     (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (!hasRawEvents || screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    root_ = screens.data->root;
    xinputOpcode_ = xinput->major_opcode;

    // Raw key events tell a key's press from its autorepeats, which only the grab reports.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root_, 1, &mask.head));
    if (error != nullptr) {
        std::free(error);
        xcb_disconnect(connection);
        return;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    decidedFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || decidedFd_ < 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    thread_ = std::thread([this] { run(); });
}

X11HeldKeyGrabs::~X11HeldKeyGrabs()
{
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        signal(wakeFd_);
        thread_.join();
    }
    if (connection_ != nullptr) {
        // Closing the connection lets go of its grabs and thaws a frozen keyboard.
        xcb_disconnect(connection_);
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
    if (decidedFd_ >= 0) {
        close(decidedFd_);
    }
}

std::optional<std::vector<KeyChord>> X11HeldKeyGrabs::hold(const std::vector<Grab>& grabs)
{
    return request(grabs, false);
}

std::optional<std::vector<KeyChord>> X11HeldKeyGrabs::probe(const std::vector<Grab>& grabs)
{
    return request(grabs, true);
}

std::optional<std::vector<KeyChord>> X11HeldKeyGrabs::request(const std::vector<Grab>& grabs, bool probe)
{
    if (!isAvailable()) {
        return std::nullopt;
    }
    auto command = std::make_shared<Command>();
    command->grabs = grabs;
    command->probe = probe;
    std::future<std::vector<KeyChord>> taken = command->taken.get_future();
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(command);
    }
    signal(wakeFd_);
    if (taken.wait_for(std::chrono::duration<double>(requestSeconds)) != std::future_status::ready) {
        return std::nullopt;
    }
    return taken.get();
}

void X11HeldKeyGrabs::publish(std::uint32_t handledTime, const std::vector<KeyChord>& takeable)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        wake = !handledAny_ || handledTime != handledTime_ || takeable != takeable_;
        handledTime_ = handledTime;
        handledAny_ = true;
        takeable_ = takeable;
    }
    if (wake && isAvailable()) {
        signal(wakeFd_);
    }
}

bool X11HeldKeyGrabs::hasDecided() const
{
    const std::lock_guard lock(mutex_);
    return !decided_.empty();
}

std::vector<X11HeldKeyGrabs::Press> X11HeldKeyGrabs::takeDecided()
{
    if (decidedFd_ >= 0) {
        drain(decidedFd_);
    }
    const std::lock_guard lock(mutex_);
    return std::exchange(decided_, {});
}

void X11HeldKeyGrabs::run()
{
    while (true) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        handleCommands();
        handleEvents();
        if (xcb_connection_has_error(connection_) != 0) {
            // The server is gone: nothing is held any more and nothing can be decided.
            return;
        }
        const double now = monotonicSeconds();
        decideIfReady(now);
        int timeout = -1;
        if (pending_) {
            timeout = std::max(0, static_cast<int>(std::ceil((pending_->deadline - now) * 1000.0)));
        }
        pollfd descriptors[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(descriptors, 2, timeout) < 0 && errno != EINTR) {
            return;
        }
        if ((descriptors[1].revents & POLLIN) != 0) {
            drain(wakeFd_);
        }
    }
}

void X11HeldKeyGrabs::handleCommands()
{
    std::deque<std::shared_ptr<Command>> commands;
    {
        const std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (const std::shared_ptr<Command>& command : commands) {
        std::vector<KeyChord> taken = applyGrabs(command->grabs, !command->probe);
        command->taken.set_value(std::move(taken));
    }
}

std::vector<KeyChord> X11HeldKeyGrabs::applyGrabs(const std::vector<Grab>& grabs, bool keep)
{
    std::vector<KeyChord> taken;
    if (!keep) {
        for (const Grab& grab : grabs) {
            // A chord held here is ours: grabbing it again would only let go of it.
            if (std::ranges::find(grabs_, grab) != grabs_.end()) {
                continue;
            }
            if (grabAll(grab)) {
                ungrabAll(grab);
            } else {
                taken.push_back(grab.chord);
            }
        }
        xcb_flush(connection_);
        return taken;
    }
    for (const Grab& grab : grabs_) {
        if (std::ranges::find(grabs, grab) == grabs.end()) {
            ungrabAll(grab);
        }
    }
    std::vector<Grab> held;
    for (const Grab& grab : grabs) {
        if (std::ranges::find(grabs_, grab) != grabs_.end() || grabAll(grab)) {
            held.push_back(grab);
        } else {
            taken.push_back(grab.chord);
        }
    }
    grabs_ = std::move(held);
    xcb_flush(connection_);
    return taken;
}

bool X11HeldKeyGrabs::grabAll(const Grab& grab)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t locks : lockCombinations) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, static_cast<std::uint16_t>(grab.xState | locks),
                                               static_cast<xcb_keycode_t>(grab.xKeyCode), XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_SYNC));
    }
    bool grabbed = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            grabbed = false;
            std::free(error);
        }
    }
    if (!grabbed) {
        // Nothing of a chord that another client holds stays grabbed.
        ungrabAll(grab);
    }
    return grabbed;
}

void X11HeldKeyGrabs::ungrabAll(const Grab& grab)
{
    for (const std::uint16_t locks : lockCombinations) {
        xcb_ungrab_key(connection_, static_cast<xcb_keycode_t>(grab.xKeyCode), root_,
                       static_cast<std::uint16_t>(grab.xState | locks));
    }
}

void X11HeldKeyGrabs::handleEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == xinputOpcode_ &&
                (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                    downSince_[raw->detail] = raw->time;
                    rawBefore_[raw->detail] = lastRawTime_;
                } else {
                    downSince_.erase(raw->detail);
                }
                lastRawTime_ = raw->time;
            }
        } else if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            keyPress(press->detail, press->state, press->time);
        }
        std::free(event);
    }
}

void X11HeldKeyGrabs::keyPress(std::uint32_t xKeyCode, std::uint32_t state, std::uint32_t time)
{
    const auto grab = std::ranges::find_if(grabs_, [&](const Grab& candidate) {
        return candidate.xKeyCode == xKeyCode && candidate.xState == (state & ~lockBits & 0xFF);
    });
    if (grab == grabs_.end()) {
        // A grab let go of since: nothing of ours should hold the keyboard.
        xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, time);
        xcb_flush(connection_);
        return;
    }
    if (pending_) {
        // The keyboard is frozen until a press is decided, so this cannot happen; should the
        // server report two, the first one goes to the window it was meant for.
        decide(*pending_, true);
        pending_.reset();
    }
    const auto down = downSince_.find(xKeyCode);
    const auto before = rawBefore_.find(xKeyCode);
    Pending pending{*grab,
                    state,
                    time,
                    before != rawBefore_.end() ? before->second : lastRawTime_,
                    down == downSince_.end() || down->second != time,
                    monotonicSeconds() + decisionSeconds};
    if (pending.repeat) {
        decide(pending, false);
        return;
    }
    pending_ = pending;
    decideIfReady(monotonicSeconds());
}

void X11HeldKeyGrabs::decideIfReady(double now)
{
    if (!pending_) {
        return;
    }
    bool caughtUp = false;
    {
        const std::lock_guard lock(mutex_);
        // Every key before the press handled, and the press published as one to take: the main
        // thread would take it, busy or not. A press it would not take waits until the main
        // thread has seen the press itself, for a ghost shown a moment before may not be
        // published yet; past the deadline it goes to the application.
        const bool takeable = std::ranges::find(takeable_, pending_->grab.chord) != takeable_.end();
        const bool handledBefore = handledAny_ && (!pending_->before || notBefore(handledTime_, *pending_->before));
        caughtUp = (handledBefore && takeable) || (handledAny_ && notBefore(handledTime_, pending_->time));
    }
    if (!caughtUp && now < pending_->deadline) {
        return;
    }
    const Pending pending = *pending_;
    pending_.reset();
    decide(pending, !caughtUp);
}

void X11HeldKeyGrabs::decide(const Pending& pending, bool late)
{
    const bool taken = !late && isTakeable(pending.grab.chord);
    const bool repeatTaken = pending.repeat && lastTaken_[pending.grab.xKeyCode];
    const bool take = pending.repeat ? repeatTaken && isTakeable(pending.grab.chord) : taken;
    if (!pending.repeat) {
        lastTaken_[pending.grab.xKeyCode] = take;
    }
    {
        const std::lock_guard lock(mutex_);
        decided_.push_back({pending.grab, pending.state, pending.time, take, pending.repeat, late});
    }
    // The main thread hears of the press before any key typed after it reaches the server.
    signal(decidedFd_);
    if (take) {
        xcb_ungrab_keyboard(connection_, pending.time);
    } else {
        xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, pending.time);
    }
    xcb_flush(connection_);
}

bool X11HeldKeyGrabs::isTakeable(const KeyChord& chord) const
{
    const std::lock_guard lock(mutex_);
    return std::ranges::find(takeable_, chord) != takeable_.end();
}

}  // namespace quillora::platform
