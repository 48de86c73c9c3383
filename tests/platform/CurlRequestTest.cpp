#include "HttpClientTesting.h"

#include "foundation/Task.h"
#include "platform/SharedService.h"
#include "platform/linux/CurlErrorMapping.h"
#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

namespace quillora::platform::httptesting {
namespace {

using Reply = quillora::testing::LoopbackHttpServer::Reply;
using Code = URLError::Code;

struct RequestOutcome {
    std::optional<URLSessionDataResult> result;
    std::optional<URLError> error;
    std::thread::id resumedOn;
};

foundation::Task<RequestOutcome> send(URLSession& session, URLRequest request)
{
    RequestOutcome outcome;
    try {
        outcome.result = co_await session.data(std::move(request));
    } catch (const URLError& error) {
        outcome.error = error;
    }
    outcome.resumedOn = std::this_thread::get_id();
    co_return outcome;
}

class CurlRequestTest : public HttpClientTest {
protected:
    RequestOutcome sendAndWait(URLRequest request, double ceiling = kGenerousCeiling)
    {
        const std::shared_ptr<CurlURLSession> session = CurlURLSession::make(options(ceiling));
        foundation::Task<RequestOutcome> task = send(*session, std::move(request));
        EXPECT_TRUE(executor_.runUntil([&] { return task.isFinished(); }, 20.0));
        return task.value();
    }
    URLRequest request(std::string_view path) const
    {
        URLRequest request;
        request.url = server_.url(path);
        return request;
    }
};

TEST_F(CurlRequestTest, MethodPathQueryFieldsAndBodyArriveAsBuilt)
{
    struct Case {
        std::string method;
        std::string pathAndQuery;
        HTTPHeaderFields fields;
        std::string body;
    };
    const Case cases[] = {
        {"GET",
         "/v1/models?limit=2&after=a%20b",
         {{"Authorization", "Bearer sk-test"}, {"Accept", "application/json"}},
         ""},
        {"POST",
         "/v1/messages",
         {{"Content-Type", "application/json"}, {"x-api-key", "key-1"}, {"anthropic-version", "2023-06-01"}},
         R"({"model":"m","max_tokens":4})"},
        {"PUT", "/items/7", {{"Content-Type", "text/plain"}, {"If-Match", "\"v2\""}}, std::string(5000, 'b')},
        {"DELETE", "/items/7?force=1", {}, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.method + " " + testCase.pathAndQuery);
        URLRequest built = request(testCase.pathAndQuery);
        built.httpMethod = testCase.method;
        built.allHTTPHeaderFields = testCase.fields;
        built.httpBody = foundation::utf8Bytes(testCase.body);
        const RequestOutcome outcome = sendAndWait(built);
        ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();

        const auto received = server_.requests().back();
        const size_t mark = testCase.pathAndQuery.find('?');
        EXPECT_EQ(received.method, testCase.method);
        EXPECT_EQ(received.path, testCase.pathAndQuery.substr(0, mark));
        EXPECT_EQ(received.query, mark == std::string::npos ? "" : testCase.pathAndQuery.substr(mark + 1));
        for (const HTTPHeaderField& field : testCase.fields) {
            EXPECT_EQ(received.value(field.name), field.value) << field.name;
        }
        EXPECT_FALSE(received.value("Expect")) << "a body is sent without waiting for 100 Continue";
        EXPECT_EQ(received.body, testCase.body);
    }
}

TEST_F(CurlRequestTest, EveryStatusIsAnAnswerAndRedirectsAreNotFollowed)
{
    struct Case {
        int status;
        std::string body;
        HTTPHeaderFields fields;
    };
    const Case cases[] = {
        {200, R"({"output_text":"Hello"})", {{"X-Request-Id", "r1"}}},
        {401, R"({"error":{"message":"bad key"}})", {}},
        {429, "slow down", {{"Retry-After", "3"}}},
        {500, "", {}},
        {302, "moved", {{"Location", "/elsewhere"}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.status);
        server_.route("GET", "/answer", Reply{testCase.status, testCase.fields, testCase.body, {}, {}});
        const RequestOutcome outcome = sendAndWait(request("/answer"));
        ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
        ASSERT_TRUE(outcome.result->response.http);
        const HTTPURLResponse& http = *outcome.result->response.http;
        EXPECT_EQ(http.statusCode, testCase.status);
        EXPECT_EQ(outcome.result->response.url, server_.url("/answer"));
        EXPECT_EQ(std::string(outcome.result->data.begin(), outcome.result->data.end()), testCase.body);
        for (const HTTPHeaderField& field : testCase.fields) {
            EXPECT_EQ(http.value(field.name), field.value);
        }
    }
    EXPECT_TRUE(server_.requests("/elsewhere").empty());
}

TEST_F(CurlRequestTest, ResumesOnTheMainExecutorAndWritesNothingOfTheExchange)
{
    server_.route("POST", "/v1/responses",
                  Reply{200, {{"Set-Cookie", "session=cookie-value"}}, "reply-body-text", {}, {}});
    URLRequest built = request("/v1/responses?token=query-secret");
    built.httpMethod = "POST";
    built.setValue("Bearer sk-secret-key", "Authorization");
    built.httpBody = foundation::utf8Bytes("request-body-text");

    quillora::testing::DebugOutputCapture output;  // debug lines switched on and collected
    ::testing::internal::CaptureStderr();
    const RequestOutcome outcome = sendAndWait(built);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = output.takeLines();
    lines.push_back(errors);

    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.resumedOn, std::this_thread::get_id());
    for (const std::string& line : lines) {
        for (const char* secret :
             {"sk-secret-key", "query-secret", "request-body-text", "reply-body-text", "cookie-value"}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST_F(CurlRequestTest, TransportFailuresGiveTheirCodes)
{
    server_.route("GET", "/cut", Reply{200, {}, std::string(64 * 1024, 'c'), {}, {.cutAfter = 1000}});
    server_.route("GET", "/held", Reply{200, {}, "late", {}, {.holdBeforeHeaders = true}});
    server_.route("GET", "/stalled", Reply{200, {}, std::string(8000, 's'), {}, {.pauseAfter = 3000}});
    struct Case {
        const char* name;
        std::string url;
        Code expected;
        // Only the stalls wait for the capped time-out; the rest must fail on their own.
        double ceiling = kGenerousCeiling;
    };
    const std::string https = "https://127.0.0.1:" + std::to_string(server_.port()) + "/";
    const Case cases[] = {
        {"nothing listens", server_.unreachableURL("/"), Code::cannotConnectToHost},
        {"connection cut in the body", server_.url("/cut"), Code::networkConnectionLost},
        {"stall before the header fields", server_.url("/held"), Code::timedOut, kTestCeiling},
        {"stall in the body", server_.url("/stalled"), Code::timedOut, kTestCeiling},
        {"HTTPS to a plain server", https, Code::secureConnectionFailed},
        {"unsupported scheme", "ftp://127.0.0.1/file", Code::unsupportedURL},
        {"malformed address", "http://[::1/", Code::badURL},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        URLRequest built;
        built.url = testCase.url;
        built.timeoutInterval = 8.0;
        const RequestOutcome outcome = sendAndWait(built, testCase.ceiling);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), testCase.expected) << outcome.error->localizedDescription();
        server_.release();
    }
}

TEST_F(CurlRequestTest, CancellingTheAwaitingTaskCancelsTheTransfer)
{
    server_.route("GET", "/held", Reply{200, {}, "late", {}, {.holdBeforeHeaders = true}});
    const std::shared_ptr<CurlURLSession> session = CurlURLSession::make(options());
    foundation::Task<RequestOutcome> task = send(*session, request("/held"));
    ASSERT_TRUE(executor_.runUntil([&] { return !server_.requests("/held").empty(); }, 20.0));
    task.cancel();
    ASSERT_TRUE(executor_.runUntil([&] { return task.isFinished(); }, 20.0));
    ASSERT_TRUE(task.value().error);
    EXPECT_EQ(task.value().error->code(), Code::cancelled);
}

TEST_F(CurlRequestTest, HeaderFieldsThatWouldSplitTheRequestAreRefused)
{
    URLRequest built = request("/anything");
    built.setValue("key\r\nX-Injected: yes", "Authorization");
    const RequestOutcome outcome = sendAndWait(built);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), Code::badURL);
    EXPECT_TRUE(server_.requests().empty());
}

TEST(CurlErrorMappingTest, LibcurlResultsMapToURLLoadingCodes)
{
    const std::pair<CURLcode, Code> cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, Code::cannotFindHost},
        {CURLE_COULDNT_CONNECT, Code::cannotConnectToHost},
        {CURLE_SEND_ERROR, Code::networkConnectionLost},
        {CURLE_RECV_ERROR, Code::networkConnectionLost},
        {CURLE_PARTIAL_FILE, Code::networkConnectionLost},
        {CURLE_GOT_NOTHING, Code::networkConnectionLost},
        {CURLE_OPERATION_TIMEDOUT, Code::timedOut},
        {CURLE_SSL_CONNECT_ERROR, Code::secureConnectionFailed},
        {CURLE_PEER_FAILED_VERIFICATION, Code::secureConnectionFailed},
        {CURLE_SSL_CACERT_BADFILE, Code::secureConnectionFailed},
        {CURLE_UNSUPPORTED_PROTOCOL, Code::unsupportedURL},
        {CURLE_URL_MALFORMAT, Code::badURL},
        {CURLE_TOO_MANY_REDIRECTS, Code::httpTooManyRedirects},
        {CURLE_WRITE_ERROR, Code::cannotWriteToFile},
        {CURLE_ABORTED_BY_CALLBACK, Code::cancelled},
        {CURLE_OUT_OF_MEMORY, Code::unknown},
        {CURLE_HTTP_RETURNED_ERROR, Code::unknown},
    };
    for (const auto& [result, code] : cases) {
        EXPECT_EQ(urlErrorCode(result), code) << curl_easy_strerror(result);
    }
}

TEST(URLErrorTest, DescriptionsAreFixedAndAFileFailureNamesItsCause)
{
    EXPECT_EQ(URLError(Code::timedOut).localizedDescription(), "The request timed out.");
    EXPECT_EQ(URLError(static_cast<Code>(-1234)).localizedDescription(), "An unknown network error occurred.");
    const URLError full(Code::cannotWriteToFile, "No space left on device");
    EXPECT_EQ(full.localizedDescription(), "The downloaded file could not be written: No space left on device.");
    EXPECT_STREQ(full.what(), full.localizedDescription().c_str());
    EXPECT_TRUE(full.downloadTaskResumeData().empty());
}

}  // namespace
}  // namespace quillora::platform::httptesting
