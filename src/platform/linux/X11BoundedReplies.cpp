#include "platform/linux/X11BoundedReplies.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <cerrno>

namespace quillora::platform {

X11BoundedReplies::X11BoundedReplies(xcb_connection_t* connection, std::chrono::milliseconds limit)
    : connection_(connection), limit_(limit)
{
}

X11BoundedReplies::~X11BoundedReplies()
{
    if (probe_ && xcb_connection_has_error(connection_) == 0) {
        xcb_discard_reply(connection_, *probe_);
    }
}

bool X11BoundedReplies::isResponsive()
{
    if (!probe_) {
        return true;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Reads what the socket holds without waiting.
    if (xcb_poll_for_reply(connection_, *probe_, &reply, &error) == 0) {
        return false;
    }
    std::free(reply);
    std::free(error);
    probe_.reset();
    return true;
}

X11BoundedReplies::Outcome X11BoundedReplies::awaitSequence(unsigned int sequence, void** reply,
                                                            xcb_generic_error_t** error)
{
    *reply = nullptr;
    *error = nullptr;
    if (xcb_connection_has_error(connection_) != 0) {
        return Outcome::broken;
    }
    if (!isResponsive()) {
        xcb_discard_reply(connection_, sequence);
        return Outcome::unresponsive;
    }
    if (xcb_flush(connection_) <= 0) {
        return Outcome::broken;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    while (true) {
        if (xcb_poll_for_reply(connection_, sequence, reply, error) != 0) {
            if (*reply != nullptr) {
                return Outcome::replied;
            }
            // Neither: the connection broke while reading.
            return *error != nullptr ? Outcome::refused : Outcome::broken;
        }
        if (xcb_connection_has_error(connection_) != 0) {
            return Outcome::broken;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            probe_ = sequence;
            return Outcome::timedOut;
        }
        pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
        if (poll(&socket, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            probe_ = sequence;
            return Outcome::timedOut;
        }
    }
}

X11BoundedReplies::Result<xcb_generic_error_t> X11BoundedReplies::check(xcb_void_cookie_t cookie)
{
    Result<xcb_generic_error_t> result;
    const auto answered = await(xcb_get_input_focus(connection_), xcb_get_input_focus_reply);
    result.outcome = answered.outcome;
    if (answered.outcome != Outcome::replied) {
        // Its error, should one come, is of no use to anyone any more.
        if (xcb_connection_has_error(connection_) == 0) {
            xcb_discard_reply(connection_, cookie.sequence);
        }
        return result;
    }
    // Answered after it: its error, if any, has been read and the check does not wait.
    result.error.reset(xcb_request_check(connection_, cookie));
    result.outcome = result.error ? Outcome::refused : Outcome::replied;
    return result;
}

bool X11BoundedReplies::sync()
{
    return await(xcb_get_input_focus(connection_), xcb_get_input_focus_reply).outcome == Outcome::replied;
}

}  // namespace quillora::platform
