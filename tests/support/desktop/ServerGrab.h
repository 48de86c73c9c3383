#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct _XDisplay;

namespace quillora::testing {

// Another client that holds the X server grabbed (XGrabServer), as a window manager or a screen
// locker may: the server then answers no other client. The grabbing client's own requests go
// on, so it can change what the server tells other clients about meanwhile (their notices are
// sent at once). The constructor returns once the server is grabbed and `whileGrabbed`'s requests
// are carried out; the grab ends with release(), or at the latest after `limit` seconds, so that
// code under test that waits for the server without a bound cannot hang the test for good.
class ServerGrab {
public:
    explicit ServerGrab(const std::function<void(_XDisplay*)>& whileGrabbed, double limit = 5.0);
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    // Ends the grab and waits until the server has let go.
    void release();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool grabbed_ = false;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace quillora::testing
