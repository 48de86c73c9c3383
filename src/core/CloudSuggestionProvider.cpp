#include "core/CloudSuggestionProvider.h"

#include "core/BuildConfiguration.h"
#include "foundation/Text.h"
#include "platform/UserDefaults.h"

namespace quillora {

std::string_view apiHost(CloudSuggestionProvider provider)
{
    switch (provider) {
    case CloudSuggestionProvider::openAI: return buildConfiguration::openAIAPIHost;
    case CloudSuggestionProvider::anthropic: return buildConfiguration::anthropicAPIHost;
    case CloudSuggestionProvider::grok: return buildConfiguration::xaiAPIHost;
    }
    return {};
}

std::string endpointURL(CloudSuggestionProvider provider)
{
    return "https://" + std::string(apiHost(provider)) + std::string(endpointPath(provider));
}

std::string resolvedModelID(CloudSuggestionProvider provider, std::string_view loaded)
{
    std::string trimmed = foundation::text::trim(loaded);
    return trimmed.empty() ? std::string(defaultModelID(provider)) : trimmed;
}

std::string configuredModelID(CloudSuggestionProvider provider, const platform::UserDefaults& userDefaults)
{
    return resolvedModelID(provider, userDefaults.stringValue(modelIDDefaultsKey(provider)).value_or(""));
}

std::string messageForHTTPStatus(CloudSuggestionProvider provider, int statusCode)
{
    switch (statusCode) {
    case 400: return "The provider rejected the request. Check the model ID or try again later.";
    case 401:
    case 403: return "Check the saved " + std::string(displayName(provider)) + " API key and model access.";
    case 408:
    case 504: return "The provider timed out.";
    case 409: return "The provider reported a request conflict. Try again after typing settles.";
    case 429: return "The provider rate limit was reached.";
    default: break;
    }
    if (statusCode >= 500 && statusCode <= 599) {
        return "The provider is temporarily unavailable.";
    }
    return "The provider returned an error.";
}

}  // namespace quillora
