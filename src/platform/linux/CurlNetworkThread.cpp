#include "platform/linux/CurlNetworkThread.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quillora::platform {

namespace {

// libcurl's global set-up, once per process before the first handle.
void initializeCurlOnce()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl could not be initialised: ") + curl_easy_strerror(result));
    }
}

// The longest the thread waits for the network before it looks at its commands and time-outs
// again (a posted command wakes it at once).
constexpr int kMaximumWaitMilliseconds = 1000;

}  // namespace

CurlNetworkLoop::CurlNetworkLoop()
{
    initializeCurlOnce();
    multi_ = curl_multi_init();
    if (multi_ == nullptr) {
        throw std::runtime_error("libcurl could not create a transfer set");
    }
}

CurlNetworkLoop::~CurlNetworkLoop()
{
    for (const auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi_, easy);
    }
    transfers_.clear();
    curl_multi_cleanup(multi_);
}

void CurlNetworkLoop::add(std::shared_ptr<CurlTransfer> transfer)
{
    CURL* easy = transfer->easyHandle();
    transfers_[easy] = std::move(transfer);
    curl_multi_add_handle(multi_, easy);
}

void CurlNetworkLoop::remove(CurlTransfer& transfer)
{
    CURL* easy = transfer.easyHandle();
    const auto found = transfers_.find(easy);
    if (found == transfers_.end()) {
        return;
    }
    curl_multi_remove_handle(multi_, easy);
    const std::shared_ptr<CurlTransfer> keep = std::move(found->second);  // released after the erase
    transfers_.erase(found);
}

void CurlNetworkLoop::restart(CurlTransfer& transfer)
{
    curl_multi_remove_handle(multi_, transfer.easyHandle());
    curl_multi_add_handle(multi_, transfer.easyHandle());
}

int CurlNetworkLoop::runRound()
{
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message is gone once its handle is removed: read it first.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = transfers_.find(easy);
        if (found != transfers_.end()) {
            const std::shared_ptr<CurlTransfer> transfer = found->second;
            transfer->curlDone(result, *this);
        }
    }

    const auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<CurlTransfer>> idle;
    auto nextDeadline = std::chrono::steady_clock::time_point::max();
    for (const auto& [easy, transfer] : transfers_) {
        const auto deadline = transfer->idleDeadline();
        if (deadline <= now) {
            idle.push_back(transfer);
        } else {
            nextDeadline = std::min(nextDeadline, deadline);
        }
    }
    for (const std::shared_ptr<CurlTransfer>& transfer : idle) {
        transfer->idleTimedOut(*this);
    }
    if (!idle.empty()) {
        return 0;  // look again at once: the remaining transfers' deadlines were not all read
    }

    long curlWait = -1;
    curl_multi_timeout(multi_, &curlWait);
    long wait = curlWait < 0 ? kMaximumWaitMilliseconds : std::min<long>(curlWait, kMaximumWaitMilliseconds);
    if (nextDeadline != std::chrono::steady_clock::time_point::max()) {
        const auto untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(nextDeadline - now).count();
        wait = std::min<long>(wait, static_cast<long>(untilDeadline));
    }
    return static_cast<int>(std::max<long>(wait, 0));
}

void CurlNetworkThread::Runner::run()
{
    while (true) {
        std::vector<Command> batch;
        bool stopped = false;
        {
            std::lock_guard lock(mutex);
            batch.swap(commands);
            stopped = stopping;
        }
        for (Command& command : batch) {
            command(loop);
        }
        if (stopped) {
            return;
        }
        const int wait = loop.runRound();
        curl_multi_poll(loop.multi(), nullptr, 0, wait, nullptr);
    }
}

void CurlNetworkThread::Runner::post(Command command)
{
    {
        std::lock_guard lock(mutex);
        commands.push_back(std::move(command));
    }
    curl_multi_wakeup(loop.multi());
}

void CurlNetworkThread::Runner::stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    curl_multi_wakeup(loop.multi());
}

}  // namespace quillora::platform
