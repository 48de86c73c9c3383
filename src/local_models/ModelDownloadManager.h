#pragma once

#include "foundation/Published.h"
#include "foundation/Task.h"
#include "foundation/WorkQueue.h"
#include "local_models/DownloadableRuntimeModel.h"
#include "local_models/ModelDownloadMirror.h"
#include "local_models/ModelDownloadState.h"
#include "platform/ResumeData.h"
#include "platform/URLSession.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// The file-system calls of the manager's downloads, so that a test can fail one of them with
// a chosen errno. Each throws foundation::files::FileError (or std::filesystem_error).
struct ModelFileOperations {
    std::function<void(const std::filesystem::path&)> createDirectories;
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> moveItem;
    std::function<void(const std::filesystem::path&)> removeItem;
    // Copies a file to a path where none exists.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> copyItem;

    // The real file system.
    static ModelFileOperations standard();
};

// Keeps one state per catalogue model and carries out what the user does to a model file:
// downloads it (resuming an interrupted transfer, retrying once through the mirror when the
// hosting host cannot be reached) and installs it only once every check has passed.
// Main-thread confined; made with create() because its tasks hold it weakly.
class ModelDownloadManager : public std::enable_shared_from_this<ModelDownloadManager> {
public:
    // The failure text of a download that found no network: what is wrong and what to do, the
    // download again or a model file the user has already.
    static constexpr std::string_view offlineFailureMessage =
        "No connection to the download server: this computer seems to be offline. Connect to the internet "
        "and press Retry, or add a .gguf model file you already have to the models folder.";

    struct Options {
        // The runtime and model folder; the default runtime folder when none.
        std::optional<std::filesystem::path> runtimeDirectory;
        // The built-in catalogue when none.
        std::optional<std::vector<DownloadableRuntimeModel>> catalog;
        std::optional<ModelDownloadMirrorConfiguration> mirror;
        std::optional<ModelFileOperations> fileOperations;
        // Where the checks of a downloaded file and the file work of an import run (the
        // background queue when none); it outlives the manager and its tasks.
        std::optional<foundation::WorkQueue*> fileWorkQueue;
    };

    // `sessionMaker` makes the session of each transfer attempt.
    static std::shared_ptr<ModelDownloadManager> create(platform::URLSessionMaker sessionMaker, Options options = {});
    // Cancels the running downloads; their tasks end without touching any state.
    ~ModelDownloadManager();

    ModelDownloadManager(const ModelDownloadManager&) = delete;
    ModelDownloadManager& operator=(const ModelDownloadManager&) = delete;

    const foundation::Published<std::map<std::string, ModelDownloadState>>& modelStates() const { return modelStates_; }
    // Called after a download was installed or a file was deleted.
    std::function<void()> onModelDirectoryChanged;

    const std::filesystem::path& runtimeDirectoryURL() const { return runtimeDirectoryURL_; }
    const std::vector<std::filesystem::path>& runtimeSearchDirectories() const { return runtimeSearchDirectories_; }
    const std::vector<DownloadableRuntimeModel>& catalogModels() const { return catalogModels_; }
    const std::map<std::string, foundation::Task<void>>& downloadTasks() const { return downloadTasks_; }
    const std::map<std::string, platform::ResumeData>& resumeDataByFilename() const { return resumeDataByFilename_; }

    void refreshModelStates();
    // The state of one model as the disk shows it: idle, downloaded or failed.
    ModelDownloadState installedState(const DownloadableRuntimeModel& model) const;
    // Starts the download of `model` unless one runs already; returns at once.
    void startDownload(const DownloadableRuntimeModel& model);
    // Cancels the running download of `model`, if any; its task then sets the state.
    void cancelDownload(const DownloadableRuntimeModel& model);
    // Installs the GGUF file the user chose in the runtime folder, after the checks of its
    // catalogue model when its name is one, and gives the name it was installed under. The
    // file work runs off the main thread. Throws the validator's or the file system's error;
    // a failure changes no state and leaves no copy.
    foundation::Task<std::string> importLocalModel(std::filesystem::path url);
    // Removes the file of that name from the runtime folder, if there is one. A name that is
    // not a single path component counts as missing: it would reach outside the folder.
    void deleteInstalledModel(const std::string& filename);
    // Creates the runtime folder with its missing parents.
    void ensureRuntimeDirectoryExists();

private:
    struct Attempt;

    ModelDownloadManager(platform::URLSessionMaker sessionMaker, Options options);

    static foundation::Task<void> performDownload(std::weak_ptr<ModelDownloadManager> weak,
                                                  DownloadableRuntimeModel model);
    static foundation::Task<std::string> runImport(std::weak_ptr<ModelDownloadManager> weak, std::filesystem::path url);
    void setState(const std::string& filename, ModelDownloadState state);
    void handleFailure(const DownloadableRuntimeModel& model, std::exception_ptr error);
    void applyDownloadProgress(const std::string& filename, std::optional<double> fraction);

    const platform::URLSessionMaker sessionMaker_;
    const ModelDownloadMirrorConfiguration mirror_;
    const ModelFileOperations fileOperations_;
    foundation::WorkQueue& fileWorkQueue_;
    foundation::Published<std::map<std::string, ModelDownloadState>> modelStates_;
    std::filesystem::path runtimeDirectoryURL_;
    std::vector<std::filesystem::path> runtimeSearchDirectories_;
    std::vector<DownloadableRuntimeModel> catalogModels_;
    std::map<std::string, foundation::Task<void>> downloadTasks_;
    std::map<std::string, platform::ResumeData> resumeDataByFilename_;
};

}  // namespace quillora
