#include "engines/SuggestionEngineRouter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/SuggestionClientError.h"
#include "engines/UnavailableSuggestionEngine.h"
#include "foundation/Continuation.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "support/CallJournal.h"
#include "support/ClientErrorOf.h"
#include "support/FakeSuggestionEngine.h"
#include "support/ScriptedSuggestionEngine.h"
#include "support/SuggestionEngineContract.h"

namespace quillora::testing {
namespace {

using foundation::Task;
using foundation::WallTime;

constexpr const char* kUnsupported =
    "The system model does not support the current language or locale for this request.";

SuggestionRequest requestFor(uint64_t generation)
{
    SuggestionRequest request;
    request.context.processIdentifier = 412;
    request.context.elementIdentifier = "mail-body";
    request.context.focusChangeSequence = 9;
    request.context.precedingText = "Thanks for the notes, I will";
    request.prefixText = request.context.precedingText;
    request.generation = generation;
    return request;
}

SuggestionResult resultWithText(std::string text)
{
    return ScriptedSuggestionEngine::answerText(std::move(text)).result;
}

// A hosted engine whose answer arrives after its delay even when the request was cancelled,
// as a reply already on the wire does.
class LateAnsweringEngine final : public SuggestionGenerating {
public:
    explicit LateAnsweringEngine(double delay) : delay_(delay) {}

    int requestCount = 0;

    Task<SuggestionResult> generate(SuggestionRequest request) override
    {
        ++requestCount;
        return answer(delay_, request.generation);
    }
    using SuggestionGenerating::generate;

private:
    static Task<SuggestionResult> answer(double delay, uint64_t generation)
    {
        co_await foundation::withContinuation<void>([delay](foundation::Continuation<void> continuation) {
            foundation::MainExecutor::current().runAfter(delay, [continuation] { continuation.resume(); });
        });
        SuggestionResult result = resultWithText(" see you later tonight");
        result.generation = generation;
        co_return result;
    }

    double delay_;
};

// The router over five scripted engines that share one journal, with the credential check
// answering `storedKeys` and every delivered refinement kept.
struct RouterRig {
    explicit RouterRig(SuggestionEngineKind selected = SuggestionEngineKind::llamaOpenSource,
                       SuggestionEngineRouter::Engine foundationModel = nullptr,
                       SuggestionEngineRouter::Engine openAI = nullptr)
    {
        settings->setSelectedEngine(selected);
        router = SuggestionEngineRouter::make(settings,
                                              {.foundationModel = foundationModel ? foundationModel : onDevice,
                                               .llama = local,
                                               .openAICloud = openAI ? openAI : openAICloud,
                                               .anthropicCloud = anthropicCloud,
                                               .grokCloud = grokCloud},
                                              [this](CloudSuggestionProvider provider) {
                                                  journal->record("credentials." + std::string(toRawValue(provider)));
                                                  return storedKeys[provider];
                                              });
        router->onHybridRefinement = [this](HybridSuggestionRefinement refinement) -> Task<void> {
            return keep(&refinements, std::move(refinement));
        };
    }

    static Task<void> keep(std::vector<HybridSuggestionRefinement>* into, HybridSuggestionRefinement refinement)
    {
        into->push_back(std::move(refinement));
        co_return;
    }

    std::shared_ptr<ScriptedSuggestionEngine> engine(const std::string& name) const
    {
        const std::map<std::string, std::shared_ptr<ScriptedSuggestionEngine>> engines{{"onDevice", onDevice},
                                                                                       {"local", local},
                                                                                       {"openAI", openAICloud},
                                                                                       {"anthropic", anthropicCloud},
                                                                                       {"grok", grokCloud}};
        return engines.at(name);
    }

    std::vector<std::string> requestedEngines() const
    {
        std::vector<std::string> names;
        for (const std::string name : {"onDevice", "local", "openAI", "anthropic", "grok"}) {
            if (!engine(name)->requests().empty()) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Runs due work, advancing virtual time in steps of 10 ms until the task has finished.
    template <class T>
    bool finish(const Task<T>& task)
    {
        for (int step = 0; step < 10'000 && !task.isFinished(); ++step) {
            executor.runUntilIdle();
            if (!task.isFinished()) {
                executor.advance(0.01);
            }
        }
        return task.isFinished();
    }

    Task<SuggestionResult> generate(SuggestionRequest request = requestFor(7))
    {
        const Task<SuggestionResult> call = router->generate(std::move(request));
        EXPECT_TRUE(finish(call));
        return call;
    }

    // One hybrid request whose local result comes after `localDelay` and whose hosted result
    // (" see you at noon tomorrow") after `hostedDelay`; runs everything that follows.
    void hybridRound(double localDelay, double hostedDelay, uint64_t generation = 7)
    {
        local->script(ScriptedSuggestionEngine::answerText(" see you at noon", localDelay));
        openAICloud->script(ScriptedSuggestionEngine::answerText(" see you at noon tomorrow", hostedDelay));
        const Task<SuggestionResult> call = generate(requestFor(generation));
        EXPECT_EQ(call.value().text, " see you at noon");
        executor.runAll();
    }

    // A platform with a system model, so that the on-device engine can be selected (Linux has none).
    std::shared_ptr<platform::ScriptedOnDeviceLanguageModel> systemModel =
        std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    platform::OnDeviceLanguageModel::Install installSystemModel{*systemModel};
    foundation::VirtualTimeExecutor executor;
    platform::InMemoryUserDefaults defaults;
    std::shared_ptr<SuggestionSettingsModel> settings = std::make_shared<SuggestionSettingsModel>(defaults);
    std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();
    std::shared_ptr<ScriptedSuggestionEngine> onDevice =
        std::make_shared<ScriptedSuggestionEngine>(journal, "onDevice");
    std::shared_ptr<ScriptedPrefillingSuggestionEngine> local =
        std::make_shared<ScriptedPrefillingSuggestionEngine>(journal, "local");
    std::shared_ptr<ScriptedSuggestionEngine> openAICloud =
        std::make_shared<ScriptedSuggestionEngine>(journal, "openAI");
    std::shared_ptr<ScriptedSuggestionEngine> anthropicCloud =
        std::make_shared<ScriptedSuggestionEngine>(journal, "anthropic");
    std::shared_ptr<ScriptedSuggestionEngine> grokCloud = std::make_shared<ScriptedSuggestionEngine>(journal, "grok");
    std::map<CloudSuggestionProvider, bool> storedKeys;
    std::vector<HybridSuggestionRefinement> refinements;
    std::shared_ptr<SuggestionEngineRouter> router;
};

// --- Dispatch ------------------------------------------------------------------------------

struct DispatchCase {
    SuggestionEngineKind selected;
    const char* target;
};

const DispatchCase kDispatchCases[] = {
    {SuggestionEngineKind::appleIntelligence, "onDevice"}, {SuggestionEngineKind::llamaOpenSource, "local"},
    {SuggestionEngineKind::hybridLocalCloud, "local"},     {SuggestionEngineKind::openAICloud, "openAI"},
    {SuggestionEngineKind::anthropicCloud, "anthropic"},   {SuggestionEngineKind::grokCloud, "grok"},
};

TEST(SuggestionEngineRouterTest, EachSelectedEngineReachesItsTargetOnlyAndItsOutcomeComesBackUnchanged)
{
    for (const DispatchCase& dispatch : kDispatchCases) {
        SCOPED_TRACE(std::string(toRawValue(dispatch.selected)));
        RouterRig rig(dispatch.selected);
        SuggestionResult scripted = resultWithText(" from the target");
        scripted.latency = 0.31;
        scripted.suppressionReason = SuggestionSuppressionReason::lowConfidence;
        scripted.generation = 7;
        rig.engine(dispatch.target)->script(ScriptedSuggestionEngine::answer(scripted, 0.2));
        EXPECT_EQ(rig.generate().value(), scripted);
        EXPECT_EQ(rig.requestedEngines(), std::vector<std::string>{dispatch.target});
        EXPECT_EQ(rig.engine(dispatch.target)->requests().at(0), requestFor(7));

        for (const SuggestionClientError& error :
             {SuggestionClientError::generationFailed("The service is down."),
              SuggestionClientError::unavailable("No model."), SuggestionClientError::cancelled()}) {
            rig.engine(dispatch.target)->script(ScriptedSuggestionEngine::throwing(error, 0.1));
            EXPECT_EQ(clientErrorOf(rig.generate(requestFor(8))), error);
        }
        EXPECT_EQ(rig.requestedEngines(), std::vector<std::string>{dispatch.target});
    }
}

TEST(SuggestionEngineRouterTest, TheStreamingCallHandsTheCallersCallbackToItsTarget)
{
    for (const DispatchCase& dispatch : kDispatchCases) {
        SCOPED_TRACE(std::string(toRawValue(dispatch.selected)));
        RouterRig rig(dispatch.selected);
        rig.engine(dispatch.target)
            ->script(ScriptedSuggestionEngine::answer(resultWithText(" send the draft"), 0.3,
                                                      {{0.1, " send"}, {0.2, " send the"}}));
        std::vector<std::string> partials;
        const Task<SuggestionResult> call = rig.router->generate(requestFor(7), [&](const std::string& text) {
            partials.push_back(text);
            return true;
        });
        ASSERT_TRUE(rig.finish(call));
        EXPECT_EQ(call.value().text, " send the draft");
        EXPECT_EQ(rig.requestedEngines(), std::vector<std::string>{dispatch.target});
        // The hybrid generation hands over only the finished local result, never a partial.
        if (dispatch.selected == SuggestionEngineKind::hybridLocalCloud) {
            EXPECT_TRUE(partials.empty());
        } else {
            EXPECT_EQ(partials, (std::vector<std::string>{" send", " send the"}));
        }
    }
}

TEST(SuggestionEngineRouterTest, CancellingACallCancelsTheWorkOfItsTarget)
{
    for (const DispatchCase& dispatch : kDispatchCases) {
        SCOPED_TRACE(std::string(toRawValue(dispatch.selected)));
        RouterRig rig(dispatch.selected);
        rig.storedKeys[CloudSuggestionProvider::openAI] = true;
        rig.engine(dispatch.target)->script(ScriptedSuggestionEngine::answerText(" late", 1.0));
        rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" late and hosted", 1.0));
        const Task<SuggestionResult> call = rig.router->generate(requestFor(5));
        rig.executor.advance(0.2);
        call.cancel();
        rig.executor.runUntilIdle();
        ASSERT_TRUE(call.isFinished());
        EXPECT_EQ(clientErrorOf(call), SuggestionClientError::cancelled());
        if (dispatch.selected == SuggestionEngineKind::hybridLocalCloud) {
            ASSERT_TRUE(rig.router->hybridCloudAttemptTask());
            EXPECT_TRUE(rig.router->hybridCloudAttemptTask()->isCancelled());
        }
    }
}

TEST(SuggestionEngineRouterTest, TheSelectionIsReadOnceWhenTheCallStarts)
{
    RouterRig rig(SuggestionEngineKind::llamaOpenSource);
    rig.local->script(ScriptedSuggestionEngine::answerText(" local", 0.5));
    const Task<SuggestionResult> plain = rig.router->generate(requestFor(1));
    rig.executor.advance(0.2);
    rig.settings->setSelectedEngine(SuggestionEngineKind::openAICloud);
    ASSERT_TRUE(rig.finish(plain));
    EXPECT_EQ(plain.value().text, " local");

    // The fallback of an on-device call goes to the local engine although a hosted engine is
    // selected by the time the on-device engine answers.
    rig.settings->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    rig.onDevice->script(
        ScriptedSuggestionEngine::throwing(SuggestionClientError::unsupportedLanguageOrLocale(kUnsupported), 0.5));
    rig.local->script(ScriptedSuggestionEngine::answerText(" fallback"));
    const Task<SuggestionResult> fallingBack = rig.router->generate(requestFor(2));
    rig.executor.advance(0.2);
    rig.settings->setSelectedEngine(SuggestionEngineKind::openAICloud);
    ASSERT_TRUE(rig.finish(fallingBack));
    EXPECT_EQ(fallingBack.value().text, " fallback");
    EXPECT_TRUE(rig.openAICloud->requests().empty());
}

// --- The on-device fallback ----------------------------------------------------------------

TEST(SuggestionEngineRouterTest, AnUnsupportedLanguageFallsBackToTheLocalEngine)
{
    struct Case {
        const char* label;
        ScriptedSuggestionEngine::Response local;
        std::optional<std::string> text;
        std::optional<SuggestionClientError> error;
    };
    const std::vector<Case> cases{
        {"local result", ScriptedSuggestionEngine::answer(resultWithText(" in German"), 0.2, {{0.1, " in"}}),
         " in German", std::nullopt},
        {"local cancellation", ScriptedSuggestionEngine::cancelled(), std::nullopt, SuggestionClientError::cancelled()},
        {"local failure", ScriptedSuggestionEngine::failure("local broke"), std::nullopt,
         SuggestionClientError::unavailable(std::string(kUnsupported) +
                                            " Open Source fallback also failed: local broke")},
    };
    for (const Case& testCase : cases) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE(std::string(testCase.label) + (streaming ? ", streaming" : ", plain"));
            RouterRig rig(SuggestionEngineKind::appleIntelligence);
            rig.onDevice->script(ScriptedSuggestionEngine::throwing(
                SuggestionClientError::unsupportedLanguageOrLocale(kUnsupported), 0.1));
            rig.local->script(testCase.local);
            std::vector<std::string> partials;
            const Task<SuggestionResult> call = streaming ? rig.router->generate(requestFor(3),
                                                                                 [&](const std::string& text) {
                                                                                     partials.push_back(text);
                                                                                     return true;
                                                                                 })
                                                          : rig.router->generate(requestFor(3));
            ASSERT_TRUE(rig.finish(call));
            EXPECT_EQ(rig.local->requests(), std::vector<SuggestionRequest>{requestFor(3)});
            if (testCase.text) {
                EXPECT_EQ(call.value().text, *testCase.text);
                EXPECT_EQ(partials, streaming ? std::vector<std::string>{" in"} : std::vector<std::string>{});
            } else {
                EXPECT_EQ(clientErrorOf(call), testCase.error);
            }
        }
    }
}

TEST(SuggestionEngineRouterTest, TheFallbackFailureMessageIsRedacted)
{
    RouterRig rig(SuggestionEngineKind::appleIntelligence);
    rig.onDevice->script(ScriptedSuggestionEngine::throwing(
        SuggestionClientError::unsupportedLanguageOrLocale("Unsupported for ada@example.com")));
    rig.local->script(ScriptedSuggestionEngine::failure("Model at /home/ada/model.gguf failed"));
    const std::optional<SuggestionClientError> error = clientErrorOf(rig.generate());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SuggestionClientError::Kind::unavailable);
    EXPECT_EQ(error->message().find("ada@example.com"), std::string::npos) << error->message();
    EXPECT_EQ(error->message().find("model.gguf"), std::string::npos) << error->message();
    EXPECT_NE(error->message().find(" Open Source fallback also failed: "), std::string::npos);
}

TEST(SuggestionEngineRouterTest, AnUnavailableOnDeviceModelReachesTheCallerWithoutAskingTheLocalEngine)
{
    RouterRig rig(SuggestionEngineKind::appleIntelligence);
    const SuggestionClientError notReady =
        SuggestionClientError::unavailable("The on-device system model is still preparing or downloading.");
    rig.onDevice->script(ScriptedSuggestionEngine::throwing(notReady));
    EXPECT_EQ(clientErrorOf(rig.generate()), notReady);
    EXPECT_TRUE(rig.local->requests().empty());
}

TEST(SuggestionEngineRouterTest, TheUnavailableEngineFailsEveryRequestWithItsMessage)
{
    const std::string message = "No on-device system model on Linux.";
    RouterRig rig(SuggestionEngineKind::appleIntelligence, std::make_shared<UnavailableSuggestionEngine>(message));
    bool called = false;
    const Task<SuggestionResult> streaming = rig.router->generate(requestFor(2), [&](const std::string&) {
        called = true;
        return true;
    });
    ASSERT_TRUE(rig.finish(streaming));
    EXPECT_EQ(clientErrorOf(streaming), SuggestionClientError::unavailable(message));
    EXPECT_EQ(clientErrorOf(rig.generate()), SuggestionClientError::unavailable(message));
    EXPECT_FALSE(called);
    EXPECT_TRUE(rig.local->requests().empty());
}

// --- Hybrid --------------------------------------------------------------------------------

TEST(SuggestionEngineRouterTest, HybridStartsTheHostedRequestFirstAndReturnsTheLocalResultAtOnce)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.2));
    rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" see you at noon tomorrow", 1.0));
    const Task<SuggestionResult> call = rig.router->generate(requestFor(7));
    rig.executor.advance(0.2);
    ASSERT_TRUE(call.isFinished());
    EXPECT_EQ(call.value().text, " see you at noon");
    EXPECT_EQ(rig.journal->withPrefix("openAI.start").size(), 1U);
    const std::vector<std::string> starts = [&] {
        std::vector<std::string> found;
        for (const std::string& entry : rig.journal->entries()) {
            if (entry.ends_with(".start")) {
                found.push_back(entry);
            }
        }
        return found;
    }();
    EXPECT_EQ(starts, (std::vector<std::string>{"openAI.start", "local.start"}));
    // The hosted request is still pending, now owned by the refinement task alone.
    EXPECT_FALSE(rig.router->hybridCloudAttemptTask());
    ASSERT_TRUE(rig.router->hybridRefinementTask());
    EXPECT_FALSE(rig.router->hybridRefinementTask()->isFinished());
    EXPECT_TRUE(rig.refinements.empty());
    rig.executor.advance(0.8);
    EXPECT_EQ(rig.refinements.size(), 1U);
}

TEST(SuggestionEngineRouterTest, HybridWithoutAKeyMakesNoHostedRequest)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.hybridRound(0.2, 0.5);
    EXPECT_TRUE(rig.openAICloud->requests().empty());
    EXPECT_FALSE(rig.router->hybridCloudAttemptTask());
    EXPECT_FALSE(rig.router->hybridRefinementTask());
    EXPECT_TRUE(rig.refinements.empty());
}

TEST(SuggestionEngineRouterTest, HybridLocalFailureCancelsTheHostedTaskAndReachesTheCaller)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    const SuggestionClientError failure = SuggestionClientError::unavailable("The local model is not loaded.");
    rig.local->script(ScriptedSuggestionEngine::throwing(failure, 0.2));
    rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" see you at noon tomorrow", 1.0));
    EXPECT_EQ(clientErrorOf(rig.generate()), failure);
    ASSERT_TRUE(rig.router->hybridCloudAttemptTask());
    EXPECT_TRUE(rig.router->hybridCloudAttemptTask()->isCancelled());
    rig.executor.runAll();
    EXPECT_TRUE(rig.refinements.empty());
    EXPECT_EQ(foundation::unobservedTaskErrorCount(), 0U);
}

// --- Delivery ------------------------------------------------------------------------------

TEST(SuggestionEngineRouterTest, ARefinementIsDeliveredOnlyWithinTheBudgetFromTheAttemptsStart)
{
    struct Case {
        double hostedDelay;
        bool delivered;
    };
    for (const Case& testCase : {Case{0.3, true}, Case{1.4, true}, Case{1.401, false}, Case{3.0, false}}) {
        SCOPED_TRACE(testCase.hostedDelay);
        RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
        rig.storedKeys[CloudSuggestionProvider::openAI] = true;
        rig.hybridRound(0.1, testCase.hostedDelay);
        EXPECT_EQ(rig.refinements.size(), testCase.delivered ? 1U : 0U);
    }
}

TEST(SuggestionEngineRouterTest, ADeliveredRefinementCarriesTheHostedResultAndTheRequestsIdentity)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.settings->setSelectedHybridCloudProvider(CloudSuggestionProvider::grok);
    rig.storedKeys[CloudSuggestionProvider::grok] = true;
    const WallTime start = WallTime::now();
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.2));
    SuggestionResult hosted = resultWithText(" see you at noon tomorrow");
    hosted.rawText = "Sure:  see you at noon tomorrow";
    hosted.latency = 0.9;
    hosted.generation = 99;
    rig.grokCloud->script(ScriptedSuggestionEngine::Response{
        .kind = ScriptedSuggestionEngine::Response::Kind::result, .result = hosted, .delay = 0.9, .generation = 99});
    rig.generate(requestFor(7));
    rig.executor.runAll();
    const HybridSuggestionRefinement expected{
        .result = hosted,
        .focusedInputIdentity = {.processIdentifier = 412, .elementIdentifier = "mail-body", .focusChangeSequence = 9},
        .generation = 7,
        .localText = " see you at noon",
        .startedAt = start,
        .provider = CloudSuggestionProvider::grok,
    };
    EXPECT_EQ(rig.refinements, std::vector<HybridSuggestionRefinement>{expected});
}

TEST(SuggestionEngineRouterTest, AnEmptyOrUnchangedHostedTextIsNotDelivered)
{
    for (const char* hostedText : {"", " See you at noon.", "see  you at noon"}) {
        SCOPED_TRACE(hostedText);
        RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
        rig.storedKeys[CloudSuggestionProvider::openAI] = true;
        rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.1));
        rig.openAICloud->script(ScriptedSuggestionEngine::answerText(hostedText, 0.5));
        rig.generate();
        rig.executor.runAll();
        EXPECT_TRUE(rig.refinements.empty());
    }
}

TEST(SuggestionEngineRouterTest, AnAttemptDeliversAtMostOnceAndNeverRetries)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    rig.hybridRound(0.1, 0.4);
    EXPECT_EQ(rig.refinements.size(), 1U);

    // A failed hosted request is not asked again.
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.1));
    rig.openAICloud->script(ScriptedSuggestionEngine::failure("HTTP 500", 0.3));
    rig.generate(requestFor(8));
    rig.executor.runAll();
    EXPECT_EQ(rig.openAICloud->requests().size(), 2U);
    EXPECT_EQ(rig.refinements.size(), 1U);
}

TEST(SuggestionEngineRouterTest, OnlyTheRefinementHandlerSetAtDeliveryIsCalled)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    rig.router->onHybridRefinement = nullptr;
    rig.hybridRound(0.1, 0.4);
    EXPECT_TRUE(rig.refinements.empty());
    EXPECT_TRUE(rig.router->hybridRefinementTask()->isFinished());

    // Replaced while the hosted request runs: the new handler is the one called.
    std::vector<HybridSuggestionRefinement> first;
    std::vector<HybridSuggestionRefinement> second;
    rig.router->onHybridRefinement = [&](HybridSuggestionRefinement refinement) {
        return RouterRig::keep(&first, std::move(refinement));
    };
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.1));
    rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" see you at noon tomorrow", 0.6));
    rig.generate(requestFor(8));
    rig.router->onHybridRefinement = [&](HybridSuggestionRefinement refinement) {
        return RouterRig::keep(&second, std::move(refinement));
    };
    rig.executor.runAll();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 1U);
}

// --- Supersession --------------------------------------------------------------------------

TEST(SuggestionEngineRouterTest, ANewAttemptCancelsThePreviousOneAndItsLateResultIsNeverDelivered)
{
    auto late = std::make_shared<LateAnsweringEngine>(0.8);
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud, nullptr, late);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you later", 0.1));
    rig.generate(requestFor(1));
    const std::optional<Task<void>> firstRefinement = rig.router->hybridRefinementTask();
    ASSERT_TRUE(firstRefinement);

    // The second request starts 0.3 s later; its hosted reply is as slow, its local one slower.
    rig.executor.advance(0.2);
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you later", 1.0));
    const Task<SuggestionResult> second = rig.router->generate(requestFor(2));
    rig.executor.runUntilIdle();
    EXPECT_TRUE(firstRefinement->isCancelled());
    ASSERT_TRUE(rig.finish(second));
    rig.executor.runAll();
    EXPECT_EQ(late->requestCount, 2);
    // The first answer arrived while the second attempt was current; the second arrived after
    // its own local result and within its budget.
    ASSERT_EQ(rig.refinements.size(), 1U);
    EXPECT_EQ(rig.refinements[0].generation, 2U);
}

TEST(SuggestionEngineRouterTest, ALocalResultOfAnOutdatedAttemptInstallsNoRefinement)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    // The first request's local result comes after the second request has started.
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.5));
    rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" see you at noon tomorrow", 0.3));
    const Task<SuggestionResult> first = rig.router->generate(requestFor(1));
    rig.executor.advance(0.1);
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you soon", 0.1));
    rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" see you soon, Ada", 0.6));
    const Task<SuggestionResult> second = rig.router->generate(requestFor(2));
    ASSERT_TRUE(rig.finish(second));
    ASSERT_TRUE(rig.finish(first));
    EXPECT_EQ(first.value().text, " see you at noon");
    ASSERT_TRUE(rig.router->hybridRefinementTask());
    EXPECT_FALSE(rig.router->hybridRefinementTask()->isCancelled());
    rig.executor.runAll();
    ASSERT_EQ(rig.refinements.size(), 1U);
    EXPECT_EQ(rig.refinements[0].generation, 2U);
}

// --- The credential cache ------------------------------------------------------------------

TEST(SuggestionEngineRouterTest, ACredentialAnswerIsUsedForExactlyItsTimeToLive)
{
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
        rig.storedKeys[CloudSuggestionProvider::openAI] = stored;
        const auto request = [&] {
            rig.local->script(ScriptedSuggestionEngine::answerText(" local"));
            rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" hosted", 5));
            rig.generate();
            return rig.journal->withPrefix("credentials.").size();
        };
        const WallTime start = WallTime::now();
        EXPECT_EQ(request(), 1U);
        rig.executor.advance(2.0);
        EXPECT_EQ(request(), 1U);
        rig.executor.advance(0.001);
        EXPECT_EQ(request(), 2U);
        EXPECT_EQ(rig.router->cloudCredentialAvailabilityCache().entries.at(CloudSuggestionProvider::openAI),
                  (CloudCredentialAvailabilityCache::Entry{.value = stored, .checkedAt = start + 2.001}));
        EXPECT_EQ(rig.openAICloud->requests().size(), stored ? 3U : 0U);
    }
}

TEST(SuggestionEngineRouterTest, AKeySavedWhileHybridIsSelectedCountsOnceTheAnswerIsStaleOrReset)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
        const auto request = [&] {
            rig.local->script(ScriptedSuggestionEngine::answerText(" local"));
            rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" hosted", 5));
            rig.generate();
            return rig.openAICloud->requests().size();
        };
        EXPECT_EQ(request(), 0U);
        rig.storedKeys[CloudSuggestionProvider::openAI] = true;
        rig.executor.advance(1.0);
        EXPECT_EQ(request(), 0U);
        if (reset) {
            const Task<void> resetting = rig.router->resetCachedState();
            ASSERT_TRUE(rig.finish(resetting));
        } else {
            rig.executor.advance(1.001);
        }
        EXPECT_EQ(request(), 1U);
    }
}

TEST(SuggestionEngineRouterTest, AnotherHybridProviderIsAskedWithItsOwnEntry)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::anthropic] = true;
    rig.local->script(ScriptedSuggestionEngine::answerText(" local"));
    rig.generate();
    rig.settings->setSelectedHybridCloudProvider(CloudSuggestionProvider::anthropic);
    rig.local->script(ScriptedSuggestionEngine::answerText(" local"));
    rig.anthropicCloud->script(ScriptedSuggestionEngine::answerText(" hosted", 5));
    rig.generate();
    EXPECT_EQ(rig.journal->withPrefix("credentials."),
              (std::vector<std::string>{"credentials.openAI", "credentials.anthropic"}));
    EXPECT_EQ(rig.router->cloudCredentialAvailabilityCache().entries.size(), 2U);
    EXPECT_EQ(rig.anthropicCloud->requests().size(), 1U);
    EXPECT_TRUE(rig.openAICloud->requests().empty());
}

// --- Reset and prefill ---------------------------------------------------------------------

TEST(SuggestionEngineRouterTest, AResetGoesThroughTheEnginesInOrderAndDropsThePendingRefinement)
{
    RouterRig rig(SuggestionEngineKind::hybridLocalCloud);
    rig.storedKeys[CloudSuggestionProvider::openAI] = true;
    rig.local->script(ScriptedSuggestionEngine::answerText(" see you at noon", 0.1));
    rig.openAICloud->script(ScriptedSuggestionEngine::answerText(" see you at noon tomorrow", 0.5));
    rig.generate();
    const uint64_t sequence = rig.router->hybridAttemptSequence();
    const std::optional<Task<void>> pending = rig.router->hybridRefinementTask();
    ASSERT_TRUE(pending);

    // Each engine's reset takes a moment; the next one starts when it has ended.
    std::vector<std::string> expected;
    for (const std::string name : {"onDevice", "local", "openAI", "anthropic", "grok"}) {
        rig.engine(name)->setResetDuration(0.01);
        expected.push_back(name + ".resetCachedState");
        expected.push_back(name + ".resetCachedState.done");
    }
    const Task<void> reset = rig.router->resetCachedState();
    ASSERT_TRUE(rig.finish(reset));
    std::vector<std::string> resets = rig.journal->entries();
    std::erase_if(resets,
                  [](const std::string& entry) { return entry.find(".resetCachedState") == std::string::npos; });
    EXPECT_EQ(resets, expected);
    EXPECT_EQ(rig.router->hybridAttemptSequence(), sequence + 1);
    EXPECT_FALSE(rig.router->hybridRefinementTask());
    EXPECT_FALSE(rig.router->hybridCloudAttemptTask());
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_TRUE(rig.router->cloudCredentialAvailabilityCache().entries.empty());
    rig.executor.runAll();
    EXPECT_TRUE(rig.refinements.empty());
}

TEST(SuggestionEngineRouterTest, PrefillReachesTheLocalEngineOnlyForTheLocalAndHybridEngines)
{
    for (const SuggestionEngineKind selected : allCases<SuggestionEngineKind>) {
        SCOPED_TRACE(std::string(toRawValue(selected)));
        RouterRig rig(selected);
        const Task<void> prefill = rig.router->prefill(requestFor(4));
        const Task<void> cancel = rig.router->cancelPrefill();
        ASSERT_TRUE(rig.finish(prefill));
        ASSERT_TRUE(rig.finish(cancel));
        const bool local = selected == SuggestionEngineKind::llamaOpenSource ||
                           selected == SuggestionEngineKind::hybridLocalCloud;
        EXPECT_EQ(rig.local->prefills.size(), local ? 1U : 0U);
        EXPECT_EQ(rig.local->prefillCancellations, 1);
    }
}

TEST(SuggestionEngineRouterTest, ALocalEngineThatCannotPrefillIsNotAsked)
{
    foundation::VirtualTimeExecutor executor;
    platform::InMemoryUserDefaults defaults;
    auto settings = std::make_shared<SuggestionSettingsModel>(defaults);
    auto engine = std::make_shared<ScriptedSuggestionEngine>();
    auto router = SuggestionEngineRouter::make(settings, {engine, engine, engine, engine, engine},
                                               [](CloudSuggestionProvider) { return false; });
    const Task<void> prefill = router->prefill(requestFor(1));
    const Task<void> cancel = router->cancelPrefill();
    executor.runUntilIdle();
    EXPECT_TRUE(prefill.isFinished());
    EXPECT_TRUE(cancel.isFinished());
}

// --- The engine contract -------------------------------------------------------------------

struct RouterContractFixture {
    std::shared_ptr<SuggestionGenerating> makeEngine()
    {
        settings->setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
        return SuggestionEngineRouter::make(settings, {other, local, other, other, other},
                                            [](CloudSuggestionProvider) { return true; });
    }
    void failNextWorkWith(std::exception_ptr error) { local->failNextWorkWith(std::move(error)); }
    void producePartialTexts(std::vector<std::string> texts) { local->producePartialTexts(std::move(texts)); }

    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<SuggestionSettingsModel> settings = std::make_shared<SuggestionSettingsModel>(*defaults);
    std::shared_ptr<FakeSuggestionEngine> local = std::make_shared<FakeSuggestionEngine>();
    std::shared_ptr<FakeSuggestionEngine> other = std::make_shared<FakeSuggestionEngine>();
};

INSTANTIATE_TYPED_TEST_SUITE_P(Router, SuggestionEngineContract, RouterContractFixture);

struct UnavailableEngineContractFixture {
    std::shared_ptr<SuggestionGenerating> makeEngine()
    {
        return std::make_shared<UnavailableSuggestionEngine>("The system model is unavailable.");
    }
    // The engine does no work that could fail or write partial texts.
    void failNextWorkWith(std::exception_ptr) {}
    void producePartialTexts(std::vector<std::string>) {}
};

TEST(UnavailableSuggestionEngineTest, KeepsTheContractThatAnEngineWithoutWorkCanKeep)
{
    // Its only outcome is its own error, so the checks of errors raised inside the work and of
    // partial texts do not apply.
    EXPECT_TRUE(
        checkEngineContract<UnavailableEngineContractFixture>(EngineContractCheck::onlyClientErrorsLeaveGenerate));
    EXPECT_TRUE(checkEngineContract<UnavailableEngineContractFixture>(EngineContractCheck::cacheResetNeverThrows));
}

}  // namespace
}  // namespace quillora::testing
