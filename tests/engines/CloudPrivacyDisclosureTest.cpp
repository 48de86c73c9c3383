#include "engines/CloudPrivacyDisclosure.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillora {
namespace {

using Engine = SuggestionEngineKind;
using Provider = CloudSuggestionProvider;

constexpr std::string_view kBothOff =
    "Clipboard context is off for cloud prompts. Screen/OCR context is off for cloud prompts.";

CloudPrivacyDisclosure localDisclosure()
{
    return {
        .modeSummary = "Cloud autocomplete is off for the selected engine.",
        .providerSummary = "Saved provider keys are idle until you choose Hybrid or a cloud engine.",
        .promptSummary = "No active autocomplete prompt is sent to a hosted provider in this mode.",
        .auxiliaryContextSummary = std::string(kBothOff),
        .keyStorageSummary = "Saved API keys remain in the desktop keyring.",
        .diagnosticsSummary =
            "Default diagnostics redact prompts, clipboard text, OCR text, screenshots, and API keys.",
    };
}

CloudPrivacyDisclosure hybridDisclosure(const std::string& provider)
{
    return {
        .modeSummary = "Hybrid is local-first: the local model starts immediately, then " + provider +
                       " may refine the visible suggestion.",
        .providerSummary = provider + " is the selected hybrid provider.",
        .promptSummary = "The active autocomplete prompt may be sent to " + provider +
                         " only when Hybrid is selected and a saved key exists.",
        .auxiliaryContextSummary = std::string(kBothOff),
        .keyStorageSummary =
            "API keys stay in the desktop keyring and are checked without reading the key on routine status refreshes.",
        .diagnosticsSummary = "Default diagnostics redact prompts, provider errors, clipboard text, OCR text, "
                              "screenshots, and API keys.",
        .latencySummary = "Cloud refinements must return within 1.4s and still match the same field before replacing "
                          "local text.",
    };
}

CloudPrivacyDisclosure cloudDisclosure(const std::string& provider)
{
    return {
        .modeSummary = provider + " Cloud uses the hosted provider for autocomplete instead of a local model.",
        .providerSummary = provider + " is the selected cloud provider.",
        .promptSummary =
            "The active autocomplete prompt is sent to " + provider + " when this cloud-only engine is selected.",
        .auxiliaryContextSummary = std::string(kBothOff),
        .keyStorageSummary = "API keys stay in the desktop keyring and are never written to default diagnostics.",
        .diagnosticsSummary = "Default diagnostics redact prompts, provider errors, clipboard text, OCR text, "
                              "screenshots, and API keys.",
        .cloudOnlyWarning = "Cloud-only mode is not local-first. Use Hybrid or Open Source for local autocomplete.",
    };
}

// Every engine with every hybrid provider: the hybrid provider shows only in the hybrid
// engine's sentences, and a cloud-only engine names its own provider whatever it is.
TEST(CloudPrivacyDisclosureTest, TheSentencesOfEachEngine)
{
    for (const Provider hybrid : allCases<Provider>) {
        const struct {
            Engine engine;
            CloudPrivacyDisclosure expected;
        } cases[] = {
            {Engine::appleIntelligence, localDisclosure()},
            {Engine::llamaOpenSource, localDisclosure()},
            {Engine::hybridLocalCloud, hybridDisclosure(std::string(displayName(hybrid)))},
            {Engine::openAICloud, cloudDisclosure("OpenAI")},
            {Engine::anthropicCloud, cloudDisclosure("Anthropic")},
            {Engine::grokCloud, cloudDisclosure("Grok")},
        };
        ASSERT_EQ(std::size(cases), allCases<Engine>.size());
        for (const auto& testCase : cases) {
            SCOPED_TRACE(std::string(toRawValue(testCase.engine)) + " with " + std::string(toRawValue(hybrid)));
            EXPECT_EQ(CloudPrivacyDisclosure::build(testCase.engine, hybrid, false, false, 1.4), testCase.expected);
        }
    }
}

TEST(CloudPrivacyDisclosureTest, GrokCloudNamesGrokInEverySentenceWithAnotherHybridProvider)
{
    const CloudPrivacyDisclosure disclosure =
        CloudPrivacyDisclosure::build(Engine::grokCloud, Provider::anthropic, true, true, 1.4);
    for (const std::string& sentence : {disclosure.modeSummary, disclosure.providerSummary, disclosure.promptSummary}) {
        EXPECT_NE(sentence.find("Grok"), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find("Anthropic"), std::string::npos) << sentence;
    }
}

TEST(CloudPrivacyDisclosureTest, TheContextSentencesJoinedByOneSpace)
{
    const struct {
        bool clipboard;
        bool screen;
        std::string_view summary;
    } cases[] = {
        {true, false,
         "Clipboard context is enabled and may be included only when it directly helps the inline continuation. "
         "Screen/OCR context is off for cloud prompts."},
        {false, true,
         "Clipboard context is off for cloud prompts. Screen/OCR context is enabled and remains bounded before any "
         "prompt can use it."},
        {false, false, kBothOff},
    };
    for (const auto& testCase : cases) {
        for (const Engine engine : allCases<Engine>) {
            EXPECT_EQ(CloudPrivacyDisclosure::build(engine, Provider::openAI, testCase.clipboard, testCase.screen, 1.4)
                          .auxiliaryContextSummary,
                      testCase.summary);
        }
    }
}

TEST(CloudPrivacyDisclosureTest, TheRefinementWindowHasOneDecimal)
{
    const struct {
        double window;
        std::string_view shown;
    } cases[] = {{1.4, "1.4s"}, {2.0, "2.0s"}};
    for (const auto& testCase : cases) {
        const std::optional<std::string> summary =
            CloudPrivacyDisclosure::build(Engine::hybridLocalCloud, Provider::openAI, false, false, testCase.window)
                .latencySummary;
        ASSERT_TRUE(summary.has_value());
        EXPECT_NE(summary->find("within " + std::string(testCase.shown) + " and"), std::string::npos) << *summary;
    }
}

}  // namespace
}  // namespace quillora
