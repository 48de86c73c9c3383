#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"
#include "core/SuggestionEngineKind.h"

namespace quillora {

namespace platform {
class UserDefaults;
}

// The hosted providers; stored by the case name. Every fact that depends on the provider (its
// name, the keychain account of its key, its model setting, its endpoint and its status texts)
// is spelled here and nowhere else.
enum class CloudSuggestionProvider {
    openAI,
    anthropic,
    grok,
};

template <>
inline constexpr std::array<CloudSuggestionProvider, 3> allCases<CloudSuggestionProvider>{
    CloudSuggestionProvider::openAI,
    CloudSuggestionProvider::anthropic,
    CloudSuggestionProvider::grok,
};

constexpr std::string_view toRawValue(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return "openAI";
    case CloudSuggestionProvider::anthropic: return "anthropic";
    case CloudSuggestionProvider::grok: return "grok";
    }
    return {};
}

// How a provider is asked: a Responses request (OpenAI, and xAI with two extra members) or a
// Messages request (Anthropic).
enum class CloudRequestFamily {
    responses,
    messages,
};

constexpr std::string_view displayName(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return "OpenAI";
    case CloudSuggestionProvider::anthropic: return "Anthropic";
    case CloudSuggestionProvider::grok: return "Grok";
    }
    return {};
}

// The credential-store account of the provider's API key.
constexpr std::string_view credentialKey(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return "cloud-openai";
    case CloudSuggestionProvider::anthropic: return "cloud-anthropic";
    case CloudSuggestionProvider::grok: return "cloud-grok";
    }
    return {};
}

// The provider of a cloud-only engine; none for the local, hybrid and on-device engines.
constexpr std::optional<CloudSuggestionProvider> hostedProvider(SuggestionEngineKind engine)
{
    switch (engine) {
    case SuggestionEngineKind::openAICloud: return CloudSuggestionProvider::openAI;
    case SuggestionEngineKind::anthropicCloud: return CloudSuggestionProvider::anthropic;
    case SuggestionEngineKind::grokCloud: return CloudSuggestionProvider::grok;
    default: return std::nullopt;
    }
}

// The user-defaults key of the provider's model identifier.
constexpr std::string_view modelIDDefaultsKey(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return "cloud-openai-model-id";
    case CloudSuggestionProvider::anthropic: return "cloud-anthropic-model-id";
    case CloudSuggestionProvider::grok: return "cloud-grok-model-id";
    }
    return {};
}

constexpr std::string_view defaultModelID(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return "gpt-4.1-mini";
    case CloudSuggestionProvider::anthropic: return "claude-3-5-haiku-20241022";
    case CloudSuggestionProvider::grok: return "grok-4.3";
    }
    return {};
}

constexpr CloudRequestFamily requestFamily(CloudSuggestionProvider provider)
{
    return provider == CloudSuggestionProvider::anthropic ? CloudRequestFamily::messages
                                                          : CloudRequestFamily::responses;
}

// The path of the provider's endpoint on its API host.
constexpr std::string_view endpointPath(CloudSuggestionProvider provider)
{
    return requestFamily(provider) == CloudRequestFamily::messages ? "/v1/messages" : "/v1/responses";
}

// The provider's API host, a value of the build configuration.
std::string_view apiHost(CloudSuggestionProvider provider);

// "https://" + the API host + the endpoint path.
std::string endpointURL(CloudSuggestionProvider provider);

// The model identifier to use: the one stored under modelIDDefaultsKey, trimmed of white space
// and newlines, when that leaves anything (taken as it is, checked against no list); else the
// default. The application passes its standard domain.
std::string configuredModelID(CloudSuggestionProvider provider, const platform::UserDefaults& userDefaults);

// A loaded model identifier trimmed, or the default when that leaves nothing.
std::string resolvedModelID(CloudSuggestionProvider provider, std::string_view loaded);

// The user text for an unsuccessful HTTP status; the provider names itself in the 401 and 403
// text.
std::string messageForHTTPStatus(CloudSuggestionProvider provider, int statusCode);

}  // namespace quillora
