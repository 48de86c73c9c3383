#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/CloudSuggestionProvider.h"
#include "core/SuggestionGenerating.h"
#include "engines/CloudConnectionTestResult.h"
#include "foundation/Bytes.h"
#include "foundation/Task.h"
#include "foundation/WallTime.h"
#include "platform/URLRequest.h"
#include "platform/URLSession.h"

namespace quillora {

class KeyringAccess;
class SecureCredentialStore;

namespace platform {
class UserDefaults;
}

// A suggestion engine that asks a hosted provider (OpenAI, Anthropic or xAI Grok) with the
// user's own API key: one HTTPS request per suggestion, one text read back, cleaned like every
// engine's output. It keeps nothing between calls, never retries and never falls back (the
// router decides that); every failure leaves as a SuggestionClientError with a user text.
// Confined to the main thread; the operations it is given are awaited there.
//
// The key and the model identifier are loaded afresh for every request, so that a key saved in
// the settings window is used by the next suggestion. The key goes only into the request's
// authentication header: no message, log line or error is ever built from it.
class CloudSuggestionEngine final : public SuggestionGenerating {
public:
    // The saved API key of a provider, or none. Does not throw.
    using KeyLoader = std::function<foundation::Task<std::optional<std::string>>(CloudSuggestionProvider)>;
    // The configured model identifier of a provider. Does not throw.
    using ModelIDLoader = std::function<foundation::Task<std::string>(CloudSuggestionProvider)>;
    // Sends a request and gives the body and the response, or throws (platform::URLError for a
    // failed transfer).
    using RequestSender = std::function<foundation::Task<platform::URLSessionDataResult>(platform::URLRequest)>;
    // The current date.
    using Clock = std::function<foundation::WallTime()>;

    // The request time-out of every request, in seconds.
    static constexpr double requestTimeoutInterval = 8.0;

    CloudSuggestionEngine(CloudSuggestionProvider provider, KeyLoader keyLoader, ModelIDLoader modelIDLoader,
                          RequestSender requestSender);

    CloudSuggestionProvider provider() const { return provider_; }

    // Streaming is the protocol's default: providers are never asked to stream, and the cleaned
    // text is handed over once.
    using SuggestionGenerating::generate;
    foundation::Task<SuggestionResult> generate(SuggestionRequest request) override;

    // --- The application's operations -------------------------------------------------------

    // Reads the key from `credentials` under the provider's credentialKey, off the main thread
    // (a keyring read may wait for another process); stored bytes that are not UTF-8 are no
    // key. The read never asks the user to unlock the keyring: it is made while they type in
    // another application, where a prompt would take their keys. A key that is saved but out of
    // reach is no key, and `access` (when given) hears of it. `credentials` must outlive the
    // loader.
    static KeyLoader loadAPIKey(const SecureCredentialStore& credentials,
                                std::shared_ptr<KeyringAccess> access = nullptr);
    // configuredModelID of `userDefaults` (the standard domain), which must outlive the loader.
    static ModelIDLoader loadModelID(const platform::UserDefaults& userDefaults);
    // Sends on `session` (the shared one that the program installed), which must outlive the
    // sender.
    static RequestSender sendWithURLSession(platform::URLSession& session);

    // --- The connection test -----------------------------------------------------------------

    // Sends the provider one tiny fixed request and says how it went; never throws. A missing
    // key is notConfigured, without loading the model identifier; failure messages are
    // redacted.
    static foundation::Task<CloudConnectionTestResult> testConnection(CloudSuggestionProvider provider,
                                                                      KeyLoader keyLoader, ModelIDLoader modelIDLoader,
                                                                      RequestSender requestSender, Clock now);
    // testConnection with the application's operations: the key in `credentials`, the model
    // identifier of `userDefaults`, the shared session and the wall clock. Both stores must
    // outlive the returned task.
    static foundation::Task<CloudConnectionTestResult> performConnectionTestRequest(
        CloudSuggestionProvider provider, const SecureCredentialStore& credentials,
        const platform::UserDefaults& userDefaults);

    // The test request for a key and a model identifier; throws when the body cannot be
    // serialized.
    static platform::URLRequest makeConnectionTestRequest(CloudSuggestionProvider provider, std::string_view apiKey,
                                                          std::string_view modelID);
    // The text of a test reply trimmed of white space and newlines; none when the body is not
    // JSON, holds no text on the provider's paths, or the text is blank.
    static std::optional<std::string> extractConnectionTestText(CloudSuggestionProvider provider,
                                                                const foundation::Bytes& body);

    // --- The wire format ---------------------------------------------------------------------

    // The suggestion request for `request` with a trimmed key and a resolved model identifier;
    // throws when the body cannot be serialized (a temperature that is not finite, text that
    // is not UTF-8).
    static platform::URLRequest makeRequest(CloudSuggestionProvider provider, std::string_view apiKey,
                                            std::string_view modelID, const SuggestionRequest& request);
    // Parses a reply body whose top level must be an object or an array; throws
    // foundation::JsonDecodingError otherwise.
    static nlohmann::json parseReply(const foundation::Bytes& body);
    // The reply text on the provider's paths, unchanged; none when there is none.
    static std::optional<std::string> replyText(CloudSuggestionProvider provider, const nlohmann::json& reply);
    // The first string found by walking `path` through `value`: objects by member name, arrays
    // element by element with the whole remaining path (so arrays are transparent at any
    // depth); none when nothing matches.
    static std::optional<std::string> textValue(const nlohmann::json& value, std::span<const std::string_view> path);

private:
    const CloudSuggestionProvider provider_;
    const KeyLoader keyLoader_;
    const ModelIDLoader modelIDLoader_;
    const RequestSender requestSender_;
};

}  // namespace quillora
