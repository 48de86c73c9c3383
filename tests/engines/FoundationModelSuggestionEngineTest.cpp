#include "engines/FoundationModelSuggestionEngine.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "engines/SuggestionEngineRouter.h"
#include "engines/SystemFoundationModelAvailabilityProvider.h"
#include "foundation/Subscription.h"
#include "foundation/VirtualTimeExecutor.h"
#include "output/ModelOutputSanitizer.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "prompting/InstructionPrompts.h"
#include "support/ClientErrorOf.h"
#include "support/FakeSuggestionEngine.h"
#include "support/SuggestionEngineContract.h"

namespace quillora::testing {
namespace {

using foundation::Task;
using platform::OnDeviceGenerationError;
using platform::OnDeviceGenerationOptions;
using platform::OnDeviceModelAvailability;
using platform::ScriptedOnDeviceLanguageModel;
using Sampling = OnDeviceGenerationOptions::Sampling;
using ErrorKind = OnDeviceGenerationError::Kind;

// The engine over the scripted model, installed as the system's.
struct EngineRig {
    EngineRig()
    {
        subscription = service->state.publisher().sink(
            [this](const FoundationModelAvailabilityState& state) { published.push_back(state); });
    }

    Task<SuggestionResult> run(Task<SuggestionResult> call)
    {
        driveEngineUntil(executor, [&] { return call.isFinished(); });
        EXPECT_TRUE(call.isFinished());
        return call;
    }
    Task<SuggestionResult> generate() { return run(engine->generate(request)); }
    Task<SuggestionResult> stream(std::function<bool(const std::string&)> onPartial)
    {
        return run(engine->generate(request, std::move(onPartial)));
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<ScriptedOnDeviceLanguageModel> model = std::make_shared<ScriptedOnDeviceLanguageModel>();
    platform::OnDeviceLanguageModel::Install install{*model};
    std::shared_ptr<FoundationModelAvailabilityService> service = FoundationModelAvailabilityService::make();
    std::shared_ptr<FoundationModelSuggestionEngine> engine =
        std::make_shared<FoundationModelSuggestionEngine>(service);
    SuggestionRequest request = engineContractRequest();
    std::vector<FoundationModelAvailabilityState> published;
    foundation::Subscription subscription;
};

// --- Preparation and generate ----------------------------------------------------------------

TEST(FoundationModelSuggestionEngineTest, EveryCallRepublishesTheAvailabilityItFinds)
{
    EngineRig rig;
    rig.model->script(ScriptedOnDeviceLanguageModel::text(" the report"));
    rig.model->script(ScriptedOnDeviceLanguageModel::text(" the report"));
    rig.generate();
    rig.stream([](const std::string&) { return true; });
    // The subscription's own value, then one per call although nothing changed.
    EXPECT_EQ(rig.published,
              std::vector<FoundationModelAvailabilityState>(3, FoundationModelAvailabilityState::available()));
}

TEST(FoundationModelSuggestionEngineTest, AnUnavailableModelFailsBeforeAnySessionAndTheServiceShowsWhy)
{
    EngineRig rig;
    // Changed without a notification yet: the refresh finds it.
    rig.model->setAvailability(
        OnDeviceModelAvailability::unavailable(OnDeviceModelAvailability::UnavailableReason::modelNotReady));
    const std::string preparing = "The on-device system model is still preparing or downloading.";
    EXPECT_EQ(clientErrorOf(rig.generate()), SuggestionClientError::unavailable(preparing));
    EXPECT_EQ(clientErrorOf(rig.stream([](const std::string&) { return true; })),
              SuggestionClientError::unavailable(preparing));
    EXPECT_TRUE(rig.model->sessions().empty());
    EXPECT_EQ(rig.service->state.value(), FoundationModelAvailabilityState::unavailable(preparing));
}

// A provider that reports the model available but is not the system's.
class AvailableElsewhereProvider final : public FoundationModelAvailabilityProviding {
public:
    FoundationModelAvailabilityState currentState() const override
    {
        return FoundationModelAvailabilityState::available();
    }
    FoundationModelAvailabilityState refreshedState() override { return FoundationModelAvailabilityState::available(); }
    std::optional<Task<void>> observe(ChangeHandler) override { return std::nullopt; }
};

TEST(FoundationModelSuggestionEngineTest, AnAvailableProviderOtherThanTheSystemsCannotReachTheModel)
{
    EngineRig rig;
    FoundationModelSuggestionEngine engine(
        FoundationModelAvailabilityService::make(std::make_shared<AvailableElsewhereProvider>()));
    EXPECT_EQ(clientErrorOf(rig.run(engine.generate(rig.request))),
              SuggestionClientError::unavailable("The system model reported available, but Quillora could not "
                                                 "access the system language model."));
    EXPECT_TRUE(rig.model->sessions().empty());
}

TEST(FoundationModelSuggestionEngineTest, ASessionGetsTheInstructionPromptsAndTheCleanedResponseComesBack)
{
    EngineRig rig;
    const std::string userPrompt = instructionUserPrompt(rig.request);
    // The model echoes the prompt before its answer.
    const std::string raw = userPrompt + "\n the report by Friday.";
    rig.model->script(ScriptedOnDeviceLanguageModel::text(raw, 0.25));
    const SuggestionResult result = rig.generate().value();

    ASSERT_EQ(rig.model->sessions().size(), 1U);
    const ScriptedOnDeviceLanguageModel::SessionRecord session = rig.model->sessions()[0];
    EXPECT_TRUE(session.tools.empty());
    EXPECT_EQ(session.instructions, instructionSystemPrompt(rig.request));
    ASSERT_EQ(session.requests.size(), 1U);
    EXPECT_FALSE(session.requests[0].streaming);
    EXPECT_EQ(session.requests[0].prompt, userPrompt);

    const SanitizedCompletion cleaned = sanitizedCompletion(raw, rig.request, {userPrompt});
    EXPECT_EQ(result.generation, rig.request.generation);
    EXPECT_EQ(result.rawText, raw);
    EXPECT_EQ(result.text, cleaned.text);
    EXPECT_EQ(result.suppressionReason, cleaned.reason);
    EXPECT_NEAR(result.latency, 0.25, 1e-6);
    EXPECT_FALSE(result.inlineAssistSource);
    EXPECT_EQ(result.prefixReplacementCharacterCount, 0);
    EXPECT_TRUE(result.promotionBranches.empty());
}

TEST(FoundationModelSuggestionEngineTest, TheOptionsFollowTheRequestsSamplingValues)
{
    struct Case {
        double temperature;
        int64_t topK;
        int64_t maxPredictionTokens;
        OnDeviceGenerationOptions options;
    };
    const std::vector<Case> cases{
        {0.15, 40, 12, {.sampling = Sampling::greedy, .topK = 1, .temperature = 0.15, .maximumResponseTokens = 12}},
        {0.0, 40, 0, {.sampling = Sampling::greedy, .topK = 1, .temperature = 0.0, .maximumResponseTokens = 1}},
        {0.16, 40, 12, {.sampling = Sampling::topK, .topK = 40, .temperature = 0.16, .maximumResponseTokens = 12}},
        {0.7, 0, -3, {.sampling = Sampling::topK, .topK = 1, .temperature = 0.7, .maximumResponseTokens = 1}},
        {0.7, -2, 64, {.sampling = Sampling::topK, .topK = 1, .temperature = 0.7, .maximumResponseTokens = 64}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.temperature);
        EngineRig rig;
        rig.request.temperature = testCase.temperature;
        rig.request.topK = testCase.topK;
        rig.request.maxPredictionTokens = testCase.maxPredictionTokens;
        rig.request.randomSeed = 42;
        rig.model->script(ScriptedOnDeviceLanguageModel::text(" the report"));
        rig.generate();
        ASSERT_EQ(rig.model->sessions().size(), 1U);
        EXPECT_EQ(rig.model->sessions()[0].requests.at(0).options, testCase.options);
    }
}

// --- Streaming -------------------------------------------------------------------------------

TEST(FoundationModelSuggestionEngineTest, StreamingOffersEachCleanedSnapshotAndEndsWithTheTextAtHand)
{
    using Snapshot = ScriptedOnDeviceLanguageModel::Snapshot;
    struct Case {
        const char* label;
        std::vector<Snapshot> snapshots;
        bool answer;
        std::vector<std::string> offered;
        std::string rawText;
    };
    const std::vector<Case> cases{
        {"growing text",
         {{0.1, ""}, {0.1, " the"}, {0.1, " the report"}},
         true,
         {" the", " the report"},
         " the report"},
        {"a snapshot that cleans to nothing", {{0.1, " the"}, {0.1, "   "}}, true, {" the"}, "   "},
        {"a false answer", {{0.1, ""}, {0.1, " the"}, {0.1, " the report"}}, false, {" the"}, " the"},
        {"only empty snapshots", {{0.1, ""}, {0.1, ""}}, true, {}, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EngineRig rig;
        rig.model->script(ScriptedOnDeviceLanguageModel::snapshots(testCase.snapshots));
        std::vector<std::string> offered;
        const Task<SuggestionResult> call = rig.stream([&](const std::string& text) {
            offered.push_back(text);
            return testCase.answer;
        });
        const SuggestionResult result = call.value();
        EXPECT_EQ(offered, testCase.offered);
        EXPECT_EQ(result.rawText, testCase.rawText);
        const SanitizedCompletion cleaned =
            sanitizedCompletion(testCase.rawText, rig.request, {instructionUserPrompt(rig.request)});
        EXPECT_EQ(result.text, cleaned.text);
        EXPECT_EQ(result.suppressionReason, cleaned.reason);
        EXPECT_TRUE(rig.model->sessions().at(0).requests.at(0).streaming);
    }
}

TEST(FoundationModelSuggestionEngineTest, ACancelledCallEndsCancelledBeforeASnapshotOrAtTheEnd)
{
    {
        EngineRig rig;
        rig.model->script(ScriptedOnDeviceLanguageModel::snapshots({{0.5, " the"}}));
        bool offered = false;
        const Task<SuggestionResult> call = rig.engine->generate(rig.request, [&](const std::string&) {
            offered = true;
            return true;
        });
        rig.executor.advance(0.2);
        call.cancel();
        rig.run(call);
        EXPECT_EQ(clientErrorOf(call), SuggestionClientError::cancelled());
        EXPECT_FALSE(offered);
    }
    {
        EngineRig rig;
        rig.model->script(ScriptedOnDeviceLanguageModel::snapshots({{0.1, " the"}, {0.1, " the report"}}));
        std::optional<Task<SuggestionResult>> call;
        call = rig.engine->generate(rig.request, [&](const std::string& text) {
            if (text == " the report") {
                call->cancel();
            }
            return true;
        });
        rig.run(*call);
        EXPECT_EQ(clientErrorOf(*call), SuggestionClientError::cancelled());
    }
    {
        EngineRig rig;
        rig.model->script(ScriptedOnDeviceLanguageModel::text(" the report", 0.5));
        const Task<SuggestionResult> call = rig.engine->generate(rig.request);
        rig.executor.advance(0.2);
        call.cancel();
        rig.run(call);
        EXPECT_EQ(clientErrorOf(call), SuggestionClientError::cancelled());
    }
}

// --- Error mapping ---------------------------------------------------------------------------

TEST(FoundationModelSuggestionEngineTest, EveryErrorOfTheModelBecomesItsClientError)
{
    const std::string privateDescription = "Model at /home/ada/private.gguf failed for ada@example.com";
    struct Case {
        std::exception_ptr error;
        SuggestionClientError expected;
    };
    const auto generation = [](ErrorKind kind) {
        return std::make_exception_ptr(OnDeviceGenerationError(kind, "platform text"));
    };
    const std::vector<Case> cases{
        {generation(ErrorKind::exceededContextWindowSize),
         SuggestionClientError::generationFailed(
             "The on-device system model rejected the prompt because it was too large.")},
        {generation(ErrorKind::assetsUnavailable),
         SuggestionClientError::unavailable("The system model's assets are unavailable right now.")},
        {generation(ErrorKind::guardrailViolation),
         SuggestionClientError::generationFailed(
             "The system model rejected this request because of model guardrails.")},
        {generation(ErrorKind::unsupportedGuide),
         SuggestionClientError::generationFailed(
             "The system model rejected a guided-generation request Quillora sent.")},
        {generation(ErrorKind::unsupportedLanguageOrLocale),
         SuggestionClientError::unsupportedLanguageOrLocale(
             "The system model does not support the current language or locale for this request.")},
        {generation(ErrorKind::decodingFailure),
         SuggestionClientError::generationFailed("The system model returned a response Quillora could not decode.")},
        {generation(ErrorKind::rateLimited),
         SuggestionClientError::generationFailed("The system model is temporarily rate limited.")},
        {generation(ErrorKind::concurrentRequests),
         SuggestionClientError::generationFailed("The system model rejected a concurrent request for this session.")},
        {generation(ErrorKind::refusal),
         SuggestionClientError::generationFailed("The system model refused to answer this prompt.")},
        {std::make_exception_ptr(OnDeviceGenerationError(ErrorKind::other, privateDescription)),
         SuggestionClientError::generationFailed(DiagnosticRedactor::redact(privateDescription))},
        {std::make_exception_ptr(std::runtime_error(privateDescription)),
         SuggestionClientError::generationFailed(DiagnosticRedactor::redact(privateDescription))},
        {std::make_exception_ptr(platform::OnDeviceCancellationError()), SuggestionClientError::cancelled()},
        {std::make_exception_ptr(foundation::CancellationError()), SuggestionClientError::cancelled()},
        {std::make_exception_ptr(SuggestionClientError::unavailable("Kept as it is.")),
         SuggestionClientError::unavailable("Kept as it is.")},
    };
    ASSERT_NE(DiagnosticRedactor::redact(privateDescription), privateDescription);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EngineRig rig;
        rig.model->script(ScriptedOnDeviceLanguageModel::failure(cases[index].error, 0.1));
        rig.model->script(ScriptedOnDeviceLanguageModel::snapshots({{0.1, " the"}}, cases[index].error));
        EXPECT_EQ(clientErrorOf(rig.generate()), cases[index].expected);
        EXPECT_EQ(clientErrorOf(rig.stream([](const std::string&) { return true; })), cases[index].expected);
    }
}

TEST(FoundationModelSuggestionEngineTest, TheRouterAnswersAnUnsupportedLanguageWithTheLocalEngine)
{
    EngineRig rig;
    rig.model->script(ScriptedOnDeviceLanguageModel::failure(
        OnDeviceGenerationError(ErrorKind::unsupportedLanguageOrLocale, "Unsupported language: tlh")));
    platform::InMemoryUserDefaults defaults;
    auto settings = std::make_shared<SuggestionSettingsModel>(defaults);
    settings->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    auto local = std::make_shared<FakeSuggestionEngine>();
    local->producePartialTexts({" the report"});
    auto hosted = std::make_shared<FakeSuggestionEngine>();
    const auto router = SuggestionEngineRouter::make(settings, {rig.engine, local, hosted, hosted, hosted},
                                                     [](CloudSuggestionProvider) { return false; });
    const SuggestionResult result = rig.run(router->generate(rig.request)).value();
    EXPECT_EQ(result.text, " the report");
    EXPECT_EQ(local->requests().size(), 1U);
    EXPECT_EQ(rig.model->sessions().size(), 1U);
}

// --- The engine contract ---------------------------------------------------------------------

struct FoundationModelEngineContractFixture {
    std::shared_ptr<SuggestionGenerating> makeEngine()
    {
        return std::make_shared<FoundationModelSuggestionEngine>(FoundationModelAvailabilityService::make(
            std::make_shared<SystemFoundationModelAvailabilityProvider>(model)));
    }
    void failNextWorkWith(std::exception_ptr error) { model->script(ScriptedOnDeviceLanguageModel::failure(error)); }
    void producePartialTexts(std::vector<std::string> texts)
    {
        std::vector<ScriptedOnDeviceLanguageModel::Snapshot> snapshots;
        for (std::string& text : texts) {
            snapshots.push_back({.delay = 0.05, .text = std::move(text)});
        }
        model->script(ScriptedOnDeviceLanguageModel::snapshots(std::move(snapshots)));
    }

    std::shared_ptr<ScriptedOnDeviceLanguageModel> model = std::make_shared<ScriptedOnDeviceLanguageModel>();
};

INSTANTIATE_TYPED_TEST_SUITE_P(FoundationModelEngine, SuggestionEngineContract, FoundationModelEngineContractFixture);

}  // namespace
}  // namespace quillora::testing
