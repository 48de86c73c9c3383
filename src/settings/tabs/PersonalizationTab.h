#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SuggestionContextMode.h"
#include "core/SuggestionLanguagePreference.h"
#include "core/SuggestionWordCountPreset.h"
#include "settings/tabs/AppearanceTab.h"

namespace quillora {

class SuggestionSettingsModel;

// The "Personalization" and "Profile" sections of the Personalization tab. They keep no state:
// everything is recomputed from the settings store whenever it publishes.
struct PersonalizationTab {
    static constexpr std::string_view lengthPickerTitle = "Length";
    static constexpr std::array<SegmentedOption<SuggestionWordCountPreset>, 3> lengthOptions{{
        {"Short", SuggestionWordCountPreset::threeToSeven},
        {"Medium", SuggestionWordCountPreset::sevenToTwelve},
        {"Long", SuggestionWordCountPreset::twelveToTwenty},
    }};
    static constexpr std::string_view writingContextPickerTitle = "Writing Context";
    static constexpr std::string_view automaticOption = "Automatic";
    static constexpr std::string_view writingLanguagePickerTitle = "Writing Language";

    static constexpr std::string_view profileCaption =
        "This information stays local and helps personalize your completions.";
    static constexpr std::string_view styleRulesTitle = "Style Rules";
    static constexpr int maximumStyleRules = 10;
    static constexpr std::string_view styleRulesPlaceholder = "Add a short rule, such as Use British spelling";
    static constexpr std::string_view styleRulesCaption =
        "Up to 10 rules of at most 72 characters each. Rules stay local and nudge tone, spelling, and punctuation. "
        "They cannot override secure-field, privacy, or stale-result safety checks.";
    static constexpr std::array<std::string_view, 10> suggestedStyleRules{
        "Write concisely",       "Prefer plain language",   "Keep a warm professional tone",
        "Keep replies direct",   "Use active voice",        "Use British spelling",
        "Use sentence case",     "Avoid exclamation marks", "Avoid em dashes",
        "Do not over-apologize",
    };
    static constexpr std::string_view clearButton = "Clear";
};

// "Automatic" (none) first, then every mode by its display name.
std::vector<SegmentedOption<std::optional<SuggestionContextMode>>> writingContextOptions();
// Every language preference by its display name, "Automatic" first.
std::vector<SegmentedOption<SuggestionLanguagePreference>> writingLanguageOptions();

// The texts under the two pickers.
std::string writingContextCaption(std::optional<SuggestionContextMode> mode);
std::string writingLanguageCaption(SuggestionLanguagePreference preference);

// What the "Personalization" section shows.
struct PersonalizationSectionPresentation {
    SuggestionWordCountPreset length = SuggestionWordCountPreset::sevenToTwelve;
    std::optional<SuggestionContextMode> writingContext;
    std::string writingContextCaption;
    SuggestionLanguagePreference writingLanguage = SuggestionLanguagePreference::automatic;
    std::string writingLanguageCaption;

    bool operator==(const PersonalizationSectionPresentation&) const = default;
};

PersonalizationSectionPresentation personalizationSection(const SuggestionSettingsModel& settings);

// One suggested rule's button: disabled while a stored rule equals it ignoring case, and while
// the list is full.
struct SuggestedStyleRuleButton {
    std::string_view title;
    bool isEnabled = true;

    bool operator==(const SuggestedStyleRuleButton&) const = default;
};

// What the "Profile" section shows.
struct ProfileSectionPresentation {
    std::vector<std::string> rules;
    // Stored rules "/" maximum, as "3/10".
    std::string counter;
    std::vector<SuggestedStyleRuleButton> suggestions;
    // "Clear" is offered only with rules.
    bool showsClear = false;

    bool operator==(const ProfileSectionPresentation&) const = default;
};

ProfileSectionPresentation profileSection(const SuggestionSettingsModel& settings);

}  // namespace quillora
