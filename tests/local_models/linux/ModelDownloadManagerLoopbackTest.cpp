#include "core/BuildConfiguration.h"
#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/VirtualTimeExecutor.h"
#include "foundation/WorkQueue.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/ModelDownloadMirror.h"
#include "platform/URLError.h"
#include "platform/linux/CurlURLSession.h"
#include "support/CompletionReportingDelegate.h"
#include "support/DebugOutputCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using platform::URLError;
using Server = quillora::testing::LoopbackHttpServer;

constexpr std::size_t kPause = 100 * 1024;
const std::string kPath = "/acme/tiny/resolve/main/tiny.gguf";
const std::string kQuery = "download=true";

// A model file of 300 KiB: the GGUF magic, then bytes that differ from offset to offset.
std::string modelContents(char salt = 0)
{
    std::string contents(300 * 1024, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>((i * 131 + i / 4096 + static_cast<std::size_t>(salt)) % 256);
    }
    contents.replace(0, 4, "GGUF");
    return contents;
}

using CompletionRecorder = testing::CompletionReportingDelegate;

// Downloads of the manager over the libcurl client from a loopback server into temporary
// folders; host names reach the server (or 127.0.0.2, where nothing listens) through the
// client's fixed host look-ups.
class ModelDownloadLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataHome_.emplace("XDG_DATA_HOME", (root_ / "data").string());
        sessionOptions_.transferDirectory = root_ / "transfers";
        sessionOptions_.timeoutCeiling = 10.0;
        model_.filename = "tiny.gguf";
        model_.downloadURL = server_.url(kPath + "?" + kQuery);
        model_.expectedSizeBytes = static_cast<int64_t>(contents_.size());
        model_.sha256 = foundation::crypto::sha256Hex(std::string_view(contents_));
    }
    void TearDown() override
    {
        releaseChecks();
        manager_.reset();
        server_.release();
        // The manager cancels its transfers as it goes; their last callbacks still come from
        // the sessions' delegate threads into this fixture, and a session ends after them.
        EXPECT_TRUE(executor_.runUntil(
            [this] { return std::ranges::all_of(sessions_, [](const auto& session) { return session.expired(); }); },
            30.0));
        executor_.runUntilIdle();
        dataHome_.reset();
    }

    void makeManager()
    {
        manager_ = ModelDownloadManager::create(
            [this](const platform::URLSessionConfiguration& configuration,
                   std::shared_ptr<platform::URLSessionDownloadDelegate> delegate) {
                auto recorder = std::make_shared<CompletionRecorder>(std::move(delegate), executor_,
                                                                     [this](std::optional<URLError::Code> code) {
                                                                         std::lock_guard lock(mutex_);
                                                                         completions_.push_back(code);
                                                                     });
                auto session = platform::CurlURLSession::maker(sessionOptions_)(configuration, std::move(recorder));
                sessions_.push_back(session);
                return session;
            },
            {.runtimeDirectory = runtime(), .catalog = std::vector{model_}, .fileWorkQueue = &fileWork_});
        manager_->onModelDirectoryChanged = [this] { ++directoryChanges_; };
        stateSubscription_ = manager_->modelStates().publisher().sink([this](const auto& states) {
            if (const auto found = states.find(model_.filename); found != states.end()) {
                states_.push_back(found->second.displayText());
            }
        });
    }
    // The model's URL on `host`, which the client looks up as `address`.
    std::string urlOn(const std::string& host, const std::string& address)
    {
        sessionOptions_.resolve.push_back(host + ":" + std::to_string(server_.port()) + ":" + address);
        return "http://" + host + ":" + std::to_string(server_.port()) + kPath + "?" + kQuery;
    }

    fs::path runtime() const { return root_ / "runtime"; }
    fs::path transfers() const { return root_ / "transfers"; }
    std::string state() const { return manager_->modelStates().value().at(model_.filename).displayText(); }
    // The states shown, without repeats of the one before.
    std::vector<std::string> distinctStates() const
    {
        std::vector<std::string> distinct;
        for (const std::string& text : states_) {
            if (distinct.empty() || distinct.back() != text) {
                distinct.push_back(text);
            }
        }
        return distinct;
    }
    std::uintmax_t bytesInTransfers() const
    {
        std::uintmax_t total = 0;
        for (const std::string& name : testing::fileNamesIn(transfers())) {
            std::error_code ignored;
            total += fs::file_size(transfers() / name, ignored);
        }
        return total;
    }
    std::string installedDigest() const
    {
        return foundation::crypto::sha256Hex(testing::readText(runtime() / model_.filename));
    }

    void settle()
    {
        ASSERT_TRUE(executor_.runUntil([this] { return manager_->downloadTasks().empty(); }, 30.0)) << state();
        executor_.runUntilIdle();
    }
    // Until the server holds the answer at its pause and the transfer has written the bytes
    // before it.
    void waitForThePause()
    {
        ASSERT_TRUE(
            executor_.runUntil([this] { return server_.heldAnswers() == 1 && bytesInTransfers() == kPause; }, 30.0));
    }
    // Starts the download from a server that pauses after kPause bytes, cancels it there and
    // lets the server go on; the cancellation leaves resume data.
    void cancelAtThePause()
    {
        server_.serveFile(kPath, {.contents = contents_, .delivery = {.pauseAfter = kPause}});
        makeManager();
        manager_->startDownload(model_);
        waitForThePause();
        manager_->cancelDownload(model_);
        settle();
        releaseServer();
        ASSERT_TRUE(manager_->resumeDataByFilename().contains(model_.filename));
    }
    // Serves the whole file, starts the download again and waits for its end, which installs
    // the served bytes. Gives the requests of the file.
    std::vector<Server::Request> downloadAgain()
    {
        server_.serveFile(kPath, {.contents = contents_});
        manager_->startDownload(model_);
        settle();
        EXPECT_EQ(state(), "Installed");
        EXPECT_EQ(installedDigest(), foundation::crypto::sha256Hex(std::string_view(contents_)));
        return server_.requests(kPath);
    }
    // Lets the held answers go on, and waits until they have.
    void releaseServer()
    {
        server_.release();
        ASSERT_TRUE(executor_.runUntil([this] { return server_.heldAnswers() == 0; }, 30.0));
    }
    // Holds the worker of the file checks until releaseChecks().
    void holdChecks()
    {
        fileWork_.submit([held = checksReleased_.get_future().share()] { held.wait(); });
        checksHeld_ = true;
    }
    void releaseChecks()
    {
        if (std::exchange(checksHeld_, false)) {
            checksReleased_.set_value();
        }
    }

    foundation::VirtualTimeExecutor executor_;
    Server server_;
    foundation::WorkQueue fileWork_{1};
    std::promise<void> checksReleased_;
    bool checksHeld_ = false;
    const testing::TemporaryDirectory temporary_;
    const fs::path root_ = temporary_.path();
    std::optional<testing::ScopedEnvironmentVariable> dataHome_;
    platform::CurlURLSessionOptions sessionOptions_;
    const std::string contents_ = modelContents();
    DownloadableRuntimeModel model_;
    std::vector<std::weak_ptr<platform::URLSession>> sessions_;
    std::shared_ptr<ModelDownloadManager> manager_;
    foundation::Subscription stateSubscription_;
    std::vector<std::string> states_;
    int directoryChanges_ = 0;
    std::mutex mutex_;
    // How each transfer ended: without an error, or with its code.
    std::vector<std::optional<URLError::Code>> completions_;
};

TEST_F(ModelDownloadLoopbackTest, ADownloadShowsItsProgressAndInstallsTheServedBytesAfterChecksOffTheMainThread)
{
    server_.serveFile(kPath, {.contents = contents_, .delivery = {.pauseAfter = kPause}});
    makeManager();
    manager_->startDownload(model_);
    waitForThePause();
    ASSERT_TRUE(executor_.runUntil([this] { return state() == "Downloading 33%"; }, 30.0)) << state();
    manager_->startDownload(model_);  // running already: nothing changes
    manager_->refreshModelStates();
    EXPECT_EQ(state(), "Downloading 33%");

    holdChecks();
    releaseServer();
    ASSERT_TRUE(executor_.runUntil(
        [this] {
            const auto names = testing::fileNamesIn(runtime());
            return names.size() == 1 && names[0].starts_with("tiny.gguf.staging-");
        },
        30.0));
    executor_.runUntilIdle();
    EXPECT_EQ(manager_->downloadTasks().size(), 1u) << "the install waits for the checks on their worker";
    EXPECT_TRUE(state().starts_with("Downloading")) << state();
    releaseChecks();
    settle();

    const std::vector<std::string> shown = distinctStates();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.front(), "Not installed");
    EXPECT_EQ(shown[1], "Downloading 0%");
    EXPECT_EQ(shown.back(), "Installed");
    int previous = 0;
    for (std::size_t i = 2; i + 1 < shown.size(); ++i) {
        ASSERT_TRUE(shown[i].starts_with("Downloading ")) << shown[i];
        const int percentage = std::stoi(shown[i].substr(12));
        EXPECT_GT(percentage, previous) << "rising";
        previous = percentage;
    }
    EXPECT_EQ(installedDigest(), foundation::crypto::sha256Hex(std::string_view(contents_)));
    EXPECT_EQ(directoryChanges_, 1);
    EXPECT_TRUE(manager_->downloadTasks().empty());
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{"tiny.gguf"});
    EXPECT_EQ(testing::fileNamesIn(transfers()), std::vector<std::string>{});
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].query, kQuery);

    // The valid file on disk: installed at once, nothing sent.
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    EXPECT_EQ(state(), "Installed");
    EXPECT_TRUE(manager_->downloadTasks().empty());
    EXPECT_EQ(server_.requests().size(), 1u);
}

// It also replaces a truncated file of the model, and nothing else stays beside the model.
TEST_F(ModelDownloadLoopbackTest, AServerWithoutALengthShowsDownloadingWithoutAPercentage)
{
    testing::writeText(runtime() / model_.filename, contents_.substr(0, 1000));
    server_.serveFile(kPath, {.contents = contents_, .delivery = {.chunked = true, .pauseAfter = kPause}});
    makeManager();
    EXPECT_TRUE(state().starts_with("Installed model failed validation: ")) << state();
    manager_->startDownload(model_);
    waitForThePause();
    ASSERT_TRUE(executor_.runUntil([this] { return state() == "Downloading"; }, 30.0)) << state();
    releaseServer();
    settle();
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(installedDigest(), foundation::crypto::sha256Hex(std::string_view(contents_)));
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{model_.filename});
}

TEST_F(ModelDownloadLoopbackTest, ACancelledDownloadResumesWithRangeAndIfRange)
{
    cancelAtThePause();
    EXPECT_EQ(state(), "Not installed");
    EXPECT_EQ(manager_->resumeDataByFilename().at(model_.filename).length(), kPause);
    EXPECT_EQ(directoryChanges_, 0);

    const auto requests = downloadAgain();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].value("Range"), "bytes=102400-");
    EXPECT_EQ(requests[1].value("If-Range"), server_.etag(kPath));
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());
    EXPECT_EQ(testing::fileNamesIn(transfers()), std::vector<std::string>{});
}

TEST_F(ModelDownloadLoopbackTest, ACutConnectionFailsAndTheNextStartResumesFromTheCut)
{
    server_.serveFile(kPath, {.contents = contents_, .delivery = {.cutAfter = kPause}});
    makeManager();
    manager_->startDownload(model_);
    settle();
    EXPECT_EQ(state(), URLError(URLError::Code::networkConnectionLost).what());
    ASSERT_TRUE(manager_->resumeDataByFilename().contains(model_.filename));
    const std::uint64_t received = manager_->resumeDataByFilename().at(model_.filename).length();
    EXPECT_GT(received, 0u);

    const auto requests = downloadAgain();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].value("Range"), "bytes=" + std::to_string(received) + "-");
}

TEST_F(ModelDownloadLoopbackTest, ARefusedResumeDropsItsPartialFileAndStartsOverFromTheCatalogueURL)
{
    cancelAtThePause();
    const fs::path partial = manager_->resumeDataByFilename().at(model_.filename).partialFile();

    server_.route("GET", kPath, [this](const Server::Request& request) {
        if (request.value("Range")) {
            return Server::Reply{.status = 416, .headerFields = {{"Content-Range", "bytes */1"}}};
        }
        return Server::Reply{.body = contents_, .delivery = {.pauseAfter = kPause}};
    });
    states_.clear();
    manager_->startDownload(model_);
    waitForThePause();  // the refused resume's partial file has gone, or this would wait on
    // The refusal wrote nothing: the state went back to 0% before the new transfer's progress.
    ASSERT_GE(states_.size(), 2u);
    EXPECT_EQ(std::vector(states_.begin(), states_.begin() + 2),
              (std::vector<std::string>{"Downloading 0%", "Downloading 0%"}));
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());
    EXPECT_FALSE(fs::exists(partial));
    const auto requests = server_.requests(kPath);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[1].value("Range"));
    EXPECT_FALSE(requests[2].value("Range"));
    EXPECT_EQ(requests[2].query, kQuery);

    releaseServer();
    settle();
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(installedDigest(), foundation::crypto::sha256Hex(std::string_view(contents_)));
}

TEST_F(ModelDownloadLoopbackTest, AnUnreachableHostIsRetriedOnceThroughTheMirror)
{
    const ModelDownloadMirrorConfiguration& mirror = ModelDownloadMirrorConfiguration::standard();
    const std::string host(buildConfiguration::modelDownloadHost);
    ASSERT_EQ(mirror.mirrorableModelHosts()[0], host);
    const struct {
        const char* label;
        std::string host;
        bool stalls;  // reachable, but the answer never comes
    } cases[] = {
        {"nothing listens", host, false},
        {"the answer stalls beyond the idle time-out", host, true},
        {"the www. form of the host", "www." + host, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        sessionOptions_.resolve.clear();
        sessionOptions_.timeoutCeiling = testCase.stalls ? 1.0 : 10.0;
        model_.downloadURL = urlOn(testCase.host, testCase.stalls ? "127.0.0.1" : "127.0.0.2");
        (void)urlOn(mirror.mirrorHost(), "127.0.0.1");
        const std::size_t before = server_.requests().size();
        server_.route("GET", kPath, [&](const Server::Request& request) {
            if (request.value("Host").value_or("").starts_with(mirror.mirrorHost() + ":")) {
                return Server::Reply{.body = contents_};
            }
            return Server::Reply{.body = contents_, .delivery = {.holdBeforeHeaders = true}};
        });
        fs::remove_all(runtime());
        states_.clear();
        testing::DebugOutputCapture capture;
        makeManager();
        manager_->startDownload(model_);
        settle();
        EXPECT_EQ(state(), "Installed");
        EXPECT_EQ(installedDigest(), foundation::crypto::sha256Hex(std::string_view(contents_)));
        EXPECT_EQ(capture.takeLines(),
                  std::vector<std::string>{"Model download host unreachable; retrying via " + mirror.mirrorHost() +
                                           " for <redacted local file: 9 chars, .gguf>."});
        ASSERT_GE(states_.size(), 3u);
        EXPECT_EQ(std::vector(states_.begin(), states_.begin() + 3),
                  (std::vector<std::string>{"Not installed", "Downloading 0%", "Downloading 0%"}));
        auto requests = server_.requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_EQ(requests.size(), testCase.stalls ? 2u : 1u);
        EXPECT_EQ(requests.back().value("Host"), mirror.mirrorHost() + ":" + std::to_string(server_.port()));
        EXPECT_EQ(requests.back().path, kPath);
        EXPECT_EQ(requests.back().query, kQuery);
        releaseServer();
    }
}

TEST_F(ModelDownloadLoopbackTest, WithoutAMirrorOrWhenTheMirrorFailsTooTheDownloadFails)
{
    const std::string mirrorHost = ModelDownloadMirrorConfiguration::standard().mirrorHost();
    const std::string host(buildConfiguration::modelDownloadHost);
    const struct {
        const char* label;
        std::string host;
        std::size_t mirrorRequests;
        URLError::Code error;
    } cases[] = {
        {"a host that is not mirror-eligible", "models.example.org", 0, URLError::Code::cannotConnectToHost},
        {"the mirror cuts the connection", host, 1, URLError::Code::networkConnectionLost},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        sessionOptions_.resolve.clear();
        model_.downloadURL = urlOn(testCase.host, "127.0.0.2");
        (void)urlOn(mirrorHost, "127.0.0.1");
        const std::size_t before = server_.requests().size();
        server_.route("GET", kPath, Server::Reply{.body = contents_, .delivery = {.cutAfter = 1000}});
        makeManager();
        manager_->startDownload(model_);
        settle();
        EXPECT_EQ(state(), URLError(testCase.error).what());
        EXPECT_EQ(server_.requests().size() - before, testCase.mirrorRequests);
        EXPECT_TRUE(manager_->resumeDataByFilename().empty());
        EXPECT_EQ(testing::fileNamesIn(transfers()), std::vector<std::string>{});
        EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{});
    }
}

TEST_F(ModelDownloadLoopbackTest, AResumeAttemptNeverGoesToTheMirror)
{
    const std::string mirrorHost = ModelDownloadMirrorConfiguration::standard().mirrorHost();
    model_.downloadURL = urlOn(std::string(buildConfiguration::modelDownloadHost), "127.0.0.1");
    cancelAtThePause();

    // The hosting host is gone now: the resume fails, the fresh transfer fails, and only that
    // one goes on through the mirror, from the start.
    sessionOptions_.resolve.clear();
    (void)urlOn(std::string(buildConfiguration::modelDownloadHost), "127.0.0.2");
    (void)urlOn(mirrorHost, "127.0.0.1");
    const auto requests = downloadAgain();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].value("Host").value_or("").starts_with(mirrorHost + ":"));
    EXPECT_FALSE(requests[1].value("Range"));
}

// A file the checks or the status refuse never replaces the installed one.
TEST_F(ModelDownloadLoopbackTest, ARefusedDownloadLeavesTheInstalledFileAsItWas)
{
    std::string wrongDigest = modelContents(7);
    const std::string expectedSize = std::to_string(contents_.size());
    const struct {
        const char* label;
        int status;
        std::string body;
        std::optional<std::string> installed;
        std::string text;
    } cases[] = {
        {"status 404", 404, contents_, "GGUF old", "Model download failed with status code 404."},
        {"a wrong size", 200, contents_ + "x", "GGUF old",
         "Downloaded file is " + std::to_string(contents_.size() + 1) + " bytes; expected " + expectedSize +
             ". The download may have been truncated."},
        {"a wrong digest", 200, wrongDigest, std::nullopt, "Downloaded file's checksum ("},
        {"a wrong header", 200, "GGUX" + contents_.substr(4), std::nullopt,
         "Model file does not start with a valid GGUF header. The file may be corrupt or the wrong format."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        fs::remove_all(runtime());
        if (testCase.installed) {
            testing::writeText(runtime() / model_.filename, *testCase.installed);
        }
        server_.route("GET", kPath, Server::Reply{.status = testCase.status, .body = testCase.body});
        makeManager();
        manager_->startDownload(model_);
        settle();
        EXPECT_TRUE(state().starts_with(testCase.text)) << state();
        if (testCase.installed) {
            EXPECT_EQ(testing::readText(runtime() / model_.filename), *testCase.installed);
            EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{model_.filename});
        } else {
            EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{});
        }
        EXPECT_EQ(testing::fileNamesIn(transfers()), std::vector<std::string>{});
        EXPECT_TRUE(manager_->downloadTasks().empty());
        EXPECT_EQ(directoryChanges_, 0);
    }
}

// The partial file is real and the kernel refuses its bytes: its writes go to /dev/full.
TEST_F(ModelDownloadLoopbackTest, AFullDiskEndsTheTransferWithoutResumeDataAndTheNextStartBeginsAfresh)
{
    server_.serveFile(kPath, {.contents = contents_});
    sessionOptions_.partialFileSystemCalls.open = [](const char* path, int flags, mode_t mode) {
        const int partial = ::open(path, flags, mode);
        if (partial < 0) {
            return partial;
        }
        ::close(partial);
        return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    };
    makeManager();
    manager_->startDownload(model_);
    settle();
    EXPECT_NE(state().find("No space left on device"), std::string::npos) << state();
    EXPECT_EQ(testing::fileNamesIn(transfers()), std::vector<std::string>{});
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());

    sessionOptions_.partialFileSystemCalls = {};
    const auto requests = downloadAgain();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].value("Range"));
}

TEST_F(ModelDownloadLoopbackTest, AManagerDestroyedDuringItsDownloadCancelsTheTransfer)
{
    server_.serveFile(kPath, {.contents = contents_, .delivery = {.pauseAfter = kPause}});
    makeManager();
    manager_->startDownload(model_);
    waitForThePause();
    manager_.reset();
    // The transfer ends while the server still holds the rest.
    ASSERT_TRUE(executor_.runUntil(
        [this] {
            std::lock_guard lock(mutex_);
            return !completions_.empty();
        },
        30.0));
    executor_.runUntilIdle();
    EXPECT_EQ(completions_, (std::vector<std::optional<URLError::Code>>{URLError::Code::cancelled}));
    EXPECT_EQ(directoryChanges_, 0);
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillora
