#include "platform/linux/X11HeldKeyGrabs.h"

#include "platform/linux/ThreadWakeups.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

namespace quillora::platform {

namespace {

// A chord is grabbed once with each of these, so that Caps Lock and Num Lock do not matter.
constexpr std::uint16_t lockCombinations[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr std::uint32_t lockBits = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

int millisecondsUntil(double deadline, double now)
{
    return std::max(0, static_cast<int>(std::ceil((deadline - now) * 1000.0)));
}

}  // namespace

bool KeyEventStamp::notBefore(const KeyEventStamp& other) const
{
    // Server times are milliseconds that wrap around after 49 days.
    const auto difference = static_cast<std::int32_t>(time - other.time);
    return difference > 0 || (difference == 0 && ordinal >= other.ordinal);
}

KeyEventStamp KeyEventStamper::next(std::uint32_t time)
{
    const std::uint32_t ordinal = last_ && last_->time == time ? last_->ordinal + 1 : 0;
    last_ = KeyEventStamp{time, ordinal};
    return *last_;
}

void RawPressFates::pressed(KeyEventStamp stamp, bool grabbedKey)
{
    presses_.push_back({stamp, grabbedKey ? Fate::unknown : Fate::reachedApplication});
    if (presses_.size() > kept) {
        lastDropped_ = presses_.front().stamp;
        presses_.pop_front();
    }
}

void RawPressFates::held(KeyEventStamp stamp) { set(stamp, Fate::held); }

void RawPressFates::replayed(KeyEventStamp stamp) { set(stamp, Fate::replayed); }

void RawPressFates::set(KeyEventStamp stamp, Fate fate)
{
    const auto press = std::ranges::find(presses_, stamp, &Press::stamp);
    if (press != presses_.end()) {
        press->fate = fate;
    }
}

std::optional<bool> RawPressFates::reachedApplications(const std::optional<KeyEventStamp>& after,
                                                       std::size_t count) const
{
    if (count == 0) {
        return false;
    }
    const auto isAfter = [&](const KeyEventStamp& stamp) {
        return !after || (stamp.notBefore(*after) && stamp != *after);
    };
    if (lastDropped_ && isAfter(*lastDropped_)) {
        // What became of it is forgotten.
        return true;
    }
    std::size_t looked = 0;
    bool known = true;
    for (const Press& press : presses_) {
        if (looked == count) {
            break;
        }
        if (!isAfter(press.stamp)) {
            continue;
        }
        if (press.fate == Fate::reachedApplication || press.fate == Fate::replayed) {
            return true;
        }
        known = known && press.fate == Fate::held;
        ++looked;
    }
    if (!known || looked < count) {
        return std::nullopt;
    }
    return false;
}

struct X11HeldKeyGrabs::Command {
    std::vector<Grab> grabs;
    // Probing: the grabs are let go of at once and the held ones stay.
    bool probe = false;
    std::promise<std::vector<KeyChord>> taken;
};

std::optional<X11HeldKeyGrabs::Verdict> X11HeldKeyGrabs::verdict(const HeldPress& press, const Readiness& readiness,
                                                                 bool lastTaken, double now)
{
    const bool takeable = std::ranges::find(readiness.takeable, press.grab.chord) != readiness.takeable.end();
    if (press.repeat) {
        // A repeat goes where its press went, while the main thread would still take it.
        return Verdict{lastTaken && takeable, false};
    }
    // Taken, the press goes to the main thread after the keys it posted, or after a press taken
    // before it that the main thread has yet to act on (an accept's text may follow that one),
    // and is typed again after them when nothing wants it. Replayed, it would come first. The
    // main thread acts on a press it was handed while it handles that press's raw event, and
    // has done so once it handled a later one.
    const bool actedOnLastTaken = press.lastTakenPress && readiness.handled &&
                                  readiness.handled->notBefore(*press.lastTakenPress) &&
                                  *readiness.handled != *press.lastTakenPress;
    if (readiness.posting || (press.lastTakenPress && !actedOnLastTaken)) {
        return Verdict{true, false};
    }
    // Every key before the press handled, and the press published as one to take: the main
    // thread would take it, busy or not. A press it would not take waits until the main thread
    // has handled the press itself, for a ghost shown a moment before may not be published yet;
    // past the deadline it goes to the application. Only the events' places in the server's
    // order tell how far the main thread is: several keys share a millisecond in a burst, and
    // a readiness published before the last of them says nothing about the press.
    const bool handledBefore = readiness.published &&
                               (!press.before || (readiness.handled && readiness.handled->notBefore(*press.before)));
    const bool handledPress = readiness.handled && readiness.handled->notBefore(press.stamp);
    const bool caughtUp = (handledBefore && takeable) || handledPress;
    if (!caughtUp && now < press.deadline) {
        return std::nullopt;
    }
    return Verdict{caughtUp && takeable, !caughtUp};
}

X11HeldKeyGrabs::X11HeldKeyGrabs(const char* displayName) : displayName_(displayName != nullptr ? displayName : "")
{
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    decidedFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || decidedFd_ < 0 || !connect()) {
        return;
    }
    available_ = true;
    holding_ = true;
    thread_ = std::thread([this] { run(); });
}

X11HeldKeyGrabs::~X11HeldKeyGrabs()
{
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        signalEventDescriptor(wakeFd_);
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

bool X11HeldKeyGrabs::connect()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName_.empty() ? nullptr : displayName_.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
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
        return false;
    }
    // Raw key events tell a key's press from its autorepeats, which only the grab reports.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_input_xi_select_events_checked(connection, screens.data->root, 1, &mask.head));
    if (error != nullptr) {
        std::free(error);
        xcb_disconnect(connection);
        return false;
    }
    connection_ = connection;
    root_ = screens.data->root;
    xinputOpcode_ = xinput->major_opcode;
    {
        const std::lock_guard lock(mutex_);
        socket_ = xcb_get_file_descriptor(connection);
    }
    // The events of this connection are counted from here, as it sees them.
    stamper_.reset();
    downSince_.clear();
    rawBefore_.clear();
    {
        const std::lock_guard lock(mutex_);
        fates_.clear();
    }
    return true;
}

void X11HeldKeyGrabs::shutDownConnection()
{
    const std::lock_guard lock(mutex_);
    if (socket_ >= 0) {
        shutdown(socket_, SHUT_RDWR);
    }
}

bool X11HeldKeyGrabs::isHolding() const
{
    const std::lock_guard lock(mutex_);
    return holding_;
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
    signalEventDescriptor(wakeFd_);
    if (taken.wait_for(std::chrono::duration<double>(requestSeconds)) != std::future_status::ready) {
        return std::nullopt;
    }
    return taken.get();
}

void X11HeldKeyGrabs::publish(std::optional<KeyEventStamp> handled, const std::vector<KeyChord>& takeable, bool posting)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        wake = !readiness_.published || handled != readiness_.handled || takeable != readiness_.takeable ||
               posting != readiness_.posting;
        readiness_ = {true, handled, takeable, posting};
    }
    if (wake && isAvailable()) {
        signalEventDescriptor(wakeFd_);
    }
}

bool X11HeldKeyGrabs::pressesReachedApplications(const std::optional<KeyEventStamp>& handled, std::size_t count) const
{
    std::unique_lock lock(mutex_);
    std::optional<bool> reached = fates_.reachedApplications(handled, count);
    if (!reached && isAvailable()) {
        fatesChanged_.wait_for(lock, std::chrono::duration<double>(pressFatesWaitSeconds), [&] {
            reached = fates_.reachedApplications(handled, count);
            return reached.has_value();
        });
    }
    return reached.value_or(true);
}

void X11HeldKeyGrabs::updateFates(const std::function<void(RawPressFates&)>& change)
{
    {
        const std::lock_guard lock(mutex_);
        change(fates_);
    }
    fatesChanged_.notify_all();
}

X11HeldKeyGrabs::Readiness X11HeldKeyGrabs::readiness() const
{
    const std::lock_guard lock(mutex_);
    return readiness_;
}

bool X11HeldKeyGrabs::hasDecided() const
{
    const std::lock_guard lock(mutex_);
    return !decided_.empty();
}

std::vector<X11HeldKeyGrabs::Press> X11HeldKeyGrabs::takeDecided()
{
    if (decidedFd_ >= 0) {
        drainEventDescriptor(decidedFd_);
    }
    const std::lock_guard lock(mutex_);
    return std::exchange(decided_, {});
}

void X11HeldKeyGrabs::run()
{
    double reconnectPause = reconnectFirstSeconds;
    while (true) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (connection_ == nullptr) {
            if (!pause(reconnectPause)) {
                return;
            }
            if (!connect()) {
                reconnectPause = std::min(reconnectPause * 2, reconnectLongestSeconds);
                continue;
            }
            reconnectPause = reconnectFirstSeconds;
            {
                // Presses from here on are this connection's; one made before its grab is in
                // place goes to the application, which the main thread learns in time.
                const std::lock_guard lock(mutex_);
                holding_ = true;
            }
            std::vector<Grab> grabs = std::exchange(grabs_, {});
            applyGrabs(grabs, true);
            signalEventDescriptor(decidedFd_);
        }
        handleCommands();
        handleEvents();
        tellDecided();
        if (xcb_connection_has_error(connection_) != 0) {
            endConnection();
            continue;
        }
        const double now = monotonicSeconds();
        decideIfReady(now);
        const int timeout = pending_ ? millisecondsUntil(pending_->deadline, now) : -1;
        pollfd descriptors[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(descriptors, 2, timeout) < 0 && errno != EINTR && errno != EAGAIN) {
            endConnection();
            continue;
        }
        if ((descriptors[1].revents & POLLIN) != 0) {
            drainEventDescriptor(wakeFd_);
        }
    }
}

bool X11HeldKeyGrabs::pause(double seconds)
{
    const double until = monotonicSeconds() + seconds;
    while (true) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return false;
            }
        }
        // Without a connection nothing is taken; the chords are grabbed on the next one.
        handleCommands();
        const double now = monotonicSeconds();
        if (now >= until) {
            return true;
        }
        pollfd wake{wakeFd_, POLLIN, 0};
        if (poll(&wake, 1, millisecondsUntil(until, now)) > 0) {
            drainEventDescriptor(wakeFd_);
        }
    }
}

void X11HeldKeyGrabs::endConnection()
{
    if (xcb_connection_has_error(connection_) == 0) {
        // Waiting on the connection failed while it still works: the frozen press goes to the
        // application, and the replays the server confirms in a moment were done.
        if (pending_) {
            decide(*pending_, {false, true});
            pending_.reset();
        }
        const double until = monotonicSeconds() + requestSeconds;
        while (!outgoing_.empty() && xcb_connection_has_error(connection_) == 0) {
            handleEvents();
            tellDecided();
            const double now = monotonicSeconds();
            pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
            if (outgoing_.empty() || now >= until || poll(&socket, 1, millisecondsUntil(until, now)) <= 0) {
                break;
            }
        }
    }
    // The server let go of the grabs and thawed the keyboard without a replay: a press it had
    // handed over and whose replay it did not confirm reached no application.
    std::vector<Press> lost;
    for (Outgoing& outgoing : outgoing_) {
        outgoing.press.taken = true;
        lost.push_back(outgoing.press);
    }
    outgoing_.clear();
    if (pending_) {
        lost.push_back({pending_->grab, pending_->state, pending_->time, true, pending_->repeat, false});
        pending_.reset();
    }
    {
        const std::lock_guard lock(mutex_);
        // Closing the connection lets go of whatever the server still holds for it.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        socket_ = -1;
        decided_.insert(decided_.end(), lost.begin(), lost.end());
        holding_ = false;
    }
    signalEventDescriptor(decidedFd_);
}

void X11HeldKeyGrabs::handleCommands()
{
    std::deque<std::shared_ptr<Command>> commands;
    {
        const std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (const std::shared_ptr<Command>& command : commands) {
        std::vector<KeyChord> taken;
        if (connection_ != nullptr) {
            taken = applyGrabs(command->grabs, !command->probe);
        } else if (!command->probe) {
            grabs_ = command->grabs;
        }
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
                const std::optional<KeyEventStamp> previous = stamper_.last();
                const KeyEventStamp stamp = stamper_.next(raw->time);
                if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                    downSince_[raw->detail] = stamp;
                    rawBefore_[raw->detail] = previous;
                    const bool grabbedKey =
                        std::ranges::any_of(grabs_, [&](const Grab& grab) { return grab.xKeyCode == raw->detail; });
                    updateFates([&](RawPressFates& fates) { fates.pressed(stamp, grabbedKey); });
                } else {
                    downSince_.erase(raw->detail);
                }
            }
        } else if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            keyPress(press->detail, press->state, press->time);
        }
        std::free(event);
    }
}

void X11HeldKeyGrabs::tellDecided()
{
    bool told = false;
    while (!outgoing_.empty()) {
        if (const std::optional<unsigned int> sequence = outgoing_.front().sequence) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            const int answered = xcb_poll_for_reply(connection_, *sequence, &reply, &error);
            // A broken connection answers at once, with neither: the replay stays unconfirmed.
            const bool confirmed = answered != 0 && (reply != nullptr || error != nullptr);
            std::free(reply);
            std::free(error);
            if (!confirmed) {
                break;
            }
        }
        {
            const std::lock_guard lock(mutex_);
            decided_.push_back(outgoing_.front().press);
        }
        outgoing_.pop_front();
        told = true;
    }
    if (told) {
        signalEventDescriptor(decidedFd_);
    }
}

void X11HeldKeyGrabs::keyPress(std::uint32_t xKeyCode, std::uint32_t state, std::uint32_t time)
{
    const auto grab = std::ranges::find_if(grabs_, [&](const Grab& candidate) {
        return candidate.xKeyCode == xKeyCode && candidate.xState == (state & ~lockBits & 0xFF);
    });
    if (grab == grabs_.end()) {
        // A grab let go of since: nothing of ours should hold the keyboard.
        if (const auto down = downSince_.find(xKeyCode); down != downSince_.end() && down->second.time == time) {
            updateFates([&](RawPressFates& fates) { fates.replayed(down->second); });
        }
        xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, time);
        xcb_flush(connection_);
        return;
    }
    if (pending_) {
        // The keyboard is frozen until a press is decided, so this cannot happen; should the
        // server report two, the first one goes to the window it was meant for.
        decide(*pending_, {false, true});
        pending_.reset();
    }
    const auto down = downSince_.find(xKeyCode);
    const auto before = rawBefore_.find(xKeyCode);
    const bool repeat = down == downSince_.end() || down->second.time != time;
    HeldPress pending{*grab,
                      state,
                      time,
                      repeat ? KeyEventStamp{time, 0} : down->second,
                      before != rawBefore_.end() ? before->second : stamper_.last(),
                      repeat,
                      monotonicSeconds() + decisionSeconds,
                      lastTakenPress_};
    if (repeat) {
        decide(pending, *verdict(pending, readiness(), lastTaken_[xKeyCode], monotonicSeconds()));
        return;
    }
    updateFates([&](RawPressFates& fates) { fates.held(pending.stamp); });
    pending_ = pending;
    decideIfReady(monotonicSeconds());
}

void X11HeldKeyGrabs::decideIfReady(double now)
{
    if (!pending_) {
        return;
    }
    std::optional<Verdict> decision;
    {
        // One step with the readiness it reads: keys posted after the main thread counted this
        // press as held must not find it replayed before them.
        const std::lock_guard lock(mutex_);
        decision = verdict(*pending_, readiness_, false, now);
        if (decision && !decision->take) {
            fates_.replayed(pending_->stamp);
        }
    }
    if (!decision) {
        return;
    }
    const HeldPress pending = *pending_;
    pending_.reset();
    decide(pending, *decision);
}

void X11HeldKeyGrabs::decide(const HeldPress& pending, Verdict verdict)
{
    if (!pending.repeat) {
        lastTaken_[pending.grab.xKeyCode] = verdict.take;
        if (verdict.take) {
            lastTakenPress_ = pending.stamp;
        }
    }
    if (!pending.repeat && !verdict.take) {
        updateFates([&](RawPressFates& fates) { fates.replayed(pending.stamp); });
    }
    const Press press{pending.grab, pending.state, pending.time, verdict.take, pending.repeat, verdict.late};
    if (verdict.take) {
        // The main thread hears of the press once the server has let go of the keyboard: the
        // keys typed while the press was held then reach the applications, and the main thread
        // learns of them, before it sends the accept's text. Told earlier, the text could reach
        // the server before the release and wait in the frozen keyboard behind those keys.
        xcb_ungrab_keyboard(connection_, pending.time);
        outgoing_.push_back({press, xcb_get_input_focus(connection_).sequence});
    } else {
        xcb_allow_events(connection_, XCB_ALLOW_REPLAY_KEYBOARD, pending.time);
        // Should the connection end before the server answers a request sent after the replay,
        // the press may have reached no application.
        outgoing_.push_back({press, xcb_get_input_focus(connection_).sequence});
    }
    xcb_flush(connection_);
}

}  // namespace quillora::platform
