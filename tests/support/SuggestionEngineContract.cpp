#include "support/SuggestionEngineContract.h"

#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/SuggestionClientError.h"

namespace quillora {

using foundation::Task;
using foundation::VirtualTimeExecutor;

namespace {

// Not derived from std::exception, as a library may throw.
struct ForeignFailure {};

std::string describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SuggestionClientError& clientError) {
        static constexpr const char* kinds[] = {"unavailable", "unsupportedLanguageOrLocale", "generationFailed",
                                                "cancelled"};
        return std::string("SuggestionClientError.") + kinds[static_cast<int>(clientError.kind())] + "(\"" +
               clientError.message() + "\")";
    } catch (const foundation::CancellationError&) {
        return "CancellationError";
    } catch (const std::exception& other) {
        return std::string("std::exception(\"") + other.what() + "\")";
    } catch (...) {
        return "an exception of another type";
    }
}

// The SuggestionClientError the exception is, if it is one.
std::optional<SuggestionClientError> clientErrorIn(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SuggestionClientError& clientError) {
        return clientError;
    } catch (...) {
        return std::nullopt;
    }
}

struct Delivery {
    std::string text;
    bool onMainThread = false;
    bool whileTheCallRuns = false;
};

// Written by the partial-text callback from whatever thread the engine calls it on, and read
// after the call; shared with the callback so that a late call still finds it.
struct DeliveryLog {
    std::mutex mutex;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::optional<Task<SuggestionResult>> call;
    bool answersFalse = false;
    std::vector<Delivery> deliveries;
};

struct CallRecord {
    bool finished = false;
    std::optional<SuggestionResult> result;
    std::exception_ptr error;
    std::vector<Delivery> deliveries;
};

enum class Call { plain, streaming };

const char* name(Call call) { return call == Call::plain ? "generate" : "the streaming generate"; }

// One call of the engine, driven to its end; then the executor runs everything still queued
// or timed, so that deliveries made after the call are seen too.
CallRecord runCall(VirtualTimeExecutor& executor, EngineContractSubject& subject, Call kind, bool answersFalse)
{
    auto log = std::make_shared<DeliveryLog>();
    log->answersFalse = answersFalse;
    const SuggestionGenerating::PartialHandler onPartial = [log](const std::string& text) {
        std::lock_guard lock(log->mutex);
        log->deliveries.push_back({
            .text = text,
            .onMainThread = std::this_thread::get_id() == log->mainThread,
            .whileTheCallRuns = !log->call || !log->call->isFinished(),
        });
        return !log->answersFalse;
    };
    CallRecord record;
    try {
        Task<SuggestionResult> call = kind == Call::plain ? subject.engine->generate(subject.request)
                                                          : subject.engine->generate(subject.request, onPartial);
        {
            std::lock_guard lock(log->mutex);
            log->call = call;
        }
        subject.drive(executor, [&] { return call.isFinished(); });
        record.finished = call.isFinished();
        if (record.finished) {
            record.result = call.value();
        }
    } catch (...) {
        record.finished = true;
        record.error = std::current_exception();
    }
    executor.runUntilIdle();
    try {
        executor.runAll(10'000);
    } catch (const std::runtime_error&) {
        // A timer that keeps re-arming itself; what it delivered so far is judged.
    }
    std::lock_guard lock(log->mutex);
    record.deliveries = log->deliveries;
    return record;
}

std::vector<std::exception_ptr> foreignFailures()
{
    return {
        std::make_exception_ptr(std::runtime_error("The model file vanished.")),
        std::make_exception_ptr(foundation::CancellationError()),
        std::make_exception_ptr(ForeignFailure{}),
    };
}

std::vector<SuggestionClientError> clientErrors()
{
    return {
        SuggestionClientError::unavailable("The local model is not loaded."),
        SuggestionClientError::unsupportedLanguageOrLocale("This language is not supported."),
        SuggestionClientError::generationFailed("The model stopped unexpectedly."),
        SuggestionClientError::cancelled(),
    };
}

const std::vector<std::string> kPartialTexts{" The", " The quick", " The quick brown", " The quick brown fox"};

// Collects what an engine did wrong; passes when nothing was noted.
class Findings {
public:
    void note(const std::string& finding) { findings_.push_back(finding); }
    ::testing::AssertionResult result() const
    {
        if (findings_.empty()) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        for (const std::string& finding : findings_) {
            failure << "\n  " << finding;
        }
        return failure;
    }

private:
    std::vector<std::string> findings_;
};

void checkOnlyClientErrorsLeave(const EngineContractSubjectFactory& factory, Findings& findings)
{
    for (const std::exception_ptr& failure : foreignFailures()) {
        for (const Call kind : {Call::plain, Call::streaming}) {
            VirtualTimeExecutor executor;
            EngineContractSubject subject = factory();
            subject.failNextWorkWith(failure);
            const CallRecord record = runCall(executor, subject, kind, false);
            if (!record.finished) {
                findings.note(std::string(name(kind)) + " never finished after " + describe(failure));
            } else if (record.error && !clientErrorIn(record.error)) {
                findings.note(std::string(name(kind)) + " let " + describe(record.error) + " escape after " +
                              describe(failure));
            }
        }
    }
}

void checkClientErrorsLeaveUnchanged(const EngineContractSubjectFactory& factory, Findings& findings)
{
    for (const SuggestionClientError& error : clientErrors()) {
        for (const Call kind : {Call::plain, Call::streaming}) {
            VirtualTimeExecutor executor;
            EngineContractSubject subject = factory();
            subject.failNextWorkWith(std::make_exception_ptr(error));
            const CallRecord record = runCall(executor, subject, kind, false);
            if (!record.error) {
                findings.note(std::string(name(kind)) + (record.finished ? " succeeded" : " never finished") +
                              " after " + describe(std::make_exception_ptr(error)));
            } else if (const std::optional<SuggestionClientError> thrown = clientErrorIn(record.error);
                       !thrown || !(*thrown == error)) {
                findings.note(std::string(name(kind)) + " turned " + describe(std::make_exception_ptr(error)) +
                              " into " + describe(record.error));
            }
        }
    }
}

// Notes every delivery made off the main thread or outside the call.
void checkDeliveries(const CallRecord& record, Findings& findings)
{
    for (const Delivery& delivery : record.deliveries) {
        if (!delivery.onMainThread) {
            findings.note("\"" + delivery.text + "\" was delivered off the main thread");
        }
        if (!delivery.whileTheCallRuns) {
            findings.note("\"" + delivery.text + "\" was delivered after the call had returned");
        }
    }
}

void checkPartialTexts(const EngineContractSubjectFactory& factory, Findings& findings)
{
    VirtualTimeExecutor executor;
    EngineContractSubject subject = factory();
    subject.producePartialTexts(kPartialTexts);
    const CallRecord record = runCall(executor, subject, Call::streaming, false);
    if (!record.finished || record.error) {
        findings.note(std::string("the streaming generate ") +
                      (record.error ? "failed with " + describe(record.error) : "never finished"));
    }
    if (record.deliveries.empty()) {
        findings.note("the partial-text callback was never called");
    }
    checkDeliveries(record, findings);
}

void checkFalseAnswerStops(const EngineContractSubjectFactory& factory, Findings& findings)
{
    VirtualTimeExecutor executor;
    EngineContractSubject subject = factory();
    subject.producePartialTexts(kPartialTexts);
    const CallRecord record = runCall(executor, subject, Call::streaming, true);
    if (!record.finished) {
        findings.note("the streaming generate never finished after the callback answered false");
    } else if (record.error && !clientErrorIn(record.error)) {
        findings.note("the streaming generate let " + describe(record.error) + " escape after a false answer");
    }
    if (record.deliveries.size() != 1) {
        findings.note("the callback was called " + std::to_string(record.deliveries.size()) +
                      " times although its first answer was false");
    }
}

void checkCacheReset(const EngineContractSubjectFactory& factory, Findings& findings)
{
    using Preparation = std::function<void(VirtualTimeExecutor&, EngineContractSubject&)>;
    std::vector<std::pair<std::string, Preparation>> scenarios{
        {"on a fresh engine", [](VirtualTimeExecutor&, EngineContractSubject&) {}},
        {"after a generation", [](VirtualTimeExecutor& executor,
                                  EngineContractSubject& subject) { runCall(executor, subject, Call::plain, false); }},
        {"after a failed generation",
         [](VirtualTimeExecutor& executor, EngineContractSubject& subject) {
             subject.failNextWorkWith(std::make_exception_ptr(std::runtime_error("The context was lost.")));
             runCall(executor, subject, Call::plain, false);
         }},
    };
    std::vector<std::exception_ptr> failures = foreignFailures();
    failures.push_back(std::make_exception_ptr(SuggestionClientError::generationFailed("The cache is gone.")));
    for (const std::exception_ptr& failure : failures) {
        scenarios.emplace_back(
            "when its work fails with " + describe(failure),
            [failure](VirtualTimeExecutor&, EngineContractSubject& subject) { subject.failNextWorkWith(failure); });
    }
    for (const auto& [label, prepare] : scenarios) {
        VirtualTimeExecutor executor;
        EngineContractSubject subject = factory();
        prepare(executor, subject);
        try {
            const Task<void> reset = subject.engine->resetCachedState();
            subject.drive(executor, [&] { return reset.isFinished(); });
            if (!reset.isFinished()) {
                findings.note("the cache reset never finished " + label);
                continue;
            }
            reset.value();
        } catch (...) {
            findings.note("the cache reset threw " + describe(std::current_exception()) + " " + label);
        }
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, EngineContractCheck check)
{
    switch (check) {
    case EngineContractCheck::onlyClientErrorsLeaveGenerate: return stream << "onlyClientErrorsLeaveGenerate";
    case EngineContractCheck::clientErrorsLeaveUnchanged: return stream << "clientErrorsLeaveUnchanged";
    case EngineContractCheck::partialTextsOnTheMainThreadWhileTheCallRuns:
        return stream << "partialTextsOnTheMainThreadWhileTheCallRuns";
    case EngineContractCheck::falseAnswerStopsTheDeliveries: return stream << "falseAnswerStopsTheDeliveries";
    case EngineContractCheck::cacheResetNeverThrows: return stream << "cacheResetNeverThrows";
    }
    return stream;
}

::testing::AssertionResult checkEngineContract(EngineContractCheck check, const EngineContractSubjectFactory& factory)
{
    Findings findings;
    switch (check) {
    case EngineContractCheck::onlyClientErrorsLeaveGenerate: checkOnlyClientErrorsLeave(factory, findings); break;
    case EngineContractCheck::clientErrorsLeaveUnchanged: checkClientErrorsLeaveUnchanged(factory, findings); break;
    case EngineContractCheck::partialTextsOnTheMainThreadWhileTheCallRuns: checkPartialTexts(factory, findings); break;
    case EngineContractCheck::falseAnswerStopsTheDeliveries: checkFalseAnswerStops(factory, findings); break;
    case EngineContractCheck::cacheResetNeverThrows: checkCacheReset(factory, findings); break;
    }
    return findings.result();
}

void driveEngineUntil(VirtualTimeExecutor& executor, const std::function<bool()>& done)
{
    for (int step = 0; step < 100'000; ++step) {
        executor.runUntilIdle();
        if (done()) {
            return;
        }
        if (executor.advanceToNextTimer()) {
            continue;
        }
        if (!executor.runUntil([&] { return done() || executor.pendingTimerCount() > 0; }, 10.0)) {
            return;
        }
    }
}

SuggestionRequest engineContractRequest()
{
    SuggestionRequest request;
    request.context.applicationName = "TextEdit";
    request.context.bundleIdentifier = "com.apple.TextEdit";
    request.context.precedingText = "Thanks for the update. I will send";
    request.prefixText = request.context.precedingText;
    request.promptPrefixText = request.context.precedingText;
    request.prompt = "Continue the text: " + request.context.precedingText;
    request.generation = 1;
    request.maxPredictionTokens = 8;
    request.temperature = 0.1;
    request.topK = 20;
    request.topP = 0.7;
    request.repetitionPenalty = 1.05;
    return request;
}

}  // namespace quillora
