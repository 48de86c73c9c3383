#include "local_models/ModelDownloadManager.h"

#include "local_models/ModelDownloadSessionDelegate.h"
#include "support/DebugOutputCapture.h"
#include "support/ScriptedDownloadSession.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using platform::ResumeData;
using platform::URLError;

using testing::ScriptedDownloadSession;

const std::string kBody = "GGUF and then the weights of a small model";
const std::string kURL = "https://huggingface.co/acme/tiny/resolve/main/tiny.gguf?download=true";

class ModelDownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataHome_.emplace("XDG_DATA_HOME", (root_ / "data").string());
        fs::create_directories(root_ / "transfers");
        model_.filename = "tiny.gguf";
        model_.downloadURL = kURL;
        model_.expectedSizeBytes = static_cast<int64_t>(kBody.size());
        model_.sha256 = foundation::crypto::sha256Hex(std::string_view(kBody));
        model_.alternateFilenames = {"tiny-alias.gguf"};
    }
    void TearDown() override
    {
        manager_.reset();
        executor_.runUntilIdle();
        dataHome_.reset();
    }

    fs::path runtime() const { return root_ / "runtime"; }
    fs::path defaultFolder() const { return root_ / "data" / "Quillora" / "LlamaRuntime"; }

    void makeManager(std::optional<ModelFileOperations> fileOperations = std::nullopt)
    {
        manager_ = ModelDownloadManager::create(
            [this](const platform::URLSessionConfiguration&,
                   std::shared_ptr<platform::URLSessionDownloadDelegate> delegate) {
                sessions_.push_back(
                    std::make_shared<ScriptedDownloadSession>(root_ / "transfers", std::move(delegate)));
                return sessions_.back();
            },
            {.runtimeDirectory = runtime(), .catalog = std::vector{model_}, .fileOperations = fileOperations});
        manager_->onModelDirectoryChanged = [this] { ++directoryChanges_; };
    }
    std::string state() { return manager_->modelStates().value().at(model_.filename).displayText(); }
    // Runs until the download task of the model has ended (the checks run on a worker).
    void settle()
    {
        ASSERT_TRUE(executor_.runUntil([this] { return manager_->downloadTasks().empty(); }));
        executor_.runUntilIdle();
    }

    // A download from a host without a mirror whose connection is lost after 16 bytes: the
    // attempt fails and leaves resume data. Gives the model's URL.
    std::string interruptOnAHostWithoutMirror()
    {
        const std::string url = "https://models.example.org/tiny.gguf";
        model_.downloadURL = url;
        makeManager();
        manager_->startDownload(model_);
        executor_.runUntilIdle();
        testing::writeText(root_ / "transfers" / "partial", kBody.substr(0, 16));
        sessions_[0]->fail(URLError(URLError::Code::networkConnectionLost, "",
                                    ResumeData(url, root_ / "transfers" / "partial", 16, "\"etag\"")));
        settle();
        return url;
    }

    foundation::VirtualTimeExecutor executor_;
    const testing::TemporaryDirectory temporary_;
    const fs::path root_ = temporary_.path();
    std::optional<testing::ScopedEnvironmentVariable> dataHome_;
    DownloadableRuntimeModel model_;
    std::shared_ptr<ModelDownloadManager> manager_;
    std::vector<std::shared_ptr<ScriptedDownloadSession>> sessions_;
    int directoryChanges_ = 0;
};

TEST_F(ModelDownloadManagerTest, StatesComeFromTheFirstExistingFileOfTheSearchFolders)
{
    const std::string truncated = kBody.substr(0, 10);
    const struct {
        const char* label;
        std::vector<std::pair<fs::path, std::string>> files;
        std::string state;
    } cases[] = {
        {"nothing", {}, "Not installed"},
        {"the model in the runtime folder", {{"runtime/tiny.gguf", kBody}}, "Installed"},
        {"an alternate name in the default folder",
         {{"data/Quillora/LlamaRuntime/tiny-alias.gguf", kBody}},
         "Installed"},
        // Names are the outer loop: the default folder's model file decides before the alias.
        {"names before folders",
         {{"data/Quillora/LlamaRuntime/tiny.gguf", truncated}, {"runtime/tiny-alias.gguf", kBody}},
         "Installed model failed validation: Downloaded file is 10 bytes; expected " + std::to_string(kBody.size()) +
             ". The download may have been truncated. Download it again to replace the local file."},
        {"a bad header", {{"runtime/tiny.gguf", "GGUX" + kBody.substr(4)}}, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        fs::remove_all(runtime());
        fs::remove_all(root_ / "data");
        for (const auto& [path, contents] : testCase.files) {
            testing::writeText(root_ / path, contents);
        }
        makeManager();
        EXPECT_EQ(manager_->runtimeSearchDirectories(), (std::vector{runtime(), defaultFolder()}));
        if (testCase.state.empty()) {
            EXPECT_TRUE(state().starts_with("Installed model failed validation: ")) << state();
        } else {
            EXPECT_EQ(state(), testCase.state);
        }
    }
}

TEST_F(ModelDownloadManagerTest, WithTheDefaultsTheSearchListHoldsOneFolder)
{
    manager_ = ModelDownloadManager::create([](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
                                            {.catalog = std::vector{model_}});
    EXPECT_EQ(manager_->runtimeSearchDirectories(), std::vector{defaultFolder()});
}

TEST_F(ModelDownloadManagerTest, ADownloadReportsProgressAndInstallsTheCheckedFile)
{
    makeManager();
    manager_->startDownload(model_);
    EXPECT_EQ(state(), "Downloading 0%");
    manager_->startDownload(model_);  // already running: nothing changes
    executor_.runUntilIdle();
    ASSERT_EQ(sessions_.size(), 1u);
    EXPECT_EQ(sessions_[0]->madeFrom, (decltype(sessions_[0]->madeFrom){kURL}));

    auto& delegate = dynamic_cast<ModelDownloadSessionDelegate&>(*sessions_[0]->delegate);
    for (const int64_t written : {16, 20, 30}) {
        delegate.didWriteData(*sessions_[0], *sessions_[0]->task, written, written, 40);
    }
    executor_.runUntilIdle();
    EXPECT_EQ(state(), "Downloading 75%") << "reports coalesce to the latest";
    manager_->refreshModelStates();
    EXPECT_EQ(state(), "Downloading 75%");
    delegate.didWriteData(*sessions_[0], *sessions_[0]->task, 10, 40, -1);
    executor_.runUntilIdle();
    EXPECT_EQ(state(), "Downloading");

    sessions_[0]->finish(kURL, kBody);
    // A report that arrives after the end changes nothing.
    delegate.didWriteData(*sessions_[0], *sessions_[0]->task, 1, 41, 41);
    settle();
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(testing::readText(runtime() / "tiny.gguf"), kBody);
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{"tiny.gguf"});
    EXPECT_EQ(testing::fileNamesIn(root_ / "transfers"), std::vector<std::string>{});
    EXPECT_EQ(directoryChanges_, 1);

    // A valid file on disk: "Installed" at once, nothing sent.
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    EXPECT_EQ(sessions_.size(), 1u);
    EXPECT_TRUE(manager_->downloadTasks().empty());
}

TEST_F(ModelDownloadManagerTest, ACancelledDownloadKeepsItsResumeDataAndTheNextStartResumes)
{
    makeManager();
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    manager_->cancelDownload(model_);
    ASSERT_TRUE(sessions_[0]->task->pendingCancellation);
    testing::writeText(root_ / "transfers" / "partial", kBody.substr(0, 16));
    const ResumeData resumeData(kURL, root_ / "transfers" / "partial", 16, "\"etag\"");
    sessions_[0]->task->pendingCancellation(resumeData);
    sessions_[0]->fail(URLError(URLError::Code::cancelled));
    settle();
    EXPECT_EQ(state(), "Not installed");
    ASSERT_TRUE(manager_->resumeDataByFilename().contains(model_.filename));
    EXPECT_EQ(manager_->resumeDataByFilename().at(model_.filename), resumeData);
    EXPECT_EQ(directoryChanges_, 0);

    manager_->startDownload(model_);
    executor_.runUntilIdle();
    ASSERT_EQ(sessions_.size(), 2u);
    EXPECT_EQ(sessions_[1]->madeFrom, (decltype(sessions_[1]->madeFrom){resumeData}));
    sessions_[1]->finish(kURL, kBody);
    settle();
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(testing::readText(runtime() / "tiny.gguf"), kBody);
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());
}

TEST_F(ModelDownloadManagerTest, AResumeThatFailsDropsItsDataAndTransfersAgainFromTheCatalogueURL)
{
    const std::string url = interruptOnAHostWithoutMirror();
    EXPECT_EQ(state(), URLError(URLError::Code::networkConnectionLost).what());
    ASSERT_TRUE(manager_->resumeDataByFilename().contains(model_.filename));

    manager_->startDownload(model_);
    executor_.runUntilIdle();
    ASSERT_EQ(sessions_.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<ResumeData>(sessions_[1]->madeFrom));
    sessions_[1]->madeFrom = url;  // the refused resume hands its partial file back
    sessions_[1]->task->scriptedResponse = platform::URLResponse{url, platform::HTTPURLResponse{416, {}}};
    sessions_[1]->fail(URLError(URLError::Code::badServerResponse));
    executor_.runUntilIdle();
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());
    EXPECT_FALSE(fs::exists(root_ / "transfers" / "partial"));
    EXPECT_EQ(state(), "Downloading 0%");
    ASSERT_EQ(sessions_.size(), 3u);
    EXPECT_EQ(sessions_[2]->madeFrom, (decltype(sessions_[2]->madeFrom){url}));
    sessions_[2]->finish(url, kBody);
    settle();
    EXPECT_EQ(state(), "Installed");
}

TEST_F(ModelDownloadManagerTest, AFailedCheckOrStatusLeavesTheInstalledFileAlone)
{
    const struct {
        const char* label;
        std::string body;
        int status;
        std::string text;
    } cases[] = {
        {"404", kBody, 404, "Model download failed with status code 404."},
        {"wrong size", kBody + "x", 200, ""},
        {"wrong digest", "GGUF" + std::string(kBody.size() - 4, 'z'), 200, ""},
        {"wrong header", "GGUX" + kBody.substr(4), 200, ""},
    };
    testing::writeText(runtime() / "tiny.gguf", "GGUF old");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        sessions_.clear();
        makeManager();
        manager_->startDownload(model_);
        executor_.runUntilIdle();
        ASSERT_EQ(sessions_.size(), 1u);
        sessions_[0]->finish(kURL, testCase.body, testCase.status);
        settle();
        if (!testCase.text.empty()) {
            EXPECT_EQ(state(), testCase.text);
        } else {
            EXPECT_FALSE(state().starts_with("Installed")) << state();
        }
        EXPECT_EQ(testing::readText(runtime() / "tiny.gguf"), "GGUF old");
        EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{"tiny.gguf"});
        EXPECT_EQ(testing::fileNamesIn(root_ / "transfers"), std::vector<std::string>{});
        EXPECT_EQ(directoryChanges_, 0);
    }
}

TEST_F(ModelDownloadManagerTest, AFailedFinalRenameKeepsTheOldFileAndLeavesNoStagingFile)
{
    testing::writeText(runtime() / "tiny.gguf", "GGUF old");
    ModelFileOperations failingRename = ModelFileOperations::standard();
    failingRename.moveItem = [move = failingRename.moveItem](const fs::path& from, const fs::path& to) {
        if (to.filename() == "tiny.gguf") {
            throw foundation::files::FileError("Cannot move the file: Permission denied", EACCES);
        }
        move(from, to);
    };
    makeManager(failingRename);
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    sessions_[0]->finish(kURL, kBody);
    settle();
    EXPECT_EQ(state(), "Cannot move the file: Permission denied");
    EXPECT_EQ(testing::readText(runtime() / "tiny.gguf"), "GGUF old");
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{"tiny.gguf"});
    EXPECT_EQ(directoryChanges_, 0);
}

TEST_F(ModelDownloadManagerTest, ACancellationOnceTheFileIsStagedStillInstallsIt)
{
    ModelFileOperations cancellingMove = ModelFileOperations::standard();
    cancellingMove.moveItem = [this, move = cancellingMove.moveItem](const fs::path& from, const fs::path& to) {
        move(from, to);
        if (to.filename().string().find(".staging-") != std::string::npos) {
            manager_->cancelDownload(model_);
        }
    };
    makeManager(cancellingMove);
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    sessions_[0]->finish(kURL, kBody);
    settle();
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(testing::readText(runtime() / "tiny.gguf"), kBody);
    EXPECT_EQ(directoryChanges_, 1);
}

TEST_F(ModelDownloadManagerTest, DeletingRemovesOnlyASingleNamedFileOfTheRuntimeFolder)
{
    interruptOnAHostWithoutMirror();
    ASSERT_FALSE(manager_->resumeDataByFilename().empty());

    for (const std::string name : {"missing.gguf", "../x.gguf", "..", ""}) {
        manager_->deleteInstalledModel(name);
    }
    testing::writeText(root_ / "x.gguf", kBody);
    manager_->deleteInstalledModel("../x.gguf");
    EXPECT_TRUE(fs::exists(root_ / "x.gguf"));
    EXPECT_EQ(directoryChanges_, 0);
    EXPECT_FALSE(manager_->resumeDataByFilename().empty());

    // A copy under an alternate name in the default folder keeps the model installed.
    testing::writeText(runtime() / "tiny.gguf", kBody);
    testing::writeText(defaultFolder() / "tiny-alias.gguf", kBody);
    manager_->deleteInstalledModel("tiny.gguf");
    EXPECT_FALSE(fs::exists(runtime() / "tiny.gguf"));
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(directoryChanges_, 1);
}

TEST_F(ModelDownloadManagerTest, AFailedRemovalIsOnlyADebugLine)
{
    ModelFileOperations failingRemoval = ModelFileOperations::standard();
    failingRemoval.removeItem = [](const fs::path&) {
        throw foundation::files::FileError("Cannot remove /home/ada/tiny.gguf: Permission denied", EACCES);
    };
    testing::writeText(runtime() / "tiny.gguf", kBody);
    makeManager(failingRemoval);
    testing::DebugOutputCapture capture;
    manager_->deleteInstalledModel("tiny.gguf");
    EXPECT_EQ(capture.takeLines(),
              std::vector<std::string>{"Failed to delete model <redacted local file: 9 chars, .gguf>: Cannot remove "
                                       "<redacted local file: 9 chars, .gguf>: Permission denied"});
    EXPECT_TRUE(fs::exists(runtime() / "tiny.gguf"));
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(directoryChanges_, 0);
}

// Imports of chosen files: the name installed under, or the error's text.
TEST_F(ModelDownloadManagerTest, ImportsInstallCheckedFilesAndRefuseOthersWithoutACopy)
{
    const struct {
        const char* label;
        std::string chosenName;
        std::string contents;
        std::string outcome;
    } cases[] = {
        {"capital extension, header only", "model.GGUF", "GGUF anything", "model.GGUF"},
        {"other extension", "model.bin", "GGUF anything", "Model file must be a .gguf file, not .bin."},
        {"bad header", "model.gguf", "GGUX anything", "error"},
        {"catalogue name, checked in full", "tiny.gguf", kBody, "tiny.gguf"},
        {"catalogue name, wrong size", "tiny.gguf", kBody + "x", "error"},
        {"alternate name, wrong digest", "tiny-alias.gguf", "GGUF" + std::string(kBody.size() - 4, 'z'), "error"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        fs::remove_all(runtime());
        bool fileWorkOnMainThread = false;
        ModelFileOperations recording = ModelFileOperations::standard();
        recording.copyItem = [this, &fileWorkOnMainThread, copy = recording.copyItem](const fs::path& from,
                                                                                      const fs::path& to) {
            fileWorkOnMainThread = fileWorkOnMainThread || executor_.isMainThread();
            copy(from, to);
        };
        makeManager(recording);
        directoryChanges_ = 0;
        const auto statesBefore = manager_->modelStates().value();
        const fs::path chosen = root_ / "chosen" / testCase.chosenName;
        testing::writeText(chosen, testCase.contents);
        const auto task = manager_->importLocalModel(chosen);
        ASSERT_TRUE(executor_.runUntil([&] { return task.isFinished(); }));
        EXPECT_FALSE(fileWorkOnMainThread);
        try {
            EXPECT_EQ(task.value(), testCase.outcome);
            EXPECT_EQ(testing::readText(runtime() / testCase.chosenName), testCase.contents);
            EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{testCase.chosenName});
            EXPECT_EQ(directoryChanges_, 1);
        } catch (const std::exception& error) {
            if (testCase.outcome != "error") {
                EXPECT_EQ(error.what(), testCase.outcome);
            }
            EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{});
            EXPECT_EQ(manager_->modelStates().value(), statesBefore);
            EXPECT_EQ(directoryChanges_, 0);
        }
        fs::remove_all(root_ / "chosen");
    }
    EXPECT_EQ(state(), "Not installed");
}

TEST_F(ModelDownloadManagerTest, ImportingTheInstalledFileItselfCopiesNothingYetRefreshes)
{
    makeManager();
    EXPECT_EQ(state(), "Not installed");
    testing::writeText(runtime() / "tiny.gguf", kBody);
    const auto task = manager_->importLocalModel(runtime() / "." / "tiny.gguf");
    ASSERT_TRUE(executor_.runUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(task.value(), "tiny.gguf");
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{"tiny.gguf"});
    EXPECT_EQ(state(), "Installed");
    EXPECT_EQ(directoryChanges_, 1);
}

TEST_F(ModelDownloadManagerTest, AnImportWhoseCopyFailsThrowsAndLeavesNoCopy)
{
    ModelFileOperations diskFull = ModelFileOperations::standard();
    diskFull.copyItem = [](const fs::path&, const fs::path& to) {
        foundation::files::writeFileAtomically(to, foundation::utf8Bytes("GG"));
        throw fs::filesystem_error("Cannot copy", to, std::error_code(ENOSPC, std::generic_category()));
    };
    makeManager(diskFull);
    testing::writeText(root_ / "chosen" / "tiny.gguf", kBody);
    const auto task = manager_->importLocalModel(root_ / "chosen" / "tiny.gguf");
    ASSERT_TRUE(executor_.runUntil([&] { return task.isFinished(); }));
    try {
        (void)task.value();
        ADD_FAILURE() << "the import succeeded";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
    }
    EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{});
    EXPECT_EQ(state(), "Not installed");
    EXPECT_EQ(directoryChanges_, 0);
}

TEST_F(ModelDownloadManagerTest, APermissionErrorOfTheRuntimeFolderEndsTheDownloadWithItsText)
{
    for (const bool failCreation : {true, false}) {
        SCOPED_TRACE(failCreation ? "creating the folder" : "moving into it");
        sessions_.clear();
        ModelFileOperations denied = ModelFileOperations::standard();
        if (failCreation) {
            denied.createDirectories = [](const fs::path& path) {
                throw foundation::files::FileError("Cannot create " + path.filename().string() + ": Permission denied",
                                                   EACCES);
            };
        } else {
            denied.moveItem = [](const fs::path&, const fs::path&) {
                throw foundation::files::FileError("Cannot move the file: Permission denied", EACCES);
            };
        }
        makeManager(denied);
        manager_->startDownload(model_);
        executor_.runUntilIdle();
        if (!failCreation) {
            ASSERT_EQ(sessions_.size(), 1u);
            sessions_[0]->finish(kURL, kBody);
        }
        settle();
        EXPECT_NE(state().find("Permission denied"), std::string::npos) << state();
        EXPECT_EQ(sessions_.size(), failCreation ? 0u : 1u);
        EXPECT_EQ(testing::fileNamesIn(root_ / "transfers"), std::vector<std::string>{});
        EXPECT_EQ(testing::fileNamesIn(runtime()), std::vector<std::string>{});
    }
}

TEST_F(ModelDownloadManagerTest, AnUnreachableHostIsRetriedOnceThroughTheMirror)
{
    testing::DebugOutputCapture capture;
    makeManager();
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    sessions_[0]->fail(URLError(URLError::Code::cannotConnectToHost));
    executor_.runUntilIdle();
    ASSERT_EQ(sessions_.size(), 2u);
    const std::string mirrorURL = *mirrorDownloadURL(kURL);
    EXPECT_EQ(sessions_[1]->madeFrom, (decltype(sessions_[1]->madeFrom){mirrorURL}));
    EXPECT_EQ(state(), "Downloading 0%");
    EXPECT_EQ(capture.takeLines(), std::vector<std::string>{"Model download host unreachable; retrying via " +
                                                            ModelDownloadMirrorConfiguration::standard().mirrorHost() +
                                                            " for <redacted local file: 9 chars, .gguf>."});
    sessions_[1]->fail(URLError(URLError::Code::timedOut));
    settle();
    EXPECT_EQ(sessions_.size(), 2u) << "no further retry";
    EXPECT_EQ(state(), URLError(URLError::Code::timedOut).what());
}

TEST_F(ModelDownloadManagerTest, AHostWithoutAMirrorIsNotRetried)
{
    model_.downloadURL = "https://models.example.org/tiny.gguf";
    makeManager();
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    sessions_[0]->fail(URLError(URLError::Code::cannotConnectToHost));
    settle();
    EXPECT_EQ(sessions_.size(), 1u);
    EXPECT_EQ(state(), URLError(URLError::Code::cannotConnectToHost).what());
    EXPECT_TRUE(manager_->resumeDataByFilename().empty());
}

// Without a network the transfer's own words tell the user neither what is wrong nor what to
// do; a server that refuses keeps them (above).
TEST_F(ModelDownloadManagerTest, ADownloadWithoutANetworkSaysSoAndWhatToDoInstead)
{
    model_.downloadURL = "https://models.example.org/tiny.gguf";
    makeManager();
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    sessions_[0]->fail(URLError(URLError::Code::notConnectedToInternet));
    settle();
    EXPECT_EQ(state(), ModelDownloadManager::offlineFailureMessage);
}

TEST_F(ModelDownloadManagerTest, AManagerDestroyedDuringItsDownloadCancelsTheTransfer)
{
    makeManager();
    manager_->startDownload(model_);
    executor_.runUntilIdle();
    const auto session = sessions_[0];
    manager_.reset();
    EXPECT_TRUE(session->task->pendingCancellation);
    session->task->pendingCancellation(ResumeData());
    session->fail(URLError(URLError::Code::cancelled));
    executor_.runUntilIdle();
    EXPECT_EQ(directoryChanges_, 0);
}

TEST(ModelDownloadStateTest, DisplayTextFollowsTheCase)
{
    const struct {
        ModelDownloadState state;
        std::string text;
    } cases[] = {
        {ModelDownloadState::idle(), "Not installed"},
        {ModelDownloadState::downloading(std::nullopt), "Downloading"},
        {ModelDownloadState::downloaded(), "Installed"},
        {ModelDownloadState::downloading(0.0), "Downloading 0%"},
        {ModelDownloadState::downloading(0.125), "Downloading 13%"},
        {ModelDownloadState::downloading(1.5), "Downloading 150%"},
        {ModelDownloadState::failed("Cannot read tiny.gguf now"),
         "Cannot read <redacted local file: 9 chars, .gguf> now"},
    };
    for (const auto& [state, text] : cases) {
        EXPECT_EQ(state.displayText(), text);
    }
    EXPECT_NE(ModelDownloadState::downloading(std::nullopt), ModelDownloadState::downloading(0.0));
    EXPECT_EQ(ModelDownloadState::downloading(0.5), ModelDownloadState::downloading(0.5));
    EXPECT_NE(ModelDownloadState::failed("a"), ModelDownloadState::failed("b"));
}

}  // namespace
}  // namespace quillora
