#include "engines/CloudPrivacyDisclosure.h"

#include <array>
#include <cstdio>

namespace quillora {

namespace {

constexpr std::string_view kLocalDiagnostics =
    "Default diagnostics redact prompts, clipboard text, OCR text, screenshots, and API keys.";
constexpr std::string_view kCloudDiagnostics =
    "Default diagnostics redact prompts, provider errors, clipboard text, OCR text, screenshots, and API keys.";

std::string contextSentences(bool clipboard, bool screen)
{
    const std::string_view clipboardSentence =
        clipboard ? "Clipboard context is enabled and may be included only when it directly helps the inline "
                    "continuation."
                  : "Clipboard context is off for cloud prompts.";
    const std::string_view screenSentence =
        screen ? "Screen/OCR context is enabled and remains bounded before any prompt can use it."
               : "Screen/OCR context is off for cloud prompts.";
    return std::string(clipboardSentence) + " " + std::string(screenSentence);
}

std::string secondsText(double seconds)
{
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1fs", seconds);
    return buffer.data();
}

}  // namespace

CloudPrivacyDisclosure CloudPrivacyDisclosure::build(SuggestionEngineKind engine,
                                                     CloudSuggestionProvider hybridProvider,
                                                     bool clipboardContextReachesCloud, bool screenContextReachesCloud,
                                                     double refinementWindow)
{
    CloudPrivacyDisclosure disclosure;
    disclosure.auxiliaryContextSummary = contextSentences(clipboardContextReachesCloud, screenContextReachesCloud);
    switch (engine) {
    case SuggestionEngineKind::appleIntelligence:
    case SuggestionEngineKind::llamaOpenSource:
        disclosure.modeSummary = "Cloud autocomplete is off for the selected engine.";
        disclosure.providerSummary = "Saved provider keys are idle until you choose Hybrid or a cloud engine.";
        disclosure.promptSummary = "No active autocomplete prompt is sent to a hosted provider in this mode.";
        disclosure.keyStorageSummary = "Saved API keys remain in the desktop keyring.";
        disclosure.diagnosticsSummary = kLocalDiagnostics;
        break;
    case SuggestionEngineKind::hybridLocalCloud: {
        const std::string hybrid(displayName(hybridProvider));
        disclosure.modeSummary = "Hybrid is local-first: the local model starts immediately, then " + hybrid +
                                 " may refine the visible suggestion.";
        disclosure.providerSummary = hybrid + " is the selected hybrid provider.";
        disclosure.promptSummary = "The active autocomplete prompt may be sent to " + hybrid +
                                   " only when Hybrid is selected and a saved key exists.";
        disclosure.keyStorageSummary =
            "API keys stay in the desktop keyring and are checked without reading the key on routine status refreshes.";
        disclosure.diagnosticsSummary = kCloudDiagnostics;
        disclosure.latencySummary = "Cloud refinements must return within " + secondsText(refinementWindow) +
                                    " and still match the same field before replacing local text.";
        break;
    }
    case SuggestionEngineKind::openAICloud:
    case SuggestionEngineKind::anthropicCloud:
    case SuggestionEngineKind::grokCloud: {
        const std::string provider(displayName(hostedProvider(engine).value_or(CloudSuggestionProvider::openAI)));
        disclosure.modeSummary =
            provider + " Cloud uses the hosted provider for autocomplete instead of a local model.";
        disclosure.providerSummary = provider + " is the selected cloud provider.";
        disclosure.promptSummary =
            "The active autocomplete prompt is sent to " + provider + " when this cloud-only engine is selected.";
        disclosure.keyStorageSummary =
            "API keys stay in the desktop keyring and are never written to default diagnostics.";
        disclosure.diagnosticsSummary = kCloudDiagnostics;
        disclosure.cloudOnlyWarning =
            "Cloud-only mode is not local-first. Use Hybrid or Open Source for local autocomplete.";
        break;
    }
    }
    return disclosure;
}

}  // namespace quillora
