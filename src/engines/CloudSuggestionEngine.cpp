#include "engines/CloudSuggestionEngine.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "core/KeyringAccess.h"
#include "core/SecureCredentialStore.h"
#include "core/SuggestionClientError.h"
#include "foundation/CancellationToken.h"
#include "foundation/JsonDecoding.h"
#include "foundation/Text.h"
#include "foundation/WorkQueue.h"
#include "output/ModelOutputSanitizer.h"
#include "platform/URLError.h"
#include "platform/UserDefaults.h"
#include "prompting/InstructionPrompts.h"

namespace quillora {

using foundation::Bytes;
using foundation::Task;
using foundation::WallTime;
using Json = nlohmann::json;
// Built in insertion order; the order of members carries no meaning to the providers.
using RequestBody = nlohmann::ordered_json;

namespace {

constexpr std::string_view kAnthropicVersion = "2023-06-01";
constexpr std::string_view kConnectionTestInstructions = "Quillora connection test. Return only OK.";
constexpr std::string_view kConnectionTestInput = "Reply with OK.";
constexpr std::int64_t kConnectionTestTokenLimit = 4;

constexpr std::string_view kResponsesTextPath[] = {"output", "content", "text"};
constexpr std::string_view kGrokChoicesPath[] = {"choices", "message", "content"};
constexpr std::string_view kMessagesTextPath[] = {"content", "text"};

std::string name(CloudSuggestionProvider provider) { return std::string(displayName(provider)); }

// The request family's body. The temperature is a number for suggestions and the integer 0 for
// connection tests, so it comes as a JSON value.
RequestBody requestBody(CloudSuggestionProvider provider, std::string_view modelID, std::string_view system,
                        std::string_view user, RequestBody temperature, std::int64_t tokenLimit)
{
    RequestBody body = RequestBody::object();
    body["model"] = modelID;
    if (requestFamily(provider) == CloudRequestFamily::messages) {
        body["system"] = system;
        body["messages"] = RequestBody::array({RequestBody{{"role", "user"}, {"content", user}}});
        body["max_tokens"] = tokenLimit;
        body["temperature"] = std::move(temperature);
        return body;
    }
    body["instructions"] = system;
    body["input"] = user;
    body["temperature"] = std::move(temperature);
    body["max_output_tokens"] = tokenLimit;
    body["store"] = false;
    if (provider == CloudSuggestionProvider::grok) {
        body["reasoning"] = RequestBody{{"effort", "none"}};
        body["search_parameters"] = RequestBody{{"mode", "off"}};
    }
    return body;
}

platform::URLRequest requestWithBody(CloudSuggestionProvider provider, std::string_view apiKey, const RequestBody& body)
{
    // Throws for text that is not UTF-8.
    const std::string text = body.dump();
    platform::URLRequest request;
    request.url = endpointURL(provider);
    request.httpMethod = "POST";
    request.timeoutInterval = CloudSuggestionEngine::requestTimeoutInterval;
    request.setValue("application/json", "Content-Type");
    if (requestFamily(provider) == CloudRequestFamily::messages) {
        request.setValue(std::string(apiKey), "x-api-key");
        request.setValue(std::string(kAnthropicVersion), "anthropic-version");
    } else {
        request.setValue("Bearer " + std::string(apiKey), "Authorization");
    }
    request.httpBody = Bytes(text.begin(), text.end());
    return request;
}

// What an error says of itself.
std::string localizedDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::URLError& urlError) {
        return urlError.localizedDescription();
    } catch (const SuggestionClientError& clientError) {
        return clientError.message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "The operation couldn't be completed.";
    }
}

bool isTimeOut(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::URLError& urlError) {
        return urlError.code() == platform::URLError::Code::timedOut;
    } catch (...) {
        return false;
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const foundation::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The error generate() throws for whatever ended its work.
SuggestionClientError suggestionError(CloudSuggestionProvider provider, const std::exception_ptr& error)
{
    if (isCancellation(error)) {
        return SuggestionClientError::cancelled();
    }
    if (isTimeOut(error)) {
        return SuggestionClientError::generationFailed(name(provider) +
                                                       " timed out. Try again or switch to a local engine.");
    }
    try {
        std::rethrow_exception(error);
    } catch (const SuggestionClientError& clientError) {
        return clientError;
    } catch (...) {
        // A parser's description can quote the reply, and a transfer's the URL.
        return SuggestionClientError::generationFailed(DiagnosticRedactor::redact(localizedDescription(error)));
    }
}

Task<SuggestionResult> generateWith(CloudSuggestionProvider provider, CloudSuggestionEngine::KeyLoader keyLoader,
                                    CloudSuggestionEngine::ModelIDLoader modelIDLoader,
                                    CloudSuggestionEngine::RequestSender requestSender, SuggestionRequest request)
{
    try {
        const std::string apiKey = foundation::text::trim((co_await keyLoader(provider)).value_or(""));
        if (apiKey.empty()) {
            throw SuggestionClientError::unavailable(name(provider) +
                                                     " Cloud is selected, but no API key is saved in the keyring.");
        }
        const WallTime start = WallTime::now();
        foundation::checkCancellation();
        const std::string modelID = resolvedModelID(provider, co_await modelIDLoader(provider));
        platform::URLRequest urlRequest = CloudSuggestionEngine::makeRequest(provider, apiKey, modelID, request);
        const platform::URLSessionDataResult reply = co_await requestSender(std::move(urlRequest));
        // A reply that arrives for a superseded request is dropped.
        foundation::checkCancellation();
        if (!reply.response.http) {
            throw SuggestionClientError::generationFailed("The " + name(provider) +
                                                          " API returned a non-HTTP response.");
        }
        // The body of an error is never read: providers echo parts of the request (the key
        // among them) in it.
        const int status = reply.response.http->statusCode;
        if (status < 200 || status > 299) {
            throw SuggestionClientError::generationFailed(name(provider) + " API returned " + std::to_string(status) +
                                                          ": " + messageForHTTPStatus(provider, status) +
                                                          " Local suggestions remain available.");
        }
        const std::optional<std::string> text =
            CloudSuggestionEngine::replyText(provider, CloudSuggestionEngine::parseReply(reply.data));
        if (!text) {
            throw SuggestionClientError::generationFailed("Quillora could not read text from the " + name(provider) +
                                                          " response.");
        }
        const SanitizedCompletion cleaned = sanitizedCompletion(*text, request, {instructionUserPrompt(request)});
        co_return SuggestionResult{
            .generation = request.generation,
            .rawText = *text,
            .text = cleaned.text,
            .suppressionReason = cleaned.reason,
            .latency = WallTime::now() - start,
        };
    } catch (...) {
        throw suggestionError(provider, std::current_exception());
    }
}

Task<std::optional<std::string>> readAPIKey(const SecureCredentialStore& credentials,
                                            std::shared_ptr<KeyringAccess> access, CloudSuggestionProvider provider)
{
    const std::optional<Bytes> stored = co_await foundation::WorkQueue::background().perform(
        [&credentials, access, account = std::string(credentialKey(provider))] {
            std::optional<Bytes> read = credentials.read(account, platform::KeychainInteraction::notAllowed);
            if (!read && access && credentials.hasValue(account)) {
                access->reportKeyUnavailable();
            }
            return read;
        });
    if (!stored) {
        co_return std::nullopt;
    }
    std::string key(stored->begin(), stored->end());
    if (!foundation::text::isValidUtf8(key)) {
        co_return std::nullopt;
    }
    co_return key;
}

Task<std::string> readModelID(const platform::UserDefaults& userDefaults, CloudSuggestionProvider provider)
{
    co_return configuredModelID(provider, userDefaults);
}

// The message of a test that got no response.
std::string unansweredTestMessage(CloudSuggestionProvider provider, const std::exception_ptr& error)
{
    if (isCancellation(error)) {
        return "The " + name(provider) + " connection test was cancelled.";
    }
    if (isTimeOut(error)) {
        return name(provider) + " connection test timed out. Try again later.";
    }
    return localizedDescription(error);
}

}  // namespace

CloudSuggestionEngine::CloudSuggestionEngine(CloudSuggestionProvider provider, KeyLoader keyLoader,
                                             ModelIDLoader modelIDLoader, RequestSender requestSender)
    : provider_(provider), keyLoader_(std::move(keyLoader)), modelIDLoader_(std::move(modelIDLoader)),
      requestSender_(std::move(requestSender))
{
}

Task<SuggestionResult> CloudSuggestionEngine::generate(SuggestionRequest request)
{
    // The work holds copies of the operations, not the engine.
    return generateWith(provider_, keyLoader_, modelIDLoader_, requestSender_, std::move(request));
}

CloudSuggestionEngine::KeyLoader CloudSuggestionEngine::loadAPIKey(const SecureCredentialStore& credentials,
                                                                   std::shared_ptr<KeyringAccess> access)
{
    return [&credentials, access = std::move(access)](CloudSuggestionProvider provider) {
        return readAPIKey(credentials, access, provider);
    };
}

CloudSuggestionEngine::ModelIDLoader CloudSuggestionEngine::loadModelID(const platform::UserDefaults& userDefaults)
{
    return [&userDefaults](CloudSuggestionProvider provider) { return readModelID(userDefaults, provider); };
}

CloudSuggestionEngine::RequestSender CloudSuggestionEngine::sendWithURLSession(platform::URLSession& session)
{
    return [&session](platform::URLRequest request) { return session.data(std::move(request)); };
}

Task<CloudConnectionTestResult> CloudSuggestionEngine::testConnection(CloudSuggestionProvider provider,
                                                                      KeyLoader keyLoader, ModelIDLoader modelIDLoader,
                                                                      RequestSender requestSender, Clock now)
{
    const std::string apiKey = foundation::text::trim((co_await keyLoader(provider)).value_or(""));
    if (apiKey.empty()) {
        co_return CloudConnectionTestResult::notConfigured(provider);
    }
    const std::string modelID = resolvedModelID(provider, co_await modelIDLoader(provider));
    const auto failure = [&](const std::string& message, std::optional<double> latency) {
        return CloudConnectionTestResult::failure(provider, modelID, DiagnosticRedactor::redact(message), latency);
    };
    const WallTime start = now();
    std::optional<platform::URLSessionDataResult> reply;
    std::exception_ptr error;
    try {
        reply = co_await requestSender(makeConnectionTestRequest(provider, apiKey, modelID));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_return failure(unansweredTestMessage(provider, error), std::nullopt);
    }
    const double latency = now() - start;
    if (!reply->response.http) {
        co_return failure("The " + name(provider) + " API returned a non-HTTP response.", latency);
    }
    const int status = reply->response.http->statusCode;
    if (status < 200 || status > 299) {
        co_return failure(name(provider) + " returned " + std::to_string(status) + ": " +
                              messageForHTTPStatus(provider, status),
                          latency);
    }
    if (!extractConnectionTestText(provider, reply->data)) {
        co_return failure(name(provider) + " responded, but Quillora could not read a text response.", latency);
    }
    co_return CloudConnectionTestResult::success(provider, modelID, latency);
}

Task<CloudConnectionTestResult> CloudSuggestionEngine::performConnectionTestRequest(
    CloudSuggestionProvider provider, const SecureCredentialStore& credentials,
    const platform::UserDefaults& userDefaults)
{
    // The shared session is looked up when the request goes out, so that a program that has
    // not installed one gets a failed test rather than an exception.
    RequestSender sender = [](platform::URLRequest request) {
        return platform::URLSession::shared().data(std::move(request));
    };
    return testConnection(provider, loadAPIKey(credentials), loadModelID(userDefaults), std::move(sender),
                          [] { return WallTime::now(); });
}

platform::URLRequest CloudSuggestionEngine::makeConnectionTestRequest(CloudSuggestionProvider provider,
                                                                      std::string_view apiKey, std::string_view modelID)
{
    return requestWithBody(provider, apiKey,
                           requestBody(provider, modelID, kConnectionTestInstructions, kConnectionTestInput,
                                       RequestBody(std::int64_t{0}), kConnectionTestTokenLimit));
}

std::optional<std::string> CloudSuggestionEngine::extractConnectionTestText(CloudSuggestionProvider provider,
                                                                            const Bytes& body)
{
    std::optional<std::string> text;
    try {
        text = replyText(provider, parseReply(body));
    } catch (const foundation::JsonDecodingError&) {
        return std::nullopt;
    }
    if (!text) {
        return std::nullopt;
    }
    std::string trimmed = foundation::text::trim(*text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
}

platform::URLRequest CloudSuggestionEngine::makeRequest(CloudSuggestionProvider provider, std::string_view apiKey,
                                                        std::string_view modelID, const SuggestionRequest& request)
{
    // JSON has no value for them; writing null instead would send a request the provider rejects
    // for a reason the user cannot see.
    if (!std::isfinite(request.temperature)) {
        throw std::invalid_argument(
            "The request could not be written as JSON: the temperature is not a finite number.");
    }
    return requestWithBody(provider, apiKey,
                           requestBody(provider, modelID, instructionSystemPrompt(request),
                                       instructionUserPrompt(request), RequestBody(request.temperature),
                                       std::max<std::int64_t>(request.maxPredictionTokens, 1)));
}

Json CloudSuggestionEngine::parseReply(const Bytes& body)
{
    Json reply = foundation::parseJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!reply.is_object() && !reply.is_array()) {
        throw foundation::JsonDecodingError({}, std::string("Malformed JSON: the top level must be an object or an "
                                                            "array, not ") +
                                                    reply.type_name() + ".");
    }
    return reply;
}

std::optional<std::string> CloudSuggestionEngine::replyText(CloudSuggestionProvider provider, const Json& reply)
{
    if (requestFamily(provider) == CloudRequestFamily::messages) {
        return textValue(reply, kMessagesTextPath);
    }
    if (reply.is_object()) {
        const auto outputText = reply.find("output_text");
        if (outputText != reply.end() && outputText->is_string()) {
            return outputText->get<std::string>();
        }
    }
    if (std::optional<std::string> text = textValue(reply, kResponsesTextPath)) {
        return text;
    }
    if (provider == CloudSuggestionProvider::grok) {
        return textValue(reply, kGrokChoicesPath);
    }
    return std::nullopt;
}

std::optional<std::string> CloudSuggestionEngine::textValue(const Json& value, std::span<const std::string_view> path)
{
    if (path.empty()) {
        return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
    }
    if (value.is_object()) {
        const auto member = value.find(path.front());
        if (member != value.end()) {
            return textValue(*member, path.subspan(1));
        }
    }
    if (value.is_array()) {
        for (const Json& element : value) {
            if (std::optional<std::string> text = textValue(element, path)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillora
