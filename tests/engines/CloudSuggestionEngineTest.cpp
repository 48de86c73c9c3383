// The hosted engine over scripted operations: keys, cancellation, reading replies, errors that
// need no network, the default loaders and the engine contract. The wire itself is tested
// against the loopback provider server (linux/).

#include "engines/CloudSuggestionEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/KeyringAccess.h"
#include "core/SecureCredentialStore.h"
#include "engines/CloudEngineTesting.h"
#include "foundation/JsonDecoding.h"
#include "output/ModelOutputSanitizer.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "prompting/InstructionPrompts.h"
#include "support/SuggestionEngineContract.h"

namespace quillora {
namespace {

using foundation::Task;
using platform::URLRequest;
using platform::URLSessionDataResult;
using Provider = CloudSuggestionProvider;
using testing::clientError;
using testing::cloudRequest;
using testing::finish;
using testing::httpReply;
using testing::kTestKey;
using testing::ready;
using Kind = SuggestionClientError::Kind;

// Operations that count their calls and answer as the test sets them.
struct ScriptedOperations {
    std::optional<std::string> key = std::string(kTestKey);
    std::string modelID;
    int keyLoads = 0;
    int modelIDLoads = 0;
    std::vector<URLRequest> sent;
    std::function<Task<URLSessionDataResult>(const URLRequest&)> respond = [](const URLRequest&) {
        return ready(httpReply(200, R"({"output_text":" soon."})"));
    };

    CloudSuggestionEngine::KeyLoader keyLoader()
    {
        return [this](Provider) {
            ++keyLoads;
            return ready(key);
        };
    }
    CloudSuggestionEngine::ModelIDLoader modelIDLoader()
    {
        return [this](Provider) {
            ++modelIDLoads;
            return ready(modelID);
        };
    }
    CloudSuggestionEngine::RequestSender sender()
    {
        return [this](URLRequest request) {
            sent.push_back(request);
            return respond(sent.back());
        };
    }
    std::shared_ptr<CloudSuggestionEngine> engine(Provider provider)
    {
        return std::make_shared<CloudSuggestionEngine>(provider, keyLoader(), modelIDLoader(), sender());
    }
    void replyWith(int status, std::string body)
    {
        respond = [status, body](const URLRequest&) { return ready(httpReply(status, body)); };
    }
};

class CloudSuggestionEngineTest : public ::testing::Test {
protected:
    Task<SuggestionResult> generate(Provider provider, SuggestionRequest request = cloudRequest())
    {
        const std::shared_ptr<CloudSuggestionEngine> engine = operations_.engine(provider);
        Task<SuggestionResult> call = engine->generate(std::move(request));
        finish(executor_, call);
        return call;
    }

    foundation::VirtualTimeExecutor executor_;
    ScriptedOperations operations_;
};

TEST_F(CloudSuggestionEngineTest, WithoutAKeyNothingIsLoadedOrSent)
{
    for (const std::optional<std::string>& key :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \n\t \r\n")}) {
        for (const Provider provider : allCases<Provider>) {
            operations_ = {};
            operations_.key = key;
            const std::optional<SuggestionClientError> error = clientError(generate(provider));
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(*error, SuggestionClientError::unavailable(std::string(displayName(provider)) +
                                                                 " Cloud is selected, but no API key is saved in "
                                                                 "the keyring."));
            EXPECT_EQ(operations_.modelIDLoads, 0);
            EXPECT_TRUE(operations_.sent.empty());
        }
    }
}

TEST_F(CloudSuggestionEngineTest, ATaskCancelledBeforeTheModelIDIsLoadedSendsNothing)
{
    const std::shared_ptr<CloudSuggestionEngine> engine = operations_.engine(Provider::openAI);
    const Task<SuggestionResult> call = engine->generate(cloudRequest());
    call.cancel();
    finish(executor_, call);
    EXPECT_EQ(clientError(call), SuggestionClientError::cancelled());
    EXPECT_EQ(operations_.keyLoads, 1);
    EXPECT_EQ(operations_.modelIDLoads, 0);
    EXPECT_TRUE(operations_.sent.empty());
}

TEST_F(CloudSuggestionEngineTest, AReplyThatArrivesAfterTheTaskWasCancelledIsDropped)
{
    const std::shared_ptr<CloudSuggestionEngine> engine = operations_.engine(Provider::grok);
    std::optional<Task<SuggestionResult>> call;
    operations_.respond = [&call](const URLRequest&) {
        call->cancel();
        return ready(httpReply(200, R"({"output_text":" soon."})"));
    };
    call = engine->generate(cloudRequest());
    finish(executor_, *call);
    EXPECT_EQ(clientError(*call), SuggestionClientError::cancelled());
    EXPECT_EQ(operations_.sent.size(), 1u);
}

TEST_F(CloudSuggestionEngineTest, TheResultCarriesTheReplyTheSanitizersVerdictAndTheLatency)
{
    const SuggestionRequest request = cloudRequest();
    const std::string userText = instructionUserPrompt(request);
    // A plain continuation, an empty text, and an answer that repeats the prompt the engine sent.
    for (const std::string& raw : {std::string(" to you tomorrow."), std::string(), userText + " to you tomorrow."}) {
        operations_ = {};
        operations_.respond = [raw](const URLRequest&) -> Task<URLSessionDataResult> {
            co_await foundation::sleepFor(0.375);
            co_return httpReply(200, foundation::Json{{"output_text", raw}}.dump());
        };
        const Task<SuggestionResult> call = generate(Provider::openAI, request);
        const SuggestionResult result = call.value();
        const SanitizedCompletion cleaned = sanitizedCompletion(raw, request, {userText});
        EXPECT_EQ(result.generation, 42u);
        EXPECT_EQ(result.rawText, raw);
        EXPECT_EQ(result.text, cleaned.text);
        EXPECT_EQ(result.suppressionReason, cleaned.reason);
        EXPECT_DOUBLE_EQ(result.latency, 0.375);
        EXPECT_EQ(result.inlineAssistSource, std::nullopt);
        EXPECT_EQ(result.prefixReplacementCharacterCount, 0);
        EXPECT_TRUE(result.promotionBranches.empty());
    }
    // The empty answer is cleaned, not a reading error; the repeated prompt is recognised only
    // as the text the engine sent.
    EXPECT_TRUE(sanitizedCompletion("", request, {userText}).reason.has_value());
    EXPECT_NE(sanitizedCompletion(userText + " to you tomorrow.", request, {userText}),
              sanitizedCompletion(userText + " to you tomorrow.", request));
}

TEST_F(CloudSuggestionEngineTest, TheReplyTextOnEachProvidersPaths)
{
    const struct {
        Provider provider;
        std::string_view body;
        std::optional<std::string> text;
    } cases[] = {
        {Provider::openAI, R"({"output":[{"content":[{"text":"world"}]}],"output_text":"Hello"})", "Hello"},
        {Provider::grok, R"({"output_text":"Hello","choices":[{"message":{"content":"world"}}]})", "Hello"},
        {Provider::openAI, R"({"output_text":5,"output":[{"content":[{"text":"world"}]}]})", "world"},
        {Provider::openAI, R"({"output_text":null,"output":[{"content":[{"text":"world"}]}]})", "world"},
        {Provider::openAI, R"({"output":[{"id":"a"},{"content":[{"text":"world"}]}]})", "world"},
        {Provider::openAI, R"({"output":[{"content":[{"text":"first"},{"text":"second"}]}]})", "first"},
        {Provider::openAI, R"([{"output":[{"content":[[{"text":"deep"}]]}]}])", "deep"},
        {Provider::openAI, R"({"output":[{"content":[{"text":7},{"text":"  padded  "}]}]})", "  padded  "},
        {Provider::grok, R"({"choices":[{"message":{"content":"world"}}]})", "world"},
        {Provider::grok, R"({"output":[{"content":[{"text":"first"}]}],"choices":[{"message":{"content":"x"}}]})",
         "first"},
        {Provider::anthropic, R"({"content":[{"type":"tool_use","id":"t"},{"type":"text","text":"world"}]})", "world"},
        // Only the provider's own paths count.
        {Provider::openAI, R"({"choices":[{"message":{"content":"world"}}]})", std::nullopt},
        {Provider::anthropic, R"({"output_text":"Hello"})", std::nullopt},
        {Provider::openAI, R"({"output":{"content":{"text":{"value":"x"}}}})", std::nullopt},
        {Provider::openAI, R"([])", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.body);
        operations_.replyWith(200, std::string(testCase.body));
        const Task<SuggestionResult> call = generate(testCase.provider);
        if (testCase.text) {
            EXPECT_EQ(call.value().rawText, *testCase.text);
        } else {
            EXPECT_EQ(clientError(call), SuggestionClientError::generationFailed(
                                             "Quillora could not read text from the " +
                                             std::string(displayName(testCase.provider)) + " response."));
        }
    }
}

TEST_F(CloudSuggestionEngineTest, ABodyThatIsNotAJsonObjectOrArrayFailsWithTheParsersRedactedDescription)
{
    for (const std::string_view body :
         {"<!DOCTYPE html><html><body>Bad gateway</body></html>", R"({"output_text":"Hel)", R"("Hello")", "42", "",
          "{\"output_text\":\"\xff\"}"}) {
        SCOPED_TRACE(body);
        operations_.replyWith(200, std::string(body));
        std::string description;
        try {
            CloudSuggestionEngine::parseReply(foundation::Bytes(body.begin(), body.end()));
            ADD_FAILURE() << "the body was read";
        } catch (const foundation::JsonDecodingError& error) {
            description = error.what();
        }
        EXPECT_EQ(clientError(generate(Provider::openAI)),
                  SuggestionClientError::generationFailed(DiagnosticRedactor::redact(description)));
    }
}

TEST_F(CloudSuggestionEngineTest, FailuresBeforeAReply)
{
    const struct {
        std::string_view label;
        std::function<Task<URLSessionDataResult>(const URLRequest&)> respond;
        SuggestionClientError expected;
    } cases[] = {
        {"a response without HTTP",
         [](const URLRequest&) {
             return ready(URLSessionDataResult{{}, {"data:", {}}});
         },
         SuggestionClientError::generationFailed("The Anthropic API returned a non-HTTP response.")},
        {"a time-out",
         [](const URLRequest&) -> Task<URLSessionDataResult> {
             throw platform::URLError(platform::URLError::Code::timedOut);
             co_return {};
         },
         SuggestionClientError::generationFailed("Anthropic timed out. Try again or switch to a local engine.")},
        {"another transfer error",
         [](const URLRequest&) -> Task<URLSessionDataResult> {
             throw platform::URLError(platform::URLError::Code::cannotFindHost);
             co_return {};
         },
         SuggestionClientError::generationFailed(DiagnosticRedactor::redact(
             platform::URLError(platform::URLError::Code::cannotFindHost).localizedDescription()))},
        {"the task's cancellation",
         [](const URLRequest&) -> Task<URLSessionDataResult> {
             throw foundation::CancellationError();
             co_return {};
         },
         SuggestionClientError::cancelled()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        operations_.respond = testCase.respond;
        EXPECT_EQ(clientError(generate(Provider::anthropic)), testCase.expected);
    }
}

TEST_F(CloudSuggestionEngineTest, ATemperatureThatIsNotFiniteSendsNothing)
{
    for (const double temperature : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        operations_ = {};
        SuggestionRequest request = cloudRequest();
        request.temperature = temperature;
        const std::optional<SuggestionClientError> error = clientError(generate(Provider::openAI, request));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::generationFailed);
        EXPECT_TRUE(operations_.sent.empty());
    }
}

TEST_F(CloudSuggestionEngineTest, StreamingHandsTheCleanedTextOverOnce)
{
    operations_.replyWith(200, R"({"output_text":"\"to you tomorrow.\""})");
    const std::shared_ptr<CloudSuggestionEngine> engine = operations_.engine(Provider::openAI);
    for (const bool answer : {true, false}) {
        std::vector<std::string> partials;
        const Task<SuggestionResult> call = engine->generate(cloudRequest(), [&](const std::string& text) {
            partials.push_back(text);
            return answer;
        });
        finish(executor_, call);
        const std::string cleaned =
            sanitizedCompletion("\"to you tomorrow.\"", cloudRequest(), {instructionUserPrompt(cloudRequest())}).text;
        EXPECT_EQ(partials, std::vector<std::string>{cleaned});
        if (answer) {
            EXPECT_EQ(call.value().text, cleaned);
        } else {
            EXPECT_EQ(clientError(call), SuggestionClientError::cancelled());
        }
    }
    EXPECT_EQ(operations_.sent.size(), 2u);
}

// --- The default loaders --------------------------------------------------------------------

class CloudDefaultLoadersTest : public CloudSuggestionEngineTest {
protected:
    std::shared_ptr<CloudSuggestionEngine> engine(Provider provider)
    {
        return std::make_shared<CloudSuggestionEngine>(provider, CloudSuggestionEngine::loadAPIKey(credentials_),
                                                       CloudSuggestionEngine::loadModelID(defaults_),
                                                       operations_.sender());
    }
    Task<SuggestionResult> generateWithDefaults(Provider provider)
    {
        Task<SuggestionResult> call = engine(provider)->generate(cloudRequest());
        finish(executor_, call);
        return call;
    }
    void saveKey(Provider provider, std::string_view key)
    {
        ASSERT_TRUE(credentials_.write(foundation::Bytes(key.begin(), key.end()), credentialKey(provider)));
    }

    platform::InMemoryKeychain keychain_;
    platform::InMemoryUserDefaults defaults_;
    SecureCredentialStore credentials_{keychain_, defaults_, [] { return std::optional<std::string>("device"); }};
};

TEST_F(CloudDefaultLoadersTest, TheKeyIsReadAfreshForEveryRequest)
{
    const std::optional<SuggestionClientError> before = clientError(generateWithDefaults(Provider::anthropic));
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->kind(), Kind::unavailable);

    operations_.replyWith(200, R"({"content":[{"type":"text","text":" soon."}]})");
    saveKey(Provider::anthropic, kTestKey);
    ASSERT_NO_THROW(generateWithDefaults(Provider::anthropic).value());
    saveKey(Provider::anthropic, "sk-second-key");
    ASSERT_NO_THROW(generateWithDefaults(Provider::anthropic).value());

    ASSERT_EQ(operations_.sent.size(), 2u);
    EXPECT_TRUE(testing::authenticatesWith(operations_.sent[0].allHTTPHeaderFields, true, kTestKey));
    EXPECT_TRUE(testing::authenticatesWith(operations_.sent[1].allHTTPHeaderFields, true, "sk-second-key"));
}

TEST_F(CloudDefaultLoadersTest, ARequestNeverAsksForALockedKeyringAndSaysWhyItHasNoKey)
{
    saveKey(Provider::openAI, kTestKey);
    keychain_.setLocked(true);
    const auto credentials = std::make_shared<SecureCredentialStore>(keychain_, defaults_);
    const auto access = KeyringAccess::create(credentials);
    const auto locked = std::make_shared<CloudSuggestionEngine>(
        Provider::openAI, CloudSuggestionEngine::loadAPIKey(*credentials, access),
        CloudSuggestionEngine::loadModelID(defaults_), operations_.sender());
    Task<SuggestionResult> call = locked->generate(cloudRequest());
    finish(executor_, call);
    executor_.runUntilIdle();

    EXPECT_EQ(clientError(call),
              SuggestionClientError::unavailable("OpenAI Cloud is selected, but no API key is saved in the keyring."));
    EXPECT_EQ(keychain_.promptCount(), 0) << "a request is made while the user types elsewhere";
    EXPECT_TRUE(operations_.sent.empty());
    EXPECT_EQ(access->problem().value(), KeyringProblem::locked);
}

TEST_F(CloudDefaultLoadersTest, StoredBytesThatAreNotUtf8AreNoKey)
{
    saveKey(Provider::openAI, "sk-\xc3\x28-broken");
    EXPECT_EQ(clientError(generateWithDefaults(Provider::openAI)),
              SuggestionClientError::unavailable("OpenAI Cloud is selected, but no API key is saved in the keyring."));
    EXPECT_TRUE(operations_.sent.empty());
}

TEST_F(CloudDefaultLoadersTest, TheModelIDIsTheConfiguredOne)
{
    saveKey(Provider::grok, kTestKey);
    saveKey(Provider::openAI, kTestKey);
    defaults_.set("cloud-grok-model-id", " grok-custom \n");
    ASSERT_NO_THROW(generateWithDefaults(Provider::grok).value());
    ASSERT_NO_THROW(generateWithDefaults(Provider::openAI).value());
    ASSERT_EQ(operations_.sent.size(), 2u);
    const auto model = [](const URLRequest& request) {
        return foundation::Json::parse(request.httpBody.begin(), request.httpBody.end()).at("model");
    };
    EXPECT_EQ(model(operations_.sent[0]), "grok-custom");
    EXPECT_EQ(model(operations_.sent[1]), "gpt-4.1-mini");
}

// --- The engine contract ----------------------------------------------------------------------

struct CloudEngineContractFixture {
    std::shared_ptr<SuggestionGenerating> makeEngine() { return operations->engine(Provider::openAI); }
    void failNextWorkWith(std::exception_ptr error)
    {
        operations->respond = [error](const URLRequest&) -> Task<URLSessionDataResult> {
            std::rethrow_exception(error);
            co_return {};
        };
    }
    // A provider answers with the finished text only.
    void producePartialTexts(std::vector<std::string> texts)
    {
        operations->replyWith(200, foundation::Json{{"output_text", texts.back()}}.dump());
    }

    std::shared_ptr<ScriptedOperations> operations = std::make_shared<ScriptedOperations>();
};

INSTANTIATE_TYPED_TEST_SUITE_P(CloudEngine, SuggestionEngineContract, CloudEngineContractFixture);

}  // namespace
}  // namespace quillora
