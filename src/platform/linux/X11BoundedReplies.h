#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace quillora::platform {

// Frees what XCB allocated for the caller (replies, errors).
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T>
using XcbPointer = std::unique_ptr<T, XcbFree>;

// Waits for the server's answers to requests on one XCB connection, each for a bounded time, so
// that a server grabbed by another client (XGrabServer) or stalled never holds the caller
// longer than the limit.
//
// A request whose answer does not come within the limit makes the server count as
// unresponsive: its reply is kept as a probe, and until it arrives every further wait fails at
// once (its request's reply is discarded) instead of waiting again, since a server that did not
// answer one request will not answer the ones behind it sooner. The first call after the probe's
// answer came waits normally again.
//
// The usual request functions of XCB and its extensions (checked by default for requests with a
// reply) send the request; `await` takes its answer:
//
//     const auto geometry = replies.await(xcb_get_geometry(connection, window), xcb_get_geometry_reply);
//     if (geometry) { use(geometry->width); }
//
// X errors are the request's own (`result.error`); nothing goes through Xlib's error handler.
// Several requests sent before the first `await` share the server's round trip. Every request
// passed to `await` has its reply taken or discarded, whatever the outcome.
//
// One thread at a time per object; the connection may be shared with Xlib (XGetXCBConnection).
// An XCB connection reads the events that come with the replies into its queue: whoever reads
// the connection's events must look at that queue, not only at the socket (for an Xlib Display,
// XEventsQueued(display, QueuedAfterReading)).
class X11BoundedReplies {
public:
    static constexpr std::chrono::milliseconds defaultLimit{200};

    explicit X11BoundedReplies(xcb_connection_t* connection, std::chrono::milliseconds limit = defaultLimit);
    ~X11BoundedReplies();
    X11BoundedReplies(const X11BoundedReplies&) = delete;
    X11BoundedReplies& operator=(const X11BoundedReplies&) = delete;

    enum class Outcome {
        replied,  // the reply is there
        refused,  // the server answered with an X error (a destroyed window, a bad atom)
        timedOut,  // no answer within the limit: the server counts as unresponsive from now
        unresponsive,  // not waited for: an earlier request is still unanswered
        broken,  // the connection is broken
    };

    template <class Reply>
    struct Result {
        Outcome outcome = Outcome::broken;
        XcbPointer<Reply> reply;
        XcbPointer<xcb_generic_error_t> error;

        explicit operator bool() const { return reply != nullptr; }
        Reply* get() const { return reply.get(); }
        Reply* operator->() const { return reply.get(); }
        Reply& operator*() const { return *reply; }
    };

    // The answer to a request sent with XCB; the reply function only names the reply's type.
    template <class Cookie, class Reply>
    Result<Reply> await(Cookie cookie, Reply* (*)(xcb_connection_t*, Cookie, xcb_generic_error_t**))
    {
        Result<Reply> result;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        result.outcome = awaitSequence(cookie.sequence, &reply, &error);
        result.reply.reset(static_cast<Reply*>(reply));
        result.error.reset(error);
        return result;
    }

    // Whether a void request sent checked (xcb_..._checked) succeeded: `replied` when it did,
    // `refused` with its X error in `error` when not, else why no answer came.
    Result<xcb_generic_error_t> check(xcb_void_cookie_t cookie);

    // A round trip: true when the server answered every request sent before it within the
    // limit.
    bool sync();

    // Whether the server answers: false from a time-out until the request that timed out is
    // answered (looked at without waiting).
    bool isResponsive();

    std::chrono::milliseconds limit() const { return limit_; }
    void setLimit(std::chrono::milliseconds limit) { limit_ = limit; }
    xcb_connection_t* connection() const { return connection_; }

    // The untyped form of await(): `reply` or `error` is set (to be freed) when replied or
    // refused; the sequence's reply is discarded otherwise.
    Outcome awaitSequence(unsigned int sequence, void** reply, xcb_generic_error_t** error);

private:
    xcb_connection_t* connection_;
    std::chrono::milliseconds limit_;
    // The request that timed out, until its answer came.
    std::optional<unsigned int> probe_;
};

}  // namespace quillora::platform
