#include "local_models/ModelDownloadSessionDelegate.h"

#include "foundation/Files.h"
#include "foundation/Uuid.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/ModelDownloadSessionError.h"
#include "support/ScriptedDownloadSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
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
using Code = URLError::Code;
using DownloadResult = ModelDownloadSessionDelegate::DownloadResult;

using testing::ScriptedDownloadSession;

const platform::URLResponse kResponse{"https://huggingface.co/a/b/resolve/main/m.gguf",
                                      platform::HTTPURLResponse{200, {}}};

class ModelDownloadSessionDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "quillora-attempt-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        session_ = std::make_shared<ScriptedDownloadSession>(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A delegate whose download has started; its task is session_->task.
    std::shared_ptr<ModelDownloadSessionDelegate> start(std::optional<ResumeData> resumeData = std::nullopt,
                                                        foundation::files::MoveOptions moveOptions = {})
    {
        auto delegate = std::make_shared<ModelDownloadSessionDelegate>(
            [this](std::optional<double> fraction) { fractions_.push_back(fraction); }, std::move(moveOptions));
        outcome_ =
            delegate->download(session_, "https://huggingface.co/a/b/resolve/main/m.gguf", std::move(resumeData));
        executor_.runUntilIdle();
        EXPECT_EQ(session_->task->resumes, 1);
        return delegate;
    }
    // The platform's finished file, written into the transfer folder as the client does.
    void finish(ModelDownloadSessionDelegate& delegate, const std::string& contents = "GGUF")
    {
        const fs::path location = folder_ / "partial";
        foundation::files::writeFileAtomically(location, foundation::utf8Bytes(contents));
        delegate.didFinishDownloadingTo(*session_, *session_->task, location);
    }
    void complete(ModelDownloadSessionDelegate& delegate, std::optional<URLError> error = std::nullopt)
    {
        delegate.didCompleteWithError(*session_, *session_->task, error);
        executor_.runUntilIdle();
        ASSERT_TRUE(outcome_->isFinished());
    }
    // The attempt's error; fails the test when the attempt succeeded.
    std::exception_ptr failure()
    {
        try {
            (void)outcome_->value();
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the attempt succeeded";
        return nullptr;
    }
    std::vector<std::string> downloadFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().filename().string().starts_with("quillora-download-")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    ResumeData resumeData(const std::string& name)
    {
        return ResumeData("https://x/" + name, folder_ / name, 10, "\"e\"");
    }

    foundation::VirtualTimeExecutor executor_;
    fs::path folder_;
    std::shared_ptr<ScriptedDownloadSession> session_;
    std::optional<foundation::Task<DownloadResult>> outcome_;
    std::vector<std::optional<double>> fractions_;
};

TEST_F(ModelDownloadSessionDelegateTest, AFinishedFileIsMovedUnderADownloadNameAndReturnedWithTheResponse)
{
    const auto delegate = start();
    EXPECT_EQ(session_->madeFrom, (decltype(session_->madeFrom){"https://huggingface.co/a/b/resolve/main/m.gguf"}));
    session_->task->scriptedResponse = kResponse;
    finish(*delegate, "model bytes");
    complete(*delegate);
    const DownloadResult result = outcome_->value();
    EXPECT_EQ(result.response, kResponse);
    EXPECT_EQ(result.temporaryURL.parent_path(), folder_);
    const std::string name = result.temporaryURL.filename().string();
    ASSERT_TRUE(name.starts_with("quillora-download-"));
    const std::string uuid = name.substr(std::string("quillora-download-").size());
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(foundation::Uuid::fromString(uuid));
    EXPECT_EQ(foundation::Uuid::fromString(uuid)->uuidString(), uuid) << "upper-case";
    const foundation::Bytes moved = foundation::files::readFile(result.temporaryURL);
    EXPECT_EQ(std::string(moved.begin(), moved.end()), "model bytes");
    EXPECT_FALSE(fs::exists(folder_ / "partial"));
    EXPECT_EQ(session_->invalidations, 1);

    // A second completion, even with an error, changes nothing.
    delegate->didCompleteWithError(*session_, *session_->task, URLError(Code::networkConnectionLost));
    EXPECT_EQ(session_->invalidations, 1);
    EXPECT_TRUE(fs::exists(result.temporaryURL));
}

TEST_F(ModelDownloadSessionDelegateTest, ACompletionWithoutAResponseOrWithoutAFileIsABadServerResponse)
{
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "file without a response" : "response without a file");
        session_ = std::make_shared<ScriptedDownloadSession>(folder_);
        const auto delegate = start();
        if (withFile) {
            finish(*delegate);
        } else {
            session_->task->scriptedResponse = kResponse;
        }
        complete(*delegate);
        const std::exception_ptr error = failure();
        try {
            std::rethrow_exception(error);
        } catch (const URLError& urlError) {
            EXPECT_EQ(urlError.code(), Code::badServerResponse);
            EXPECT_TRUE(urlError.downloadTaskResumeData().empty());
        } catch (...) {
            ADD_FAILURE() << "not a URLError";
        }
        EXPECT_EQ(downloadFiles(), std::vector<std::string>{});
        EXPECT_EQ(session_->invalidations, 1);
    }
}

TEST_F(ModelDownloadSessionDelegateTest, AFailureCarriesTheCancellationsResumeDataElseTheErrorsElseNone)
{
    struct Case {
        const char* name;
        bool cancellationDelivers;  // the cancellation's handler runs before the completion
        bool errorCarries;
        const char* expected;  // which data the failure carries, or none
    };
    const Case cases[] = {
        {"both", true, true, "cancellation"},
        {"only the cancellation", true, false, "cancellation"},
        {"only the error", false, true, "error"},
        {"neither", false, false, nullptr},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        session_ = std::make_shared<ScriptedDownloadSession>(folder_);
        const auto delegate = start();
        session_->task->scriptedResponse = kResponse;
        finish(*delegate);  // a finished file does not outlive a failure
        delegate->cancelProducingResumeData();
        ASSERT_EQ(session_->task->cancels, 1);
        const ResumeData fromCancellation = resumeData("cancellation");
        const ResumeData fromError = resumeData("error");
        if (testCase.cancellationDelivers) {
            session_->task->pendingCancellation(fromCancellation);
        }
        complete(*delegate, URLError(Code::cancelled, {}, testCase.errorCarries ? fromError : ResumeData()));
        try {
            std::rethrow_exception(failure());
        } catch (const ModelDownloadSessionError& error) {
            const std::optional<ResumeData> expected =
                testCase.expected == nullptr
                    ? std::nullopt
                    : std::optional(std::string(testCase.expected) == "cancellation" ? fromCancellation : fromError);
            EXPECT_EQ(error.resumeData(), expected);
            EXPECT_TRUE(isDownloadCancellation(std::make_exception_ptr(error)));
        } catch (...) {
            ADD_FAILURE() << "not a ModelDownloadSessionError";
        }
        EXPECT_EQ(downloadFiles(), std::vector<std::string>{});
        // A cancellation that answers after the end is ignored.
        if (!testCase.cancellationDelivers) {
            session_->task->pendingCancellation(fromCancellation);
        }
    }
}

TEST_F(ModelDownloadSessionDelegateTest, AFailedMoveIsReportedAsTheFileSystemsErrorAtTheCompletion)
{
    const auto delegate = start(std::nullopt, {.renameSystemCall = [](const char*, const char*) {
                                    errno = EACCES;
                                    return -1;
                                }});
    session_->task->scriptedResponse = kResponse;
    finish(*delegate);
    EXPECT_FALSE(outcome_->isFinished()) << "the attempt ends at the completion";
    complete(*delegate);
    try {
        std::rethrow_exception(failure());
    } catch (const ModelDownloadSessionError& error) {
        EXPECT_FALSE(error.resumeData());
        try {
            std::rethrow_exception(error.underlyingError());
        } catch (const foundation::files::FileError& fileError) {
            EXPECT_EQ(fileError.errorNumber(), EACCES);
        } catch (...) {
            ADD_FAILURE() << "not the file system's error";
        }
    } catch (...) {
        ADD_FAILURE() << "not a ModelDownloadSessionError";
    }
    EXPECT_EQ(downloadFiles(), std::vector<std::string>{});
}

TEST_F(ModelDownloadSessionDelegateTest, ProgressIsTheFractionOfTheAnnouncedTotal)
{
    const auto delegate = start();
    const std::pair<std::int64_t, std::int64_t> reports[] = {{0, 200}, {50, 200}, {300, 200}, {70, 0}, {70, -1}};
    for (const auto& [total, expected] : reports) {
        delegate->didWriteData(*session_, *session_->task, 10, total, expected);
    }
    EXPECT_EQ(fractions_, (std::vector<std::optional<double>>{0.0, 0.25, 1.5, std::nullopt, std::nullopt}));
}

TEST_F(ModelDownloadSessionDelegateTest, ATransferGoesOnFromResumeDataWhenThereIsSome)
{
    const ResumeData data = resumeData("partial-data");
    start(data);
    EXPECT_EQ(session_->madeFrom, (decltype(session_->madeFrom){data}));

    session_ = std::make_shared<ScriptedDownloadSession>(folder_);
    start(ResumeData());
    EXPECT_TRUE(std::holds_alternative<std::string>(session_->madeFrom)) << "empty data starts from the URL";
}

TEST_F(ModelDownloadSessionDelegateTest, AnAttemptsSessionIsEphemeralUncachedAndTimesOutAfterThirtySeconds)
{
    auto delegate = std::make_shared<ModelDownloadSessionDelegate>([](std::optional<double>) {});
    std::optional<platform::URLSessionConfiguration> made;
    std::shared_ptr<platform::URLSessionDownloadDelegate> madeWith;
    delegate->makeSession([&](const platform::URLSessionConfiguration& configuration,
                              std::shared_ptr<platform::URLSessionDownloadDelegate> sessionDelegate) {
        made = configuration;
        madeWith = std::move(sessionDelegate);
        return session_;
    });
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isEphemeral);
    EXPECT_EQ(made->requestCachePolicy, platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData);
    EXPECT_TRUE(made->waitsForConnectivity);
    EXPECT_FALSE(made->allowsConstrainedNetworkAccess);
    EXPECT_EQ(made->timeoutIntervalForRequest, 30.0);
    EXPECT_EQ(madeWith, delegate);
    EXPECT_THROW(ModelDownloadSessionDelegate(nullptr), std::invalid_argument);
}

TEST_F(ModelDownloadSessionDelegateTest, ASessionThatEndsWithoutACompletionFailsTheWaiter)
{
    std::weak_ptr<ModelDownloadSessionDelegate> weak = start();  // only the caller's copy held it
    EXPECT_TRUE(weak.expired());
    executor_.runUntilIdle();
    ASSERT_TRUE(outcome_->isFinished());
    EXPECT_THROW((void)outcome_->value(), foundation::AbandonedContinuationError);
}

}  // namespace
}  // namespace quillora
