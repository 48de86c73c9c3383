#include "platform/linux/AppcastSoftwareUpdater.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <system_error>

#include "foundation/Continuation.h"
#include "foundation/Files.h"
#include "foundation/MainExecutor.h"
#include "foundation/URLComponents.h"
#include "foundation/Uuid.h"
#include "foundation/WorkQueue.h"

namespace quillora::platform {

namespace fs = std::filesystem;

namespace {

// A check or an installation that ends with a message to the user.
class UpdateFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string trimmed(std::string value)
{
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

bool isHTTPS(const std::string& url)
{
    const auto components = foundation::URLComponents::parse(url);
    if (!components || !components->scheme || !components->host || components->host->empty()) {
        return false;
    }
    std::string scheme = *components->scheme;
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https";
}

// The bytes of base64 text (blanks and line breaks allowed), when it decodes to exactly `size`.
std::optional<std::vector<unsigned char>> decodeBase64(const std::string& text, std::size_t size)
{
    std::vector<unsigned char> bytes(size + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Why a transfer failed, in the user's words.
std::string describeTransferError(const URLError& error)
{
    switch (error.code()) {
    case URLError::Code::cannotConnectToHost:
    case URLError::Code::cannotFindHost:
    case URLError::Code::dnsLookupFailed:
    case URLError::Code::notConnectedToInternet: return "The update server could not be reached.";
    case URLError::Code::timedOut: return "The update server did not answer in time.";
    case URLError::Code::networkConnectionLost:
    case URLError::Code::badServerResponse: return "The download ended before it was complete.";
    case URLError::Code::secureConnectionFailed: return "A secure connection to the update server could not be made.";
    default: return "The download failed: " + error.localizedDescription();
    }
}

// One download into `destination`, reported to the awaiting task.
struct TransferOutcome {
    bool finished = false;
    std::string failure;
};

class TransferDelegate final : public URLSessionDownloadDelegate {
public:
    TransferDelegate(foundation::Continuation<TransferOutcome> continuation, std::uint64_t sizeLimit,
                     fs::path destination, std::string tooLargeMessage)
        : continuation_(std::move(continuation)), sizeLimit_(sizeLimit), destination_(std::move(destination)),
          tooLargeMessage_(std::move(tooLargeMessage))
    {
    }

    std::atomic<bool> timedOut = false;

    void didWriteData(URLSession&, URLSessionDownloadTask& task, std::int64_t, std::int64_t total,
                      std::int64_t expected) override
    {
        if (static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)) > sizeLimit_ ||
            (expected > 0 && static_cast<std::uint64_t>(expected) > sizeLimit_)) {
            tooLarge_ = true;
            task.cancel();
        }
    }
    void didFinishDownloadingTo(URLSession&, URLSessionDownloadTask& task, const fs::path& location) override
    {
        const std::optional<URLResponse> response = task.response();
        const int status = response && response->http ? response->http->statusCode : 0;
        if (status != 200) {
            outcome_.failure = "The update server answered with status " + std::to_string(status) + ".";
            return;
        }
        try {
            foundation::files::moveItem(location, destination_);
        } catch (const foundation::files::FileError& error) {
            outcome_.failure = std::string("The download could not be stored: ") + error.what() + ".";
            return;
        }
        outcome_.finished = true;
    }
    void didCompleteWithError(URLSession& session, URLSessionTask&, const std::optional<URLError>& error) override
    {
        session.finishTasksAndInvalidate();
        // An update is never resumed: what arrived of it goes now, not when the last copy of
        // the error is dropped.
        if (error && error->downloadTaskResumeData().takePartialFile()) {
            removeQuietly(error->downloadTaskResumeData().partialFile());
        }
        if (tooLarge_) {
            outcome_ = {false, tooLargeMessage_};
        } else if (timedOut) {
            outcome_ = {false, "The update server did not answer in time."};
        } else if (error) {
            outcome_ = {false, describeTransferError(*error)};
        }
        if (!outcome_.finished) {
            removeQuietly(destination_);
        }
        continuation_.resume(outcome_);
    }

private:
    foundation::Continuation<TransferOutcome> continuation_;
    const std::uint64_t sizeLimit_;
    const fs::path destination_;
    const std::string tooLargeMessage_;
    std::atomic<bool> tooLarge_ = false;
    TransferOutcome outcome_;
};

// Downloads `url` into `destination`; throws UpdateFailure with the reason when it fails. A
// transfer that passes `sizeLimit` bytes or `timeLimit` seconds is cancelled.
foundation::Task<void> transfer(std::string url, fs::path destination, std::uint64_t sizeLimit,
                                std::string tooLargeMessage, URLSessionMaker makeSession, double timeLimit)
{
    std::shared_ptr<TransferDelegate> delegate;
    std::shared_ptr<URLSessionDownloadTask> task;
    foundation::TimerHandle deadline;
    const TransferOutcome outcome = co_await foundation::withContinuation<TransferOutcome>(
        [&](foundation::Continuation<TransferOutcome> continuation) {
            delegate = std::make_shared<TransferDelegate>(std::move(continuation), sizeLimit, destination,
                                                          std::move(tooLargeMessage));
            URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
            configuration.timeoutIntervalForRequest = timeLimit;
            const auto session = makeSession(configuration, delegate);
            task = session->downloadTask(url);
            deadline = foundation::MainExecutor::current().runAfter(timeLimit, [delegate, task] {
                delegate->timedOut = true;
                task->cancel();
            });
            task->resume();
        });
    deadline.cancel();
    if (!outcome.finished) {
        throw UpdateFailure(outcome.failure);
    }
}

std::uint64_t fileSize(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::shared_ptr<AppcastSoftwareUpdater> AppcastSoftwareUpdater::create(Configuration configuration, ModalAlerts& alerts,
                                                                       UpdateHandOff& handOff)
{
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    return std::shared_ptr<AppcastSoftwareUpdater>(
        new AppcastSoftwareUpdater(std::move(configuration), alerts, handOff));
}

AppcastSoftwareUpdater::AppcastSoftwareUpdater(Configuration configuration, ModalAlerts& alerts, UpdateHandOff& handOff)
    : configuration_(std::move(configuration)), alerts_(alerts), handOff_(handOff)
{
    if (configuration_.updatesDirectory.empty()) {
        configuration_.updatesDirectory = foundation::files::cacheDirectory() / "Quillora" / "Updates";
    }
    if (!configuration_.makeSession) {
        CurlURLSessionOptions options = configuration_.sessionOptions;
        options.transferDirectory = configuration_.updatesDirectory;
        configuration_.makeSession = CurlURLSession::maker(options);
    }
}

AppcastSoftwareUpdater::~AppcastSoftwareUpdater() = default;

void AppcastSoftwareUpdater::start(std::weak_ptr<SoftwareUpdaterDelegate> delegate) { delegate_ = std::move(delegate); }

foundation::Subscription AppcastSoftwareUpdater::observeCanCheckForUpdates(std::function<void(bool)> observer)
{
    const std::uint64_t identifier = nextObserver_++;
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(observer));
    observers_.emplace(identifier, shared);
    (*shared)(canCheck_);
    return foundation::Subscription([weak = weak_from_this(), identifier] {
        if (const auto self = weak.lock()) {
            self->observers_.erase(identifier);
        }
    });
}

void AppcastSoftwareUpdater::setCanCheck(bool canCheck)
{
    if (canCheck_ == canCheck) {
        return;
    }
    canCheck_ = canCheck;
    std::vector<std::shared_ptr<std::function<void(bool)>>> observers;
    for (const auto& [identifier, observer] : observers_) {
        observers.push_back(observer);
    }
    for (const auto& observer : observers) {
        (*observer)(canCheck);
    }
}

void AppcastSoftwareUpdater::checkForUpdates()
{
    if (!canCheck_) {
        return;
    }
    setCanCheck(false);
    runningCheck_ = runCheck(shared_from_this());
}

foundation::Task<void> AppcastSoftwareUpdater::runCheck(std::shared_ptr<AppcastSoftwareUpdater> self)
{
    std::optional<std::string> failure;
    try {
        co_await self->checkAndOffer();
    } catch (const UpdateFailure& error) {
        failure = error.what();
    } catch (const foundation::AbandonedContinuationError&) {
        failure = "The update check was interrupted.";
    }
    if (failure) {
        try {
            co_await self->alerts_.runModal({"Update Failed", *failure, {"OK"}});
        } catch (const foundation::AbandonedContinuationError&) {
            // The alert went away without an answer: nothing more to tell.
        }
    }
    self->setCanCheck(true);
}

foundation::Task<void> AppcastSoftwareUpdater::checkAndOffer()
{
    const ApplicationBundle& bundle = configuration_.bundle;
    const std::string feedURL = trimmed(bundle.string("SUFeedURL").value_or(""));
    if (!isHTTPS(feedURL)) {
        throw UpdateFailure("The update feed address is not an HTTPS address.");
    }
    const std::optional<std::vector<unsigned char>> publicKey =
        decodeBase64(trimmed(bundle.string("SUPublicEDKey").value_or("")), crypto_sign_PUBLICKEYBYTES);
    if (!publicKey) {
        throw UpdateFailure("The update key of this build is not a valid Ed25519 public key.");
    }
    foundation::files::createDirectories(configuration_.updatesDirectory);
    ::chmod(configuration_.updatesDirectory.c_str(), 0700);

    const fs::path feedFile = configuration_.updatesDirectory / ("feed-" + foundation::Uuid::random().uuidString());
    co_await transfer(feedURL, feedFile, configuration_.feedSizeLimit,
                      "The update feed is larger than " + std::to_string(configuration_.feedSizeLimit) + " bytes.",
                      configuration_.makeSession, configuration_.transferTimeLimit);
    std::vector<AppcastItem> items;
    try {
        const foundation::Bytes document = foundation::files::readFile(feedFile);
        removeQuietly(feedFile);
        items = appcast::parse(document);
    } catch (const AppcastParseError&) {
        throw UpdateFailure("The update feed could not be read.");
    } catch (const std::exception&) {
        removeQuietly(feedFile);
        throw UpdateFailure("The update feed could not be read.");
    }

    const std::string currentVersion = trimmed(bundle.string("CFBundleVersion").value_or(""));
    const std::string currentShortVersion =
        trimmed(bundle.string("CFBundleShortVersionString").value_or(currentVersion));
    const std::optional<AppcastItem> update = appcast::newestUpdate(items, currentVersion);
    if (!update) {
        co_await alerts_.runModal(
            {"Quillora Is Up to Date", "Quillora " + currentShortVersion + " is the newest version.", {"OK"}});
        co_return;
    }
    const std::size_t answer = co_await alerts_.runModal(
        {"A New Version of Quillora Is Available",
         "Quillora " + update->shortVersionString + " is available; you have " + currentShortVersion + ".",
         {"Install Now", "Later"}});
    if (answer != 0) {
        co_return;
    }
    co_await install(*update, *publicKey);
}

foundation::Task<void> AppcastSoftwareUpdater::install(AppcastItem item, std::vector<unsigned char> publicKey)
{
    if (!isHTTPS(item.enclosureURL)) {
        throw UpdateFailure("The download address of Quillora " + item.shortVersionString +
                            " is not an HTTPS address.");
    }
    if (!item.edSignature) {
        throw UpdateFailure("Quillora " + item.shortVersionString + " is not signed and was not installed.");
    }
    const std::optional<std::vector<unsigned char>> signature =
        decodeBase64(trimmed(*item.edSignature), crypto_sign_BYTES);
    if (!signature) {
        throw UpdateFailure("The signature of Quillora " + item.shortVersionString +
                            " is malformed; the update was not installed.");
    }
    if (!item.length) {
        throw UpdateFailure("The update feed gives no size for Quillora " + item.shortVersionString + ".");
    }

    const fs::path download =
        configuration_.updatesDirectory / ("Quillora-" + foundation::Uuid::random().uuidString() + ".download");
    co_await transfer(item.enclosureURL, download, *item.length,
                      "The download of Quillora " + item.shortVersionString + " is larger than announced.",
                      configuration_.makeSession, configuration_.transferTimeLimit);
    if (const std::uint64_t size = fileSize(download); size != *item.length) {
        removeQuietly(download);
        throw UpdateFailure("The download of Quillora " + item.shortVersionString + " has " + std::to_string(size) +
                            " bytes instead of " + std::to_string(*item.length) + ".");
    }
    // Read and checked off the main thread: an update may be large.
    const bool verified = co_await foundation::WorkQueue::background().perform([download, signature, publicKey] {
        try {
            const foundation::Bytes contents = foundation::files::readFile(download);
            return crypto_sign_verify_detached(signature->data(), contents.data(), contents.size(), publicKey.data()) ==
                   0;
        } catch (const std::exception&) {
            return false;
        }
    });
    if (!verified) {
        removeQuietly(download);
        throw UpdateFailure("The signature of Quillora " + item.shortVersionString +
                            " does not match; the update was not installed.");
    }

    const std::shared_ptr<SoftwareUpdaterDelegate> delegate = delegate_.lock();
    if (handOff_.install(download, delegate.get()) == HandOffOutcome::installed) {
        removeQuietly(download);
        co_return;
    }
    // Kept for the user, under a name that says what it is (the feed's version text reduced to
    // characters that cannot leave the folder).
    std::string version = item.shortVersionString;
    std::ranges::replace_if(
        version, [](unsigned char c) { return !std::isalnum(c) && c != '.' && c != '-' && c != '_'; }, '_');
    fs::path kept = configuration_.updatesDirectory / ("Quillora-" + version);
    if (version.empty() || version.find_first_not_of('.') == std::string::npos) {
        kept = download;
    }
    std::error_code error;
    if (kept != download) {
        fs::rename(download, kept, error);
    }
    if (error) {
        kept = download;
    }
    co_await alerts_.runModal({"Update Not Installed",
                               "Quillora " + item.shortVersionString +
                                   " was downloaded and verified, but the installed program cannot be replaced. "
                                   "The verified file is at " +
                                   kept.string() + ".",
                               {"OK"}});
}

}  // namespace quillora::platform
