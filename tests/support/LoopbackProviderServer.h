#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/CloudSuggestionEngine.h"
#include "platform/HTTPHeaderField.h"
#include "platform/URLRequest.h"
#include "platform/URLSession.h"
#include "support/LoopbackHttpServer.h"

namespace quillora::testing {

// A hosted provider on the loopback interface, for the tests of the hosted engine: it takes
// POST "/v1/responses" (OpenAI and xAI) and "/v1/messages" (Anthropic), records each request
// with its body parsed, and answers as the test scripted, in the providers' own shapes.
//
// The engine builds "https://<API host>/v1/...": the server's sender records the request as
// the engine built it, swaps its scheme and authority for the server's, and sends it through a
// real session (the test's libcurl session, with its time-out ceiling).
class LoopbackProviderServer {
public:
    // Where a reply carries its text.
    enum class TextShape {
        // {"output_text": text}
        outputText,
        // {"output": [{"type": "message", "content": [{"type": "output_text", "text": text}]}]}
        outputContentText,
        // xAI's {"choices": [{"message": {"role": "assistant", "content": text}}]}
        choicesMessageContent,
        // Anthropic's {"content": [{"type": "text", "text": text}]}
        contentText,
    };

    struct ReceivedRequest {
        std::string method;
        std::string path;
        platform::HTTPHeaderFields headerFields;
        std::string body;
        // The body parsed; none when it is not JSON.
        std::optional<nlohmann::json> json;

        std::optional<std::string> value(std::string_view field) const
        {
            return platform::headerValue(headerFields, field);
        }
    };

    LoopbackProviderServer();
    LoopbackProviderServer(const LoopbackProviderServer&) = delete;
    LoopbackProviderServer& operator=(const LoopbackProviderServer&) = delete;

    // Every reply from now on; by default a 200 with {"output_text": "OK"}.
    void replyWithText(std::string text, TextShape shape);
    void replyWithJson(nlohmann::json body);
    // The status with the provider's own error body, which quotes the API key it was sent.
    void replyWithError(int status);
    // A 200 whose body is sent as it is (an HTML page, truncated JSON).
    void replyWithBody(std::string body, std::string contentType);
    // Holds every answer before its status line until the server is destroyed.
    void stall();
    // Announces a body and closes the connection after a few bytes of it.
    void cutConnection();

    std::vector<ReceivedRequest> requests() const;
    // The requests as the engine built them, before the sender changed their URL.
    std::vector<platform::URLRequest> builtRequests() const;

    // Sends to this server through `session`, which must outlive the sender.
    CloudSuggestionEngine::RequestSender sender(platform::URLSession& session);
    // Sends to an address where nothing listens.
    CloudSuggestionEngine::RequestSender refusedSender(platform::URLSession& session);

private:
    CloudSuggestionEngine::RequestSender sender(platform::URLSession& session, bool reachable);
    LoopbackHttpServer::Reply answer(const LoopbackHttpServer::Request& request) const;

    struct Script {
        LoopbackHttpServer::Reply reply;
        // Answers with the provider's error body for this status.
        std::optional<int> errorStatus;
    };

    mutable std::mutex mutex_;
    Script script_;
    std::vector<platform::URLRequest> built_;
    LoopbackHttpServer http_;
};

}  // namespace quillora::testing
