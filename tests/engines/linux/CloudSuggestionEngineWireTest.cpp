// The hosted engine and the connection test on the wire: requests built by the engine, sent
// by the libcurl client to the loopback provider server, which checks them and answers in each
// provider's shapes and failures.

#include "engines/CloudSuggestionEngine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "engines/CloudEngineTesting.h"
#include "foundation/JsonDecoding.h"
#include "platform/URLError.h"
#include "platform/linux/CurlURLSession.h"
#include "prompting/InstructionPrompts.h"
#include "support/LoopbackProviderServer.h"

namespace quillora {

// The engine keeps the contract in test_engines; this program links the suite's helpers only.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SuggestionEngineContract);

namespace {

using foundation::Json;
using foundation::Task;
using platform::URLError;
using Provider = CloudSuggestionProvider;
using Server = testing::LoopbackProviderServer;
using Shape = Server::TextShape;
using testing::clientError;
using testing::cloudRequest;
using testing::finish;
using testing::kTestKey;
using testing::ready;

// Where a test waits for the client's time-out on purpose (real time, a quarter second).
constexpr double kTestCeiling = 0.25;

class CloudWireTest : public ::testing::Test {
protected:
    void useSession(double ceiling)
    {
        platform::CurlURLSessionOptions options;
        options.transferDirectory = ::testing::TempDir();
        options.timeoutCeiling = ceiling;
        session_ = platform::CurlURLSession::make(options);
    }

    CloudSuggestionEngine engine(Provider provider, bool reachable = true)
    {
        return CloudSuggestionEngine(
            provider, [key = key_](Provider) { return ready(std::optional<std::string>(key)); },
            [modelID = modelID_](Provider) { return ready(modelID); },
            reachable ? server_.sender(*session_) : server_.refusedSender(*session_));
    }
    Task<SuggestionResult> generate(Provider provider, SuggestionRequest request = cloudRequest(),
                                    bool reachable = true)
    {
        Task<SuggestionResult> call = engine(provider, reachable).generate(std::move(request));
        finish(executor_, call);
        return call;
    }
    Task<CloudConnectionTestResult> testConnection(Provider provider)
    {
        Task<CloudConnectionTestResult> test = CloudSuggestionEngine::testConnection(
            provider, [key = key_](Provider) { return ready(std::optional<std::string>(key)); },
            [modelID = modelID_](Provider) { return ready(modelID); }, server_.sender(*session_),
            [] { return foundation::WallTime::now(); });
        finish(executor_, test);
        return test;
    }

    foundation::VirtualTimeExecutor executor_;
    Server server_;
    std::shared_ptr<platform::CurlURLSession> session_;
    // Sent trimmed.
    std::string key_ = " " + std::string(kTestKey) + " \n";
    std::string modelID_;

    void SetUp() override { useSession(10.0); }
};

TEST_F(CloudWireTest, EachProvidersRequest)
{
    const SuggestionRequest request = cloudRequest();
    const struct {
        Provider provider;
        std::string_view path;
        std::vector<std::string> members;
    } cases[] = {
        {Provider::openAI,
         "/v1/responses",
         {"input", "instructions", "max_output_tokens", "model", "store", "temperature"}},
        {Provider::grok,
         "/v1/responses",
         {"input", "instructions", "max_output_tokens", "model", "reasoning", "search_parameters", "store",
          "temperature"}},
        {Provider::anthropic, "/v1/messages", {"max_tokens", "messages", "model", "system", "temperature"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(toRawValue(testCase.provider));
        const std::size_t before = server_.requests().size();
        modelID_ = "model-" + std::string(toRawValue(testCase.provider));
        server_.replyWithText("world",
                              testCase.provider == Provider::anthropic ? Shape::contentText : Shape::outputText);
        ASSERT_NO_THROW(generate(testCase.provider, request).value());

        const std::vector<Server::ReceivedRequest> received = server_.requests();
        ASSERT_EQ(received.size(), before + 1);
        const Server::ReceivedRequest& sent = received.back();
        const bool messages = testCase.provider == Provider::anthropic;
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, testCase.path);
        EXPECT_EQ(sent.value("Content-Type"), "application/json");
        EXPECT_TRUE(testing::authenticatesWith(sent.headerFields, messages, kTestKey));
        ASSERT_TRUE(sent.json.has_value()) << "the body is not JSON";
        const Json& body = *sent.json;
        std::vector<std::string> members;
        for (const auto& [member, value] : body.items()) {
            members.push_back(member);
        }
        EXPECT_EQ(members, testCase.members);
        EXPECT_EQ(body.at("model"), modelID_);
        EXPECT_TRUE(body.at("temperature").is_number_float());
        EXPECT_DOUBLE_EQ(body.at("temperature").get<double>(), request.temperature);
        const Json& tokenLimit = body.at(messages ? "max_tokens" : "max_output_tokens");
        EXPECT_TRUE(tokenLimit.is_number_integer());
        EXPECT_EQ(tokenLimit, request.maxPredictionTokens);
        EXPECT_EQ(body.at(messages ? "system" : "instructions"), instructionSystemPrompt(request));
        if (messages) {
            ASSERT_EQ(body.at("messages").size(), 1u);
            EXPECT_EQ(body.at("messages")[0], (Json{{"role", "user"}, {"content", instructionUserPrompt(request)}}));
        } else {
            EXPECT_EQ(body.at("input"), instructionUserPrompt(request));
            EXPECT_EQ(body.at("store"), false);
        }
        if (testCase.provider == Provider::grok) {
            EXPECT_EQ(body.at("reasoning"), (Json{{"effort", "none"}}));
            EXPECT_EQ(body.at("search_parameters"), (Json{{"mode", "off"}}));
        }
        EXPECT_FALSE(body.contains("stream"));

        const platform::URLRequest built = server_.builtRequests().back();
        EXPECT_EQ(built.url, endpointURL(testCase.provider));
        EXPECT_EQ(built.timeoutInterval, 8.0);
        EXPECT_EQ(built.cachePolicy, platform::URLRequestCachePolicy::useProtocolCachePolicy);
    }
}

TEST_F(CloudWireTest, TheTokenLimitIsAnIntegerOfAtLeastOne)
{
    const struct {
        std::int64_t requested;
        std::int64_t sent;
    } cases[] = {{0, 1}, {-3, 1}, {7, 7}};
    for (const Provider provider : {Provider::openAI, Provider::anthropic}) {
        server_.replyWithText("world", provider == Provider::anthropic ? Shape::contentText : Shape::outputText);
        for (const auto& testCase : cases) {
            SuggestionRequest request = cloudRequest();
            request.maxPredictionTokens = testCase.requested;
            ASSERT_NO_THROW(generate(provider, request).value());
            const Json limit = server_.requests().back().json->at(
                provider == Provider::anthropic ? "max_tokens" : "max_output_tokens");
            EXPECT_TRUE(limit.is_number_integer()) << limit.dump();
            EXPECT_EQ(limit, testCase.sent);
        }
    }
}

TEST_F(CloudWireTest, ABlankModelIDSendsTheDefault)
{
    modelID_ = " \n ";
    server_.replyWithText("world", Shape::contentText);
    ASSERT_NO_THROW(generate(Provider::anthropic).value());
    EXPECT_EQ(server_.requests().back().json->at("model"), "claude-3-5-haiku-20241022");
}

TEST_F(CloudWireTest, EachReplyShape)
{
    const struct {
        Provider provider;
        Shape shape;
    } cases[] = {
        {Provider::openAI, Shape::outputText},      {Provider::openAI, Shape::outputContentText},
        {Provider::grok, Shape::outputContentText}, {Provider::grok, Shape::choicesMessageContent},
        {Provider::anthropic, Shape::contentText},
    };
    for (const auto& testCase : cases) {
        server_.replyWithText(" to you tomorrow.", testCase.shape);
        const Task<SuggestionResult> call = generate(testCase.provider);
        ASSERT_NO_THROW(call.value());
        EXPECT_EQ(call.value().rawText, " to you tomorrow.");
        EXPECT_EQ(call.value().generation, 42u);
    }
}

TEST_F(CloudWireTest, AnErrorStatusIsReportedWithoutReadingTheBody)
{
    for (const Provider provider : allCases<Provider>) {
        for (const int status : {400, 401, 403, 404, 408, 409, 429, 500, 503, 504}) {
            SCOPED_TRACE(std::string(toRawValue(provider)) + " " + std::to_string(status));
            server_.replyWithError(status);
            const std::size_t before = server_.requests().size();
            const std::optional<SuggestionClientError> error = clientError(generate(provider));
            EXPECT_EQ(error, SuggestionClientError::generationFailed(
                                 std::string(displayName(provider)) + " API returned " + std::to_string(status) + ": " +
                                 messageForHTTPStatus(provider, status) + " Local suggestions remain available."));
            // No retry.
            EXPECT_EQ(server_.requests().size(), before + 1);
        }
    }
}

TEST_F(CloudWireTest, ABodyThatCannotBeReadFailsWithTheParsersRedactedDescription)
{
    const struct {
        std::string_view body;
        std::string_view contentType;
    } cases[] = {
        {"<!DOCTYPE html><html><head><title>502</title></head><body>Bad gateway</body></html>", "text/html"},
        {R"({"output":[{"content":[{"text":"wor)", "application/json"},
        {R"("world")", "application/json"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.body);
        server_.replyWithBody(std::string(testCase.body), std::string(testCase.contentType));
        std::string description;
        try {
            CloudSuggestionEngine::parseReply(foundation::Bytes(testCase.body.begin(), testCase.body.end()));
        } catch (const std::exception& error) {
            description = error.what();
        }
        ASSERT_FALSE(description.empty());
        EXPECT_EQ(clientError(generate(Provider::openAI)),
                  SuggestionClientError::generationFailed(DiagnosticRedactor::redact(description)));
    }
    server_.replyWithJson(Json{{"id", "resp_1"}, {"output", Json::array()}});
    EXPECT_EQ(clientError(generate(Provider::openAI)),
              SuggestionClientError::generationFailed("Quillora could not read text from the OpenAI response."));
}

TEST_F(CloudWireTest, TransferFailures)
{
    const auto redacted = [](URLError::Code code) {
        return SuggestionClientError::generationFailed(
            DiagnosticRedactor::redact(URLError(code).localizedDescription()));
    };
    EXPECT_EQ(clientError(generate(Provider::openAI, cloudRequest(), false)),
              redacted(URLError::Code::cannotConnectToHost));

    server_.cutConnection();
    EXPECT_EQ(clientError(generate(Provider::grok)), redacted(URLError::Code::networkConnectionLost));

    server_.stall();
    useSession(kTestCeiling);
    EXPECT_EQ(clientError(generate(Provider::anthropic)),
              SuggestionClientError::generationFailed("Anthropic timed out. Try again or switch to a local engine."));
}

TEST_F(CloudWireTest, ATaskCancelledDuringTheTransferReportsTheCancelledTransfer)
{
    server_.stall();
    const Task<SuggestionResult> call = engine(Provider::openAI).generate(cloudRequest());
    ASSERT_TRUE(executor_.runUntil([&] { return !server_.requests().empty(); }, 20.0));
    call.cancel();
    finish(executor_, call);
    EXPECT_EQ(clientError(call), SuggestionClientError::generationFailed(DiagnosticRedactor::redact(
                                     URLError(URLError::Code::cancelled).localizedDescription())));
}

// --- The connection test ----------------------------------------------------------------------

TEST_F(CloudWireTest, TheConnectionTestRequests)
{
    const struct {
        Provider provider;
        Json body;
    } cases[] = {
        {Provider::openAI, Json{{"model", "gpt-4.1-mini"},
                                {"instructions", "Quillora connection test. Return only OK."},
                                {"input", "Reply with OK."},
                                {"temperature", 0},
                                {"max_output_tokens", 4},
                                {"store", false}}},
        {Provider::grok, Json{{"model", "grok-4.3"},
                              {"instructions", "Quillora connection test. Return only OK."},
                              {"input", "Reply with OK."},
                              {"temperature", 0},
                              {"max_output_tokens", 4},
                              {"store", false},
                              {"reasoning", {{"effort", "none"}}},
                              {"search_parameters", {{"mode", "off"}}}}},
        {Provider::anthropic, Json{{"model", "claude-3-5-haiku-20241022"},
                                   {"system", "Quillora connection test. Return only OK."},
                                   {"messages", Json::array({{{"role", "user"}, {"content", "Reply with OK."}}})},
                                   {"max_tokens", 4},
                                   {"temperature", 0}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(toRawValue(testCase.provider));
        server_.replyWithText("OK", testCase.provider == Provider::anthropic ? Shape::contentText
                                                                             : Shape::choicesMessageContent);
        const CloudConnectionTestResult result = testConnection(testCase.provider).value();
        EXPECT_EQ(result.outcome, testCase.provider == Provider::openAI ? CloudConnectionTestResult::Outcome::failure
                                                                        : CloudConnectionTestResult::Outcome::success)
            << result.message;
        const Server::ReceivedRequest sent = server_.requests().back();
        EXPECT_EQ(sent.path, endpointPath(testCase.provider));
        EXPECT_EQ(sent.value("Content-Type"), "application/json");
        EXPECT_TRUE(testing::authenticatesWith(sent.headerFields, testCase.provider == Provider::anthropic, kTestKey));
        ASSERT_TRUE(sent.json.has_value());
        EXPECT_EQ(*sent.json, testCase.body);
        EXPECT_TRUE(sent.json->at("temperature").is_number_integer());
        EXPECT_EQ(server_.builtRequests().back().timeoutInterval, 8.0);
    }
}

TEST_F(CloudWireTest, ConnectionTestFailures)
{
    server_.replyWithError(401);
    EXPECT_EQ(testConnection(Provider::openAI).value().message,
              "OpenAI returned 401: Check the saved OpenAI API key and model access.");

    server_.replyWithBody("<html><body>Service moved</body></html>", "text/html");
    EXPECT_EQ(testConnection(Provider::anthropic).value().message,
              "Anthropic responded, but Quillora could not read a text response.");

    server_.stall();
    useSession(kTestCeiling);
    EXPECT_EQ(testConnection(Provider::grok).value(),
              CloudConnectionTestResult::failure(Provider::grok, "grok-4.3",
                                                 "Grok connection test timed out. Try again later.", std::nullopt));
}

}  // namespace
}  // namespace quillora
