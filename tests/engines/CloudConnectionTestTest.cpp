// The connection test over scripted operations, one row per outcome.

#include "engines/CloudSuggestionEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/SecureCredentialStore.h"
#include "engines/CloudEngineTesting.h"
#include "platform/URLError.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora {
namespace {

using foundation::Task;
using platform::URLError;
using platform::URLRequest;
using platform::URLSessionDataResult;
using Outcome = CloudConnectionTestResult::Outcome;
using Provider = CloudSuggestionProvider;
using testing::finish;
using testing::httpReply;
using testing::kTestKey;
using testing::ready;

constexpr double kRoundTrip = 0.812;

// Answers after kRoundTrip seconds of virtual time.
Task<URLSessionDataResult> answerLater(URLSessionDataResult reply)
{
    co_await foundation::sleepFor(kRoundTrip);
    co_return reply;
}

Task<URLSessionDataResult> failLater(std::exception_ptr error)
{
    co_await foundation::sleepFor(kRoundTrip);
    std::rethrow_exception(error);
}

TEST(CloudConnectionTest, OneResultPerOutcome)
{
    const std::string redactedRefusal =
        DiagnosticRedactor::redact(URLError(URLError::Code::cannotConnectToHost).localizedDescription());
    const struct {
        std::string_view label;
        Provider provider;
        std::optional<std::string> key;
        std::function<Task<URLSessionDataResult>()> send;
        Outcome outcome;
        std::optional<std::string> modelID;
        std::string message;
        bool hasLatency;
    } cases[] = {
        {"no key", Provider::openAI, std::nullopt, nullptr, Outcome::notConfigured, std::nullopt,
         "Save the OpenAI API key in the keyring before testing.", false},
        {"a blank key", Provider::anthropic, " \n ", nullptr, Outcome::notConfigured, std::nullopt,
         "Save the Anthropic API key in the keyring before testing.", false},
        {"cancelled", Provider::grok, std::string(kTestKey),
         [] { return failLater(std::make_exception_ptr(foundation::CancellationError())); }, Outcome::failure,
         "grok-4.3", "The Grok connection test was cancelled.", false},
        {"timed out", Provider::anthropic, std::string(kTestKey),
         [] { return failLater(std::make_exception_ptr(URLError(URLError::Code::timedOut))); }, Outcome::failure,
         "claude-3-5-haiku-20241022", "Anthropic connection test timed out. Try again later.", false},
        {"refused", Provider::openAI, std::string(kTestKey),
         [] { return failLater(std::make_exception_ptr(URLError(URLError::Code::cannotConnectToHost))); },
         Outcome::failure, "gpt-4.1-mini", redactedRefusal, false},
        {"not HTTP", Provider::openAI, std::string(kTestKey),
         [] {
             return answerLater(URLSessionDataResult{{}, {"data:", std::nullopt}});
         },
         Outcome::failure, "gpt-4.1-mini", "The OpenAI API returned a non-HTTP response.", true},
        {"status 401", Provider::openAI, std::string(kTestKey),
         [] { return answerLater(httpReply(401, R"({"error":{"message":"Incorrect API key provided"}})")); },
         Outcome::failure, "gpt-4.1-mini", "OpenAI returned 401: Check the saved OpenAI API key and model access.",
         true},
        {"status 503", Provider::anthropic, std::string(kTestKey), [] { return answerLater(httpReply(503, "")); },
         Outcome::failure, "claude-3-5-haiku-20241022",
         "Anthropic returned 503: The provider is temporarily unavailable.", true},
        {"a blank text", Provider::openAI, std::string(kTestKey),
         [] { return answerLater(httpReply(200, R"({"output_text":" \n\n "})")); }, Outcome::failure, "gpt-4.1-mini",
         "OpenAI responded, but Quillora could not read a text response.", true},
        {"an HTML page", Provider::grok, std::string(kTestKey),
         [] { return answerLater(httpReply(200, "<html><body>Welcome</body></html>")); }, Outcome::failure, "grok-4.3",
         "Grok responded, but Quillora could not read a text response.", true},
        {"no text on the paths", Provider::anthropic, std::string(kTestKey),
         [] { return answerLater(httpReply(200, R"({"output_text":"OK"})")); }, Outcome::failure,
         "claude-3-5-haiku-20241022", "Anthropic responded, but Quillora could not read a text response.", true},
        {"any text", Provider::grok, std::string(kTestKey),
         [] { return answerLater(httpReply(200, R"({"choices":[{"message":{"content":"Sure"}}]})")); },
         Outcome::success, "grok-4.3", "Grok responded with grok-4.3 in 812ms.", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        foundation::VirtualTimeExecutor executor;
        int modelIDLoads = 0;
        int sends = 0;
        const Task<CloudConnectionTestResult> test = CloudSuggestionEngine::testConnection(
            testCase.provider, [&](Provider) { return ready(testCase.key); },
            [&](Provider) {
                ++modelIDLoads;
                return ready(std::string(" \n"));
            },
            [&](URLRequest) {
                ++sends;
                return testCase.send();
            },
            [] { return foundation::WallTime::now(); });
        finish(executor, test);
        const CloudConnectionTestResult result = test.value();
        EXPECT_EQ(result.provider, testCase.provider);
        EXPECT_EQ(result.outcome, testCase.outcome);
        EXPECT_EQ(result.modelID, testCase.modelID);
        EXPECT_EQ(result.message, testCase.message);
        EXPECT_EQ(result.latency.has_value(), testCase.hasLatency);
        if (result.latency) {
            EXPECT_NEAR(*result.latency, kRoundTrip, 1e-6);
        }
        const bool configured = testCase.outcome != Outcome::notConfigured;
        EXPECT_EQ(modelIDLoads, configured ? 1 : 0);
        EXPECT_EQ(sends, configured ? 1 : 0);
    }
}

TEST(CloudConnectionTest, TheStoredModelIDIsUsedTrimmed)
{
    foundation::VirtualTimeExecutor executor;
    std::optional<URLRequest> sent;
    const Task<CloudConnectionTestResult> test = CloudSuggestionEngine::testConnection(
        Provider::openAI,
        [](Provider) { return ready(std::optional<std::string>(" " + std::string(kTestKey) + "\n")); },
        [](Provider) { return ready(std::string(" my-model ")); },
        [&](URLRequest request) {
            sent = request;
            return ready(httpReply(200, R"({"output_text":"OK"})"));
        },
        [] { return foundation::WallTime::now(); });
    finish(executor, test);
    EXPECT_EQ(test.value(), CloudConnectionTestResult::success(Provider::openAI, "my-model", 0.0));
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(testing::authenticatesWith(sent->allHTTPHeaderFields, false, kTestKey));
}

// A request session that answers every request at once with a scripted reply.
class AnsweringSession final : public platform::URLSession {
public:
    class AnsweredTask final : public platform::URLSessionTask {
    public:
        AnsweredTask(URLSessionDataResult reply, DataTaskCompletion completion)
            : reply_(std::move(reply)), completion_(std::move(completion))
        {
        }
        void resume() override { completion_(reply_.data, reply_.response, std::nullopt); }
        void cancel() override {}
        std::optional<platform::URLResponse> response() const override { return reply_.response; }

    private:
        URLSessionDataResult reply_;
        DataTaskCompletion completion_;
    };

    std::shared_ptr<platform::URLSessionTask> dataTask(URLRequest request, DataTaskCompletion completion) override
    {
        requests.push_back(std::move(request));
        return std::make_shared<AnsweredTask>(reply, std::move(completion));
    }
    std::shared_ptr<platform::URLSessionDownloadTask> downloadTask(const std::string&) override
    {
        throw std::logic_error("not a download session");
    }
    std::shared_ptr<platform::URLSessionDownloadTask> downloadTask(const platform::ResumeData&) override
    {
        throw std::logic_error("not a download session");
    }
    void finishTasksAndInvalidate() override {}
    std::filesystem::path transferDirectory() const override { return {}; }

    URLSessionDataResult reply = httpReply(200, R"({"output_text":"OK"})");
    std::vector<URLRequest> requests;
};

TEST(CloudConnectionTest, TheApplicationsFormUsesTheStoredKeyTheConfiguredModelAndTheSharedSession)
{
    foundation::VirtualTimeExecutor executor;
    platform::InMemoryKeychain keychain;
    platform::InMemoryUserDefaults defaults;
    const SecureCredentialStore credentials(keychain, defaults, [] { return std::optional<std::string>("device"); });
    AnsweringSession session;
    const platform::URLSession::Install install(session);
    const auto perform = [&] {
        const Task<CloudConnectionTestResult> test =
            CloudSuggestionEngine::performConnectionTestRequest(Provider::openAI, credentials, defaults);
        finish(executor, test);
        return test.value();
    };

    EXPECT_EQ(perform(), CloudConnectionTestResult::notConfigured(Provider::openAI));
    EXPECT_TRUE(session.requests.empty());

    const std::string savedKey = "\n" + std::string(kTestKey) + " ";
    ASSERT_TRUE(credentials.write(foundation::Bytes(savedKey.begin(), savedKey.end()), "cloud-openai"));
    defaults.set("cloud-openai-model-id", "gpt-custom");
    EXPECT_EQ(perform(), CloudConnectionTestResult::success(Provider::openAI, "gpt-custom", 0.0));
    ASSERT_EQ(session.requests.size(), 1u);
    EXPECT_EQ(session.requests[0].url, endpointURL(Provider::openAI));
    EXPECT_TRUE(testing::authenticatesWith(session.requests[0].allHTTPHeaderFields, false, kTestKey));
}

}  // namespace
}  // namespace quillora
