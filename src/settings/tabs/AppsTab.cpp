#include "settings/tabs/AppsTab.h"

#include <map>

#include "core/ApplicationIdentifierCheck.h"
#include "core/SuggestionSettingsModel.h"
#include "focus/FocusTrackingModel.h"
#include "foundation/Text.h"
#include "settings/SettingsView.h"

namespace quillora {
namespace {

bool isBlank(std::string_view text) { return foundation::text::trim(text).empty(); }

std::optional<SuggestionWordCountPreset> storedWordCount(ProfileWordCountOverride value)
{
    switch (value) {
    case ProfileWordCountOverride::inherit: return std::nullopt;
    case ProfileWordCountOverride::threeToSeven: return SuggestionWordCountPreset::threeToSeven;
    case ProfileWordCountOverride::sevenToTwelve: return SuggestionWordCountPreset::sevenToTwelve;
    case ProfileWordCountOverride::twelveToTwenty: return SuggestionWordCountPreset::twelveToTwenty;
    }
    return std::nullopt;
}

ProfileWordCountOverride editedWordCount(std::optional<SuggestionWordCountPreset> value)
{
    if (!value) {
        return ProfileWordCountOverride::inherit;
    }
    switch (*value) {
    case SuggestionWordCountPreset::threeToSeven: return ProfileWordCountOverride::threeToSeven;
    case SuggestionWordCountPreset::sevenToTwelve: return ProfileWordCountOverride::sevenToTwelve;
    case SuggestionWordCountPreset::twelveToTwenty: return ProfileWordCountOverride::twelveToTwenty;
    }
    return ProfileWordCountOverride::inherit;
}

std::optional<bool> storedAssist(ProfileInlineAssistOverride value)
{
    switch (value) {
    case ProfileInlineAssistOverride::inherit: return std::nullopt;
    case ProfileInlineAssistOverride::enabled: return true;
    case ProfileInlineAssistOverride::disabled: return false;
    }
    return std::nullopt;
}

ProfileInlineAssistOverride editedAssist(std::optional<bool> value)
{
    if (!value) {
        return ProfileInlineAssistOverride::inherit;
    }
    return *value ? ProfileInlineAssistOverride::enabled : ProfileInlineAssistOverride::disabled;
}

std::string_view lengthName(SuggestionWordCountPreset preset)
{
    return wordCountOverrideLabel(editedWordCount(preset));
}

}  // namespace

std::string_view wordCountOverrideLabel(ProfileWordCountOverride value)
{
    switch (value) {
    case ProfileWordCountOverride::inherit: return "Use global length";
    case ProfileWordCountOverride::threeToSeven: return "Short";
    case ProfileWordCountOverride::sevenToTwelve: return "Medium";
    case ProfileWordCountOverride::twelveToTwenty: return "Long";
    }
    return {};
}

std::string_view autocorrectOverrideLabel(ProfileInlineAssistOverride value)
{
    switch (value) {
    case ProfileInlineAssistOverride::inherit: return "Use global autocorrect";
    case ProfileInlineAssistOverride::enabled: return "Always enable";
    case ProfileInlineAssistOverride::disabled: return "Disable in this app";
    }
    return {};
}

std::string_view emojiOverrideLabel(ProfileInlineAssistOverride value)
{
    return value == ProfileInlineAssistOverride::inherit ? "Use global emoji shortcuts"
                                                         : autocorrectOverrideLabel(value);
}

std::vector<std::pair<std::optional<SuggestionContextMode>, std::string>> contextOverrideOptions()
{
    std::vector<std::pair<std::optional<SuggestionContextMode>, std::string>> options{
        {std::nullopt, std::string(AppsTab::automaticModeOption)}};
    for (const auto mode : allCases<SuggestionContextMode>) {
        options.emplace_back(mode, std::string(displayName(mode)));
    }
    return options;
}

DisabledApplicationRow disabledApplicationRow(const DisabledApplicationRule& rule)
{
    return {rule.bundleIdentifier, rule.displayName, "Remove " + rule.displayName + " from disabled apps"};
}

DisabledAppsSection disabledAppsSection(const SuggestionSettingsModel& settings)
{
    DisabledAppsSection section;
    const auto& rules = settings.disabledAppRules.value();
    if (rules.empty()) {
        section.emptyText = std::string(AppsTab::noDisabledAppsText);
    }
    for (const auto& rule : rules) {
        section.rows.push_back(disabledApplicationRow(rule));
    }
    return section;
}

std::optional<std::pair<std::string, std::string>> currentProfileApplication(
    const FocusSnapshot& snapshot, const std::optional<std::string>& mainBundleIdentifier)
{
    if (!snapshot.bundleIdentifier || (mainBundleIdentifier && *mainBundleIdentifier == *snapshot.bundleIdentifier)) {
        return std::nullopt;
    }
    return std::pair{snapshot.applicationName, *snapshot.bundleIdentifier};
}

std::string inlineAssistOverrideSummary(const ApplicationProfileRule& rule)
{
    std::string summary;
    const auto add = [&](std::string_view name, const std::optional<bool>& value) {
        if (!value) {
            return;
        }
        if (!summary.empty()) {
            summary += " \u00B7 ";
        }
        summary += std::string(name) + (*value ? " on" : " off");
    };
    add("Autocorrect", rule.autocorrectEnabledOverride);
    add("Emoji", rule.emojiSuggestionsEnabledOverride);
    return summary;
}

std::vector<ApplicationProfileDetailLine> applicationProfileDetails(const ApplicationProfileRule& rule)
{
    using Style = ApplicationProfileDetailLine::Style;
    std::vector<ApplicationProfileDetailLine> lines{{rule.displayName, Style::name},
                                                    {rule.bundleIdentifier, Style::identifier}};
    if (rule.wordCountPresetOverride) {
        lines.push_back({"Length: " + std::string(lengthName(*rule.wordCountPresetOverride)), Style::caption});
    }
    if (rule.contextModeOverride) {
        lines.push_back({"Mode: " + std::string(displayName(*rule.contextModeOverride)), Style::caption});
    }
    if (rule.autocorrectEnabledOverride || rule.emojiSuggestionsEnabledOverride) {
        lines.push_back({inlineAssistOverrideSummary(rule), Style::caption});
    }
    if (!rule.customInstructions.empty()) {
        lines.push_back({rule.customInstructions, Style::instructions});
    }
    return lines;
}

ApplicationProfileRow applicationProfileRow(const ApplicationProfileRule& rule)
{
    return {rule, applicationProfileDetails(rule), "Edit " + rule.displayName,
            "Delete " + rule.displayName + " profile"};
}

std::optional<std::string> applicationProfileIdentifierProblem(
    const SettingsViewState& state, const std::optional<std::string>& focusedApplicationIdentifier)
{
    const std::string identifier = foundation::text::trim(state.profileBundleIdentifier);
    if (focusedApplicationIdentifier && identifier == *focusedApplicationIdentifier) {
        return std::nullopt;
    }
    return applicationIdentifierProblem(identifier);
}

std::optional<std::string> applicationProfileInstructionsProblem(const SettingsViewState& state)
{
    const size_t characters = SuggestionSettingsModel::customInstructionCharacterCount(state.profileInstructions);
    if (characters <= SuggestionSettingsModel::maxCustomInstructionCharacters) {
        return std::nullopt;
    }
    return "Custom instructions can have at most " +
           std::to_string(SuggestionSettingsModel::maxCustomInstructionCharacters) + " characters; these have " +
           std::to_string(characters) + ". Shorten them to save the profile.";
}

ApplicationProfilesSection applicationProfilesSection(const SettingsViewState& state,
                                                      const SuggestionSettingsModel& settings,
                                                      const FocusSnapshot& snapshot,
                                                      const std::optional<std::string>& mainBundleIdentifier)
{
    ApplicationProfilesSection section;
    section.currentApplication = currentProfileApplication(snapshot, mainBundleIdentifier);
    section.displayNameLayout = directionAwareTextLayout(state.profileDisplayName);
    section.instructionsLayout = directionAwareTextLayout(state.profileInstructions);
    section.identifierProblem = applicationProfileIdentifierProblem(
        state, section.currentApplication ? std::optional(section.currentApplication->second) : std::nullopt);
    section.instructionsCounter =
        std::to_string(SuggestionSettingsModel::customInstructionCharacterCount(state.profileInstructions)) + "/" +
        std::to_string(SuggestionSettingsModel::maxCustomInstructionCharacters);
    section.instructionsProblem = applicationProfileInstructionsProblem(state);
    section.isSaveEnabled = !isBlank(state.profileBundleIdentifier) && !section.identifierProblem &&
                            !section.instructionsProblem;
    const auto& profiles = settings.applicationProfiles.value();
    if (profiles.empty()) {
        section.emptyText = std::string(AppsTab::noProfilesText);
    }
    for (const auto& profile : profiles) {
        section.rows.push_back(applicationProfileRow(profile));
    }
    return section;
}

void loadApplicationProfileEditor(SettingsViewState& state, const ApplicationProfileRule& rule)
{
    state.profileBundleIdentifier = rule.bundleIdentifier;
    state.profileDisplayName = rule.displayName;
    state.profileAutocompleteEnabled = rule.isAutocompleteEnabled;
    state.profileWordCountOverride = editedWordCount(rule.wordCountPresetOverride);
    state.profileContextModeOverride = rule.contextModeOverride;
    state.profileAutocorrectOverride = editedAssist(rule.autocorrectEnabledOverride);
    state.profileEmojiOverride = editedAssist(rule.emojiSuggestionsEnabledOverride);
    state.profileInstructions = rule.customInstructions;
}

void useCurrentApplication(SettingsViewState& state, const SuggestionSettingsModel& settings, const std::string& name,
                           const std::string& bundleIdentifier)
{
    if (const auto profile = settings.applicationProfile(bundleIdentifier)) {
        loadApplicationProfileEditor(state, *profile);
        return;
    }
    state.profileBundleIdentifier = bundleIdentifier;
    state.profileDisplayName = name;
    state.profileAutocompleteEnabled = true;
    state.profileWordCountOverride = ProfileWordCountOverride::inherit;
    state.profileContextModeOverride = std::nullopt;
    state.profileAutocorrectOverride = ProfileInlineAssistOverride::inherit;
    state.profileEmojiOverride = ProfileInlineAssistOverride::inherit;
    state.profileInstructions.clear();
}

void saveApplicationProfile(const SettingsViewState& state, SuggestionSettingsModel& settings,
                            const std::optional<std::string>& focusedApplicationIdentifier)
{
    const std::string bundleIdentifier = foundation::text::trim(state.profileBundleIdentifier);
    if (bundleIdentifier.empty() || applicationProfileIdentifierProblem(state, focusedApplicationIdentifier) ||
        applicationProfileInstructionsProblem(state)) {
        return;
    }
    ApplicationProfileRule rule{
        .bundleIdentifier = bundleIdentifier,
        .displayName = SuggestionSettingsModel::trimmedOrFallback(state.profileDisplayName, bundleIdentifier),
        .isAutocompleteEnabled = state.profileAutocompleteEnabled,
        .wordCountPresetOverride = storedWordCount(state.profileWordCountOverride),
        .contextModeOverride = state.profileContextModeOverride,
        .customInstructions = SuggestionSettingsModel::truncatedCustomInstructions(state.profileInstructions),
        .autocorrectEnabledOverride = storedAssist(state.profileAutocorrectOverride),
        .emojiSuggestionsEnabledOverride = storedAssist(state.profileEmojiOverride),
    };
    std::map<std::string, ApplicationProfileRule> keyed;
    for (const auto& profile : settings.applicationProfiles.value()) {
        keyed.insert_or_assign(profile.bundleIdentifier, profile);
    }
    keyed.insert_or_assign(bundleIdentifier, std::move(rule));
    std::vector<ApplicationProfileRule> profiles;
    profiles.reserve(keyed.size());
    for (auto& [identifier, profile] : keyed) {
        profiles.push_back(std::move(profile));
    }
    SuggestionSettingsModel::sortApplicationProfilesByDisplayName(profiles);
    if (profiles == settings.applicationProfiles.value()) {
        return;
    }
    settings.applicationProfiles.set(profiles);
    settings.saveApplicationProfiles(profiles);
}

DisabledAppsSection disabledAppsSection(const SettingsView& view)
{
    const auto& settings = view.services().suggestionSettings;
    return settings ? disabledAppsSection(*settings) : DisabledAppsSection{};
}

ApplicationProfilesSection applicationProfilesSection(const SettingsView& view)
{
    const auto& settings = view.services().suggestionSettings;
    if (!settings) {
        return {};
    }
    const auto& focus = view.services().focusModel;
    return applicationProfilesSection(view.state(), *settings, focus ? focus->snapshot() : FocusSnapshot{},
                                      view.bundle().bundleIdentifier);
}

void SettingsView::removeDisabledApplication(const std::string& bundleIdentifier)
{
    if (services_.suggestionSettings) {
        services_.suggestionSettings->removeDisabledApplication(bundleIdentifier);
    }
}

std::optional<std::pair<std::string, std::string>> SettingsView::currentProfileApplication() const
{
    if (!services_.focusModel) {
        return std::nullopt;
    }
    return quillora::currentProfileApplication(services_.focusModel->snapshot(), bundle_.bundleIdentifier);
}

void SettingsView::useCurrentApplication(const std::string& name, const std::string& bundleIdentifier)
{
    if (const auto& settings = services_.suggestionSettings) {
        updateState([&](SettingsViewState& state) {
            quillora::useCurrentApplication(state, *settings, name, bundleIdentifier);
        });
    }
}

void SettingsView::loadApplicationProfileEditor(const ApplicationProfileRule& rule)
{
    updateState([&](SettingsViewState& state) { quillora::loadApplicationProfileEditor(state, rule); });
}

void SettingsView::saveApplicationProfile()
{
    if (services_.suggestionSettings) {
        const auto focused = currentProfileApplication();
        quillora::saveApplicationProfile(state(), *services_.suggestionSettings,
                                         focused ? std::optional(focused->second) : std::nullopt);
    }
}

void SettingsView::setApplicationProfileAutocompleteEnabled(const std::string& bundleIdentifier, bool enabled)
{
    if (services_.suggestionSettings) {
        services_.suggestionSettings->setApplicationProfileAutocompleteEnabled(bundleIdentifier, enabled);
    }
}

void SettingsView::removeApplicationProfile(const std::string& bundleIdentifier)
{
    if (services_.suggestionSettings) {
        services_.suggestionSettings->removeApplicationProfile(bundleIdentifier);
    }
}

}  // namespace quillora
