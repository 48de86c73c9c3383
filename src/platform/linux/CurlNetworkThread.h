#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/StateThread.h"

namespace quillora::platform {

class CurlNetworkLoop;

// One transfer as the network thread drives it. Every call comes on the network thread.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;

    virtual CURL* easyHandle() const = 0;
    // libcurl finished the transfer's current request with `result`.
    virtual void curlDone(CURLcode result, CurlNetworkLoop& loop) = 0;
    // The moment at which the transfer has been idle for its whole time-out.
    virtual std::chrono::steady_clock::time_point idleDeadline() const = 0;
    virtual void idleTimedOut(CurlNetworkLoop& loop) = 0;
};

// The network thread's side of a libcurl multi handle: the transfers it runs. Used only on
// the network thread, from commands and transfer callbacks.
class CurlNetworkLoop {
public:
    CurlNetworkLoop();
    ~CurlNetworkLoop();
    CurlNetworkLoop(const CurlNetworkLoop&) = delete;
    CurlNetworkLoop& operator=(const CurlNetworkLoop&) = delete;

    // Starts running a transfer whose easy handle is set up; the loop holds it until removed.
    void add(std::shared_ptr<CurlTransfer> transfer);
    // Stops running a transfer; no more calls reach it.
    void remove(CurlTransfer& transfer);
    // Runs the transfer's easy handle again from the start (after its options changed).
    void restart(CurlTransfer& transfer);

    // Moves data, reports finished transfers and idle time-outs; returns how long to wait for
    // the network before the next round, in milliseconds.
    int runRound();
    CURLM* multi() const { return multi_; }

private:
    CURLM* multi_;
    std::map<CURL*, std::shared_ptr<CurlTransfer>> transfers_;
};

// The thread that runs a CurlNetworkLoop. Commands posted from any thread run there in order.
// Destroying the handle lets the posted commands run and ends the thread; it may be destroyed
// on the network thread itself (the thread then ends after the current round).
class CurlNetworkThread {
public:
    using Command = std::function<void(CurlNetworkLoop& loop)>;

    CurlNetworkThread() : thread_(std::make_shared<Runner>()) {}

    void post(Command command) { thread_.state().post(std::move(command)); }

private:
    struct Runner {
        void post(Command command);
        void run();
        void stop();

        std::mutex mutex;
        std::vector<Command> commands;
        bool stopping = false;
        CurlNetworkLoop loop;
    };

    StateThread<Runner> thread_;
};

}  // namespace quillora::platform
