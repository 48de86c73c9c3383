#include "prompting/SuggestionRequestFactory.h"

#include <memory>
#include <string_view>
#include <utility>

#include "core/WritingStyleRules.h"
#include "foundation/Text.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"
#include "prompting/CompletionCompatibilityPolicy.h"
#include "prompting/ContextModeInference.h"
#include "prompting/InstructionPrompts.h"
#include "prompting/LocalGenerationProfile.h"
#include "prompting/PrecedingContextWindow.h"
#include "prompting/PromptBudgetAllocation.h"
#include "prompting/PromptTextHelpers.h"
#include "prompting/QuilloraPromptBuilder.h"
#include "text/ContextTextSanitizer.h"
#include "text/LanguageHelpers.h"
#include "text/SecretRedaction.h"
#include "text/TextPredicates.h"

namespace quillora::SuggestionRequestFactory {

namespace text = foundation::text;
using foundation::Task;

namespace {

constexpr int64_t kSideTextTokenBudget = 420;
constexpr int64_t kMaxPromptTokens = 4096;
constexpr size_t kSideTextCharacterLimit = 1200;
constexpr size_t kApplicationProfileCharacterLimit = 600;
constexpr std::string_view kCutMarker = "...";
constexpr double kLanguageDetectionConfidence = 0.5;

constexpr std::string_view kApplicationProfileSection = "applicationProfileContext";
constexpr std::string_view kPersonalizationSection = "personalizationContext";
constexpr std::string_view kVisualContextSection = "visualContextSummary";
constexpr std::string_view kClipboardSection = "clipboardContext";

// The side texts after the budget allocation.
struct AuxiliaryPromptContext {
    std::optional<std::string> clipboardContext;
    std::optional<std::string> personalizationContext;
    std::optional<std::string> applicationProfileContext;
    std::optional<std::string> visualContextSummary;

    bool operator==(const AuxiliaryPromptContext&) const = default;
};

std::string_view completionLengthInstruction(SuggestionWordCountPreset preset)
{
    switch (preset) {
    case SuggestionWordCountPreset::threeToSeven: return "Return only the next 3 to 7 words.";
    case SuggestionWordCountPreset::sevenToTwelve: return "Return only the next 7 to 12 words.";
    case SuggestionWordCountPreset::twelveToTwenty: return "Return only the next 12 to 20 words.";
    }
    return {};
}

int64_t maxPredictionTokens(SuggestionWordCountPreset preset, bool ultraLight)
{
    switch (preset) {
    case SuggestionWordCountPreset::threeToSeven: return 8;
    case SuggestionWordCountPreset::sevenToTwelve: return ultraLight ? 11 : 12;
    case SuggestionWordCountPreset::twelveToTwenty: return ultraLight ? 11 : 18;
    }
    return 0;
}

// The text with every credential replaced, as all text that reaches a prompt must be.
std::string redactedForPrompt(std::string_view value) { return redactingSecrets(value, kPromptCredentialPlaceholder); }

// The sanitised text, when something with a letter or a digit is left of it.
std::optional<std::string> usableContextText(std::string_view value)
{
    std::string sanitized = sanitizedContextText(value);
    if (sanitized.empty() || !containsAlphanumeric(sanitized)) {
        return std::nullopt;
    }
    return sanitized;
}

// At most `limit` characters; a longer text keeps its trimmed start and ends in "...".
std::string cappedSideText(std::string value, size_t limit)
{
    if (text::characterCount(value) <= limit) {
        return value;
    }
    return text::trim(text::prefix(value, limit - kCutMarker.size())) + std::string(kCutMarker);
}

std::optional<std::string> cappedContextText(std::string_view value, size_t limit)
{
    auto usable = usableContextText(value);
    return usable ? std::optional(cappedSideText(std::move(*usable), limit)) : std::nullopt;
}

std::optional<std::string> clipboardPromptContext(const std::optional<std::string>& clipboardText,
                                                  const SuggestionSettingsSnapshot& settings)
{
    if (!settings.isClipboardContextEnabled || settings.isUltraLightModeEnabled || !clipboardText) {
        return std::nullopt;
    }
    return cappedContextText(*clipboardText, kSideTextCharacterLimit);
}

std::optional<std::string> personalizationPromptContext(
    const std::optional<PersonalizationContextProviding::PromptContext>& personalization,
    const ApplicationProfileRule* profile)
{
    if ((profile && !profile->isAutocompleteEnabled) || !personalization || text::trim(personalization->text).empty()) {
        return std::nullopt;
    }
    return cappedContextText(personalization->text, kSideTextCharacterLimit);
}

// The profile's lines (its name, its mode override and its instructions) when it sets
// anything, then the policy's compatibility guidance.
std::optional<std::string> applicationProfilePromptContext(const ApplicationProfileRule* profile,
                                                           const CompletionCompatibilityPolicy& policy)
{
    std::vector<std::string> lines;
    if (profile && (profile->wordCountPresetOverride || profile->contextModeOverride ||
                    !text::trim(profile->customInstructions).empty())) {
        std::vector<std::string> block{"App profile: " + profile->displayName};
        if (profile->contextModeOverride) {
            block.push_back("Mode override: " + std::string(displayName(*profile->contextModeOverride)));
        }
        if (!profile->customInstructions.empty()) {
            block.push_back("Instructions: " + profile->customInstructions);
        }
        if (auto usable = usableContextText(joinedLines(block))) {
            lines.push_back(std::move(*usable));
        }
    }
    if (policy.customInstructions) {
        if (const std::string guidance = text::trim(*policy.customInstructions); !guidance.empty()) {
            lines.push_back("Compatibility guidance: " + guidance);
        }
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    return cappedSideText(joinedLines(lines), kApplicationProfileCharacterLimit);
}

std::optional<std::string> screenPromptContext(const std::optional<std::string>& screenText,
                                               const SuggestionSettingsSnapshot& settings)
{
    if (!settings.isScreenContextEnabled || settings.isUltraLightModeEnabled || !screenText) {
        return std::nullopt;
    }
    return usableContextText(*screenText);
}

std::vector<PromptSection> auxiliaryPromptSections(const AuxiliaryPromptContext& sideTexts)
{
    std::vector<PromptSection> sections;
    const auto add = [&](std::string_view name, const std::optional<std::string>& content, int64_t priority) {
        if (content && !text::trim(*content).empty()) {
            sections.push_back({
                .name = std::string(name),
                .content = *content,
                .priority = priority,
                .minChars = 1,
                .maxChars = static_cast<int64_t>(text::characterCount(*content)),
                .truncation = PromptSection::Truncation::preserveStart,
            });
        }
    };
    add(kApplicationProfileSection, sideTexts.applicationProfileContext, 100);
    add(kPersonalizationSection, sideTexts.personalizationContext, 90);
    add(kVisualContextSection, sideTexts.visualContextSummary, 70);
    add(kClipboardSection, sideTexts.clipboardContext, 50);
    return sections;
}

AuxiliaryPromptContext auxiliaryPromptContext(const std::vector<PromptSection>& allocated)
{
    AuxiliaryPromptContext context;
    for (const PromptSection& section : allocated) {
        if (section.name == kApplicationProfileSection) {
            context.applicationProfileContext = section.content;
        } else if (section.name == kPersonalizationSection) {
            context.personalizationContext = section.content;
        } else if (section.name == kVisualContextSection) {
            context.visualContextSummary = section.content;
        } else if (section.name == kClipboardSection) {
            context.clipboardContext = section.content;
        }
    }
    return context;
}

Task<int64_t> exactOrEstimatedTokenCount(TokenCounter counter, std::string value)
{
    const std::optional<int64_t> count = co_await counter(value);
    co_return count ? *count : estimatedTokenCount(value);
}

Task<AuxiliaryPromptContext> allocatedSideTexts(AuxiliaryPromptContext sideTexts, TokenCounter tokenCounter)
{
    const std::vector<PromptSection> sections = auxiliaryPromptSections(sideTexts);
    if (!tokenCounter) {
        co_return auxiliaryPromptContext(allocatePromptBudget(sections, kSideTextTokenBudget, estimatedTokenCount));
    }
    const std::vector<PromptSection> allocated =
        co_await allocatePromptBudgetAsync(sections, kSideTextTokenBudget, [tokenCounter](std::string value) {
            return exactOrEstimatedTokenCount(tokenCounter, std::move(value));
        });
    co_return auxiliaryPromptContext(allocated);
}

std::optional<std::string> detectedWritingLanguage(const std::string& prefixWindow, const std::string& suffix,
                                                   const SuggestionSettingsSnapshot& settings)
{
    if (settings.writingLanguagePreference != SuggestionLanguagePreference::automatic) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    for (const std::string* part : {&prefixWindow, &suffix}) {
        if (!text::trim(*part).empty()) {
            parts.push_back(*part);
        }
    }
    return dominantLanguageCode(joinedLines(parts), kLanguageDetectionConfidence);
}

// The side texts as the prompt may hold them, before they share the budget.
AuxiliaryPromptContext preparedSideTexts(
    const FocusedInputContext& context, const SuggestionSettingsSnapshot& settings,
    const std::optional<std::string>& clipboardText,
    const std::optional<PersonalizationContextProviding::PromptContext>& personalization,
    const std::optional<std::string>& screenText)
{
    const ApplicationProfileRule* profile = settings.applicationProfile(context.bundleIdentifier);
    return {
        .clipboardContext = clipboardPromptContext(clipboardText, settings),
        .personalizationContext = personalizationPromptContext(personalization, profile),
        .applicationProfileContext =
            applicationProfilePromptContext(profile, CompletionCompatibilityPolicy::resolve(context)),
        .visualContextSummary = screenPromptContext(screenText, settings),
    };
}

// The request around side texts that already share the budget.
SuggestionRequestBuildResult assembledRequest(
    const FocusedInputContext& context, const SuggestionSettingsSnapshot& settings,
    const SuggestionConfiguration& configuration, const AuxiliaryPromptContext& sideTexts,
    const std::optional<PersonalizationContextProviding::PromptContext>& personalization,
    std::vector<std::string> previousUserInputs)
{
    const ApplicationProfileRule* profile = settings.applicationProfile(context.bundleIdentifier);
    const SuggestionWordCountPreset preset = profile && profile->wordCountPresetOverride
                                                 ? *profile->wordCountPresetOverride
                                                 : settings.selectedWordCountPreset;
    const auto suffixCharacters = static_cast<size_t>(std::max<int64_t>(configuration.maxSuffixCharacters, 0));
    const std::string suffix = text::prefix(context.trailingText, suffixCharacters);
    const std::string prefixWindow = precedingContextWindow(context.precedingText, configuration);
    const CompletionCompatibilityPolicy policy = CompletionCompatibilityPolicy::resolve(context);
    const std::vector<std::string> writingStyleRules = sanitizedWritingStyleRules(settings.writingStyleRules);

    const std::optional<std::string> detectedLanguageCode = detectedWritingLanguage(prefixWindow, suffix, settings);
    const std::optional<SuggestionContextMode> overridden = overriddenContextMode(profile, settings);
    const SuggestionContextMode contextMode =
        overridden ? *overridden : inferredContextMode(context, prefixWindow, suffix, sideTexts.visualContextSummary);

    // The prompt texts are cut from the redacted field text, never redacted after the cut.
    const std::string promptPrefixText =
        precedingContextWindow(redactedForPrompt(context.precedingText), configuration);
    const std::string promptSuffixText = text::prefix(redactedForPrompt(context.trailingText), suffixCharacters);
    // With the word being typed split off, the prompt ends before it, so that the model may
    // complete the word from its start.
    const auto caretWord = caretWordSplit(context, contextMode, suffix);
    const std::string promptPrefix =
        caretWord ? precedingContextWindow(redactedForPrompt(caretWord->head), configuration) : promptPrefixText;

    const QuilloraPromptBuilder builder(kMaxPromptTokens,
                                        std::make_shared<const ApproximateQuilloraPromptTokenCounter>());
    const std::string prompt =
        builder
            .build({
                .prefixText = promptPrefix,
                .suffixText = promptSuffixText,
                .applicationName = promptApplicationName(context.applicationName, policy.omitsEnvironmentContext),
                .completionLengthInstruction = std::string(completionLengthInstruction(preset)),
                .contextMode = contextMode,
                .writingLanguagePreference = settings.writingLanguagePreference,
                .detectedLanguageCode = detectedLanguageCode,
                .localGenerationHint =
                    std::string(localGenerationInstruction(contextMode, suffix, policy.allowsMidlineCompletion)),
                .userName = settings.userName,
                .clipboardContext = sideTexts.clipboardContext,
                .personalizationContext = sideTexts.personalizationContext,
                .previousUserInputs = std::move(previousUserInputs),
                .writingStyleRules = writingStyleRules,
                .applicationProfileContext = sideTexts.applicationProfileContext,
                .visualContextSummary = sideTexts.visualContextSummary,
                .compatibilityPolicy = policy,
                .maxPromptTokens = kMaxPromptTokens,
            })
            .prompt;

    SuggestionRequest request{
        .context = context,
        .prefixText = prefixWindow,
        .suffixText = suffix,
        .promptPrefixText = promptPrefixText,
        .promptSuffixText = promptSuffixText,
        .prompt = prompt,
        .generation = context.generation,
        .maxPredictionTokens = maxPredictionTokens(preset, settings.isUltraLightModeEnabled),
        .temperature = configuration.temperature,
        .topK = configuration.topK,
        .topP = configuration.topP,
        .minP = configuration.minP,
        .repetitionPenalty = configuration.repetitionPenalty,
        .randomSeed = configuration.randomSeed,
        .maxSuffixCharacters = configuration.maxSuffixCharacters,
        .completionLengthInstruction = std::string(completionLengthInstruction(preset)),
        .writingLanguagePreference = settings.writingLanguagePreference,
        .detectedLanguageCode = detectedLanguageCode,
        .contextMode = contextMode,
        .userName = settings.userName,
        .clipboardContext = sideTexts.clipboardContext,
        .personalizationContext = sideTexts.personalizationContext,
        .writingStyleRules = writingStyleRules,
        .applicationProfileContext = sideTexts.applicationProfileContext,
        .visualContextSummary = sideTexts.visualContextSummary,
        .recognizedPersonalTerms = personalization ? personalization->recognizedPersonalTerms : std::set<std::string>{},
        .allowsMultilineSuggestion = settings.isMultiLineEnabled,
    };
    std::string promptPreview = settings.selectedEngine == SuggestionEngineKind::appleIntelligence
                                    ? instructionPromptPreview(request)
                                    : request.prompt;
    return SuggestionRequestBuildResult{std::move(request), std::move(promptPreview)};
}

}  // namespace

Task<SuggestionRequestBuildResult> buildRequest(
    FocusedInputContext context, SuggestionSettingsSnapshot settings, SuggestionConfiguration configuration,
    std::optional<std::string> clipboardText,
    std::optional<PersonalizationContextProviding::PromptContext> personalization,
    std::optional<std::string> screenText, std::vector<std::string> previousUserInputs, TokenCounter tokenCounter)
{
    foundation::assertMainThread();
    const AuxiliaryPromptContext sideTexts = co_await allocatedSideTexts(
        preparedSideTexts(context, settings, clipboardText, personalization, screenText), tokenCounter);
    co_return assembledRequest(context, settings, configuration, sideTexts, personalization,
                               std::move(previousUserInputs));
}

std::optional<SuggestionRequestBuildResult> buildRequestNow(
    const FocusedInputContext& context, const SuggestionSettingsSnapshot& settings,
    const SuggestionConfiguration& configuration, const std::optional<std::string>& clipboardText,
    const std::optional<PersonalizationContextProviding::PromptContext>& personalization,
    const std::optional<std::string>& screenText, std::vector<std::string> previousUserInputs,
    const KnownTokenCount& knownTokenCount)
{
    foundation::assertMainThread();
    const std::vector<PromptSection> sections =
        auxiliaryPromptSections(preparedSideTexts(context, settings, clipboardText, personalization, screenText));
    const std::optional<std::vector<PromptSection>> allocated =
        knownTokenCount ? allocatePromptBudgetIfCounted(sections, kSideTextTokenBudget, knownTokenCount)
                        : allocatePromptBudget(sections, kSideTextTokenBudget, estimatedTokenCount);
    if (!allocated) {
        return std::nullopt;
    }
    return assembledRequest(context, settings, configuration, auxiliaryPromptContext(*allocated), personalization,
                            std::move(previousUserInputs));
}

}  // namespace quillora::SuggestionRequestFactory
