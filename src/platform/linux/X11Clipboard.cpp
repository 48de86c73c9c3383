#include "platform/linux/X11Clipboard.h"

#include "platform/linux/ThreadWakeups.h"

#include "platform/linux/X11BoundedReplies.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace quillora::platform {

namespace {

// The targets every program of the desktop reads text as, best first.
constexpr const char* textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};

// Targets that name conversions rather than data, never read or offered as contents.
constexpr const char* protocolTargets[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "DELETE", "SAVE_TARGETS", "INCR"};

// The order in which another program's targets are read while time lasts: text, then what
// else a user copies (rich text, files, images), then the rest.
int readingRank(std::string_view target)
{
    if (X11Clipboard::isText(target)) {
        return 0;
    }
    if (target == "text/html" || target == "text/uri-list" || target == "x-special/gnome-copied-files" ||
        target == "x-kde-passwordManagerHint") {
        return 1;
    }
    if (target.starts_with("image/")) {
        return 2;
    }
    return 3;
}

}  // namespace

struct X11Clipboard::Command {
    enum class Kind { read, own, replace } kind = Kind::read;
    Contents contents;
    // Set by the thread before it answers: whether it asked the server to change the owner and
    // had no confirmation in time.
    bool unconfirmed = false;
    std::promise<std::optional<Contents>> answer;
};

// What the thread keeps: its connection, window and atoms, and the contents it owns.
struct X11Clipboard::Thread {
    xcb_connection_t* connection = nullptr;
    std::unique_ptr<X11BoundedReplies> replies;
    xcb_window_t window = 0;
    std::map<std::string, xcb_atom_t, std::less<>> atoms;
    std::map<xcb_atom_t, std::string> names;
    bool owned = false;
    xcb_timestamp_t ownedSince = 0;
    // The resource ids of the client that had the focus when the contents were offered (its
    // base), none when no window had it.
    std::optional<std::uint32_t> focusedClient;
    std::uint32_t clientMask = 0;
    Contents contents;
    std::size_t largest = 0;

    xcb_atom_t atom(std::string_view name, double deadline)
    {
        if (const auto known = atoms.find(name); known != atoms.end()) {
            return known->second;
        }
        if (!until(deadline)) {
            return XCB_ATOM_NONE;
        }
        const auto reply =
            replies->await(xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                           xcb_intern_atom_reply);
        if (!reply) {
            return XCB_ATOM_NONE;
        }
        atoms.emplace(std::string(name), reply->atom);
        names.emplace(reply->atom, std::string(name));
        return reply->atom;
    }

    // The names of atoms, asked with one round trip for those not known yet.
    void learnNames(const std::vector<xcb_atom_t>& wanted, double deadline)
    {
        std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
        for (const xcb_atom_t atom : wanted) {
            if (atom != XCB_ATOM_NONE && !names.contains(atom)) {
                asked.emplace_back(atom, xcb_get_atom_name(connection, atom));
            }
        }
        for (const auto& [atom, cookie] : asked) {
            if (!until(deadline)) {
                xcb_discard_reply(connection, cookie.sequence);
                continue;
            }
            if (const auto reply = replies->await(cookie, xcb_get_atom_name_reply)) {
                std::string name(xcb_get_atom_name_name(reply.get()),
                                 static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
                atoms.emplace(name, atom);
                names.emplace(atom, std::move(name));
            }
        }
    }

    std::string nameOf(xcb_atom_t atom) const
    {
        const auto known = names.find(atom);
        return known != names.end() ? known->second : std::string();
    }

    // Sets the reply limit to what is left until `deadline`: false when nothing is.
    bool until(double deadline)
    {
        const double left = deadline - monotonicSeconds();
        if (left <= 0) {
            return false;
        }
        replies->setLimit(std::chrono::milliseconds(std::max(1L, std::lround(left * 1000))));
        return true;
    }
};

X11Clipboard::X11Clipboard(foundation::MainExecutor& executor, std::function<void()> changed, const char* displayName)
    : executor_(executor), changed_(std::move(changed)), state_(std::make_unique<Thread>())
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (screens.rem == 0 || wakeFd_ < 0) {
        xcb_disconnect(connection);
        return;
    }
    Thread& state = *state_;
    state.connection = connection;
    state.replies = std::make_unique<X11BoundedReplies>(connection);
    state.window = xcb_generate_id(connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, state.window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // A resource id is its client's base with the bits of this mask.
    state.clientMask = xcb_get_setup(connection)->resource_id_mask;
    // Every request larger than this goes unanswered: the data would not fit one request.
    state.largest = static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4 - 64;
    xcb_flush(connection);
    available_ = true;
    thread_ = std::thread([this] { run(); });
}

X11Clipboard::~X11Clipboard()
{
    *alive_ = false;
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        signalEventDescriptor(wakeFd_);
        thread_.join();
    }
    if (state_->connection != nullptr) {
        state_->replies.reset();
        // What this object owns goes with its connection.
        xcb_disconnect(state_->connection);
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

bool X11Clipboard::isText(std::string_view target)
{
    return std::ranges::find(textTargets, target) != std::end(textTargets);
}

X11Clipboard::Contents X11Clipboard::text(std::string_view utf8)
{
    const foundation::Bytes bytes(utf8.begin(), utf8.end());
    Contents contents;
    for (const char* target : textTargets) {
        const std::string name = target;
        // STRING is Latin-1: only text that is ASCII is the same in it.
        if (name == "STRING" && std::ranges::any_of(utf8, [](char c) { return (c & 0x80) != 0; })) {
            continue;
        }
        const std::string type = name == "UTF8_STRING" || name == "STRING" ? name
                                 : name == "TEXT"                          ? "UTF8_STRING"
                                                                           : name;
        contents.push_back({name, type, 8, bytes});
    }
    return contents;
}

std::optional<X11Clipboard::Contents> X11Clipboard::read()
{
    auto command = std::make_shared<Command>();
    command->kind = Command::Kind::read;
    return ask(command, nullptr);
}

X11Clipboard::Owning X11Clipboard::own(Contents contents) { return offer(false, std::move(contents)); }

X11Clipboard::Owning X11Clipboard::replace(Contents contents) { return offer(true, std::move(contents)); }

X11Clipboard::Owning X11Clipboard::offer(bool replacing, Contents contents)
{
    auto command = std::make_shared<Command>();
    command->kind = replacing ? Command::Kind::replace : Command::Kind::own;
    command->contents = std::move(contents);
    bool answered = false;
    const std::optional<Contents> confirmed = ask(command, &answered);
    if (confirmed) {
        return Owning::owned;
    }
    // Once asked, the server makes the change even when its confirmation came late.
    return answered && !command->unconfirmed ? Owning::refused : Owning::pending;
}

bool X11Clipboard::owns() const
{
    const std::lock_guard lock(mutex_);
    return owns_;
}

X11Clipboard::Usage X11Clipboard::usage() const
{
    const std::lock_guard lock(mutex_);
    return usage_;
}

std::optional<X11Clipboard::Contents> X11Clipboard::ask(const std::shared_ptr<Command>& command, bool* answered)
{
    foundation::assertMainThread();
    if (!available_) {
        return std::nullopt;
    }
    std::future<std::optional<Contents>> answer = command->answer.get_future();
    {
        const std::lock_guard lock(mutex_);
        commands_.push_back(command);
    }
    signalEventDescriptor(wakeFd_);
    if (answer.wait_for(std::chrono::duration<double>(answerSeconds)) != std::future_status::ready) {
        return std::nullopt;
    }
    if (answered != nullptr) {
        *answered = true;
    }
    return answer.get();
}

void X11Clipboard::run()
{
    Thread& state = *state_;
    xcb_connection_t* connection = state.connection;
    // Off the main thread, the atoms may take the server a while.
    const double start = monotonicSeconds() + 5.0;
    const xcb_atom_t clipboard = state.atom("CLIPBOARD", start);
    const xcb_atom_t targets = state.atom("TARGETS", start);
    const xcb_atom_t timestamp = state.atom("TIMESTAMP", start);
    const xcb_atom_t transfer = state.atom("QUILLORA_CLIPBOARD", start);
    const xcb_atom_t clock = state.atom("QUILLORA_CLOCK", start);
    state.atom("INCR", start);

    const auto tell = [this](const std::function<void(Usage&)>& change, std::optional<bool> owns) {
        {
            const std::lock_guard lock(mutex_);
            change(usage_);
            if (owns) {
                owns_ = *owns;
            }
        }
        executor_.post([this, alive = alive_] {
            if (*alive && changed_) {
                changed_();
            }
        });
    };

    // Answers a program that asks for the contents owned here, or refuses it.
    const auto answer = [&](const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = XCB_ATOM_NONE;
        const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        bool text = false;
        if (state.owned && request.owner == state.window && request.selection == clipboard) {
            if (request.target == targets) {
                std::vector<xcb_atom_t> offered{targets, timestamp};
                for (const Target& target : state.contents) {
                    offered.push_back(state.atom(target.name, monotonicSeconds() + answerSeconds));
                }
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(offered.size()), offered.data());
                notify.property = property;
            } else if (request.target == timestamp) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                                    32, 1, &state.ownedSince);
                notify.property = property;
            } else {
                const std::string name = state.nameOf(request.target);
                const auto found = std::ranges::find(state.contents, name, &Target::name);
                if (!name.empty() && found != state.contents.end() && found->data.size() <= state.largest) {
                    const xcb_atom_t type = state.atom(found->type, monotonicSeconds() + answerSeconds);
                    xcb_change_property(
                        connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, found->format,
                        static_cast<std::uint32_t>(found->data.size() / (found->format / 8)), found->data.data());
                    notify.property = property;
                    text = isText(name);
                }
            }
        }
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection);
        const bool focused = !state.focusedClient || (request.requestor & ~state.clientMask) == *state.focusedClient;
        if (notify.property != XCB_ATOM_NONE && focused) {
            const double now = monotonicSeconds();
            tell(
                [&](Usage& usage) {
                    ++usage.requests;
                    usage.lastRequestAt = now;
                    usage.textFetched = usage.textFetched || text;
                },
                std::nullopt);
        }
    };

    // Handles an event that nobody waits for.
    const auto handle = [&](const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST: {
            const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
            if (request->target == XCB_ATOM_NONE || state.nameOf(request->target).empty()) {
                state.learnNames({request->target}, monotonicSeconds() + answerSeconds);
            }
            answer(*request);
            break;
        }
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
            // A clear of an ownership before the current one is stale: a program that takes the
            // clipboard later has a later time.
            if (clear->selection == clipboard && clear->owner == state.window && state.owned &&
                static_cast<std::int32_t>(clear->time - state.ownedSince) >= 0) {
                state.owned = false;
                state.contents.clear();
                tell([](Usage& usage) { usage.lost = true; }, false);
            }
            break;
        }
        default: break;
        }
    };

    // The next event that `wanted` accepts before `deadline`, handling the others meanwhile.
    const auto waitFor = [&](const std::function<bool(const xcb_generic_event_t*)>& wanted,
                             double deadline) -> xcb_generic_event_t* {
        xcb_flush(connection);
        while (xcb_connection_has_error(connection) == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if (wanted(event)) {
                    return event;
                }
                handle(event);
                std::free(event);
            }
            const double left = deadline - monotonicSeconds();
            if (left <= 0) {
                return nullptr;
            }
            pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&socket, 1, static_cast<int>(std::ceil(left * 1000)));
        }
        return nullptr;
    };

    // The server's time now, from a change of a property of the window.
    const auto serverTime = [&](double deadline) -> std::optional<xcb_timestamp_t> {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, state.window, clock, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_generic_event_t* event = waitFor(
            [&](const xcb_generic_event_t* candidate) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(candidate);
                return (candidate->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify->window == state.window &&
                       notify->atom == clock;
            },
            deadline);
        if (event == nullptr) {
            return std::nullopt;
        }
        const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        return time;
    };

    // The window's transfer property, deleted as it is read: its type, format and data.
    const auto takeProperty = [&](double deadline) -> std::optional<Target> {
        if (!state.until(deadline)) {
            return std::nullopt;
        }
        const auto property = state.replies->await(
            xcb_get_property(connection, 1, state.window, transfer, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1FFFFFFF),
            xcb_get_property_reply);
        if (!property || property->type == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(property.get()));
        // In bytes, whatever the format.
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(property.get()));
        state.learnNames({property->type}, deadline);
        return Target{{}, state.nameOf(property->type), property->format, foundation::Bytes(bytes, bytes + length)};
    };

    // Another program's data for one target: none when refused or not there in time.
    const auto convert = [&](xcb_atom_t target, double deadline) -> std::optional<Target> {
        xcb_delete_property(connection, state.window, transfer);
        xcb_convert_selection(connection, state.window, clipboard, target, transfer, XCB_CURRENT_TIME);
        xcb_generic_event_t* event = waitFor(
            [&](const xcb_generic_event_t* candidate) {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(candidate);
                return (candidate->response_type & 0x7F) == XCB_SELECTION_NOTIFY && notify->requestor == state.window &&
                       notify->selection == clipboard && notify->target == target;
            },
            deadline);
        if (event == nullptr) {
            return std::nullopt;
        }
        const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
        std::free(event);
        if (refused) {
            return std::nullopt;
        }
        std::optional<Target> data = takeProperty(deadline);
        if (!data || data->type != "INCR") {
            return data;
        }
        // Large data comes in pieces, each put in the property once the last one was taken.
        Target whole{{}, {}, 8, {}};
        while (true) {
            xcb_generic_event_t* piece = waitFor(
                [&](const xcb_generic_event_t* candidate) {
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(candidate);
                    return (candidate->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify->window == state.window &&
                           notify->atom == transfer && notify->state == XCB_PROPERTY_NEW_VALUE;
                },
                deadline);
            if (piece == nullptr) {
                return std::nullopt;
            }
            std::free(piece);
            std::optional<Target> part = takeProperty(deadline);
            if (!part) {
                return std::nullopt;
            }
            if (part->data.empty()) {
                return whole;
            }
            whole.type = part->type;
            whole.format = part->format;
            whole.data.insert(whole.data.end(), part->data.begin(), part->data.end());
        }
    };

    const auto readContents = [&]() -> std::optional<Contents> {
        if (state.owned) {
            return state.contents;
        }
        const double deadline = monotonicSeconds() + answerSeconds * 0.9;
        if (!state.until(deadline)) {
            return std::nullopt;
        }
        const auto owner =
            state.replies->await(xcb_get_selection_owner(connection, clipboard), xcb_get_selection_owner_reply);
        if (!owner) {
            return std::nullopt;
        }
        if (owner->owner == XCB_WINDOW_NONE) {
            return Contents{};
        }
        std::vector<xcb_atom_t> offered;
        const std::optional<Target> list = convert(targets, deadline);
        const bool listed = list && list->format == 32;
        if (listed) {
            offered.resize(list->data.size() / 4);
            std::memcpy(offered.data(), list->data.data(), offered.size() * 4);
        } else {
            // An owner that does not list its targets: its text, if it has some.
            offered = {state.atom("UTF8_STRING", deadline), XCB_ATOM_STRING};
        }
        state.learnNames(offered, deadline);
        std::vector<std::pair<std::string, xcb_atom_t>> wanted;
        for (const xcb_atom_t atom : offered) {
            const std::string name = state.nameOf(atom);
            if (!name.empty() && std::ranges::find(protocolTargets, name) == std::end(protocolTargets) &&
                std::ranges::find(wanted, name, &std::pair<std::string, xcb_atom_t>::first) == wanted.end()) {
                wanted.emplace_back(name, atom);
            }
        }
        std::ranges::stable_sort(wanted, {}, [](const auto& entry) { return readingRank(entry.first); });
        Contents contents;
        for (const auto& [name, atom] : wanted) {
            if (monotonicSeconds() >= deadline) {
                break;
            }
            if (std::optional<Target> data = convert(atom, deadline)) {
                data->name = name;
                contents.push_back(std::move(*data));
            }
        }
        if (contents.empty() && (!wanted.empty() || !listed)) {
            // Nothing came in time, not even the list of what the owner offers (the names to
            // ask it for its text may not be known yet either): the contents cannot be taken.
            return std::nullopt;
        }
        return contents;
    };

    // Takes the clipboard with `contents`, or gives it up for nobody (`disown`); `unconfirmed`
    // tells that the server got the change, which it makes all the same, but did not confirm
    // it in time.
    const auto ownContents = [&](Contents contents, bool disown, bool& unconfirmed) -> std::optional<Contents> {
        const double deadline = monotonicSeconds() + answerSeconds * 0.9;
        if (disown && !state.owned) {
            return std::nullopt;
        }
        const std::optional<xcb_timestamp_t> time = serverTime(deadline);
        if (!time) {
            return std::nullopt;
        }
        xcb_set_selection_owner(connection, disown ? XCB_WINDOW_NONE : state.window, clipboard, *time);
        unconfirmed = true;
        // The contents are offered from now on: a paste that asks before the confirmation comes
        // gets them, and a program that took the clipboard meanwhile tells so with a clear.
        state.owned = !disown;
        state.ownedSince = *time;
        state.contents = disown ? Contents{} : std::move(contents);
        // The paste key goes to the focused window; its program is the one that pastes. Until
        // it is known, every program's request counts.
        state.focusedClient.reset();
        tell([](Usage& usage) { usage = {}; }, !disown);
        if (!state.until(deadline)) {
            return std::nullopt;
        }
        const auto owner =
            state.replies->await(xcb_get_selection_owner(connection, clipboard), xcb_get_selection_owner_reply);
        if (!owner) {
            return std::nullopt;
        }
        unconfirmed = false;
        if (owner->owner != (disown ? XCB_WINDOW_NONE : state.window)) {
            // Another program took it with a later time.
            if (std::exchange(state.owned, false)) {
                state.contents.clear();
                tell([](Usage& usage) { usage.lost = true; }, false);
            }
            return std::nullopt;
        }
        for (const Target& target : state.contents) {
            state.atom(target.name, deadline);
            state.atom(target.type, deadline);
        }
        if (state.until(deadline)) {
            if (const auto focus = state.replies->await(xcb_get_input_focus(connection), xcb_get_input_focus_reply);
                focus && focus->focus != XCB_WINDOW_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
                state.focusedClient = focus->focus & ~state.clientMask;
            }
        }
        return Contents{};
    };

    while (true) {
        // A program that took the clipboard meanwhile is known before any command.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(event);
            std::free(event);
        }
        std::deque<std::shared_ptr<Command>> commands;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            commands.swap(commands_);
        }
        for (const std::shared_ptr<Command>& command : commands) {
            std::optional<Contents> result;
            switch (command->kind) {
            case Command::Kind::read: result = readContents(); break;
            case Command::Kind::own:
                result = ownContents(std::move(command->contents), false, command->unconfirmed);
                break;
            case Command::Kind::replace:
                // Only contents of this object's own are replaced: what another program copied
                // since stays.
                if (state.owned) {
                    const bool disown = command->contents.empty();
                    result = ownContents(std::move(command->contents), disown, command->unconfirmed);
                }
                break;
            }
            command->answer.set_value(std::move(result));
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            handle(event);
            std::free(event);
        }
        xcb_flush(connection);
        if (xcb_connection_has_error(connection) != 0) {
            const bool owned = std::exchange(state.owned, false);
            if (owned) {
                tell([](Usage& usage) { usage.lost = true; }, false);
            }
            // Nothing can be read or owned any more: every command is refused.
            pollfd wake{wakeFd_, POLLIN, 0};
            poll(&wake, 1, -1);
            drainEventDescriptor(wakeFd_);
            continue;
        }
        pollfd descriptors[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0 && errno != EINTR) {
            continue;
        }
        if ((descriptors[1].revents & POLLIN) != 0) {
            drainEventDescriptor(wakeFd_);
        }
    }
}

}  // namespace quillora::platform
