#pragma once

// What the tests of the libcurl HTTP client share: a main executor in virtual time, a loopback
// server, a private transfer folder, and a delegate that records what a download reports.

#include "foundation/Bytes.h"
#include "foundation/Files.h"
#include "foundation/MainExecutor.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/linux/CurlURLSession.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace quillora::platform::httptesting {

namespace fs = std::filesystem;

// Contents that differ at every offset of a resumed transfer, so a misplaced piece shows.
inline std::string patternedContents(std::size_t size, unsigned seed = 1)
{
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        contents[i] = static_cast<char>((i * 131 + i / 4096 + seed * 17) % 256);
    }
    return contents;
}

inline std::string readText(const fs::path& path)
{
    const foundation::Bytes bytes = foundation::files::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Records a download task's callbacks as they arrive on the delegate thread, and wakes the
// main executor after each so that runUntil() sees them.
class RecordingDelegate final : public URLSessionDownloadDelegate {
public:
    struct Progress {
        std::int64_t written = 0;
        std::int64_t total = 0;
        std::int64_t expected = 0;
        bool operator==(const Progress&) const = default;
    };

    explicit RecordingDelegate(foundation::MainExecutor& executor) : executor_(executor) {}
    ~RecordingDelegate() override
    {
        error_.reset();  // before the flag: the error may hold the last copy of resume data
        *destroyed = true;
        executor_.post([] {});
    }
    RecordingDelegate(const RecordingDelegate&) = delete;
    RecordingDelegate& operator=(const RecordingDelegate&) = delete;

    // Set when the delegate is gone: its session has let go of it.
    const std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);

    // Runs on the delegate thread with the finished file; by default the file is read only.
    std::function<void(const fs::path& location)> onFinish;

    void didWriteData(URLSession&, URLSessionDownloadTask&, std::int64_t written, std::int64_t total,
                      std::int64_t expected) override
    {
        record([&] {
            progress_.push_back({written, total, expected});
            events_.push_back("write");
        });
    }
    void didFinishDownloadingTo(URLSession&, URLSessionDownloadTask&, const fs::path& location) override
    {
        std::string contents = readText(location);
        if (onFinish) {
            onFinish(location);
        }
        record([&] {
            finishedContents_ = std::move(contents);
            location_ = location;
            events_.push_back("finish");
        });
    }
    void didCompleteWithError(URLSession& session, URLSessionTask&, const std::optional<URLError>& error) override
    {
        session.finishTasksAndInvalidate();
        record([&] {
            error_ = error;
            events_.push_back("complete");
            ++completions_;
        });
    }

    bool completed() const
    {
        std::lock_guard lock(mutex_);
        return completions_ > 0;
    }
    std::optional<URLError> error() const
    {
        std::lock_guard lock(mutex_);
        return error_;
    }
    std::vector<Progress> progress() const
    {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::int64_t totalWritten() const
    {
        std::lock_guard lock(mutex_);
        return progress_.empty() ? 0 : progress_.back().total;
    }
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::optional<std::string> finishedContents() const
    {
        std::lock_guard lock(mutex_);
        return finishedContents_;
    }
    fs::path location() const
    {
        std::lock_guard lock(mutex_);
        return location_;
    }
    std::set<std::thread::id> callbackThreads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    int completions() const
    {
        std::lock_guard lock(mutex_);
        return completions_;
    }

private:
    template <class F>
    void record(F change)
    {
        {
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
            change();
        }
        executor_.post([] {});
    }

    foundation::MainExecutor& executor_;
    mutable std::mutex mutex_;
    std::vector<Progress> progress_;
    std::vector<std::string> events_;
    std::optional<std::string> finishedContents_;
    fs::path location_;
    std::optional<URLError> error_;
    std::set<std::thread::id> threads_;
    int completions_ = 0;
};

class HttpClientTest : public ::testing::Test {
protected:
    // Test time-outs: long enough never to fire where a test does not wait for one.
    static constexpr double kGenerousCeiling = 10.0;
    // Where a test waits for a time-out on purpose.
    static constexpr double kTestCeiling = 0.25;

    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "quillora-transfers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        transfers_ = pattern;
    }
    void TearDown() override { fs::remove_all(transfers_); }

    CurlURLSessionOptions options(double ceiling = kGenerousCeiling) const
    {
        CurlURLSessionOptions options;
        options.transferDirectory = transfers_;
        options.timeoutCeiling = ceiling;
        return options;
    }

    std::vector<std::string> transferFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(transfers_)) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }

    // A download session and its recording delegate; the task is started.
    struct Download {
        std::shared_ptr<RecordingDelegate> delegate;
        std::shared_ptr<URLSession> session;
        std::shared_ptr<URLSessionDownloadTask> task;
    };
    Download startDownload(const std::variant<std::string, ResumeData>& source,
                           const CurlURLSessionOptions& sessionOptions,
                           std::function<void(const fs::path&)> onFinish = {})
    {
        Download download;
        download.delegate = std::make_shared<RecordingDelegate>(executor_);
        download.delegate->onFinish = std::move(onFinish);
        URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
        configuration.timeoutIntervalForRequest = 30;
        download.session = CurlURLSession::make(sessionOptions, configuration, download.delegate);
        download.task = std::holds_alternative<std::string>(source)
                            ? download.session->downloadTask(std::get<std::string>(source))
                            : download.session->downloadTask(std::get<ResumeData>(source));
        download.task->resume();
        return download;
    }
    Download startDownload(const std::variant<std::string, ResumeData>& source)
    {
        return startDownload(source, options());
    }
    void waitForCompletion(const Download& download)
    {
        ASSERT_TRUE(executor_.runUntil([&] { return download.delegate->completed(); }, 20.0));
    }
    // Waits until the session has let go of everything of the download (the copies of resume
    // data that the delegate recorded included).
    void release(Download& download)
    {
        const std::shared_ptr<std::atomic<bool>> destroyed = download.delegate->destroyed;
        download = {};
        ASSERT_TRUE(executor_.runUntil([&] { return destroyed->load(); }, 20.0));
    }
    bool waitForWritten(const Download& download, std::int64_t total)
    {
        return executor_.runUntil([&] { return download.delegate->totalWritten() >= total; }, 20.0);
    }

    foundation::VirtualTimeExecutor executor_;
    quillora::testing::LoopbackHttpServer server_;
    fs::path transfers_;
};

}  // namespace quillora::platform::httptesting
