// The local suggestion engine over a scripted runtime manager whose generations write their
// texts on a worker thread, with a scripted spell checker.

#include "local_models/LlamaSuggestionEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SuggestionClientError.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaRuntimeError.h"
#include "output/LocalGenerationPolicy.h"
#include "output/ModelOutputSanitizer.h"
#include "platform/sim/ScriptedSpellChecker.h"
#include "support/DebugOutputCapture.h"
#include "support/ScriptedLlamaRuntimeManager.h"
#include "support/SuggestionEngineContract.h"

namespace quillora::testing {
namespace {

using foundation::ProcessInfo;
using foundation::Task;
using Mode = SuggestionContextMode;
using ManagerOperation = ScriptedLlamaRuntimeManager::Operation;
using Reason = SuggestionSuppressionReason;
using Status = LlamaPromptCacheHint::Status;
using Summary = LlamaRuntimeManaging::BranchSummary;

SuggestionRequest mailRequest(std::string before = "Thanks for the update. I will send", std::string after = "")
{
    SuggestionRequest request;
    request.context.applicationName = "Mail";
    request.context.bundleIdentifier = "com.apple.mail";
    request.context.processIdentifier = 412;
    request.context.elementIdentifier = "mail-compose-body";
    request.context.role = "AXTextArea";
    request.context.inputFrameRect = foundation::Rect{120, 300, 480, 220};
    request.context.precedingText = before;
    request.context.trailingText = after;
    request.context.generation = 9;
    request.prefixText = before;
    request.suffixText = after;
    request.promptPrefixText = before;
    request.promptSuffixText = after;
    request.prompt = "Continue the e-mail from the caret.\n\n" + before;
    request.generation = 9;
    request.maxPredictionTokens = 7;
    request.temperature = 0.1;
    request.topK = 20;
    request.topP = 0.7;
    request.minP = 0.08;
    request.repetitionPenalty = 1.05;
    request.contextMode = Mode::emailReply;
    return request;
}

// The texts the partial-text callback received, and where and when.
struct DeliveryLog {
    std::mutex mutex;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::optional<Task<SuggestionResult>> call;
    std::vector<std::string> texts;
    bool allOnTheMainThread = true;
    bool allWhileTheCallRuns = true;
};

class LlamaSuggestionEngineTest : public ::testing::Test {
protected:
    LlamaSuggestionEngineTest()
    {
        speller.addWords("en_US", {"thanks", "for", "the", "report", "today"});
        speller.setGuesses("helo", {"hello", "help"});
        speller.setGuesses("hi", {"his"});
        speller.setGuesses("incomprehensibilitiesxyz", {"incomprehensibilities"});
    }
    ~LlamaSuggestionEngineTest() override { executor.discardPendingWork(); }

    template <class T>
    bool drive(const Task<T>& task)
    {
        return executor.runUntil([&task] { return task.isFinished(); }, 30);
    }
    SuggestionResult generate(const SuggestionRequest& request)
    {
        const Task<SuggestionResult> task = engine.generate(request);
        EXPECT_TRUE(drive(task));
        return task.value();
    }
    // The streaming call, its deliveries logged; `answer` is what the callback answers.
    Task<SuggestionResult> stream(const SuggestionRequest& request, bool answer = true)
    {
        const Task<SuggestionResult> call = engine.generate(request, [log = log, answer](const std::string& text) {
            std::lock_guard lock(log->mutex);
            log->texts.push_back(text);
            log->allOnTheMainThread = log->allOnTheMainThread && std::this_thread::get_id() == log->mainThread;
            log->allWhileTheCallRuns = log->allWhileTheCallRuns && log->call && !log->call->isFinished();
            return answer;
        });
        std::lock_guard lock(log->mutex);
        log->call = call;
        return call;
    }
    std::vector<std::string> delivered()
    {
        std::lock_guard lock(log->mutex);
        return log->texts;
    }
    void prefill(const SuggestionRequest& request)
    {
        const Task<void> task = engine.prefill(request);
        EXPECT_TRUE(drive(task));
        task.value();
    }
    // The manager's last generation or prefill.
    ScriptedLlamaRuntimeManager::Call lastAsked() const
    {
        const std::vector<ScriptedLlamaRuntimeManager::Call> calls = manager->calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->operation == ManagerOperation::generate || call->operation == ManagerOperation::prefill) {
                return *call;
            }
        }
        ADD_FAILURE() << "the manager was not asked";
        return {};
    }
    std::optional<int64_t> lastReusableBytes() const { return lastAsked().reusablePromptBytes; }

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedSpellChecker speller;
    platform::SpellChecker::Install spellerInstall{speller};
    std::shared_ptr<ScriptedLlamaRuntimeManager> manager = std::make_shared<ScriptedLlamaRuntimeManager>();
    LlamaSuggestionEngine engine{manager};
    std::shared_ptr<DeliveryLog> log = std::make_shared<DeliveryLog>();
};

// The error a finished call threw; a test failure when it threw none or another type.
SuggestionClientError clientErrorOf(const Task<SuggestionResult>& task)
{
    try {
        (void)task.value();
        ADD_FAILURE() << "no error was thrown";
    } catch (const SuggestionClientError& error) {
        return error;
    } catch (...) {
        ADD_FAILURE() << "another error: " << describeError(std::current_exception());
    }
    return SuggestionClientError::generationFailed("<none>");
}

// --- Prompt cache hints ---------------------------------------------------------------------

TEST_F(LlamaSuggestionEngineTest, EachCallWritesItsHintBeforeTheManagerIsAskedAndPassesItsByteCount)
{
    DebugOutputCapture output;
    // Marks in the output where the manager was asked.
    const std::string asked = "(the manager is asked)";
    manager->onCall([&](const ScriptedLlamaRuntimeManager::Call& call) {
        if (call.operation == ManagerOperation::generate || call.operation == ManagerOperation::prefill) {
            std::cout << asked << std::endl;
        }
    });

    const SuggestionRequest first = mailRequest();
    const SuggestionRequest extended = mailRequest("Thanks for the update. I will send the");
    SuggestionRequest unrelated = mailRequest();
    unrelated.prompt = "Another prompt entirely";
    SuggestionRequest resampled = unrelated;
    resampled.topK = 40;
    SuggestionRequest elsewhere = resampled;
    elsewhere.context.processIdentifier = 977;
    const auto bytes = [](const SuggestionRequest& request) { return static_cast<int64_t>(request.prompt.size()); };
    const struct {
        bool prefill;
        SuggestionRequest request;
        std::string line;
        std::optional<int64_t> reusableBytes;
    } steps[] = {
        {false, first, "[Llama cache] miss: no previous successful request", std::nullopt},
        {false, extended, "[Llama cache] hit: reusing " + std::to_string(bytes(first)) + " prompt bytes", bytes(first)},
        {false, unrelated, "[Llama cache] miss: no shared prompt prefix", 0},
        {false, resampled, "[Llama cache] miss: sampling settings changed", std::nullopt},
        {true, elsewhere, "[Llama cache] prefill: miss: focused field changed", std::nullopt},
        {false, elsewhere, "[Llama cache] hit: reusing " + std::to_string(bytes(elsewhere)) + " prompt bytes",
         bytes(elsewhere)},
    };
    std::vector<std::string> lines;
    for (const auto& step : steps) {
        if (step.prefill) {
            prefill(step.request);
        } else {
            generate(step.request);
        }
        lines.push_back(step.line);
        lines.push_back(asked);
        const ScriptedLlamaRuntimeManager::Call call = lastAsked();
        EXPECT_EQ(call.prompt, step.request.prompt) << step.line;
        EXPECT_EQ(call.options, localGenerationParameters(step.request, localGenerationPolicy(step.request)))
            << step.line;
        EXPECT_EQ(lastReusableBytes(), step.reusableBytes) << step.line;
    }
    EXPECT_EQ(output.takeLines(), lines);
}

TEST_F(LlamaSuggestionEngineTest, HintLinesNeedTheDebugArgumentOutsideTheTestHarness)
{
    const ProcessInfo launches[] = {
        ProcessInfo({}, {"quillora"}),
        ProcessInfo({{"QUILLORA_TEST_HARNESS", "/tmp/x"}}, {"quillora", "-quillora-debug"}),
        ProcessInfo({}, {"quillora", "-quillora-debug", "Tests.xctest"}),
        ProcessInfo({}, {"quillora", "--quillora-debug"}),
    };
    for (const ProcessInfo& launch : launches) {
        DebugOutputCapture output;
        {
            const ProcessInfo::Override current(launch);
            generate(mailRequest());
            prefill(mailRequest());
        }
        EXPECT_EQ(output.takeLines(), std::vector<std::string>());
    }
}

// --- Finishing a final text -----------------------------------------------------------------

TEST_F(LlamaSuggestionEngineTest, FinalTextsAreCleanedThenJudgedThenCheckedForAMisspelledLeadingWord)
{
    const std::string longWord = "incomprehensibilitiesxyz";  // 24 letters
    const struct {
        const char* name;
        std::string raw;
        Mode mode = Mode::emailReply;
        bool secure = false;
        std::string text;
        std::optional<Reason> reason;
    } cases[] = {
        {.name = "a plain continuation", .raw = "the report today", .text = "the report today"},
        {.name = "empty after cleaning, in a secure field",
         .raw = " \n ",
         .secure = true,
         .reason = Reason::emptyAfterNormalization},
        {.name = "judged", .raw = "the report today", .secure = true, .reason = Reason::secureFieldExcluded},
        {.name = "misspelled leading word", .raw = "helo there", .reason = Reason::leadingWordMisspelling},
        {.name = "misspelled unended word", .raw = "helo", .reason = Reason::leadingWordMisspelling},
        {.name = "two letters", .raw = "hi there", .text = "hi there"},
        {.name = "24 letters", .raw = longWord + " now", .reason = Reason::leadingWordMisspelling},
        {.name = "25 letters", .raw = longWord + "s now", .text = longWord + "s now"},
        {.name = "code editor", .raw = "helo there", .mode = Mode::codeEditor, .text = "helo there"},
        {.name = "code sidebar chat", .raw = "helo there", .mode = Mode::codeEditorSidebarChat, .text = "helo there"},
        {.name = "docstring", .raw = "helo there", .mode = Mode::codeCommentDocstring, .text = "helo there"},
        {.name = "terminal AI prompt", .raw = "helo there", .mode = Mode::terminalAIPrompt, .text = "helo there"},
        {.name = "AI prompt", .raw = "helo there", .mode = Mode::aiPrompt, .text = "helo there"},
    };
    for (const auto& c : cases) {
        // Nothing is required of a continuation after a blank.
        SuggestionRequest request = mailRequest("Thanks for the update. I will send ");
        request.contextMode = c.mode;
        request.context.isSecure = c.secure;
        manager->writeTexts({c.raw});
        const SuggestionResult result = generate(request);
        EXPECT_EQ(result.rawText, c.raw) << c.name;
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.suppressionReason, c.reason) << c.name;
        EXPECT_EQ(result.generation, 9u) << c.name;
        EXPECT_EQ(result.inlineAssistSource, std::nullopt) << c.name;
        EXPECT_EQ(result.prefixReplacementCharacterCount, 0) << c.name;
    }
}

TEST_F(LlamaSuggestionEngineTest, AOneCharacterTextIsNotCheckedForSpelling)
{
    manager->writeTexts({"x"});
    generate(mailRequest());
    for (const platform::ScriptedSpellChecker::Call& call : speller.calls()) {
        EXPECT_NE(call.operation, "guesses") << call.word;
    }
}

TEST_F(LlamaSuggestionEngineTest, BranchesAreMappedInOrderAndTakenOnce)
{
    manager->writeTexts({" the report today"});
    manager->leaveBranchSummaries({{"the report today", -1000.0, 1, 3}, {"the report", -2.5, 0, 2}});
    const SuggestionResult first = generate(mailRequest());
    // The floors are negative infinity: even a branch this unlikely suppresses nothing.
    EXPECT_EQ(first.text, " the report today");
    EXPECT_EQ(first.suppressionReason, std::nullopt);
    EXPECT_EQ(first.promotionBranches, (std::vector<SuggestionPromotionBranch>{{"the report today", -1000.0, 1, 3},
                                                                               {"the report", -2.5, 0, 2}}));
    EXPECT_TRUE(generate(mailRequest()).promotionBranches.empty());
    EXPECT_EQ(
        manager->operations(),
        (std::vector<ManagerOperation>{ManagerOperation::generate, ManagerOperation::takeConstrainedBranchSummaries,
                                       ManagerOperation::generate, ManagerOperation::takeConstrainedBranchSummaries}));
}

TEST(LlamaSuggestionEngineConfidence, AFiniteFloorEmptiesATextWhoseBranchIsTooUnlikely)
{
    const std::vector<SuggestionPromotionBranch> branches{
        {"to the team", -6.0, 2, 3},  // mean -2.0
        {"to you", -0.4, 1, 2},  // mean -0.2
        {"to them", -9.0, 1, 1},  // mean -9.0, as early as the one before
    };
    constexpr double noFloor = -std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::string text;
        std::optional<Reason> reason;
        std::vector<SuggestionPromotionBranch> branches;
        bool midLine;
        double floor;
        std::string resultText;
        std::optional<Reason> resultReason;
    } cases[] = {
        {"equal branch below the floor", "to the team", {}, branches, false, -1.0, "", Reason::lowConfidence},
        {"the same mid-line", "to the team", {}, branches, true, -1.0, "", Reason::lowConfidenceMidLine},
        {"equal branch above the floor", "to you", {}, branches, false, -1.0, "to you", {}},
        {"no equal branch: the earliest smallest rank", "to me", {}, branches, false, -1.0, "to me", {}},
        {"no equal branch, a rank below the floor",
         "to me",
         {},
         {{"x", -6.0, 0, 3}},
         false,
         -1.0,
         "",
         Reason::lowConfidence},
        {"no branches", "to me", {}, {}, false, -1.0, "to me", {}},
        {"a reason already", "", Reason::junkCharacterRun, branches, false, -1.0, "", Reason::junkCharacterRun},
        {"no tokens", "x", {}, {{"x", -6.0, 0, 0}}, false, -1.0, "x", {}},
        {"a mean that is not finite",
         "x",
         {},
         {{"x", -std::numeric_limits<double>::infinity(), 0, 1}},
         false,
         -1.0,
         "x",
         {}},
        {"no floor", "to the team", {}, branches, false, noFloor, "to the team", {}},
        {"a NaN floor", "to the team", {}, branches, true, std::nan(""), "to the team", {}},
    };
    for (const auto& c : cases) {
        const LlamaSuggestionEngine::ConfidenceOutcome outcome =
            LlamaSuggestionEngine::applyConfidenceFloor(c.text, c.reason, c.branches, c.midLine, c.floor);
        EXPECT_EQ(outcome, (LlamaSuggestionEngine::ConfidenceOutcome{c.resultText, c.resultReason})) << c.name;
    }
}

TEST_F(LlamaSuggestionEngineTest, LatencyIsTheTimeTheGenerationTookOnTheExecutorsClock)
{
    manager->pauseBeforeTexts({0});
    const Task<SuggestionResult> call = engine.generate(mailRequest());
    executor.runUntilIdle();
    ASSERT_TRUE(manager->waitUntilPaused());
    executor.passTime(0.375);
    manager->resume();
    ASSERT_TRUE(drive(call));
    EXPECT_DOUBLE_EQ(call.value().latency, 0.375);
}

// --- Failures -------------------------------------------------------------------------------

// Not derived from std::exception, as a library may throw.
struct ForeignFailure {};

TEST_F(LlamaSuggestionEngineTest, FailuresMapToClientErrorsAndForgetThePromptCacheUnlessCancelled)
{
    const std::string privateMessage = "Could not read /home/alice/models/alice-private.gguf for alice@example.com";
    const struct {
        const char* name;
        std::exception_ptr failure;
        SuggestionClientError thrown;
        bool keepsCache;
    } cases[] = {
        {"task cancellation", std::make_exception_ptr(foundation::CancellationError()),
         SuggestionClientError::cancelled(), true},
        {"runtime cancellation", std::make_exception_ptr(LlamaRuntimeError::cancelled()),
         SuggestionClientError::cancelled(), true},
        {"runtime failure", std::make_exception_ptr(LlamaRuntimeError::generationFailed(privateMessage)),
         SuggestionClientError::unavailable(DiagnosticRedactor::redact(privateMessage)), false},
        {"runtime unavailable", std::make_exception_ptr(LlamaRuntimeError::unavailable("No model is loaded.")),
         SuggestionClientError::unavailable("No model is loaded."), false},
        {"client error", std::make_exception_ptr(SuggestionClientError::unsupportedLanguageOrLocale("Klingon")),
         SuggestionClientError::unsupportedLanguageOrLocale("Klingon"), false},
        {"other error", std::make_exception_ptr(std::runtime_error(privateMessage)),
         SuggestionClientError::generationFailed(DiagnosticRedactor::redact(privateMessage)), false},
        {"foreign error", std::make_exception_ptr(ForeignFailure{}),
         SuggestionClientError::generationFailed("Unknown error."), false},
    };
    ASSERT_EQ(DiagnosticRedactor::redact(privateMessage).find("alice"), std::string::npos);
    for (const bool streaming : {false, true}) {
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + (streaming ? " (streaming)" : "");
            generate(mailRequest());  // fills the tracker and the cache
            manager->failNextOperationWith(c.failure);
            const Task<SuggestionResult> call = streaming ? stream(mailRequest("Thanks"))
                                                          : engine.generate(mailRequest("Thanks"));
            ASSERT_TRUE(drive(call)) << name;
            EXPECT_EQ(clientErrorOf(call), c.thrown) << name;
            EXPECT_EQ(manager->holdsPromptCache(), c.keepsCache) << name;
            EXPECT_EQ(manager->operations().back(),
                      c.keepsCache ? ManagerOperation::generate : ManagerOperation::discardPromptCache)
                << name;
            if (c.keepsCache) {
                // A superseded call's prompt is what the runtime holds: the next one reuses it.
                ASSERT_TRUE(engine.promptCacheHintTracker().lastRequest()) << name;
                EXPECT_EQ(engine.promptCacheHintTracker().lastRequest()->promptBytes,
                          foundation::utf8Bytes(mailRequest("Thanks").prompt))
                    << name;
            } else {
                EXPECT_FALSE(engine.promptCacheHintTracker().lastRequest()) << name;
            }
        }
    }
}

TEST_F(LlamaSuggestionEngineTest, ACallCancelledWhileTheRuntimeWritesEndsCancelledAndRecordsItsPromptForReuse)
{
    generate(mailRequest());
    manager->writeTexts({" the", " the report"});
    manager->pauseBeforeTexts({1});
    const Task<SuggestionResult> call = engine.generate(mailRequest("Thanks"));
    executor.runUntilIdle();
    ASSERT_TRUE(manager->waitUntilPaused());
    call.cancel();
    manager->resume();  // the worker sees the cancellation before its next text
    ASSERT_TRUE(drive(call));
    EXPECT_EQ(clientErrorOf(call), SuggestionClientError::cancelled());
    EXPECT_TRUE(manager->holdsPromptCache());
    EXPECT_EQ(engine.promptCacheHintTracker().lastRequest()->promptBytes,
              foundation::utf8Bytes(mailRequest("Thanks").prompt));
}

TEST_F(LlamaSuggestionEngineTest, ACancellationAfterTheManagerReturnedRecordsItsPromptForReuse)
{
    for (const bool streaming : {false, true}) {
        generate(mailRequest());
        manager->pauseBeforeTexts({0});
        const Task<SuggestionResult> call = streaming ? stream(mailRequest("Thanks"))
                                                      : engine.generate(mailRequest("Thanks"));
        executor.runUntilIdle();
        ASSERT_TRUE(manager->waitUntilPaused());
        manager->resume();
        ASSERT_TRUE(manager->waitForEndedGenerations(streaming ? 4 : 2));
        manager->pauseBeforeTexts({});
        call.cancel();  // the manager's answer is on its way to the main thread
        ASSERT_TRUE(drive(call));
        EXPECT_EQ(clientErrorOf(call), SuggestionClientError::cancelled()) << streaming;
        EXPECT_EQ(engine.promptCacheHintTracker().lastRequest()->promptBytes,
                  foundation::utf8Bytes(mailRequest("Thanks").prompt))
            << streaming;
        EXPECT_TRUE(manager->holdsPromptCache()) << streaming;
    }
}

// --- Streaming ------------------------------------------------------------------------------

TEST_F(LlamaSuggestionEngineTest, PartialTextsArriveInOrderCleanedOnTheMainThreadOnceTheirLeadingWordEnds)
{
    const SuggestionRequest request = mailRequest();
    const std::vector<std::string> written{
        " \n",  // empty once cleaned
        " the",  // the leading word has not ended
        " the report",  //
        request.prompt + " the report to",  // echoes the prompt
        " the report today.",
    };
    manager->writeTexts(written);
    const Task<SuggestionResult> call = stream(request);
    ASSERT_TRUE(drive(call));
    std::vector<std::string> expected;
    for (const std::string& text : {written[2], written[3], written[4]}) {
        expected.push_back(sanitizedCompletion(text, request, {request.prompt}).text);
    }
    EXPECT_EQ(delivered(), expected);
    EXPECT_EQ(expected[1], " the report to");
    EXPECT_TRUE(log->allOnTheMainThread);
    EXPECT_TRUE(log->allWhileTheCallRuns);
    EXPECT_EQ(call.value().rawText, written.back());
    EXPECT_EQ(call.value().text, " the report today.");
    EXPECT_TRUE(engine.promptCacheHintTracker().lastRequest());
}

TEST_F(LlamaSuggestionEngineTest, AMisspelledLeadingWordIsDeliveredOnceAndStopsTheRuntimeAtItsNextText)
{
    manager->writeTexts({" helo there", " helo there friend", " helo there friend again"});
    manager->pauseBeforeTexts({0, 1});
    const Task<SuggestionResult> call = stream(mailRequest());
    executor.runUntilIdle();
    ASSERT_TRUE(manager->waitUntilPaused());
    manager->resume();
    ASSERT_TRUE(manager->waitForAnswers(1));
    executor.runUntil([this] { return !delivered().empty(); }, 30);
    manager->resume();
    ASSERT_TRUE(drive(call));
    EXPECT_EQ(delivered(), std::vector<std::string>{" helo there"});
    EXPECT_EQ(manager->answers(), (std::vector<bool>{true, false}));
    // The final text gets no leading-word step.
    EXPECT_EQ(call.value().text, " helo there friend");
    EXPECT_EQ(call.value().suppressionReason, std::nullopt);
}

TEST_F(LlamaSuggestionEngineTest, AFalseAnswerEndsDeliveryAtOnceAndTheRuntimeAtItsNextText)
{
    manager->writeTexts({" the report", " the report is", " the report is ready", " the report is ready now"});
    manager->pauseBeforeTexts({0, 3});
    const Task<SuggestionResult> call = stream(mailRequest(), false);
    executor.runUntilIdle();
    ASSERT_TRUE(manager->waitUntilPaused());
    manager->resume();
    ASSERT_TRUE(manager->waitForAnswers(3));  // three texts wait in the stream
    executor.runUntil([this] { return !delivered().empty(); }, 30);
    manager->resume();
    ASSERT_TRUE(drive(call));
    EXPECT_EQ(delivered(), std::vector<std::string>{" the report"});
    EXPECT_EQ(manager->answers(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(call.value().text, " the report is ready now");
}

TEST_F(LlamaSuggestionEngineTest, AFailureIsThrownOnceDeliveryHasEndedForGood)
{
    manager->writeTexts({" the report", " the report is"});
    manager->failNextOperationWith(std::make_exception_ptr(LlamaRuntimeError::generationFailed("Decoding failed.")));
    const Task<SuggestionResult> call = stream(mailRequest());
    ASSERT_TRUE(drive(call));
    EXPECT_EQ(clientErrorOf(call), SuggestionClientError::unavailable("Decoding failed."));
    EXPECT_TRUE(log->allWhileTheCallRuns);
    const size_t deliveries = delivered().size();

    // A runtime that goes on writing reaches nobody.
    const LlamaRuntimeManaging::PartialTextCallback producer = manager->lastPartialCallback();
    ASSERT_TRUE(producer);
    bool answer = true;
    std::thread([&] { answer = producer(" the report is late"); }).join();
    executor.runUntilIdle();
    EXPECT_FALSE(answer);
    EXPECT_EQ(delivered().size(), deliveries);
}

// --- Prefill and reset ----------------------------------------------------------------------

TEST_F(LlamaSuggestionEngineTest, ASuccessfulPrefillIsRecordedSoItsRequestThenHitsOverItsWholePrompt)
{
    const SuggestionRequest request = mailRequest();
    prefill(request);
    EXPECT_EQ(lastReusableBytes(), std::nullopt);
    generate(request);
    EXPECT_EQ(lastReusableBytes(), static_cast<int64_t>(request.prompt.size()));
}

TEST_F(LlamaSuggestionEngineTest, AFailedOrCancelledPrefillLeavesTheTrackerAsTheHintLeftIt)
{
    const SuggestionRequest recorded = mailRequest();
    SuggestionRequest elsewhere = mailRequest("Thanks for the update. I will send it");
    elsewhere.context.role = "AXTextField";
    const struct {
        const char* name;
        SuggestionRequest request;
        bool cancelled;
        bool keepsLastRequest;
    } cases[] = {
        {"failed in the same field", mailRequest("Thanks for the update. I will send it"), false, true},
        {"cancelled in the same field", mailRequest("Thanks for the update. I will send it"), true, true},
        {"failed in another field", elsewhere, false, false},
        {"cancelled in another field", elsewhere, true, false},
    };
    for (const auto& c : cases) {
        generate(recorded);
        manager->answerPrefills(c.cancelled);  // a cancelled prefill fails whatever the runtime says
        const Task<void> task = engine.prefill(c.request);
        if (c.cancelled) {
            task.cancel();
        }
        ASSERT_TRUE(drive(task)) << c.name;
        EXPECT_NO_THROW(task.value()) << c.name;
        EXPECT_EQ(engine.promptCacheHintTracker().lastRequest().has_value(), c.keepsLastRequest) << c.name;
        if (c.keepsLastRequest) {
            EXPECT_EQ(engine.promptCacheHintTracker().lastRequest()->promptBytes,
                      foundation::utf8Bytes(recorded.prompt))
                << c.name;
        }
    }
}

TEST_F(LlamaSuggestionEngineTest, AResetForgetsTheLastRequestThenDiscardsThePromptCache)
{
    generate(mailRequest());
    bool trackerEmptyAtDiscard = false;
    manager->onCall([&](const ScriptedLlamaRuntimeManager::Call& call) {
        if (call.operation == ManagerOperation::discardPromptCache) {
            trackerEmptyAtDiscard = !engine.promptCacheHintTracker().lastRequest();
        }
    });
    const Task<void> reset = engine.resetCachedState();
    ASSERT_TRUE(drive(reset));
    EXPECT_TRUE(trackerEmptyAtDiscard);
    EXPECT_FALSE(manager->holdsPromptCache());

    DebugOutputCapture output;
    generate(mailRequest());
    EXPECT_EQ(output.takeLines(), std::vector<std::string>{"[Llama cache] miss: no previous successful request"});
    EXPECT_EQ(lastReusableBytes(), std::nullopt);
}

TEST_F(LlamaSuggestionEngineTest, CancellingAPrefillGoesToTheManager)
{
    const Task<void> cancelled = engine.cancelPrefill();
    ASSERT_TRUE(drive(cancelled));
    EXPECT_EQ(manager->operations(), std::vector<ManagerOperation>{ManagerOperation::cancelSpeculativePrefill});
}

// --- The engine contract --------------------------------------------------------------------

struct LocalEngineContractFixture {
    std::shared_ptr<SuggestionGenerating> makeEngine() { return std::make_shared<LlamaSuggestionEngine>(manager); }
    void failNextWorkWith(std::exception_ptr error) { manager->failNextOperationWith(std::move(error)); }
    void producePartialTexts(std::vector<std::string> texts) { manager->writeTexts(std::move(texts)); }

    // Held by pointers: the suite builds fixtures by value-initialization.
    std::shared_ptr<platform::ScriptedSpellChecker> speller = std::make_shared<platform::ScriptedSpellChecker>();
    std::shared_ptr<platform::SpellChecker::Install> spellerInstall =
        std::make_shared<platform::SpellChecker::Install>(*speller);
    std::shared_ptr<ScriptedLlamaRuntimeManager> manager = std::make_shared<ScriptedLlamaRuntimeManager>();
};

INSTANTIATE_TYPED_TEST_SUITE_P(LocalEngine, SuggestionEngineContract, LocalEngineContractFixture);

}  // namespace
}  // namespace quillora::testing
