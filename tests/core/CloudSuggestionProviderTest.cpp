// The facts of the hosted providers and the connection-test results built from them.

#include "core/CloudSuggestionProvider.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/BuildConfiguration.h"
#include "engines/CloudConnectionTestResult.h"
#include "foundation/URLComponents.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora {
namespace {

using Provider = CloudSuggestionProvider;

struct ProviderFacts {
    Provider provider;
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view credentialKey;
    std::string_view modelIDDefaultsKey;
    std::string_view defaultModelID;
    std::string_view host;
    std::string_view path;
    CloudRequestFamily family;
};

const ProviderFacts kFacts[] = {
    {Provider::openAI, "openAI", "OpenAI", "cloud-openai", "cloud-openai-model-id", "gpt-4.1-mini",
     buildConfiguration::openAIAPIHost, "/v1/responses", CloudRequestFamily::responses},
    {Provider::anthropic, "anthropic", "Anthropic", "cloud-anthropic", "cloud-anthropic-model-id",
     "claude-3-5-haiku-20241022", buildConfiguration::anthropicAPIHost, "/v1/messages", CloudRequestFamily::messages},
    {Provider::grok, "grok", "Grok", "cloud-grok", "cloud-grok-model-id", "grok-4.3", buildConfiguration::xaiAPIHost,
     "/v1/responses", CloudRequestFamily::responses},
};

TEST(CloudSuggestionProviderTest, EachProviderHasItsFactsInTheTableOrder)
{
    ASSERT_EQ(allCases<Provider>.size(), std::size(kFacts));
    for (std::size_t index = 0; index < std::size(kFacts); ++index) {
        const ProviderFacts& facts = kFacts[index];
        SCOPED_TRACE(facts.rawValue);
        EXPECT_EQ(allCases<Provider>[index], facts.provider);
        EXPECT_EQ(toRawValue(facts.provider), facts.rawValue);
        EXPECT_EQ(fromRawValue<Provider>(facts.rawValue), facts.provider);
        EXPECT_EQ(displayName(facts.provider), facts.displayName);
        EXPECT_EQ(credentialKey(facts.provider), facts.credentialKey);
        EXPECT_EQ(modelIDDefaultsKey(facts.provider), facts.modelIDDefaultsKey);
        EXPECT_EQ(defaultModelID(facts.provider), facts.defaultModelID);
        EXPECT_EQ(requestFamily(facts.provider), facts.family);
        const std::string url = endpointURL(facts.provider);
        EXPECT_EQ(url, "https://" + std::string(facts.host) + std::string(facts.path));
        const std::optional<foundation::URLComponents> parts = foundation::URLComponents::parse(url);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, "https");
        EXPECT_EQ(parts->path, facts.path);
    }
}

TEST(CloudSuggestionProviderTest, ARawValueMustNameACaseExactly)
{
    EXPECT_EQ(fromRawValue<Provider>("openAI"), Provider::openAI);
    for (const std::string_view other : {"OpenAI", "other", "", "Grok", "anthropic "}) {
        EXPECT_EQ(fromRawValue<Provider>(other), std::nullopt) << other;
    }
}

TEST(CloudSuggestionProviderTest, TheConfiguredModelIDIsTheTrimmedSettingOrTheDefault)
{
    const struct {
        std::optional<platform::UserDefaultsValue> stored;
        std::string expected;
    } cases[] = {
        {std::string(" my-model "), "my-model"},
        {std::string("\n my-model\t"), "my-model"},
        {std::string("   "), "claude-3-5-haiku-20241022"},
        {std::string("\n\n"), "claude-3-5-haiku-20241022"},
        {std::string(""), "claude-3-5-haiku-20241022"},
        {std::nullopt, "claude-3-5-haiku-20241022"},
        // A value of another type is no model identifier.
        {platform::UserDefaultsValue(int64_t{7}), "claude-3-5-haiku-20241022"},
    };
    for (const auto& testCase : cases) {
        platform::InMemoryUserDefaults defaults;
        if (testCase.stored) {
            defaults.set("cloud-anthropic-model-id", *testCase.stored);
        }
        EXPECT_EQ(configuredModelID(Provider::anthropic, defaults), testCase.expected);
        // Another provider's setting is not read.
        EXPECT_EQ(configuredModelID(Provider::openAI, defaults), "gpt-4.1-mini");
    }
}

TEST(CloudSuggestionProviderTest, StatusMessages)
{
    const struct {
        int status;
        Provider provider;
        std::string_view message;
    } cases[] = {
        {400, Provider::openAI, "The provider rejected the request. Check the model ID or try again later."},
        {401, Provider::openAI, "Check the saved OpenAI API key and model access."},
        {403, Provider::grok, "Check the saved Grok API key and model access."},
        {401, Provider::anthropic, "Check the saved Anthropic API key and model access."},
        {408, Provider::openAI, "The provider timed out."},
        {504, Provider::openAI, "The provider timed out."},
        {409, Provider::openAI, "The provider reported a request conflict. Try again after typing settles."},
        {429, Provider::openAI, "The provider rate limit was reached."},
        {500, Provider::openAI, "The provider is temporarily unavailable."},
        {503, Provider::openAI, "The provider is temporarily unavailable."},
        {599, Provider::openAI, "The provider is temporarily unavailable."},
        {404, Provider::openAI, "The provider returned an error."},
        {302, Provider::openAI, "The provider returned an error."},
        {418, Provider::openAI, "The provider returned an error."},
        {600, Provider::openAI, "The provider returned an error."},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(messageForHTTPStatus(testCase.provider, testCase.status), testCase.message) << testCase.status;
    }
}

TEST(CloudConnectionTestResultTest, TheThreeConstructors)
{
    EXPECT_EQ(
        CloudConnectionTestResult::notConfigured(Provider::grok),
        (CloudConnectionTestResult{Provider::grok, CloudConnectionTestResult::Outcome::notConfigured, std::nullopt,
                                   "Save the Grok API key in the keyring before testing.", std::nullopt}));
    EXPECT_EQ(CloudConnectionTestResult::success(Provider::anthropic, "my-model", 0.5),
              (CloudConnectionTestResult{Provider::anthropic, CloudConnectionTestResult::Outcome::success, "my-model",
                                         "Anthropic responded with my-model in 500ms.", 0.5}));
    EXPECT_EQ(CloudConnectionTestResult::failure(Provider::openAI, "gpt-4.1-mini", "Broken.", std::nullopt),
              (CloudConnectionTestResult{Provider::openAI, CloudConnectionTestResult::Outcome::failure, "gpt-4.1-mini",
                                         "Broken.", std::nullopt}));
}

TEST(CloudConnectionTestResultTest, TheSuccessLatencyIsRoundedToWholeMilliseconds)
{
    const struct {
        double latency;
        std::string_view shown;
    } cases[] = {{0.4125, "413ms"}, {0.0004, "0ms"}, {0.0005, "1ms"}, {2.5, "2500ms"}, {0.812, "812ms"}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(CloudConnectionTestResult::success(Provider::openAI, "m", testCase.latency).message,
                  "OpenAI responded with m in " + std::string(testCase.shown) + ".")
            << testCase.latency;
    }
}

}  // namespace
}  // namespace quillora
