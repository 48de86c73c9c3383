#include "settings/tabs/PersonalizationTab.h"

#include "core/WritingStyleRules.h"

#include <algorithm>

#include "core/SuggestionSettingsModel.h"
#include "foundation/Text.h"

namespace quillora {

std::vector<SegmentedOption<std::optional<SuggestionContextMode>>> writingContextOptions()
{
    std::vector<SegmentedOption<std::optional<SuggestionContextMode>>> options{
        {PersonalizationTab::automaticOption, std::nullopt}};
    for (const SuggestionContextMode mode : allCases<SuggestionContextMode>) {
        options.push_back({displayName(mode), mode});
    }
    return options;
}

std::vector<SegmentedOption<SuggestionLanguagePreference>> writingLanguageOptions()
{
    std::vector<SegmentedOption<SuggestionLanguagePreference>> options;
    for (const SuggestionLanguagePreference preference : allCases<SuggestionLanguagePreference>) {
        options.push_back({displayName(preference), preference});
    }
    return options;
}

std::string writingContextCaption(std::optional<SuggestionContextMode> mode)
{
    if (!mode) {
        return "Automatic chooses a mode from the app, field, and surrounding text.";
    }
    return "Quillora will prefer " + std::string(displayName(*mode)) +
           " everywhere unless an app profile overrides it.";
}

std::string writingLanguageCaption(SuggestionLanguagePreference preference)
{
    if (preference == SuggestionLanguagePreference::automatic) {
        return "Automatic matches the language already around the caret. Choose a language when you want Quillora to "
               "prefer it for ambiguous starts.";
    }
    return "Quillora will prefer " + std::string(displayName(preference)) +
           " while still matching clearly different text instead of translating it.";
}

PersonalizationSectionPresentation personalizationSection(const SuggestionSettingsModel& settings)
{
    const auto mode = settings.contextModeOverride.value();
    const auto language = settings.writingLanguagePreference.value();
    return {
        .length = settings.selectedWordCountPreset.value(),
        .writingContext = mode,
        .writingContextCaption = writingContextCaption(mode),
        .writingLanguage = language,
        .writingLanguageCaption = writingLanguageCaption(language),
    };
}

ProfileSectionPresentation profileSection(const SuggestionSettingsModel& settings)
{
    ProfileSectionPresentation shown;
    shown.rules = settings.writingStyleRules.value();
    shown.counter = std::to_string(shown.rules.size()) + "/" + std::to_string(PersonalizationTab::maximumStyleRules);
    for (const std::string_view rule : PersonalizationTab::suggestedStyleRules) {
        const bool stored = std::ranges::any_of(shown.rules, [&](const std::string& existing) {
            return foundation::text::localizedCaseInsensitiveCompare(existing, rule) == 0;
        });
        shown.suggestions.push_back({rule, !stored && shown.rules.size() < kMaxWritingStyleRules});
    }
    shown.showsClear = !shown.rules.empty();
    return shown;
}

}  // namespace quillora
