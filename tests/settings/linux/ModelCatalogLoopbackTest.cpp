#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Crypto.h"
#include "foundation/VirtualTimeExecutor.h"
#include "foundation/WorkQueue.h"
#include "local_models/ModelDownloadManager.h"
#include "platform/URLError.h"
#include "platform/linux/CurlURLSession.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedPowerState.h"
#include "settings/controls/DownloadableModelCatalogView.h"
#include "support/CompletionReportingDelegate.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using Control = DownloadableModelRow::Control;

constexpr std::size_t kPause = 64 * 1024;
const std::string kPath = "/acme/small/resolve/main/small.gguf";

std::string modelContents()
{
    std::string contents(256 * 1024, '\0');
    for (std::size_t index = 0; index < contents.size(); ++index) {
        contents[index] = static_cast<char>((index * 131 + index / 4096) % 256);
    }
    contents.replace(0, 4, "GGUF");
    return contents;
}

// The catalogue's row of one small model served slowly by a loopback server, downloaded by the
// real manager over the libcurl client into a temporary folder: no real network.
class ModelCatalogLoopbackTest : public ::testing::Test {
protected:
    ModelCatalogLoopbackTest()
    {
        model.filename = "small.gguf";
        model.displayName = "small";
        model.downloadURL = server.url(kPath);
        model.approximateSizeInGigabytes = 0.6;
        model.expectedSizeBytes = static_cast<int64_t>(contents.size());
        model.sha256 = foundation::crypto::sha256Hex(std::string_view(contents));
        options.transferDirectory = folder.path() / "transfers";
        options.timeoutCeiling = 10.0;
        catalogue.modelDownloadManager = ModelDownloadManager::create(
            [this](const platform::URLSessionConfiguration& configuration,
                   std::shared_ptr<platform::URLSessionDownloadDelegate> delegate) {
                auto session = platform::CurlURLSession::maker(options)(
                    configuration, std::make_shared<testing::CompletionReportingDelegate>(std::move(delegate), executor,
                                                                                          [this](auto) { ++ended; }));
                sessions.push_back(session);
                return session;
            },
            {.runtimeDirectory = folder.path() / "runtime", .catalog = std::vector{model}, .fileWorkQueue = &fileWork});
    }
    ~ModelCatalogLoopbackTest() override
    {
        catalogue.modelDownloadManager.reset();
        server.release();
        // Cancelled transfers still call back from their threads until they have ended.
        EXPECT_TRUE(executor.runUntil([this] { return ended == static_cast<int>(sessions.size()); }, 30.0));
        executor.runUntilIdle();
    }

    DownloadableModelRow row() const { return catalogue.lists().rows.front(); }
    DownloadableModelRowPresentation shown() const { return presentation(row()); }
    bool isIdle() const { return shown().control == Control::get; }

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    testing::TemporaryDirectory folder;
    testing::LoopbackHttpServer server;
    const std::string contents = modelContents();
    foundation::WorkQueue fileWork{1};
    platform::CurlURLSessionOptions options;
    std::vector<std::weak_ptr<platform::URLSession>> sessions;
    std::atomic<int> ended{0};
    DownloadableRuntimeModel model;
    DownloadableModelCatalogView catalogue;
};

TEST_F(ModelCatalogLoopbackTest, GetShowsTheProgressCancelBringsGetBackAndAFinishedDownloadIsInstalled)
{
    server.serveFile(kPath, {.contents = contents, .delivery = {.pauseAfter = kPause}});
    EXPECT_TRUE(isIdle());
    row().onDownload();
    std::vector<std::string> percentages;
    ASSERT_TRUE(executor.runUntil(
        [&] {
            const auto now = shown();
            if (now.percentText && (percentages.empty() || percentages.back() != *now.percentText)) {
                percentages.push_back(*now.percentText);
            }
            return server.heldAnswers() == 1 && now.percentText == "25%";
        },
        30.0));
    EXPECT_EQ(percentages.front(), "0%");
    EXPECT_EQ(percentages.back(), "25%");
    EXPECT_EQ(shown().statusLine, "Downloading 25%  \u2022  ~0.6 GB");
    EXPECT_EQ(shown().bar, DownloadableModelRow::Bar::determinate);

    row().onCancel();
    ASSERT_TRUE(executor.runUntil([&] { return catalogue.modelDownloadManager->downloadTasks().empty(); }, 30.0));
    executor.runUntilIdle();
    EXPECT_TRUE(isIdle());

    server.release();
    server.serveFile(kPath, {.contents = contents});
    row().onDownload();
    ASSERT_TRUE(executor.runUntil([&] { return catalogue.modelDownloadManager->downloadTasks().empty(); }, 30.0));
    executor.runUntilIdle();
    EXPECT_EQ(shown().control, Control::installedMark);
    EXPECT_EQ(shown().statusLine, "Installed  \u2022  ~0.6 GB");
}

}  // namespace
}  // namespace quillora
