#include "local_models/ModelDownloadManager.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/CancellationToken.h"
#include "foundation/Continuation.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/MainExecutor.h"
#include "foundation/Uuid.h"
#include "foundation/WorkQueue.h"
#include "local_models/BundledRuntimeLocator.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/ModelDownloadSessionDelegate.h"
#include "local_models/ModelDownloadSessionError.h"
#include "local_models/ModelFileValidator.h"
#include "local_models/RuntimeDebugLog.h"
#include "platform/ApplicationBundle.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

namespace quillora {

namespace fs = std::filesystem;
using DownloadResult = ModelDownloadSessionDelegate::DownloadResult;

ModelFileOperations ModelFileOperations::standard()
{
    return {
        .createDirectories = [](const fs::path& path) { foundation::files::createDirectories(path); },
        .moveItem = [](const fs::path& from, const fs::path& to) { foundation::files::moveItem(from, to); },
        .removeItem =
            [](const fs::path& path) {
                std::error_code error;
                if (!fs::remove(path, error) && error) {
                    throw fs::filesystem_error("Cannot remove the file", path, error);
                }
            },
        .copyItem = [](const fs::path& from, const fs::path& to) { fs::copy_file(from, to); },
    };
}

namespace {

fs::path defaultRuntimeDirectory()
{
    return BundledRuntimeLocator::applicationSupportRuntimeDirectory(platform::ApplicationBundle::main());
}

// The text a failed download shows; the session error's message is redacted already. Without a
// network the transfer's own words ("A server with the specified host name could not be found.")
// tell a user neither what is wrong nor what to do instead.
std::string failureText(const std::exception_ptr& error)
{
    if (isOfflineError(error)) {
        return std::string(ModelDownloadManager::offlineFailureMessage);
    }
    try {
        std::rethrow_exception(error);
    } catch (const ModelDownloadSessionError& sessionError) {
        return sessionError.message();
    } catch (...) {
        return DiagnosticRedactor::redact(foundation::describeError(error));
    }
}

// The progress of one download, brought to the main thread. The session reports about every
// 16 KiB; only the latest fraction matters, so at most one hop is queued at a time.
class ProgressForwarder : public std::enable_shared_from_this<ProgressForwarder> {
public:
    using Apply = std::function<void(std::optional<double>)>;
    explicit ProgressForwarder(Apply apply) : apply_(std::move(apply)), executor_(&foundation::MainExecutor::current())
    {
    }

    // Any thread.
    void report(std::optional<double> fraction)
    {
        {
            std::lock_guard lock(mutex_);
            latest_ = fraction;
            if (hopQueued_) {
                return;
            }
            hopQueued_ = true;
        }
        executor_->post([self = shared_from_this()] {
            std::optional<double> fraction;
            {
                std::lock_guard lock(self->mutex_);
                fraction = self->latest_;
                self->hopQueued_ = false;
            }
            self->apply_(fraction);
        });
    }

private:
    const Apply apply_;
    foundation::MainExecutor* const executor_;
    std::mutex mutex_;
    std::optional<double> latest_;
    bool hopQueued_ = false;
};

}  // namespace

// One transfer attempt: its delegate, its session and the forwarding of the task's
// cancellation to the transfer, which the delegate turns into resume data.
struct ModelDownloadManager::Attempt {
    std::shared_ptr<ModelDownloadSessionDelegate> delegate;
    std::shared_ptr<platform::URLSession> session;
    foundation::CancellationRegistration cancellation;

    Attempt(const platform::URLSessionMaker& maker, const std::shared_ptr<ProgressForwarder>& progress)
        : delegate(std::make_shared<ModelDownloadSessionDelegate>(
              [progress](std::optional<double> fraction) { progress->report(fraction); }))
    {
        session = delegate->makeSession(maker);
        cancellation = foundation::currentCancellationToken().onCancel(
            [weak = std::weak_ptr<ModelDownloadSessionDelegate>(delegate)] {
                if (const auto delegate = weak.lock()) {
                    delegate->cancelProducingResumeData();
                }
            });
    }
};

std::shared_ptr<ModelDownloadManager> ModelDownloadManager::create(platform::URLSessionMaker sessionMaker,
                                                                   Options options)
{
    return std::shared_ptr<ModelDownloadManager>(new ModelDownloadManager(std::move(sessionMaker), std::move(options)));
}

ModelDownloadManager::ModelDownloadManager(platform::URLSessionMaker sessionMaker, Options options)
    : sessionMaker_(std::move(sessionMaker)),
      mirror_(options.mirror.value_or(ModelDownloadMirrorConfiguration::standard())),
      fileOperations_(options.fileOperations.value_or(ModelFileOperations::standard())),
      fileWorkQueue_(options.fileWorkQueue ? **options.fileWorkQueue : foundation::WorkQueue::background()),
      runtimeDirectoryURL_(options.runtimeDirectory.value_or(defaultRuntimeDirectory())),
      catalogModels_(options.catalog.value_or(DownloadableRuntimeModel::catalog()))
{
    runtimeSearchDirectories_.push_back(runtimeDirectoryURL_);
    const fs::path fallback = defaultRuntimeDirectory();
    const std::string fallbackPath = fallback.lexically_normal().string();
    bool known = false;
    for (const fs::path& folder : runtimeSearchDirectories_) {
        known = known || folder.lexically_normal().string() == fallbackPath;
    }
    if (!known) {
        runtimeSearchDirectories_.push_back(fallback);
    }
    refreshModelStates();
}

ModelDownloadManager::~ModelDownloadManager()
{
    for (const auto& [filename, task] : downloadTasks_) {
        task.cancel();
    }
}

void ModelDownloadManager::setState(const std::string& filename, ModelDownloadState state)
{
    auto states = modelStates_.value();
    states[filename] = std::move(state);
    modelStates_.set(std::move(states));
}

void ModelDownloadManager::refreshModelStates()
{
    auto states = modelStates_.value();
    for (const DownloadableRuntimeModel& model : catalogModels_) {
        if (downloadTasks_.contains(model.filename)) {
            const auto found = states.find(model.filename);
            if (found == states.end() || !found->second.isDownloading()) {
                states[model.filename] = ModelDownloadState::downloading(std::nullopt);
            }
        } else {
            states[model.filename] = installedState(model);
        }
    }
    modelStates_.set(std::move(states));
}

ModelDownloadState ModelDownloadManager::installedState(const DownloadableRuntimeModel& model) const
{
    std::vector<std::string> names{model.filename};
    names.insert(names.end(), model.alternateFilenames.begin(), model.alternateFilenames.end());
    for (const std::string& name : names) {
        for (const fs::path& folder : runtimeSearchDirectories_) {
            const fs::path path = folder / name;
            std::error_code error;
            if (!fs::exists(path, error)) {
                continue;
            }
            try {
                ModelFileValidator::validateGGUFHeader(path);
                (void)ModelFileValidator::validateSize(path, model.expectedSizeBytes);
                return ModelDownloadState::downloaded();
            } catch (const ModelFileValidator::ValidationError& validationError) {
                return ModelDownloadState::failed(
                    "Installed model failed validation: " + DiagnosticRedactor::redact(validationError.message()) +
                    " Download it again to replace the local file.");
            }
        }
    }
    return ModelDownloadState::idle();
}

void ModelDownloadManager::ensureRuntimeDirectoryExists() { fileOperations_.createDirectories(runtimeDirectoryURL_); }

namespace {

// The file work of an import; any thread. Gives the name the file was installed under.
std::string importModelFile(const fs::path& url, const std::vector<DownloadableRuntimeModel>& catalog,
                            const fs::path& runtimeDirectory, const ModelFileOperations& files)
{
    ModelFileValidator::validateFileExtension(url);
    ModelFileValidator::validateGGUFHeader(url);
    const std::string name = url.filename().string();
    const DownloadableRuntimeModel* match = nullptr;
    for (const DownloadableRuntimeModel& model : catalog) {
        if (model.filename == name || std::find(model.alternateFilenames.begin(), model.alternateFilenames.end(),
                                                name) != model.alternateFilenames.end()) {
            match = &model;
            break;
        }
    }
    const auto checkAgainstMatch = [match](const fs::path& file) {
        if (match) {
            (void)ModelFileValidator::validateSize(file, match->expectedSizeBytes);
            (void)ModelFileValidator::validateSHA256(file, match->sha256);
        }
    };
    checkAgainstMatch(url);
    files.createDirectories(runtimeDirectory);
    const fs::path destination = runtimeDirectory / name;
    if (fs::absolute(url).lexically_normal() == fs::absolute(destination).lexically_normal()) {
        return name;
    }
    const fs::path copy = runtimeDirectory / (name + ".import-" + foundation::Uuid::random().uuidString());
    try {
        files.copyItem(url, copy);
        ModelFileValidator::validateGGUFHeader(copy);
        checkAgainstMatch(copy);
        // One rename over an installed file of that name: a failure leaves it in place.
        files.moveItem(copy, destination);
    } catch (...) {
        foundation::files::removeIgnoringErrors(copy);
        throw;
    }
    return name;
}

}  // namespace

foundation::Task<std::string> ModelDownloadManager::importLocalModel(fs::path url)
{
    return runImport(weak_from_this(), std::move(url));
}

foundation::Task<std::string> ModelDownloadManager::runImport(std::weak_ptr<ModelDownloadManager> weak, fs::path url)
{
    std::vector<DownloadableRuntimeModel> catalog;
    fs::path runtimeDirectory;
    ModelFileOperations files;
    foundation::WorkQueue* queue = nullptr;
    if (const auto self = weak.lock()) {
        catalog = self->catalogModels_;
        runtimeDirectory = self->runtimeDirectoryURL_;
        files = self->fileOperations_;
        queue = &self->fileWorkQueue_;
    } else {
        throw foundation::CancellationError();
    }
    const std::string name = co_await queue->perform(
        [url, catalog, runtimeDirectory, files] { return importModelFile(url, catalog, runtimeDirectory, files); });
    if (const auto self = weak.lock()) {
        self->refreshModelStates();
        if (self->onModelDirectoryChanged) {
            self->onModelDirectoryChanged();
        }
    }
    co_return name;
}

void ModelDownloadManager::deleteInstalledModel(const std::string& filename)
{
    if (filename.empty() || filename == "." || filename == ".." || filename.find('/') != std::string::npos) {
        return;
    }
    const fs::path path = runtimeDirectoryURL_ / filename;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return;
    }
    try {
        fileOperations_.removeItem(path);
    } catch (...) {
        writeRuntimeDebugLine("Failed to delete model " + DiagnosticRedactor::redactModelFileName(filename) + ": " +
                              DiagnosticRedactor::redact(foundation::describeError(std::current_exception())));
        return;
    }
    resumeDataByFilename_.erase(filename);
    refreshModelStates();
    if (onModelDirectoryChanged) {
        onModelDirectoryChanged();
    }
}

void ModelDownloadManager::startDownload(const DownloadableRuntimeModel& model)
{
    if (downloadTasks_.contains(model.filename)) {
        return;
    }
    if (installedState(model) == ModelDownloadState::downloaded()) {
        setState(model.filename, ModelDownloadState::downloaded());
        return;
    }
    setState(model.filename, ModelDownloadState::downloading(0.0));
    downloadTasks_.emplace(model.filename, performDownload(weak_from_this(), model));
}

void ModelDownloadManager::cancelDownload(const DownloadableRuntimeModel& model)
{
    if (const auto found = downloadTasks_.find(model.filename); found != downloadTasks_.end()) {
        found->second.cancel();
    }
}

void ModelDownloadManager::applyDownloadProgress(const std::string& filename, std::optional<double> fraction)
{
    if (downloadTasks_.contains(filename)) {
        setState(filename, ModelDownloadState::downloading(fraction));
    }
}

void ModelDownloadManager::handleFailure(const DownloadableRuntimeModel& model, std::exception_ptr error)
{
    const std::string& name = model.filename;
    const auto* sessionError = [&]() -> const ModelDownloadSessionError* {
        try {
            std::rethrow_exception(error);
        } catch (const ModelDownloadSessionError& caught) {
            return &caught;
        } catch (...) {
            return nullptr;
        }
    }();
    const bool cancelled = isDownloadCancellation(error);
    if (sessionError && sessionError->resumeData() && !sessionError->resumeData()->empty()) {
        resumeDataByFilename_.insert_or_assign(name, *sessionError->resumeData());
    } else if (!cancelled) {
        resumeDataByFilename_.erase(name);
    }
    setState(name, cancelled ? installedState(model) : ModelDownloadState::failed(failureText(error)));
    downloadTasks_.erase(name);
}

foundation::Task<void> ModelDownloadManager::performDownload(std::weak_ptr<ModelDownloadManager> weak,
                                                             DownloadableRuntimeModel model)
{
    // The body runs after startDownload registered the task.
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const std::string name = model.filename;
    const platform::URLSessionMaker maker = self->sessionMaker_;
    const ModelFileOperations files = self->fileOperations_;
    const ModelDownloadMirrorConfiguration mirror = self->mirror_;
    foundation::WorkQueue& fileWorkQueue = self->fileWorkQueue_;
    std::exception_ptr failure;
    std::optional<DownloadResult> result;
    fs::path destination;
    fs::path runtimeDirectory;
    try {
        self->ensureRuntimeDirectoryExists();
        runtimeDirectory = self->runtimeDirectoryURL_;
        destination = runtimeDirectory / name;
        const auto progress = std::make_shared<ProgressForwarder>([weak, name](std::optional<double> fraction) {
            if (const auto manager = weak.lock()) {
                manager->applyDownloadProgress(name, fraction);
            }
        });
        std::optional<platform::ResumeData> resumeData;
        if (const auto found = self->resumeDataByFilename_.find(name); found != self->resumeDataByFilename_.end()) {
            resumeData = found->second;
        }
        self.reset();

        if (resumeData && !resumeData->empty()) {
            foundation::checkCancellation();
            std::exception_ptr resumeError;
            try {
                Attempt attempt(maker, progress);
                result = co_await attempt.delegate->download(attempt.session, model.downloadURL, resumeData);
            } catch (...) {
                resumeError = std::current_exception();
            }
            if (resumeError) {
                if (isDownloadCancellation(resumeError)) {
                    std::rethrow_exception(resumeError);
                }
                foundation::checkCancellation();
                self = weak.lock();
                if (!self) {
                    co_return;
                }
                self->resumeDataByFilename_.erase(name);
                self->setState(name, ModelDownloadState::downloading(0.0));
                self.reset();
            }
        }
        resumeData.reset();
        if (!result) {
            std::exception_ptr freshError;
            try {
                foundation::checkCancellation();
                Attempt attempt(maker, progress);
                result = co_await attempt.delegate->download(attempt.session, model.downloadURL, std::nullopt);
            } catch (...) {
                freshError = std::current_exception();
            }
            if (freshError) {
                if (isDownloadCancellation(freshError) || !isHostUnreachableError(freshError)) {
                    std::rethrow_exception(freshError);
                }
                const std::optional<std::string> mirrorURL = mirrorDownloadURL(model.downloadURL, mirror);
                if (!mirrorURL) {
                    std::rethrow_exception(freshError);
                }
                foundation::checkCancellation();
                self = weak.lock();
                if (!self) {
                    co_return;
                }
                writeRuntimeDebugLine("Model download host unreachable; retrying via " + mirror.mirrorHost() + " for " +
                                      DiagnosticRedactor::redactModelFileName(name) + ".");
                self->setState(name, ModelDownloadState::downloading(0.0));
                self.reset();
                Attempt attempt(maker, progress);
                result = co_await attempt.delegate->download(attempt.session, *mirrorURL, std::nullopt);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    self = weak.lock();
    if (!self) {
        co_return;
    }
    if (failure) {
        self->handleFailure(model, failure);
        co_return;
    }

    // The install. Only its first step looks at cancellation: once the file is being
    // checked, it is installed or refused on its merits.
    self->resumeDataByFilename_.erase(name);
    self.reset();
    fs::path staging;
    try {
        foundation::checkCancellation();
        if (const auto& http = result->response.http) {
            if (http->statusCode < 200 || http->statusCode > 299) {
                throw LlamaRuntimeError::unavailable("Model download failed with status code " +
                                                     std::to_string(http->statusCode) + ".");
            }
        }
        staging = runtimeDirectory / (name + ".staging-" + foundation::Uuid::random().uuidString());
        files.moveItem(result->temporaryURL, staging);
    } catch (...) {
        failure = std::current_exception();
        foundation::files::removeIgnoringErrors(result->temporaryURL);
    }
    if (!failure) {
        // Hashing a model of several gigabytes would freeze the main thread for seconds. The
        // checks are submitted rather than performed so that a cancellation cannot drop them.
        try {
            co_await foundation::withContinuation<void>([&](foundation::Continuation<void> continuation) {
                fileWorkQueue.submit("model file checks", [continuation, staging, model] {
                    try {
                        ModelFileValidator::validateGGUFHeader(staging);
                        (void)ModelFileValidator::validateSize(staging, model.expectedSizeBytes);
                        (void)ModelFileValidator::validateSHA256(staging, model.sha256);
                        continuation.resume();
                    } catch (...) {
                        continuation.fail(std::current_exception());
                    }
                });
            });
        } catch (...) {
            failure = std::current_exception();
            foundation::files::removeIgnoringErrors(staging);
        }
    }
    if (!failure) {
        // One rename over the installed file: a failure leaves the old file in place.
        try {
            files.moveItem(staging, destination);
        } catch (...) {
            failure = std::current_exception();
            foundation::files::removeIgnoringErrors(staging);
        }
    }
    self = weak.lock();
    if (!self) {
        co_return;
    }
    if (failure) {
        self->handleFailure(model, failure);
        co_return;
    }
    self->setState(name, ModelDownloadState::downloaded());
    if (self->onModelDirectoryChanged) {
        self->onModelDirectoryChanged();
    }
    self->downloadTasks_.erase(name);
}

}  // namespace quillora
