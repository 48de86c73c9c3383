#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/ModelDownloadSessionDelegate.h"
#include "local_models/ModelDownloadSessionError.h"
#include "platform/linux/CurlURLSession.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using DownloadResult = ModelDownloadSessionDelegate::DownloadResult;

constexpr std::size_t kTransferPause = 100 * 1024;

std::string contentsOfSize(std::size_t size)
{
    std::string contents(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        contents[i] = static_cast<char>((i * 131 + i / 4096) % 256);
    }
    return contents;
}

std::string readText(const fs::path& path)
{
    const foundation::Bytes bytes = foundation::files::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Attempts of a model download over the libcurl client against a loopback server, as the
// download manager makes them: a delegate and a session per attempt, awaited from a task.
class ModelDownloadTransferTest : public ::testing::Test {
protected:
    struct Attempt {
        std::shared_ptr<ModelDownloadSessionDelegate> delegate;
        foundation::Task<DownloadResult> outcome;
    };

    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "quillora-transfers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        transfers_ = pattern;
    }
    void TearDown() override { fs::remove_all(transfers_); }

    Attempt start(const std::string& url, std::optional<platform::ResumeData> resumeData = std::nullopt,
                  foundation::files::MoveOptions moveOptions = {})
    {
        auto delegate = std::make_shared<ModelDownloadSessionDelegate>(
            [this](std::optional<double> fraction) {
                {
                    std::lock_guard lock(mutex_);
                    fractions_.push_back(fraction);
                    progressThreads_.insert(std::this_thread::get_id());
                }
                executor_.post([] {});
            },
            std::move(moveOptions));
        platform::CurlURLSessionOptions options;
        options.transferDirectory = transfers_;
        options.timeoutCeiling = 10.0;
        const std::shared_ptr<platform::URLSession> session =
            delegate->makeSession(platform::CurlURLSession::maker(options));
        return {delegate, delegate->download(session, url, std::move(resumeData))};
    }
    void wait(const Attempt& attempt)
    {
        ASSERT_TRUE(executor_.runUntil([&] { return attempt.outcome.isFinished(); }, 20.0));
    }
    // The attempt's ModelDownloadSessionError.
    std::optional<ModelDownloadSessionError> failure(const Attempt& attempt)
    {
        try {
            (void)attempt.outcome.value();
        } catch (const ModelDownloadSessionError& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "another error: " << error.what();
        }
        return std::nullopt;
    }
    std::vector<std::string> downloadFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(transfers_)) {
            if (entry.path().filename().string().starts_with("quillora-download-")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    std::vector<std::optional<double>> fractions()
    {
        std::lock_guard lock(mutex_);
        return fractions_;
    }

    foundation::VirtualTimeExecutor executor_;
    quillora::testing::LoopbackHttpServer server_;
    fs::path transfers_;
    std::mutex mutex_;
    std::vector<std::optional<double>> fractions_;
    std::set<std::thread::id> progressThreads_;
};

TEST_F(ModelDownloadTransferTest, AFinishedTransferLeavesTheFileUnderADownloadNameWithItsResponse)
{
    const std::string contents = contentsOfSize(400 * 1024);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with a length");
        server_.serveFile("/m.gguf", {.contents = contents, .delivery = {.chunked = chunked}});
        const Attempt attempt = start(server_.url("/m.gguf"));
        wait(attempt);
        const DownloadResult result = attempt.outcome.value();
        EXPECT_EQ(result.response.http->statusCode, 200);
        EXPECT_EQ(result.temporaryURL.parent_path(), transfers_);
        EXPECT_TRUE(result.temporaryURL.filename().string().starts_with("quillora-download-"));
        EXPECT_EQ(readText(result.temporaryURL), contents);
        const auto reported = fractions();
        ASSERT_FALSE(reported.empty());
        if (chunked) {
            EXPECT_TRUE(std::ranges::none_of(reported, [](const auto& fraction) { return fraction.has_value(); }));
        } else {
            EXPECT_EQ(reported.back(), 1.0);
        }
        {
            std::lock_guard lock(mutex_);
            EXPECT_FALSE(progressThreads_.contains(std::this_thread::get_id())) << "never on the main thread";
            fractions_.clear();
        }
        fs::remove(result.temporaryURL);
    }
}

TEST_F(ModelDownloadTransferTest, ACancelledAttemptCarriesResumeDataWithWhichTheNextAttemptFinishes)
{
    const std::string contents = contentsOfSize(300 * 1024);
    server_.serveFile("/m.gguf", {.contents = contents, .delivery = {.pauseAfter = kTransferPause}});
    std::optional<platform::ResumeData> resumeData;
    {
        const Attempt attempt = start(server_.url("/m.gguf"));
        ASSERT_TRUE(executor_.runUntil(
            [&] {
                const auto reported = fractions();
                return !reported.empty() && reported.back() >= static_cast<double>(kTransferPause) / contents.size();
            },
            20.0));
        attempt.delegate->cancelProducingResumeData();
        wait(attempt);
        server_.release();
        const std::optional<ModelDownloadSessionError> error = failure(attempt);
        ASSERT_TRUE(error);
        EXPECT_TRUE(isDownloadCancellation(std::make_exception_ptr(*error)));
        ASSERT_TRUE(error->resumeData());
        resumeData = error->resumeData();
    }
    server_.serveFile("/m.gguf", {.contents = contents});
    const Attempt resumed = start(server_.url("/m.gguf"), resumeData);
    resumeData.reset();
    wait(resumed);
    const DownloadResult result = resumed.outcome.value();
    EXPECT_EQ(result.response.http->statusCode, 206);
    EXPECT_EQ(foundation::crypto::sha256Hex(readText(result.temporaryURL)), foundation::crypto::sha256Hex(contents));
    EXPECT_EQ(server_.requests("/m.gguf").back().value("Range"), "bytes=102400-");
}

TEST_F(ModelDownloadTransferTest, AFailedAttemptLeavesNoDownloadFile)
{
    server_.serveFile("/m.gguf", {.contents = contentsOfSize(50 * 1024)});
    server_.route(
        "GET", "/cut.gguf",
        quillora::testing::LoopbackHttpServer::Reply{200, {}, contentsOfSize(64 * 1024), {}, {.cutAfter = 1000}});
    struct Case {
        const char* name;
        std::string url;
        foundation::files::MoveOptions moveOptions;
        bool unreachable;
    };
    const Case cases[] = {
        {"nothing listens", server_.unreachableURL("/m.gguf"), {}, true},
        {"connection cut", server_.url("/cut.gguf"), {}, true},
        {"the finished file cannot be moved",
         server_.url("/m.gguf"),
         {.renameSystemCall =
              [](const char*, const char*) {
                  errno = EACCES;
                  return -1;
              }},
         false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Attempt attempt = start(testCase.url, std::nullopt, testCase.moveOptions);
        wait(attempt);
        const std::optional<ModelDownloadSessionError> error = failure(attempt);
        ASSERT_TRUE(error);
        EXPECT_EQ(isHostUnreachableError(std::make_exception_ptr(*error)), testCase.unreachable);
        EXPECT_EQ(downloadFiles(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace quillora
