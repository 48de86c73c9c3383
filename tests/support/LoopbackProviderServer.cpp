#include "support/LoopbackProviderServer.h"

namespace quillora::testing {

using Json = nlohmann::json;

namespace {

constexpr std::string_view kJsonType = "application/json";

// The key a request carries, as a provider would quote it back.
std::string sentKey(const LoopbackHttpServer::Request& request)
{
    if (const std::optional<std::string> key = request.value("x-api-key")) {
        return *key;
    }
    const std::string authorization = request.value("Authorization").value_or("");
    return authorization.starts_with("Bearer ") ? authorization.substr(7) : authorization;
}

// Each provider's error body. xAI shares OpenAI's path and is told apart by its extra member.
std::string errorBody(const LoopbackHttpServer::Request& request, int status)
{
    const std::string key = sentKey(request);
    if (request.path == "/v1/messages") {
        return Json{
            {"type", "error"},
            {"error",
             {{"type", status == 401 ? "authentication_error" : "api_error"}, {"message", "invalid x-api-key " + key}}}}
            .dump();
    }
    const Json body = Json::parse(request.body, nullptr, false);
    if (body.is_object() && body.contains("search_parameters")) {
        return Json{{"code", "Client specified an invalid argument"},
                    {"error", "Incorrect API key provided: " + key + ". You can obtain an API key from the console."}}
            .dump();
    }
    return Json{{"error",
                 {{"message", "Incorrect API key provided: " + key + ". You can find your API key in your account."},
                  {"type", "invalid_request_error"},
                  {"param", nullptr},
                  {"code", "invalid_api_key"}}}}
        .dump();
}

LoopbackHttpServer::Reply jsonReply(int status, std::string body)
{
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.headerFields.push_back({"Content-Type", std::string(kJsonType)});
    reply.body = std::move(body);
    return reply;
}

// The URL with its scheme and authority replaced by `origin`.
std::string withOrigin(const std::string& url, const std::string& origin)
{
    const std::size_t authority = url.find("://");
    const std::size_t path = authority == std::string::npos ? std::string::npos : url.find('/', authority + 3);
    return origin + (path == std::string::npos ? "/" : url.substr(path));
}

}  // namespace

LoopbackProviderServer::LoopbackProviderServer()
{
    replyWithText("OK", TextShape::outputText);
    for (const char* path : {"/v1/responses", "/v1/messages"}) {
        http_.route("POST", path, [this](const LoopbackHttpServer::Request& request) { return answer(request); });
    }
}

LoopbackHttpServer::Reply LoopbackProviderServer::answer(const LoopbackHttpServer::Request& request) const
{
    std::lock_guard lock(mutex_);
    if (script_.errorStatus) {
        return jsonReply(*script_.errorStatus, errorBody(request, *script_.errorStatus));
    }
    return script_.reply;
}

void LoopbackProviderServer::replyWithText(std::string text, TextShape shape)
{
    switch (shape) {
    case TextShape::outputText: replyWithJson(Json{{"output_text", std::move(text)}}); break;
    case TextShape::outputContentText:
        replyWithJson(
            Json{{"output", Json::array({{{"type", "message"},
                                          {"content", Json::array({{{"type", "output_text"}, {"text", text}}})}}})}});
        break;
    case TextShape::choicesMessageContent:
        replyWithJson(
            Json{{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", std::move(text)}}}}})}});
        break;
    case TextShape::contentText:
        replyWithJson(Json{{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})}});
        break;
    }
}

void LoopbackProviderServer::replyWithJson(Json body)
{
    std::lock_guard lock(mutex_);
    script_ = {jsonReply(200, body.dump()), std::nullopt};
}

void LoopbackProviderServer::replyWithError(int status)
{
    std::lock_guard lock(mutex_);
    script_ = {{}, status};
}

void LoopbackProviderServer::replyWithBody(std::string body, std::string contentType)
{
    LoopbackHttpServer::Reply reply;
    reply.headerFields.push_back({"Content-Type", std::move(contentType)});
    reply.body = std::move(body);
    std::lock_guard lock(mutex_);
    script_ = {std::move(reply), std::nullopt};
}

void LoopbackProviderServer::stall()
{
    std::lock_guard lock(mutex_);
    script_.reply.delivery.holdBeforeHeaders = true;
}

void LoopbackProviderServer::cutConnection()
{
    LoopbackHttpServer::Reply reply = jsonReply(200, Json{{"output_text", std::string(4096, 'x')}}.dump());
    reply.delivery.cutAfter = 16;
    std::lock_guard lock(mutex_);
    script_ = {std::move(reply), std::nullopt};
}

std::vector<LoopbackProviderServer::ReceivedRequest> LoopbackProviderServer::requests() const
{
    std::vector<ReceivedRequest> received;
    for (LoopbackHttpServer::Request& request : http_.requests()) {
        Json parsed = Json::parse(request.body, nullptr, false);
        received.push_back({std::move(request.method), std::move(request.path), std::move(request.headerFields),
                            std::move(request.body),
                            parsed.is_discarded() ? std::nullopt : std::optional<Json>(std::move(parsed))});
    }
    return received;
}

std::vector<platform::URLRequest> LoopbackProviderServer::builtRequests() const
{
    std::lock_guard lock(mutex_);
    return built_;
}

CloudSuggestionEngine::RequestSender LoopbackProviderServer::sender(platform::URLSession& session)
{
    return sender(session, true);
}

CloudSuggestionEngine::RequestSender LoopbackProviderServer::refusedSender(platform::URLSession& session)
{
    return sender(session, false);
}

CloudSuggestionEngine::RequestSender LoopbackProviderServer::sender(platform::URLSession& session, bool reachable)
{
    const std::string origin = reachable ? http_.url("") : http_.unreachableURL("");
    return [this, &session, origin](platform::URLRequest request) {
        {
            std::lock_guard lock(mutex_);
            built_.push_back(request);
        }
        request.url = withOrigin(request.url, origin);
        return session.data(std::move(request));
    };
}

}  // namespace quillora::testing
