#include "core/SuggestionSettingsModel.h"

#include <algorithm>
#include <functional>
#include <map>
#include <ranges>
#include <set>
#include <type_traits>

#include "core/CompatibilityCenterEntry.h"
#include "core/KeyNames.h"
#include "core/WritingStyleRules.h"
#include "foundation/JsonDecoding.h"
#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "platform/Locale.h"
#include "text/ContextTextSanitizer.h"

namespace quillora {

namespace {

namespace text = foundation::text;

constexpr std::string_view kGloballyEnabledKey = "quilloraGloballyEnabled";
constexpr std::string_view kDisabledAppRulesKey = "quilloraDisabledAppRules";
constexpr std::string_view kApplicationProfilesKey = "quilloraApplicationProfiles";
constexpr std::string_view kIndicatorModeKey = "quilloraSelectedIndicatorMode";
constexpr std::string_view kLegacyCaretIndicatorKey = "quilloraShowCaretIndicator";
constexpr std::string_view kSuggestionTextColorKey = "quilloraCustomSuggestionTextColorHex";
constexpr std::string_view kShowSuggestionHintKey = "quilloraShowSuggestionHint";
constexpr std::string_view kSelectedEngineKey = "selectedSuggestionEngine";
constexpr std::string_view kWordCountPresetKey = "selectedSuggestionWordCountPreset";
constexpr std::string_view kHybridCloudProviderKey = "quilloraSelectedHybridCloudProvider";
constexpr std::string_view kClipboardContextKey = "quilloraClipboardContextEnabled";
constexpr std::string_view kScreenContextKey = "quilloraScreenContextEnabled";
constexpr std::string_view kLowPowerModeKey = "quilloraLowPowerModeEnabled";
constexpr std::string_view kAutomaticLowPowerModeKey = "quilloraAutomaticLowPowerModeEnabled";
constexpr std::string_view kUltraLightModeKey = "quilloraUltraLightModeEnabled";
constexpr std::string_view kAutocorrectKey = "quilloraAutocorrectEnabled";
constexpr std::string_view kMultiLineKey = "quilloraMultiLineEnabled";
constexpr std::string_view kEmojiSuggestionsKey = "quilloraEmojiSuggestionsEnabled";
constexpr std::string_view kRecentEmojiKey = "quilloraRecentEmojiSelections";
constexpr std::string_view kContextModeOverrideKey = "quilloraContextModeOverride";
constexpr std::string_view kWritingLanguageKey = "quilloraWritingLanguagePreference";
constexpr std::string_view kMenuBarDisplayModeKey = "quilloraMenuBarDisplayMode";
constexpr std::string_view kAppearanceThemeKey = "quilloraAppearanceTheme";
constexpr std::string_view kUserNameKey = "quilloraUserName";
constexpr std::string_view kWritingStyleRulesKey = "quilloraWritingStyleRules";
constexpr std::string_view kDebounceKey = "quilloraDebounceMilliseconds";
constexpr std::string_view kFocusPollIntervalKey = "quilloraFocusPollIntervalMilliseconds";

constexpr std::string_view kIndicatorShown = "fieldEdgeIcon";
constexpr std::string_view kIndicatorHidden = "hidden";

constexpr int64_t kMinimumIntervalMilliseconds = 10;
constexpr int64_t kMaximumIntervalMilliseconds = 500;
constexpr size_t kMaxRecentEmoji = 20;
constexpr size_t kMaxEmojiCharacters = 8;
constexpr size_t kMaxCustomInstructionCharacters = SuggestionSettingsModel::maxCustomInstructionCharacters;

// The properties, keys and defaults of one accept shortcut.
struct AcceptanceShortcutSlot {
    foundation::Published<uint16_t> SuggestionSettingsModel::*keyCode;
    foundation::Published<ModifierFlags> SuggestionSettingsModel::*modifiers;
    foundation::Published<std::string> SuggestionSettingsModel::*label;
    std::string_view keyCodeKey;
    std::string_view modifiersKey;
    std::string_view labelKey;
    uint16_t defaultKeyCode;
    ModifierFlags defaultModifiers;
    std::string_view defaultLabel;
};

constexpr uint16_t kTabKeyCode = 48;

const AcceptanceShortcutSlot& shortcutSlot(ShortcutType type)
{
    using Model = SuggestionSettingsModel;
    static constexpr AcceptanceShortcutSlot word{&Model::acceptanceKeyCode,
                                                 &Model::acceptanceKeyModifiers,
                                                 &Model::acceptanceKeyLabel,
                                                 "quilloraAcceptanceKeyCode",
                                                 "quilloraAcceptanceKeyModifiers",
                                                 "quilloraAcceptanceKeyLabel",
                                                 kTabKeyCode,
                                                 0,
                                                 "Tab"};
    static constexpr AcceptanceShortcutSlot phrase{&Model::phraseAcceptanceKeyCode,
                                                   &Model::phraseAcceptanceKeyModifiers,
                                                   &Model::phraseAcceptanceKeyLabel,
                                                   "quilloraPhraseAcceptanceKeyCode",
                                                   "quilloraPhraseAcceptanceKeyModifiers",
                                                   "quilloraPhraseAcceptanceKeyLabel",
                                                   kTabKeyCode,
                                                   modifierFlag::shift,
                                                   "Shift+Tab"};
    static constexpr AcceptanceShortcutSlot full{&Model::fullAcceptanceKeyCode,
                                                 &Model::fullAcceptanceKeyModifiers,
                                                 &Model::fullAcceptanceKeyLabel,
                                                 "quilloraFullAcceptanceKeyCode",
                                                 "quilloraFullAcceptanceKeyModifiers",
                                                 "quilloraFullAcceptanceKeyLabel",
                                                 kTabKeyCode,
                                                 modifierFlag::command,
                                                 "Ctrl+Tab"};
    switch (type) {
    case ShortcutType::word: return word;
    case ShortcutType::phrase: return phrase;
    case ShortcutType::full: return full;
    }
    return word;
}

// Assigns the property only when the value differs; answers whether it did.
template <class T>
bool assignIfChanged(foundation::Published<T>& property, T value)
{
    if (property.value() == value) {
        return false;
    }
    property.set(std::move(value));
    return true;
}

template <class E>
E storedCase(const platform::UserDefaults& defaults, std::string_view key, E fallback)
{
    const std::optional<std::string> rawValue = defaults.stringValue(key);
    return rawValue ? fromRawValue<E>(*rawValue).value_or(fallback) : fallback;
}

// The trimmed emoji when it is one the recent list may hold: at most 8 characters, with at
// least one scalar of the Emoji property (digits and "#" have it too).
std::optional<std::string> acceptableEmoji(std::string_view candidate)
{
    std::string emoji = text::trim(candidate);
    if (emoji.empty() || text::characterCount(emoji) > kMaxEmojiCharacters ||
        !std::ranges::any_of(text::scalars(emoji), text::isEmoji)) {
        return std::nullopt;
    }
    return emoji;
}

// Emoji compare as text does: a composed and a decomposed form of one sequence are the same.
bool containsEmoji(const std::vector<std::string>& list, std::string_view emoji)
{
    return std::ranges::any_of(list, [&](const std::string& entry) { return text::canonicallyEqual(entry, emoji); });
}

std::vector<std::string> normalizedRecentEmoji(const std::vector<std::string>& stored)
{
    std::vector<std::string> result;
    for (const std::string& entry : stored) {
        if (result.size() == kMaxRecentEmoji) {
            break;
        }
        // The first occurrence stays as it was stored.
        std::optional<std::string> emoji = acceptableEmoji(entry);
        if (emoji && !containsEmoji(result, *emoji)) {
            result.push_back(std::move(*emoji));
        }
    }
    return result;
}

// Sorts rules or profiles by display name (localized, ignoring case), then by bundle identifier.
template <class Record>
void sortByDisplayName(std::vector<Record>& records)
{
    const std::string locale = platform::Locale::current().identifier();
    std::ranges::sort(records, [&](const Record& a, const Record& b) {
        const std::weak_ordering order = text::localizedCaseInsensitiveCompare(a.displayName, b.displayName, locale);
        return order != 0 ? order < 0 : a.bundleIdentifier < b.bundleIdentifier;
    });
}

// The records of a list by bundle identifier, the later of two with one identifier winning,
// sorted by display name.
template <class Record>
std::vector<Record> uniqueSortedRecords(std::vector<Record> records)
{
    std::map<std::string, Record> byIdentifier;
    for (Record& record : records) {
        std::string identifier = record.bundleIdentifier;
        byIdentifier.insert_or_assign(std::move(identifier), std::move(record));
    }
    std::vector<Record> result;
    result.reserve(byIdentifier.size());
    for (auto& [identifier, record] : byIdentifier) {
        result.push_back(std::move(record));
    }
    sortByDisplayName(result);
    return result;
}

// Trims identifiers and names, drops records without an identifier, cleans profile
// instructions, keeps the later of two records with one identifier and sorts.
template <class Record>
std::vector<Record> normalizedRecords(std::vector<Record> records)
{
    std::vector<Record> kept;
    for (Record& record : records) {
        record.bundleIdentifier = text::trim(record.bundleIdentifier);
        if (record.bundleIdentifier.empty()) {
            continue;
        }
        record.displayName = SuggestionSettingsModel::trimmedOrFallback(record.displayName, record.bundleIdentifier);
        if constexpr (std::is_same_v<Record, ApplicationProfileRule>) {
            record.customInstructions = SuggestionSettingsModel::truncatedCustomInstructions(record.customInstructions);
        }
        kept.push_back(std::move(record));
    }
    return uniqueSortedRecords(std::move(kept));
}

// The stored JSON list; empty when absent or when any part of it does not decode.
template <class Record>
std::vector<Record> decodedRecords(const std::optional<foundation::Bytes>& data)
{
    if (!data) {
        return {};
    }
    try {
        const foundation::Json list =
            foundation::parseJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (!list.is_array()) {
            return {};
        }
        std::vector<Record> records;
        for (const foundation::Json& element : list) {
            records.push_back(Record::fromJson(element));
        }
        return records;
    } catch (const foundation::JsonDecodingError&) {
        return {};
    }
}

std::optional<std::string_view> optionalRawValue(const std::optional<SuggestionContextMode>& mode)
{
    return mode ? std::optional(toRawValue(*mode)) : std::nullopt;
}

}  // namespace

// What a snapshot is built from: its own fields plus the two lists its derived fields come from.
struct SuggestionSettingsModel::SnapshotSource : SuggestionSettingsSnapshot {
    std::vector<DisabledApplicationRule> disabledAppRules;
    std::vector<ApplicationProfileRule> applicationProfiles;

    // Disabled: the catalogue's default-disabled applications, less those a profile switches
    // on, plus every disabled rule and every profile that switches autocomplete off.
    SuggestionSettingsSnapshot completed() &&
    {
        SuggestionSettingsSnapshot snapshot = std::move(*this);
        for (const ApplicationProfileRule& profile : applicationProfiles) {
            if (profile.isAutocompleteEnabled) {
                snapshot.enabledAppBundleIdentifiers.insert(profile.bundleIdentifier);
            }
            // Of two profiles with one identifier (possible only after a direct assignment of
            // the list), the first wins, as in applicationProfile(_:).
            snapshot.applicationProfilesByBundleIdentifier.emplace(profile.bundleIdentifier, profile);
        }
        const auto& defaults = CompatibilityCenterEntry::defaultDisabledBundleIdentifiers();
        snapshot.disabledAppBundleIdentifiers = std::set<std::string>(defaults.begin(), defaults.end());
        for (const std::string& enabled : snapshot.enabledAppBundleIdentifiers) {
            snapshot.disabledAppBundleIdentifiers.erase(enabled);
        }
        for (const DisabledApplicationRule& rule : disabledAppRules) {
            snapshot.disabledAppBundleIdentifiers.insert(rule.bundleIdentifier);
        }
        for (const ApplicationProfileRule& profile : applicationProfiles) {
            if (!profile.isAutocompleteEnabled) {
                snapshot.disabledAppBundleIdentifiers.insert(profile.bundleIdentifier);
            }
        }
        return snapshot;
    }
};

SuggestionSettingsModel::SuggestionSettingsModel(platform::UserDefaults& userDefaults,
                                                 const SuggestionConfiguration& configuration)
    : userDefaults_(userDefaults)
{
    foundation::assertMainThread();
    load(configuration);
    writeBack();
    userNameWriter_ =
        userName.publisher().dropFirst().sink([this](const std::string& name) { store(kUserNameKey, name); });
}

void SuggestionSettingsModel::load(const SuggestionConfiguration& configuration)
{
    const platform::UserDefaults& defaults = userDefaults_;
    isGloballyEnabled.set(defaults.boolValue(kGloballyEnabledKey).value_or(true));
    disabledAppRules.set(
        normalizedRecords(decodedRecords<DisabledApplicationRule>(defaults.dataValue(kDisabledAppRulesKey))));
    applicationProfiles.set(
        normalizedRecords(decodedRecords<ApplicationProfileRule>(defaults.dataValue(kApplicationProfilesKey))));
    // The mode string replaced an older Boolean, which counts only while no mode is stored.
    if (const std::optional<std::string> mode = defaults.stringValue(kIndicatorModeKey)) {
        showIndicator.set(*mode != kIndicatorHidden);
    } else {
        showIndicator.set(defaults.boolValue(kLegacyCaretIndicatorKey).value_or(true));
    }
    customSuggestionTextColorHex.set(normalizedSuggestionTextColorHex(defaults.stringValue(kSuggestionTextColorKey)));
    showSuggestionHint.set(defaults.boolValue(kShowSuggestionHintKey).value_or(true));
    // A stored engine this system cannot run (the on-device one, on Linux) reads as the default.
    const SuggestionEngineKind storedEngine =
        storedCase(defaults, kSelectedEngineKey, SuggestionEngineKind::llamaOpenSource);
    selectedEngine.set(isSelectable(storedEngine) ? storedEngine : SuggestionEngineKind::llamaOpenSource);
    selectedWordCountPreset.set(storedCase(defaults, kWordCountPresetKey, configuration.defaultWordCountPreset));
    selectedHybridCloudProvider.set(storedCase(defaults, kHybridCloudProviderKey, CloudSuggestionProvider::openAI));
    isClipboardContextEnabled.set(defaults.boolValue(kClipboardContextKey).value_or(false));
    isScreenContextEnabled.set(defaults.boolValue(kScreenContextKey).value_or(false));
    manualLowPowerModeEnabled_ = defaults.boolValue(kLowPowerModeKey).value_or(false);
    isAutomaticLowPowerModeEnabled.set(defaults.boolValue(kAutomaticLowPowerModeKey).value_or(true));
    isUltraLightModeEnabled.set(defaults.boolValue(kUltraLightModeKey).value_or(false));
    isAutocorrectEnabled.set(defaults.boolValue(kAutocorrectKey).value_or(true));
    isMultiLineEnabled.set(defaults.boolValue(kMultiLineKey).value_or(false));
    areEmojiSuggestionsEnabled.set(defaults.boolValue(kEmojiSuggestionsKey).value_or(true));
    recentEmojiSelections.set(
        normalizedRecentEmoji(defaults.stringArrayValue(kRecentEmojiKey).value_or(std::vector<std::string>{})));
    if (const std::optional<std::string> mode = defaults.stringValue(kContextModeOverrideKey)) {
        contextModeOverride.set(fromRawValue<SuggestionContextMode>(*mode));
    }
    writingLanguagePreference.set(storedCase(defaults, kWritingLanguageKey, SuggestionLanguagePreference::automatic));
    // Anything but exactly "minimal" is the detailed popover.
    menuBarDisplayMode.set(defaults.stringValue(kMenuBarDisplayModeKey) == toRawValue(MenuBarDisplayMode::minimal)
                               ? MenuBarDisplayMode::minimal
                               : MenuBarDisplayMode::detailed);
    appearanceTheme.set(storedCase(defaults, kAppearanceThemeKey, QuilloraAppearanceTheme::system));
    // A stored number or Boolean reads as its text; lists and data leave the name empty.
    userName.set(defaults.stringAccessorValue(kUserNameKey).value_or(""));
    writingStyleRules.set(sanitizedWritingStyleRules(
        defaults.stringArrayValue(kWritingStyleRulesKey).value_or(std::vector<std::string>{})));
    debounceMilliseconds.set(
        std::clamp(defaults.integerValue(kDebounceKey).value_or(configuration.debounceMilliseconds),
                   kMinimumIntervalMilliseconds, kMaximumIntervalMilliseconds));
    const int64_t pollInterval =
        std::max(defaults.integerValue(kFocusPollIntervalKey).value_or(configuration.focusPollIntervalMilliseconds),
                 configuration.focusPollIntervalMilliseconds);
    focusPollIntervalMilliseconds.set(
        std::clamp(pollInterval, kMinimumIntervalMilliseconds, kMaximumIntervalMilliseconds));

    // A stored key code or modifier set that its field cannot hold takes the default; a stored
    // label is shown in the desktop's notation, whichever notation it was stored in.
    for (const ShortcutType type : allCases<ShortcutType>) {
        const AcceptanceShortcutSlot& slot = shortcutSlot(type);
        const std::optional<int64_t> keyCode = defaults.integerValue(slot.keyCodeKey);
        const uint16_t code = keyCode && *keyCode >= 0 && *keyCode <= UINT16_MAX ? static_cast<uint16_t>(*keyCode)
                                                                                 : slot.defaultKeyCode;
        const std::optional<int64_t> modifiers = defaults.integerValue(slot.modifiersKey);
        const ModifierFlags flags = modifiers && *modifiers >= 0 ? static_cast<ModifierFlags>(*modifiers)
                                                                 : slot.defaultModifiers;
        (this->*slot.keyCode).set(code);
        (this->*slot.modifiers).set(flags);
        (this->*slot.label)
            .set(shortcutLabel(code, flags,
                               defaults.stringValue(slot.labelKey).value_or(std::string(slot.defaultLabel))));
    }
    replaceFormerFullAcceptanceDefault(defaults.stringValue(shortcutSlot(ShortcutType::full).labelKey));

    isAutomaticLowPowerModeActive.set(false);
    isLowPowerModeEnabled.set(manualLowPowerModeEnabled_);
}

void SuggestionSettingsModel::writeBack()
{
    store(kGloballyEnabledKey, isGloballyEnabled.value());
    saveDisabledAppRules(disabledAppRules.value());
    saveApplicationProfiles(applicationProfiles.value());
    persistShowIndicator(showIndicator.value());
    store(kShowSuggestionHintKey, showSuggestionHint.value());
    storeOptional(kSuggestionTextColorKey, customSuggestionTextColorHex.value());
    store(kSelectedEngineKey, toRawValue(selectedEngine.value()));
    store(kHybridCloudProviderKey, toRawValue(selectedHybridCloudProvider.value()));
    store(kWordCountPresetKey, toRawValue(selectedWordCountPreset.value()));
    store(kClipboardContextKey, isClipboardContextEnabled.value());
    store(kScreenContextKey, isScreenContextEnabled.value());
    store(kLowPowerModeKey, manualLowPowerModeEnabled_);
    store(kAutomaticLowPowerModeKey, isAutomaticLowPowerModeEnabled.value());
    store(kUltraLightModeKey, isUltraLightModeEnabled.value());
    store(kAutocorrectKey, isAutocorrectEnabled.value());
    store(kMultiLineKey, isMultiLineEnabled.value());
    store(kEmojiSuggestionsKey, areEmojiSuggestionsEnabled.value());
    storeRecentEmojiSelections();
    storeContextModeOverride();
    store(kWritingLanguageKey, toRawValue(writingLanguagePreference.value()));
    store(kMenuBarDisplayModeKey, toRawValue(menuBarDisplayMode.value()));
    store(kAppearanceThemeKey, toRawValue(appearanceTheme.value()));
    store(kUserNameKey, userName.value());
    storeWritingStyleRules();
    store(kDebounceKey, debounceMilliseconds.value());
    store(kFocusPollIntervalKey, focusPollIntervalMilliseconds.value());
    // The word shortcut's label goes before its modifiers.
    const AcceptanceShortcutSlot& word = shortcutSlot(ShortcutType::word);
    store(word.keyCodeKey, acceptanceKeyCode.value());
    store(word.labelKey, acceptanceKeyLabel.value());
    store(word.modifiersKey, acceptanceKeyModifiers.value());
    storeAcceptanceShortcut(ShortcutType::phrase);
    storeAcceptanceShortcut(ShortcutType::full);
}

// --- Storing ----------------------------------------------------------------------------

void SuggestionSettingsModel::store(std::string_view key, platform::UserDefaultsValue value)
{
    foundation::assertMainThread();
    userDefaults_.set(key, std::move(value));
}

void SuggestionSettingsModel::remove(std::string_view key)
{
    foundation::assertMainThread();
    userDefaults_.remove(key);
}

void SuggestionSettingsModel::storeOptional(std::string_view key, const std::optional<std::string_view>& value)
{
    if (value) {
        store(key, *value);
    } else {
        remove(key);
    }
}

void SuggestionSettingsModel::storeContextModeOverride()
{
    storeOptional(kContextModeOverrideKey, optionalRawValue(contextModeOverride.value()));
}

void SuggestionSettingsModel::storeWritingStyleRules()
{
    const std::vector<std::string> rules = sanitizedWritingStyleRules(writingStyleRules.value());
    if (rules.empty()) {
        remove(kWritingStyleRulesKey);
    } else {
        store(kWritingStyleRulesKey, platform::UserDefaultsArray(rules.begin(), rules.end()));
    }
}

void SuggestionSettingsModel::storeRecentEmojiSelections()
{
    const std::vector<std::string>& emoji = recentEmojiSelections.value();
    store(kRecentEmojiKey, platform::UserDefaultsArray(emoji.begin(), emoji.end()));
}

template <class Record>
void SuggestionSettingsModel::saveList(std::string_view key, const std::vector<Record>& records)
{
    if (records.empty()) {
        remove(key);
        return;
    }
    foundation::Json list = foundation::Json::array();
    for (const Record& record : records) {
        list.push_back(record.toJson());
    }
    std::string encoded;
    try {
        encoded = list.dump();
    } catch (const foundation::Json::exception&) {
        // Text that is not valid UTF-8 cannot be encoded; the stored list stays as it was.
        return;
    }
    store(key, foundation::Bytes(encoded.begin(), encoded.end()));
}

void SuggestionSettingsModel::persistShowIndicator(bool shown)
{
    store(kIndicatorModeKey, shown ? kIndicatorShown : kIndicatorHidden);
    store(kLegacyCaretIndicatorKey, shown);
}

void SuggestionSettingsModel::saveApplicationProfiles(const std::vector<ApplicationProfileRule>& profiles)
{
    saveList(kApplicationProfilesKey, profiles);
}

void SuggestionSettingsModel::saveDisabledAppRules(const std::vector<DisabledApplicationRule>& rules)
{
    saveList(kDisabledAppRulesKey, rules);
}

// --- Simple set operations --------------------------------------------------------------

void SuggestionSettingsModel::setGloballyEnabled(bool enabled)
{
    if (assignIfChanged(isGloballyEnabled, enabled)) {
        store(kGloballyEnabledKey, enabled);
    }
}

void SuggestionSettingsModel::setShowSuggestionHint(bool shown)
{
    if (assignIfChanged(showSuggestionHint, shown)) {
        store(kShowSuggestionHintKey, shown);
    }
}

void SuggestionSettingsModel::setSelectedEngine(SuggestionEngineKind engine)
{
    if (isSelectable(engine) && assignIfChanged(selectedEngine, engine)) {
        store(kSelectedEngineKey, toRawValue(engine));
    }
}

void SuggestionSettingsModel::setSelectedWordCountPreset(SuggestionWordCountPreset preset)
{
    if (assignIfChanged(selectedWordCountPreset, preset)) {
        store(kWordCountPresetKey, toRawValue(preset));
    }
}

void SuggestionSettingsModel::setSelectedHybridCloudProvider(CloudSuggestionProvider provider)
{
    if (assignIfChanged(selectedHybridCloudProvider, provider)) {
        store(kHybridCloudProviderKey, toRawValue(provider));
    }
}

void SuggestionSettingsModel::setClipboardContextEnabled(bool enabled)
{
    if (assignIfChanged(isClipboardContextEnabled, enabled)) {
        store(kClipboardContextKey, enabled);
    }
}

void SuggestionSettingsModel::setScreenContextEnabled(bool enabled)
{
    if (assignIfChanged(isScreenContextEnabled, enabled)) {
        store(kScreenContextKey, enabled);
    }
}

void SuggestionSettingsModel::setUltraLightModeEnabled(bool enabled)
{
    if (assignIfChanged(isUltraLightModeEnabled, enabled)) {
        store(kUltraLightModeKey, enabled);
    }
}

void SuggestionSettingsModel::setAutocorrectEnabled(bool enabled)
{
    if (assignIfChanged(isAutocorrectEnabled, enabled)) {
        store(kAutocorrectKey, enabled);
    }
}

void SuggestionSettingsModel::setMultiLineEnabled(bool enabled)
{
    if (assignIfChanged(isMultiLineEnabled, enabled)) {
        store(kMultiLineKey, enabled);
    }
}

void SuggestionSettingsModel::setEmojiSuggestionsEnabled(bool enabled)
{
    if (assignIfChanged(areEmojiSuggestionsEnabled, enabled)) {
        store(kEmojiSuggestionsKey, enabled);
    }
}

void SuggestionSettingsModel::setContextModeOverride(std::optional<SuggestionContextMode> mode)
{
    if (assignIfChanged(contextModeOverride, mode)) {
        storeContextModeOverride();
    }
}

void SuggestionSettingsModel::setWritingLanguagePreference(SuggestionLanguagePreference preference)
{
    if (assignIfChanged(writingLanguagePreference, preference)) {
        store(kWritingLanguageKey, toRawValue(preference));
    }
}

void SuggestionSettingsModel::setMenuBarDisplayMode(MenuBarDisplayMode mode)
{
    if (assignIfChanged(menuBarDisplayMode, mode)) {
        store(kMenuBarDisplayModeKey, toRawValue(mode));
    }
}

void SuggestionSettingsModel::setAppearanceTheme(QuilloraAppearanceTheme theme)
{
    if (assignIfChanged(appearanceTheme, theme)) {
        store(kAppearanceThemeKey, toRawValue(theme));
    }
}

// --- Low power --------------------------------------------------------------------------

void SuggestionSettingsModel::setLowPowerModeEnabled(bool enabled)
{
    const bool automaticWasActive = !enabled && isAutomaticLowPowerModeActive.value();
    if (enabled == manualLowPowerModeEnabled_ && !automaticWasActive) {
        return;
    }
    manualLowPowerModeEnabled_ = enabled;
    store(kLowPowerModeKey, enabled);
    if (automaticWasActive) {
        isAutomaticLowPowerModeActive.set(false);
        isAutomaticLowPowerModeEnabled.set(false);
        store(kAutomaticLowPowerModeKey, false);
    }
    recomputeLowPowerMode();
}

void SuggestionSettingsModel::setAutomaticLowPowerModeEnabled(bool enabled)
{
    if (!assignIfChanged(isAutomaticLowPowerModeEnabled, enabled)) {
        return;
    }
    store(kAutomaticLowPowerModeKey, enabled);
    if (!enabled) {
        isAutomaticLowPowerModeActive.set(false);
    }
    recomputeLowPowerMode();
}

void SuggestionSettingsModel::setAutomaticLowPowerModeActive(bool active)
{
    if (assignIfChanged(isAutomaticLowPowerModeActive, active && isAutomaticLowPowerModeEnabled.value())) {
        recomputeLowPowerMode();
    }
}

void SuggestionSettingsModel::recomputeLowPowerMode()
{
    assignIfChanged(isLowPowerModeEnabled, manualLowPowerModeEnabled_ || (isAutomaticLowPowerModeEnabled.value() &&
                                                                          isAutomaticLowPowerModeActive.value()));
}

// --- Lists ------------------------------------------------------------------------------

void SuggestionSettingsModel::recordRecentEmojiSelection(const std::string& emoji)
{
    std::optional<std::string> accepted = acceptableEmoji(emoji);
    if (!accepted) {
        return;
    }
    std::vector<std::string> recent{*accepted};
    for (const std::string& entry : recentEmojiSelections.value()) {
        if (recent.size() == kMaxRecentEmoji) {
            break;
        }
        if (!text::canonicallyEqual(entry, *accepted)) {
            recent.push_back(entry);
        }
    }
    const std::vector<std::string>& current = recentEmojiSelections.value();
    const bool unchanged = recent.size() == current.size() &&
                           std::ranges::equal(recent, current, [](const std::string& a, const std::string& b) {
                               return text::canonicallyEqual(a, b);
                           });
    if (!unchanged && assignIfChanged(recentEmojiSelections, std::move(recent))) {
        storeRecentEmojiSelections();
    }
}

void SuggestionSettingsModel::setWritingStyleRules(const std::vector<std::string>& rules)
{
    if (assignIfChanged(writingStyleRules, sanitizedWritingStyleRules(rules))) {
        storeWritingStyleRules();
    }
}

void SuggestionSettingsModel::recordCloudKeyTest(CloudSuggestionProvider provider, std::optional<bool> worked)
{
    std::map<CloudSuggestionProvider, bool> results = cloudKeyTestResults.value();
    if (worked) {
        results.insert_or_assign(provider, *worked);
    } else {
        results.erase(provider);
    }
    assignIfChanged(cloudKeyTestResults, std::move(results));
}

void SuggestionSettingsModel::addWritingStyleRule(const std::string& rule)
{
    std::vector<std::string> rules = writingStyleRules.value();
    rules.push_back(rule);
    setWritingStyleRules(rules);
}

// --- Per-application rules and profiles -------------------------------------------------

namespace {

// The trimmed identifier, or none when it is absent or blank.
std::optional<std::string> trimmedIdentifier(std::optional<std::string_view> bundleIdentifier)
{
    if (!bundleIdentifier) {
        return std::nullopt;
    }
    std::string trimmed = text::trim(*bundleIdentifier);
    return trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed));
}

// The list without the records of the identifier; none when it holds none.
template <class Record>
std::optional<std::vector<Record>> withoutIdentifier(const std::vector<Record>& records, const std::string& identifier)
{
    std::vector<Record> kept = records;
    if (std::erase_if(kept, [&](const Record& record) { return record.bundleIdentifier == identifier; }) == 0) {
        return std::nullopt;
    }
    return kept;
}

}  // namespace

bool SuggestionSettingsModel::isAutocompleteDisabled(std::optional<std::string_view> bundleIdentifier) const
{
    const std::optional<std::string> identifier = trimmedIdentifier(bundleIdentifier);
    if (!identifier) {
        return false;
    }
    return std::ranges::any_of(disabledAppRules.value(),
                               [&](const auto& rule) { return rule.bundleIdentifier == *identifier; }) ||
           std::ranges::any_of(applicationProfiles.value(), [&](const auto& profile) {
               return profile.bundleIdentifier == *identifier && !profile.isAutocompleteEnabled;
           });
}

void SuggestionSettingsModel::addDisabledApplication(std::string_view bundleIdentifier, std::string_view displayName)
{
    const std::optional<std::string> identifier = trimmedIdentifier(bundleIdentifier);
    if (!identifier) {
        return;
    }
    std::vector<DisabledApplicationRule> rules = disabledAppRules.value();
    rules.push_back({*identifier, trimmedOrFallback(displayName, *identifier)});
    std::vector<DisabledApplicationRule> updated = uniqueSortedRecords(std::move(rules));
    if (assignIfChanged(disabledAppRules, std::move(updated))) {
        saveDisabledAppRules(disabledAppRules.value());
    }
}

void SuggestionSettingsModel::removeDisabledApplication(std::optional<std::string_view> bundleIdentifier)
{
    const std::optional<std::string> identifier = trimmedIdentifier(bundleIdentifier);
    if (!identifier) {
        return;
    }
    if (auto kept = withoutIdentifier(disabledAppRules.value(), *identifier)) {
        disabledAppRules.set(std::move(*kept));
        saveDisabledAppRules(disabledAppRules.value());
    }
}

std::optional<ApplicationProfileRule> SuggestionSettingsModel::applicationProfile(
    std::optional<std::string_view> bundleIdentifier) const
{
    const std::optional<std::string> identifier = trimmedIdentifier(bundleIdentifier);
    if (!identifier) {
        return std::nullopt;
    }
    const auto& profiles = applicationProfiles.value();
    const auto found = std::ranges::find(profiles, *identifier, &ApplicationProfileRule::bundleIdentifier);
    return found == profiles.end() ? std::nullopt : std::optional(*found);
}

void SuggestionSettingsModel::setApplicationProfileAutocompleteEnabled(std::optional<std::string_view> bundleIdentifier,
                                                                       bool enabled)
{
    const std::optional<std::string> identifier = trimmedIdentifier(bundleIdentifier);
    if (!identifier) {
        return;
    }
    std::vector<ApplicationProfileRule> profiles = applicationProfiles.value();
    const auto found = std::ranges::find(profiles, *identifier, &ApplicationProfileRule::bundleIdentifier);
    if (found == profiles.end()) {
        return;
    }
    found->isAutocompleteEnabled = enabled;
    sortApplicationProfilesByDisplayName(profiles);
    applicationProfiles.set(std::move(profiles));
    saveApplicationProfiles(applicationProfiles.value());
}

void SuggestionSettingsModel::removeApplicationProfile(std::optional<std::string_view> bundleIdentifier)
{
    const std::optional<std::string> identifier = trimmedIdentifier(bundleIdentifier);
    if (!identifier) {
        return;
    }
    if (auto kept = withoutIdentifier(applicationProfiles.value(), *identifier)) {
        applicationProfiles.set(std::move(*kept));
        saveApplicationProfiles(applicationProfiles.value());
    }
}

std::string SuggestionSettingsModel::trimmedOrFallback(std::string_view text, std::string_view fallback)
{
    std::string trimmed = text::trim(text);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}

size_t SuggestionSettingsModel::customInstructionCharacterCount(std::string_view instructions)
{
    return text::characterCount(sanitizedContextText(instructions));
}

std::string SuggestionSettingsModel::truncatedCustomInstructions(std::string_view instructions)
{
    const std::string cleaned = sanitizedContextText(instructions);
    if (text::characterCount(cleaned) <= kMaxCustomInstructionCharacters) {
        return cleaned;
    }
    return text::trim(text::prefix(cleaned, kMaxCustomInstructionCharacters - 3)) + "...";
}

std::optional<std::string> SuggestionSettingsModel::normalizedSuggestionTextColorHex(
    const std::optional<std::string>& value)
{
    if (!value) {
        return std::nullopt;
    }
    std::string hex = text::trim(*value);
    std::erase(hex, '#');
    hex = text::uppercased(hex);
    const bool valid = hex.size() == 6 && hex.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    return valid ? std::optional(std::move(hex)) : std::nullopt;
}

void SuggestionSettingsModel::sortApplicationProfilesByDisplayName(std::vector<ApplicationProfileRule>& profiles)
{
    sortByDisplayName(profiles);
}

// --- Accept shortcuts -------------------------------------------------------------------

SuggestionSettingsModel::AcceptanceShortcut SuggestionSettingsModel::defaultAcceptanceShortcut(ShortcutType type)
{
    const AcceptanceShortcutSlot& slot = shortcutSlot(type);
    return {slot.defaultKeyCode, slot.defaultModifiers, std::string(slot.defaultLabel)};
}

SuggestionSettingsModel::AcceptanceShortcut SuggestionSettingsModel::acceptanceShortcut(ShortcutType type) const
{
    const AcceptanceShortcutSlot& slot = shortcutSlot(type);
    return {(this->*slot.keyCode).value(), (this->*slot.modifiers).value(), (this->*slot.label).value()};
}

void SuggestionSettingsModel::setAcceptanceShortcut(ShortcutType type, uint16_t keyCode, ModifierFlags modifiers,
                                                    std::string_view label)
{
    AcceptanceShortcut shortcut{keyCode, modifiers, shortcutLabel(keyCode, modifiers, label)};
    if (shortcut == acceptanceShortcut(type)) {
        return;
    }
    const AcceptanceShortcutSlot& slot = shortcutSlot(type);
    (this->*slot.keyCode).set(shortcut.keyCode);
    (this->*slot.modifiers).set(shortcut.modifiers);
    (this->*slot.label).set(std::move(shortcut.label));
    storeAcceptanceShortcut(type);
}

void SuggestionSettingsModel::replaceFormerFullAcceptanceDefault(const std::optional<std::string>& storedLabel)
{
    // Alt+Tab, the whole-suggestion key of earlier versions, belongs to the window manager on
    // nearly every desktop, so that key never reached Quillora. Earlier versions stored its
    // label as "\u2325Tab", for the default and for a recorded Alt+Tab alike; this version
    // stores a recorded one as "Alt+Tab". An Alt+Tab stored with any other label (or none) is
    // the former default and takes the current one, unless another shortcut holds that chord.
    const AcceptanceShortcut former{kTabKeyCode, modifierFlag::option, "Alt+Tab"};
    const AcceptanceShortcut current = defaultAcceptanceShortcut(ShortcutType::full);
    const AcceptanceShortcut full = acceptanceShortcut(ShortcutType::full);
    if (full.keyCode != former.keyCode || full.modifiers != former.modifiers || storedLabel == former.label) {
        return;
    }
    for (const ShortcutType type : {ShortcutType::word, ShortcutType::phrase}) {
        const AcceptanceShortcut other = acceptanceShortcut(type);
        if (other.keyCode == current.keyCode && other.modifiers == current.modifiers) {
            return;
        }
    }
    fullAcceptanceKeyCode.set(current.keyCode);
    fullAcceptanceKeyModifiers.set(current.modifiers);
    fullAcceptanceKeyLabel.set(current.label);
}

void SuggestionSettingsModel::storeAcceptanceShortcut(ShortcutType type)
{
    const AcceptanceShortcutSlot& slot = shortcutSlot(type);
    const AcceptanceShortcut shortcut = acceptanceShortcut(type);
    store(slot.keyCodeKey, shortcut.keyCode);
    store(slot.modifiersKey, shortcut.modifiers);
    store(slot.labelKey, shortcut.label);
}

// --- Snapshots --------------------------------------------------------------------------

// The 20 properties a snapshot is built from, each with the field it fills.
template <class Visitor>
void SuggestionSettingsModel::visitSnapshotProperties(Visitor&& visit) const
{
    visit(isGloballyEnabled, &SnapshotSource::isGloballyEnabled);
    visit(disabledAppRules, &SnapshotSource::disabledAppRules);
    visit(selectedEngine, &SnapshotSource::selectedEngine);
    visit(selectedWordCountPreset, &SnapshotSource::selectedWordCountPreset);
    visit(selectedHybridCloudProvider, &SnapshotSource::selectedHybridCloudProvider);
    visit(isClipboardContextEnabled, &SnapshotSource::isClipboardContextEnabled);
    visit(isScreenContextEnabled, &SnapshotSource::isScreenContextEnabled);
    visit(isLowPowerModeEnabled, &SnapshotSource::isLowPowerModeEnabled);
    visit(isUltraLightModeEnabled, &SnapshotSource::isUltraLightModeEnabled);
    visit(isAutocorrectEnabled, &SnapshotSource::isAutocorrectEnabled);
    visit(areEmojiSuggestionsEnabled, &SnapshotSource::areEmojiSuggestionsEnabled);
    visit(isMultiLineEnabled, &SnapshotSource::isMultiLineEnabled);
    visit(userName, &SnapshotSource::userName);
    visit(writingLanguagePreference, &SnapshotSource::writingLanguagePreference);
    visit(contextModeOverride, &SnapshotSource::contextModeOverride);
    visit(writingStyleRules, &SnapshotSource::writingStyleRules);
    visit(debounceMilliseconds, &SnapshotSource::debounceMilliseconds);
    visit(focusPollIntervalMilliseconds, &SnapshotSource::focusPollIntervalMilliseconds);
    visit(applicationProfiles, &SnapshotSource::applicationProfiles);
    visit(recentEmojiSelections, &SnapshotSource::recentEmojiSelections);
}

SuggestionSettingsSnapshot SuggestionSettingsModel::snapshot() const
{
    SnapshotSource source;
    visitSnapshotProperties([&](const auto& property, auto field) { source.*field = property.value(); });
    return std::move(source).completed();
}

foundation::Publisher<SuggestionSettingsSnapshot> SuggestionSettingsModel::snapshotPublisher() const
{
    using Fill = std::function<void(SnapshotSource&)>;
    std::vector<foundation::Publisher<Fill>> inputs;
    visitSnapshotProperties([&](const auto& property, auto field) {
        inputs.push_back(property.publisher().map([field](const auto& value) -> Fill {
            return [field, value](SnapshotSource& source) { source.*field = value; };
        }));
    });
    return foundation::combineLatest(std::move(inputs))
        .map([](const std::vector<Fill>& fills) {
            SnapshotSource source;
            for (const Fill& fill : fills) {
                fill(source);
            }
            return std::move(source).completed();
        })
        .removeDuplicates();
}

}  // namespace quillora
