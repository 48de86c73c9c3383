#include "HttpClientTesting.h"

#include "foundation/Crypto.h"
#include "foundation/Uuid.h"
#include "support/StoppedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace quillora::platform::httptesting {
namespace {

using Server = quillora::testing::LoopbackHttpServer;
using Code = URLError::Code;

constexpr std::size_t kPause = 100 * 1024;

std::string digest(const std::string& contents) { return foundation::crypto::sha256Hex(contents); }

class CurlDownloadTest : public HttpClientTest {
protected:
    // Serves `contents` at `path`, paused after 100 KiB; returns the resume data of a transfer
    // cancelled there, and checks what the cancellation reported.
    ResumeData cancelAfterPause(const std::string& contents, const std::string& path = "/model.gguf")
    {
        server_.serveFile(path, {.contents = contents, .delivery = {.pauseAfter = kPause}});
        Download download = startDownload(server_.url(path));
        EXPECT_TRUE(waitForWritten(download, kPause));
        std::mutex mutex;
        std::optional<ResumeData> produced;
        download.task->cancelByProducingResumeData([&](ResumeData data) {
            std::lock_guard lock(mutex);
            produced = std::move(data);
        });
        waitForCompletion(download);
        server_.release();
        const std::optional<URLError> error = download.delegate->error();
        EXPECT_TRUE(error && error->code() == Code::cancelled);
        ResumeData resumeData = error ? error->downloadTaskResumeData() : ResumeData();
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(produced) << "the cancellation's handler runs before the completion";
            EXPECT_EQ(produced.value_or(ResumeData()), resumeData);
            produced.reset();
        }
        release(download);
        return resumeData;
    }
};

TEST_F(CurlDownloadTest, ReportsProgressThenTheFinishedFileThenOneCompletionOnTheDelegateThread)
{
    const std::string contents = patternedContents(700 * 1024);
    std::atomic<std::thread::id> networkThread;
    CurlURLSessionOptions sessionOptions = options();
    sessionOptions.partialFileSystemCalls.write = [&](int fd, const void* buffer, size_t size) {
        networkThread = std::this_thread::get_id();
        return ::write(fd, buffer, size);
    };
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        server_.serveFile("/model.gguf", {.contents = contents, .delivery = {.chunked = chunked}});
        const Download download = startDownload(server_.url("/model.gguf"), sessionOptions);
        waitForCompletion(download);
        EXPECT_FALSE(download.delegate->error());
        EXPECT_EQ(download.delegate->finishedContents(), contents);
        EXPECT_FALSE(fs::exists(download.delegate->location())) << "removed after the callback";

        const auto progress = download.delegate->progress();
        ASSERT_FALSE(progress.empty());
        std::int64_t sum = 0;
        for (const auto& report : progress) {
            EXPECT_GT(report.written, 0);
            sum += report.written;
            EXPECT_EQ(report.total, sum);
            EXPECT_EQ(report.expected, chunked ? -1 : static_cast<std::int64_t>(contents.size()));
        }
        EXPECT_EQ(progress.back().total, static_cast<std::int64_t>(contents.size()));

        std::vector<std::string> events = download.delegate->events();
        EXPECT_EQ(std::ranges::count(events, "complete"), 1);
        events.erase(std::remove(events.begin(), events.end(), "write"), events.end());
        EXPECT_EQ(events, (std::vector<std::string>{"finish", "complete"}));

        const auto threads = download.delegate->callbackThreads();
        ASSERT_EQ(threads.size(), 1u) << "one serial delegate thread";
        EXPECT_NE(*threads.begin(), std::this_thread::get_id());
        EXPECT_NE(*threads.begin(), networkThread.load());
        EXPECT_EQ(download.task->response()->http->statusCode, 200);
    }
    EXPECT_EQ(transferFiles(), std::vector<std::string>{});
}

TEST_F(CurlDownloadTest, AFinishedFileMovedAwayStaysAndAnErrorStatusIsADownloadedFile)
{
    server_.route("GET", "/missing.gguf", Server::Reply{404, {}, "Entry not found", {}, {}});
    const fs::path kept = transfers_ / "kept";
    const Download download = startDownload(server_.url("/missing.gguf"), options(),
                                            [&](const fs::path& location) { fs::rename(location, kept); });
    waitForCompletion(download);
    EXPECT_FALSE(download.delegate->error());
    EXPECT_EQ(download.task->response()->http->statusCode, 404);
    EXPECT_EQ(readText(kept), "Entry not found");
}

TEST_F(CurlDownloadTest, RedirectsAreFollowedUpToTen)
{
    const std::string contents = patternedContents(5000);
    server_.serveFile("/final.gguf", {.contents = contents});
    for (int hop = 0; hop < 11; ++hop) {
        const std::string next = hop == 10 ? "/final.gguf" : "/hop" + std::to_string(hop + 1);
        server_.route("GET", "/hop" + std::to_string(hop), Server::Reply{302, {{"Location", next}}, "moved", {}, {}});
    }
    struct Case {
        int firstHop;  // the chain from /hop<firstHop> has 11 - firstHop redirects
        std::optional<Code> expected;
    };
    for (const Case& testCase : {Case{10, std::nullopt}, Case{1, std::nullopt}, Case{0, Code::httpTooManyRedirects}}) {
        SCOPED_TRACE(11 - testCase.firstHop);
        const std::size_t finalRequests = server_.requests("/final.gguf").size();
        const Download download = startDownload(server_.url("/hop" + std::to_string(testCase.firstHop)));
        waitForCompletion(download);
        const std::optional<URLError> error = download.delegate->error();
        EXPECT_EQ(error ? std::optional(error->code()) : std::nullopt, testCase.expected);
        EXPECT_EQ(download.delegate->finishedContents(), testCase.expected ? std::nullopt : std::optional(contents));
        EXPECT_EQ(server_.requests("/final.gguf").size(), finalRequests + (testCase.expected ? 0 : 1));
    }
    EXPECT_EQ(transferFiles(), std::vector<std::string>{});
}

TEST_F(CurlDownloadTest, AStallLongerThanTheTimeOutFailsTheDownload)
{
    server_.route("GET", "/held.gguf", Server::Reply{200, {}, "late", {}, {.holdBeforeHeaders = true}});
    server_.serveFile("/stalled.gguf", {.contents = patternedContents(8000), .delivery = {.pauseAfter = 3000}});
    for (const char* path : {"/held.gguf", "/stalled.gguf"}) {
        SCOPED_TRACE(path);
        const Download download = startDownload(server_.url(path), options(kTestCeiling));
        waitForCompletion(download);
        ASSERT_TRUE(download.delegate->error());
        EXPECT_EQ(download.delegate->error()->code(), Code::timedOut);
        server_.release();
    }
}

TEST_F(CurlDownloadTest, ACancelledTransferResumesFromWhereItStopped)
{
    const std::string contents = patternedContents(300 * 1024);
    const ResumeData resumeData = cancelAfterPause(contents);
    ASSERT_FALSE(resumeData.empty());
    EXPECT_EQ(transferFiles().size(), 1u) << "the partial file waits for the resume";

    server_.serveFile("/model.gguf", {.contents = contents});
    const Download resumed = startDownload(resumeData);
    waitForCompletion(resumed);
    EXPECT_FALSE(resumed.delegate->error());
    const auto request = server_.requests("/model.gguf").back();
    EXPECT_EQ(request.value("Range"), "bytes=102400-");
    EXPECT_EQ(request.value("If-Range"), server_.etag("/model.gguf"));
    EXPECT_EQ(resumed.task->response()->http->statusCode, 206);
    EXPECT_EQ(digest(resumed.delegate->finishedContents().value_or("")), digest(contents));
    const auto progress = resumed.delegate->progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().total, static_cast<std::int64_t>(kPause) + progress.front().written);
    EXPECT_EQ(progress.front().expected, static_cast<std::int64_t>(contents.size()));
    EXPECT_EQ(transferFiles(), std::vector<std::string>{});
}

TEST_F(CurlDownloadTest, AChangedFileStartsOver)
{
    const ResumeData resumeData = cancelAfterPause(patternedContents(300 * 1024, 1));
    ASSERT_FALSE(resumeData.empty());
    const std::string changed = patternedContents(200 * 1024, 2);
    server_.serveFile("/model.gguf", {.contents = changed});
    const Download resumed = startDownload(resumeData);
    waitForCompletion(resumed);
    EXPECT_FALSE(resumed.delegate->error());
    EXPECT_EQ(resumed.task->response()->http->statusCode, 200);
    EXPECT_EQ(digest(resumed.delegate->finishedContents().value_or("")), digest(changed));
}

TEST_F(CurlDownloadTest, AResumedTransferThatGetsNoAnswerKeepsItsResumeData)
{
    const std::string contents = patternedContents(300 * 1024);
    const ResumeData resumeData = cancelAfterPause(contents);
    ASSERT_FALSE(resumeData.empty());
    server_.serveFile("/model.gguf", {.contents = contents, .delivery = {.holdBeforeHeaders = true}});
    Download stalled = startDownload(resumeData, options(kTestCeiling));
    waitForCompletion(stalled);
    server_.release();
    ASSERT_TRUE(stalled.delegate->error());
    EXPECT_EQ(stalled.delegate->error()->code(), Code::timedOut);
    const ResumeData again = stalled.delegate->error()->downloadTaskResumeData();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.length(), kPause);
    EXPECT_EQ(again.partialFile(), resumeData.partialFile());
    release(stalled);

    server_.serveFile("/model.gguf", {.contents = contents});
    const Download resumed = startDownload(again);
    waitForCompletion(resumed);
    EXPECT_EQ(server_.requests("/model.gguf").back().value("Range"), "bytes=102400-");
    EXPECT_EQ(digest(resumed.delegate->finishedContents().value_or("")), digest(contents));
}

TEST_F(CurlDownloadTest, AResumeTheServerRefusesFailsAndRemovesThePartialFile)
{
    const std::string contents = patternedContents(300 * 1024);
    const std::string size = std::to_string(contents.size());
    const Server::Reply refusals[] = {
        {416, {{"Content-Range", "bytes */" + size}}, "", {}, {}},
        {206,
         {{"Content-Range", "bytes 5000-" + std::to_string(contents.size() - 1) + "/" + size}},
         contents.substr(5000),
         {},
         {}},
        {404, {}, "gone", {}, {}},
    };
    for (const Server::Reply& refusal : refusals) {
        SCOPED_TRACE(refusal.status);
        const std::string path = "/refused-" + std::to_string(refusal.status) + ".gguf";
        const ResumeData resumeData = cancelAfterPause(contents, path);
        ASSERT_FALSE(resumeData.empty());
        server_.route("GET", path, refusal);
        const Download resumed = startDownload(resumeData);
        waitForCompletion(resumed);
        ASSERT_TRUE(resumed.delegate->error());
        EXPECT_EQ(resumed.delegate->error()->code(), Code::badServerResponse);
        EXPECT_TRUE(resumed.delegate->error()->downloadTaskResumeData().empty());
        EXPECT_FALSE(resumed.delegate->finishedContents());
        EXPECT_EQ(transferFiles(), std::vector<std::string>{});
    }
}

TEST_F(CurlDownloadTest, ResumeDataNeedsRangesAndAValidator)
{
    const std::string contents = patternedContents(300 * 1024);
    struct Case {
        const char* name;
        bool acceptsRanges;
        bool sendsETag;
        bool sendsLastModified;
        bool resumable;
    };
    const Case cases[] = {
        {"ranges and ETag", true, true, false, true},
        {"ranges and Last-Modified", true, false, true, true},
        {"no Accept-Ranges", false, true, true, false},
        {"no validator", true, false, false, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A connection cut part-way, as a lost network would.
        server_.serveFile("/model.gguf", {.contents = contents,
                                          .sendsETag = testCase.sendsETag,
                                          .sendsLastModified = testCase.sendsLastModified,
                                          .acceptsRanges = testCase.acceptsRanges,
                                          .delivery = {.cutAfter = kPause}});
        const Download download = startDownload(server_.url("/model.gguf"));
        waitForCompletion(download);
        ASSERT_TRUE(download.delegate->error());
        EXPECT_EQ(download.delegate->error()->code(), Code::networkConnectionLost);
        const ResumeData resumeData = download.delegate->error()->downloadTaskResumeData();
        EXPECT_EQ(!resumeData.empty(), testCase.resumable);
        EXPECT_EQ(transferFiles().size(), testCase.resumable ? 1u : 0u);
        if (testCase.resumable) {
            EXPECT_EQ(resumeData.length(), kPause);
            server_.serveFile("/model.gguf", {.contents = contents,
                                              .sendsETag = testCase.sendsETag,
                                              .sendsLastModified = testCase.sendsLastModified});
            const Download resumed = startDownload(resumeData);
            waitForCompletion(resumed);
            EXPECT_EQ(digest(resumed.delegate->finishedContents().value_or("")), digest(contents));
        }
        EXPECT_EQ(transferFiles(), std::vector<std::string>{});
    }
}

TEST_F(CurlDownloadTest, CancellingWithoutResumeDataLeavesNothing)
{
    server_.serveFile(
        "/model.gguf",
        {.contents = patternedContents(300 * 1024), .acceptsRanges = false, .delivery = {.pauseAfter = kPause}});
    const Download download = startDownload(server_.url("/model.gguf"));
    ASSERT_TRUE(waitForWritten(download, kPause));
    std::atomic<bool> handled = false;
    download.task->cancelByProducingResumeData([&](ResumeData data) { handled = data.empty(); });
    waitForCompletion(download);
    server_.release();
    EXPECT_TRUE(handled);
    EXPECT_EQ(download.delegate->error()->code(), Code::cancelled);
    EXPECT_EQ(transferFiles(), std::vector<std::string>{});

    // A task that has ended still answers a cancellation, with no data.
    std::atomic<int> lateAnswers = 0;
    download.task->cancelByProducingResumeData([&](ResumeData data) {
        lateAnswers += data.empty() ? 1 : 100;
        executor_.post([] {});
    });
    ASSERT_TRUE(executor_.runUntil([&] { return lateAnswers.load() != 0; }, 20.0));
    EXPECT_EQ(lateAnswers.load(), 1);
    EXPECT_EQ(download.delegate->completions(), 1);
}

TEST_F(CurlDownloadTest, DroppingUnusedResumeDataRemovesItsPartialFile)
{
    std::optional<ResumeData> resumeData = cancelAfterPause(patternedContents(300 * 1024));
    ASSERT_FALSE(resumeData->empty());
    const fs::path partial = resumeData->partialFile();
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_EQ(partial.parent_path(), transfers_);
    resumeData.reset();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(transferFiles(), std::vector<std::string>{});
}

TEST_F(CurlDownloadTest, ANewSessionRemovesPartialFilesOfEndedProcesses)
{
    quillora::testing::StoppedChild ended([](const std::function<void()>& stopHere) { stopHere(); });
    const pid_t endedProcess = ended.pid();
    ended.kill();
    const std::string stale =
        "quillora-partial-" + std::to_string(endedProcess) + "-" + foundation::Uuid::random().uuidString();
    const std::string live =
        "quillora-partial-" + std::to_string(::getpid()) + "-" + foundation::Uuid::random().uuidString();
    for (const std::string& name : {stale, live, std::string("unrelated")}) {
        foundation::files::writeFileAtomically(transfers_ / name, foundation::utf8Bytes("partial"));
    }
    server_.serveFile("/model.gguf", {.contents = "GGUF"});
    const Download download = startDownload(server_.url("/model.gguf"));
    waitForCompletion(download);
    std::vector<std::string> expected{live, "unrelated"};
    std::ranges::sort(expected);
    EXPECT_EQ(transferFiles(), expected);
}

TEST_F(CurlDownloadTest, FileFailuresEndTheTransferWithTheirCause)
{
    server_.serveFile("/model.gguf", {.contents = patternedContents(600 * 1024), .delivery = {.chunked = true}});
    struct Case {
        const char* name;
        PartialFileSystemCalls calls;
        const char* cause;
    };
    int writes = 0;
    const Case cases[] = {
        {"disk full",
         {.write = [&writes](int fd, const void* buffer, size_t size) -> ssize_t {
             if (++writes == 1) {
                 return ::write(fd, buffer, size);
             }
             errno = ENOSPC;
             return -1;
         }},
         "No space left on device"},
        {"no permission",
         {.open =
              [](const char*, int, mode_t) {
                  errno = EACCES;
                  return -1;
              }},
         "Permission denied"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CurlURLSessionOptions sessionOptions = options();
        sessionOptions.partialFileSystemCalls = testCase.calls;
        const Download download = startDownload(server_.url("/model.gguf"), sessionOptions);
        waitForCompletion(download);
        const std::optional<URLError> error = download.delegate->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), Code::cannotWriteToFile);
        EXPECT_NE(error->localizedDescription().find(testCase.cause), std::string::npos)
            << error->localizedDescription();
        EXPECT_TRUE(error->downloadTaskResumeData().empty());
        EXPECT_EQ(transferFiles(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace quillora::platform::httptesting
