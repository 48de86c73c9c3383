#include "core/SuggestionSettingsModel.h"

#include "core/CompatibilityCenterEntry.h"
#include "foundation/Text.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "support/RecordingUserDefaults.h"
#include "text/ContextTextSanitizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillora {
namespace {

using platform::UserDefaultsArray;
using platform::UserDefaultsDictionary;
using platform::UserDefaultsValue;
using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

foundation::Bytes jsonData(std::string_view json) { return foundation::Bytes(json.begin(), json.end()); }

std::string storedJson(const platform::UserDefaults& defaults, std::string_view key)
{
    const std::optional<foundation::Bytes> data = defaults.dataValue(key);
    return data ? std::string(data->begin(), data->end()) : "<none>";
}

UserDefaultsArray stringArray(std::initializer_list<const char*> strings)
{
    UserDefaultsArray array;
    for (const char* string : strings) {
        array.emplace_back(string);
    }
    return array;
}

TEST(SuggestionSettingsModelLoad, EmptyDomainTakesEveryDefaultAndWritesItBackInOrder)
{
    RecordingUserDefaults defaults;
    const SuggestionSettingsModel model(defaults);

    EXPECT_TRUE(model.isGloballyEnabled.value());
    EXPECT_TRUE(model.showIndicator.value());
    EXPECT_TRUE(model.showSuggestionHint.value());
    EXPECT_TRUE(model.disabledAppRules.value().empty());
    EXPECT_TRUE(model.applicationProfiles.value().empty());
    EXPECT_EQ(model.customSuggestionTextColorHex.value(), std::nullopt);
    EXPECT_EQ(model.selectedEngine.value(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(model.selectedHybridCloudProvider.value(), CloudSuggestionProvider::openAI);
    EXPECT_EQ(model.selectedWordCountPreset.value(), SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_FALSE(model.isClipboardContextEnabled.value());
    EXPECT_FALSE(model.isScreenContextEnabled.value());
    EXPECT_FALSE(model.isLowPowerModeEnabled.value());
    EXPECT_FALSE(model.manualLowPowerModeEnabled());
    EXPECT_TRUE(model.isAutomaticLowPowerModeEnabled.value());
    EXPECT_FALSE(model.isAutomaticLowPowerModeActive.value());
    EXPECT_FALSE(model.isUltraLightModeEnabled.value());
    EXPECT_TRUE(model.isAutocorrectEnabled.value());
    EXPECT_TRUE(model.areEmojiSuggestionsEnabled.value());
    EXPECT_FALSE(model.isMultiLineEnabled.value());
    EXPECT_TRUE(model.recentEmojiSelections.value().empty());
    EXPECT_EQ(model.contextModeOverride.value(), std::nullopt);
    EXPECT_EQ(model.writingLanguagePreference.value(), SuggestionLanguagePreference::automatic);
    EXPECT_EQ(model.menuBarDisplayMode.value(), MenuBarDisplayMode::detailed);
    EXPECT_EQ(model.appearanceTheme.value(), QuilloraAppearanceTheme::system);
    EXPECT_EQ(model.userName.value(), "");
    EXPECT_TRUE(model.writingStyleRules.value().empty());
    EXPECT_EQ(model.debounceMilliseconds.value(), 15);
    EXPECT_EQ(model.focusPollIntervalMilliseconds.value(), 80);
    // The snapshot of an empty domain is the default snapshot with the catalogue's defaults.
    SuggestionSettingsSnapshot expected;
    const auto& catalogueDisabled = CompatibilityCenterEntry::defaultDisabledBundleIdentifiers();
    expected.disabledAppBundleIdentifiers = {catalogueDisabled.begin(), catalogueDisabled.end()};
    EXPECT_EQ(model.snapshot(), expected);

    const std::vector<Write> expectedWrites{
        {"quilloraGloballyEnabled", true},
        {"quilloraDisabledAppRules", std::nullopt},
        {"quilloraApplicationProfiles", std::nullopt},
        {"quilloraSelectedIndicatorMode", "fieldEdgeIcon"},
        {"quilloraShowCaretIndicator", true},
        {"quilloraShowSuggestionHint", true},
        {"quilloraCustomSuggestionTextColorHex", std::nullopt},
        {"selectedSuggestionEngine", "llamaOpenSource"},
        {"quilloraSelectedHybridCloudProvider", "openAI"},
        {"selectedSuggestionWordCountPreset", "7-12"},
        {"quilloraClipboardContextEnabled", false},
        {"quilloraScreenContextEnabled", false},
        {"quilloraLowPowerModeEnabled", false},
        {"quilloraAutomaticLowPowerModeEnabled", true},
        {"quilloraUltraLightModeEnabled", false},
        {"quilloraAutocorrectEnabled", true},
        {"quilloraMultiLineEnabled", false},
        {"quilloraEmojiSuggestionsEnabled", true},
        {"quilloraRecentEmojiSelections", UserDefaultsArray{}},
        {"quilloraContextModeOverride", std::nullopt},
        {"quilloraWritingLanguagePreference", "automatic"},
        {"quilloraMenuBarDisplayMode", "detailed"},
        {"quilloraAppearanceTheme", "system"},
        {"quilloraUserName", ""},
        {"quilloraWritingStyleRules", std::nullopt},
        {"quilloraDebounceMilliseconds", 15},
        {"quilloraFocusPollIntervalMilliseconds", 80},
        {"quilloraAcceptanceKeyCode", 48},
        {"quilloraAcceptanceKeyLabel", "Tab"},
        {"quilloraAcceptanceKeyModifiers", 0},
        {"quilloraPhraseAcceptanceKeyCode", 48},
        {"quilloraPhraseAcceptanceKeyModifiers", 131072},
        {"quilloraPhraseAcceptanceKeyLabel", "Shift+Tab"},
        {"quilloraFullAcceptanceKeyCode", 48},
        {"quilloraFullAcceptanceKeyModifiers", 0x100000},
        {"quilloraFullAcceptanceKeyLabel", "Ctrl+Tab"},
    };
    EXPECT_EQ(defaults.writes(), expectedWrites);

    std::vector<std::string> expectedKeys;
    for (const Write& write : expectedWrites) {
        if (write.value) {
            expectedKeys.push_back(write.key);
        }
    }
    std::ranges::sort(expectedKeys);
    EXPECT_EQ(defaults.keys(), expectedKeys);
    EXPECT_EQ(expectedKeys.size(), 31u);
}

TEST(SuggestionSettingsModelLoad, IntervalsAreClampedAndThePollIntervalNeverUndercutsTheConfiguration)
{
    const struct {
        std::optional<int64_t> debounce;
        std::optional<int64_t> pollInterval;
        int64_t expectedDebounce;
        int64_t expectedPollInterval;
    } cases[] = {
        {3, 20, 10, 80},
        {9000, 700, 500, 500},
        {250, 120, 250, 120},
        {-4, -4, 10, 80},
        {std::nullopt, std::nullopt, 15, 80},
    };
    for (const auto& testCase : cases) {
        RecordingUserDefaults defaults;
        if (testCase.debounce) {
            defaults.set("quilloraDebounceMilliseconds", *testCase.debounce);
        }
        if (testCase.pollInterval) {
            defaults.set("quilloraFocusPollIntervalMilliseconds", *testCase.pollInterval);
        }
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.debounceMilliseconds.value(), testCase.expectedDebounce);
        EXPECT_EQ(model.focusPollIntervalMilliseconds.value(), testCase.expectedPollInterval);
        EXPECT_EQ(defaults.integerValue("quilloraDebounceMilliseconds"), testCase.expectedDebounce);
        EXPECT_EQ(defaults.integerValue("quilloraFocusPollIntervalMilliseconds"), testCase.expectedPollInterval);
    }

    // The configuration supplies the defaults and the floor of the poll interval.
    RecordingUserDefaults defaults({{"quilloraFocusPollIntervalMilliseconds", 150}});
    SuggestionConfiguration configuration;
    configuration.debounceMilliseconds = 40;
    configuration.focusPollIntervalMilliseconds = 200;
    configuration.defaultWordCountPreset = SuggestionWordCountPreset::twelveToTwenty;
    const SuggestionSettingsModel model(defaults, configuration);
    EXPECT_EQ(model.debounceMilliseconds.value(), 40);
    EXPECT_EQ(model.focusPollIntervalMilliseconds.value(), 200);
    EXPECT_EQ(model.selectedWordCountPreset.value(), SuggestionWordCountPreset::twelveToTwenty);
}

TEST(SuggestionSettingsModelLoad, ColourIsNormalisedOrRemoved)
{
    const struct {
        UserDefaultsValue stored;
        std::optional<std::string> expected;
    } cases[] = {
        {"  #ff8800 \n", "FF8800"}, {"a1b2c3", "A1B2C3"},     {"#FFF", std::nullopt},   {"GG0000", std::nullopt},
        {"#FF 8800", std::nullopt}, {"##12#34#56", "123456"}, {16711680, std::nullopt},
    };
    for (const auto& testCase : cases) {
        RecordingUserDefaults defaults({{"quilloraCustomSuggestionTextColorHex", testCase.stored}});
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.customSuggestionTextColorHex.value(), testCase.expected);
        EXPECT_EQ(defaults.stringValue("quilloraCustomSuggestionTextColorHex"), testCase.expected);
    }
    EXPECT_EQ(SuggestionSettingsModel::normalizedSuggestionTextColorHex(std::nullopt), std::nullopt);
}

TEST(SuggestionSettingsModelLoad, IndicatorModeWinsOverTheLegacySwitchAndBothAreWrittenBack)
{
    const struct {
        std::optional<UserDefaultsValue> mode;
        std::optional<UserDefaultsValue> legacy;
        bool expectedShown;
    } cases[] = {
        {"hidden", true, false},        {"Hidden", false, true},
        {"fieldEdgeIcon", false, true}, {"", std::nullopt, true},
        {std::nullopt, false, false},   {std::nullopt, true, true},
        {std::nullopt, "no", true},     {1, false, false},  // a mode that is no string counts as absent
    };
    for (const auto& testCase : cases) {
        RecordingUserDefaults defaults;
        if (testCase.mode) {
            defaults.set("quilloraSelectedIndicatorMode", *testCase.mode);
        }
        if (testCase.legacy) {
            defaults.set("quilloraShowCaretIndicator", *testCase.legacy);
        }
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.showIndicator.value(), testCase.expectedShown);
        EXPECT_EQ(defaults.stringValue("quilloraSelectedIndicatorMode"),
                  testCase.expectedShown ? "fieldEdgeIcon" : "hidden");
        EXPECT_EQ(defaults.boolValue("quilloraShowCaretIndicator"), testCase.expectedShown);
    }
}

TEST(SuggestionSettingsModelLoad, UnusableValuesFallBackToTheirDefaultsAndAreRewritten)
{
    RecordingUserDefaults defaults({
        {"quilloraGloballyEnabled", "false"},
        {"selectedSuggestionEngine", "gpt"},
        {"selectedSuggestionWordCountPreset", "7 to 12"},
        {"quilloraSelectedHybridCloudProvider", "OpenAI"},
        {"quilloraAutocorrectEnabled", 0},
        {"quilloraContextModeOverride", "poetry"},
        {"quilloraWritingLanguagePreference", "klingon"},
        {"quilloraMenuBarDisplayMode", "Minimal"},
        {"quilloraAppearanceTheme", "sepia"},
        {"quilloraUserName", UserDefaultsArray{"Ada"}},
        {"quilloraRecentEmojiSelections", UserDefaultsArray{"\U0001F600", 1}},
        {"quilloraWritingStyleRules", "Be brief"},
        {"quilloraDebounceMilliseconds", "200"},
    });
    const SuggestionSettingsModel model(defaults);
    EXPECT_TRUE(model.isGloballyEnabled.value());
    EXPECT_EQ(model.selectedEngine.value(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(model.selectedWordCountPreset.value(), SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_EQ(model.selectedHybridCloudProvider.value(), CloudSuggestionProvider::openAI);
    EXPECT_TRUE(model.isAutocorrectEnabled.value());
    EXPECT_EQ(model.contextModeOverride.value(), std::nullopt);
    EXPECT_EQ(model.writingLanguagePreference.value(), SuggestionLanguagePreference::automatic);
    EXPECT_EQ(model.menuBarDisplayMode.value(), MenuBarDisplayMode::detailed);
    EXPECT_EQ(model.appearanceTheme.value(), QuilloraAppearanceTheme::system);
    EXPECT_EQ(model.userName.value(), "");
    EXPECT_TRUE(model.recentEmojiSelections.value().empty());
    EXPECT_TRUE(model.writingStyleRules.value().empty());
    EXPECT_EQ(model.debounceMilliseconds.value(), 15);

    EXPECT_EQ(defaults.boolValue("quilloraGloballyEnabled"), true);
    EXPECT_EQ(defaults.stringValue("selectedSuggestionEngine"), "llamaOpenSource");
    EXPECT_EQ(defaults.boolValue("quilloraAutocorrectEnabled"), true);
    EXPECT_FALSE(defaults.contains("quilloraContextModeOverride"));
    EXPECT_EQ(defaults.stringValue("quilloraMenuBarDisplayMode"), "detailed");
    EXPECT_EQ(defaults.stringValue("quilloraUserName"), "");
    EXPECT_EQ(defaults.arrayValue("quilloraRecentEmojiSelections"), UserDefaultsArray{});
    EXPECT_FALSE(defaults.contains("quilloraWritingStyleRules"));
}

TEST(SuggestionSettingsModelLoad, TheOnDeviceEngineIsKeptOnlyWhereThePlatformHasASystemModel)
{
    // Linux has none: a stored choice of it reads as the default and is rewritten, and setting it
    // changes nothing.
    {
        RecordingUserDefaults defaults({{"selectedSuggestionEngine", "appleIntelligence"}});
        SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.selectedEngine.value(), SuggestionEngineKind::llamaOpenSource);
        EXPECT_EQ(defaults.stringValue("selectedSuggestionEngine"), "llamaOpenSource");
        model.setSelectedEngine(SuggestionEngineKind::appleIntelligence);
        EXPECT_EQ(model.selectedEngine.value(), SuggestionEngineKind::llamaOpenSource);
        EXPECT_EQ(defaults.stringValue("selectedSuggestionEngine"), "llamaOpenSource");
    }
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install install(*systemModel);
    RecordingUserDefaults defaults({{"selectedSuggestionEngine", "appleIntelligence"}});
    SuggestionSettingsModel model(defaults);
    EXPECT_EQ(model.selectedEngine.value(), SuggestionEngineKind::appleIntelligence);
    model.setSelectedEngine(SuggestionEngineKind::grokCloud);
    model.setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    EXPECT_EQ(defaults.stringValue("selectedSuggestionEngine"), "appleIntelligence");
}

TEST(SuggestionSettingsModelLoad, StoredChoicesAreKept)
{
    RecordingUserDefaults defaults({
        {"quilloraGloballyEnabled", false},
        {"selectedSuggestionEngine", "hybridLocalCloud"},
        {"selectedSuggestionWordCountPreset", "3-7"},
        {"quilloraSelectedHybridCloudProvider", "grok"},
        {"quilloraClipboardContextEnabled", true},
        {"quilloraLowPowerModeEnabled", true},
        {"quilloraAutomaticLowPowerModeEnabled", false},
        {"quilloraContextModeOverride", "emailReply"},
        {"quilloraWritingLanguagePreference", "chineseTraditional"},
        {"quilloraMenuBarDisplayMode", "minimal"},
        {"quilloraAppearanceTheme", "dark"},
        {"quilloraUserName", "  Ada Lovelace "},
    });
    const SuggestionSettingsModel model(defaults);
    EXPECT_FALSE(model.isGloballyEnabled.value());
    EXPECT_EQ(model.selectedEngine.value(), SuggestionEngineKind::hybridLocalCloud);
    EXPECT_EQ(model.selectedWordCountPreset.value(), SuggestionWordCountPreset::threeToSeven);
    EXPECT_EQ(model.selectedHybridCloudProvider.value(), CloudSuggestionProvider::grok);
    EXPECT_TRUE(model.isClipboardContextEnabled.value());
    EXPECT_TRUE(model.manualLowPowerModeEnabled());
    EXPECT_TRUE(model.isLowPowerModeEnabled.value());
    EXPECT_FALSE(model.isAutomaticLowPowerModeEnabled.value());
    EXPECT_EQ(model.contextModeOverride.value(), SuggestionContextMode::emailReply);
    EXPECT_EQ(model.writingLanguagePreference.value(), SuggestionLanguagePreference::chineseTraditional);
    EXPECT_EQ(model.menuBarDisplayMode.value(), MenuBarDisplayMode::minimal);
    EXPECT_EQ(model.appearanceTheme.value(), QuilloraAppearanceTheme::dark);
    EXPECT_EQ(model.userName.value(), "  Ada Lovelace ");
    EXPECT_EQ(defaults.stringValue("quilloraContextModeOverride"), "emailReply");
    EXPECT_EQ(defaults.stringValue("quilloraUserName"), "  Ada Lovelace ");
}

TEST(SuggestionSettingsModelLoad, DisabledRulesAreTrimmedDeduplicatedWithTheLaterWinningAndSorted)
{
    RecordingUserDefaults defaults({{"quilloraDisabledAppRules", jsonData(R"([
        {"bundleIdentifier": "  com.apple.mail \n", "displayName": ""},
        {"bundleIdentifier": "   ", "displayName": "Nothing"},
        {"bundleIdentifier": "com.zeta.app", "displayName": "alpha"},
        {"bundleIdentifier": "com.apple.mail", "displayName": " Mail "},
        {"bundleIdentifier": "com.beta.app", "displayName": "Alpha"},
        {"bundleIdentifier": "org.beta.zed", "displayName": "Beta"}
    ])")}});
    const SuggestionSettingsModel model(defaults);
    const std::vector<DisabledApplicationRule> expected{
        {"com.beta.app", "Alpha"},
        {"com.zeta.app", "alpha"},
        {"org.beta.zed", "Beta"},
        {"com.apple.mail", "Mail"},
    };
    EXPECT_EQ(model.disabledAppRules.value(), expected);
    EXPECT_EQ(storedJson(defaults, "quilloraDisabledAppRules"),
              R"([{"bundleIdentifier":"com.beta.app","displayName":"Alpha"},)"
              R"({"bundleIdentifier":"com.zeta.app","displayName":"alpha"},)"
              R"({"bundleIdentifier":"org.beta.zed","displayName":"Beta"},)"
              R"({"bundleIdentifier":"com.apple.mail","displayName":"Mail"}])");
}

TEST(SuggestionSettingsModelLoad, UndecodableListsLoadEmptyAndTheirKeysAreRemoved)
{
    const struct {
        const char* json;
        bool validRules;
    } cases[] = {
        {"not json", false},
        {R"({"bundleIdentifier": "com.apple.mail", "displayName": "Mail"})", false},
        {R"([{"bundleIdentifier": "com.apple.mail", "displayName": "Mail"}, {"bundleIdentifier": 7}])", false},
        // Valid rules, but profiles need "isAutocompleteEnabled" and "customInstructions".
        {R"([{"bundleIdentifier": "com.apple.mail", "displayName": "Mail"}])", true},
    };
    for (const auto& testCase : cases) {
        RecordingUserDefaults defaults({{"quilloraDisabledAppRules", jsonData(testCase.json)},
                                        {"quilloraApplicationProfiles", jsonData(testCase.json)}});
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.disabledAppRules.value().size(), testCase.validRules ? 1u : 0u) << testCase.json;
        EXPECT_EQ(defaults.contains("quilloraDisabledAppRules"), testCase.validRules) << testCase.json;
        EXPECT_TRUE(model.applicationProfiles.value().empty()) << testCase.json;
        EXPECT_FALSE(defaults.contains("quilloraApplicationProfiles")) << testCase.json;
    }
    // A stored value of another type than data is unusable as well.
    RecordingUserDefaults defaults(UserDefaultsDictionary{{"quilloraDisabledAppRules", "[]"}});
    const SuggestionSettingsModel model(defaults);
    EXPECT_FALSE(defaults.contains("quilloraDisabledAppRules"));
}

TEST(SuggestionSettingsModelLoad, ProfilesAreNormalisedAndLongInstructionsCut)
{
    const std::string longInstructions = std::string(596, 'a') + "   " + std::string(50, 'b');
    const std::string json = R"([
        {"bundleIdentifier": " com.apple.mail ", "displayName": " ", "isAutocompleteEnabled": false,
         "customInstructions": "Reply formally.", "contextModeOverride": "emailReply"},
        {"bundleIdentifier": "com.tinyspeck.slackmacgap", "displayName": "Slack", "isAutocompleteEnabled": true,
         "customInstructions": ")" +
                             longInstructions + R"(", "wordCountPresetOverride": "3-7",
         "autocorrectEnabledOverride": false, "emojiSuggestionsEnabledOverride": true},
        {"bundleIdentifier": "com.apple.mail", "displayName": "Apple Mail", "isAutocompleteEnabled": true,
         "customInstructions": "  Keep it short.\n\n  Use api_key=sk-abcdefghijklmnopqrstuvwxyz123456 never "}
    ])";
    RecordingUserDefaults defaults({{"quilloraApplicationProfiles", jsonData(json)}});
    const SuggestionSettingsModel model(defaults);

    const auto& profiles = model.applicationProfiles.value();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].bundleIdentifier, "com.apple.mail");
    EXPECT_EQ(profiles[0].displayName, "Apple Mail");
    EXPECT_TRUE(profiles[0].isAutocompleteEnabled);
    EXPECT_EQ(profiles[0].contextModeOverride, std::nullopt);
    EXPECT_EQ(profiles[0].customInstructions,
              sanitizedContextText("  Keep it short.\n\n  Use api_key=sk-abcdefghijklmnopqrstuvwxyz123456 never "));

    EXPECT_EQ(profiles[1].displayName, "Slack");
    EXPECT_EQ(profiles[1].wordCountPresetOverride, SuggestionWordCountPreset::threeToSeven);
    EXPECT_EQ(profiles[1].autocorrectEnabledOverride, false);
    EXPECT_EQ(profiles[1].emojiSuggestionsEnabledOverride, true);
    // The first 597 characters end in blanks, which are trimmed before the ellipsis.
    EXPECT_EQ(profiles[1].customInstructions, std::string(596, 'a') + "...");

    const std::vector<ApplicationProfileRule> reloaded = SuggestionSettingsModel(defaults).applicationProfiles.value();
    EXPECT_EQ(reloaded, profiles);
}

TEST(SuggestionSettingsModelLoad, CustomInstructionsAreCutByCharactersNotBytes)
{
    const std::string exactly600 = [] {
        std::string text;
        for (int index = 0; index < 600; ++index) {
            text += "\u00E9";
        }
        return text;
    }();
    EXPECT_EQ(SuggestionSettingsModel::truncatedCustomInstructions(exactly600), exactly600);
    const std::string cut = SuggestionSettingsModel::truncatedCustomInstructions(exactly600 + "\u00E9");
    EXPECT_EQ(foundation::text::characterCount(cut), 600u);
    EXPECT_TRUE(cut.ends_with("\u00E9..."));
}

TEST(SuggestionSettingsModelLoad, RecentEmojiAreTrimmedDeduplicatedAndCapped)
{
    RecordingUserDefaults defaults(
        {{"quilloraRecentEmojiSelections", stringArray({"\U0001F600", "smile", "", "\U0001F600", "\U0001F44D ", "7",
                                                        "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                                                        "\U0001F600\U0001F600\U0001F600"})}});
    const SuggestionSettingsModel model(defaults);
    const std::vector<std::string> expected{"\U0001F600", "\U0001F44D", "7"};
    EXPECT_EQ(model.recentEmojiSelections.value(), expected);
    EXPECT_EQ(defaults.stringArrayValue("quilloraRecentEmojiSelections"), expected);

    UserDefaultsArray many;
    for (char32_t scalar = U'\U0001F600'; scalar < U'\U0001F600' + 25; ++scalar) {
        std::string emoji;
        foundation::text::appendScalar(emoji, scalar);
        many.emplace_back(emoji);
    }
    RecordingUserDefaults manyDefaults({{"quilloraRecentEmojiSelections", many}});
    const SuggestionSettingsModel capped(manyDefaults);
    ASSERT_EQ(capped.recentEmojiSelections.value().size(), 20u);
    EXPECT_EQ(capped.recentEmojiSelections.value().front(), "\U0001F600");
    EXPECT_EQ(capped.recentEmojiSelections.value().back(), "\U0001F613");
}

TEST(SuggestionSettingsModelLoad, RecentEmojiAreDistinctUnderCanonicalEquivalence)
{
    // The same emoji sequence with a combining acute accent, precomposed and decomposed.
    const std::string composed = "\U0001F600\u00E9";
    const std::string decomposed = "\U0001F600e\u0301";
    const struct {
        std::vector<std::string> stored;
        std::vector<std::string> expected;
    } cases[] = {
        {{composed, decomposed, "\U0001F44D"}, {composed, "\U0001F44D"}},
        {{decomposed, "\U0001F44D", composed}, {decomposed, "\U0001F44D"}},
    };
    for (const auto& c : cases) {
        RecordingUserDefaults defaults(
            {{"quilloraRecentEmojiSelections", platform::UserDefaultsArray(c.stored.begin(), c.stored.end())}});
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.recentEmojiSelections.value(), c.expected);
        EXPECT_EQ(defaults.stringArrayValue("quilloraRecentEmojiSelections"), c.expected);
    }
}

TEST(SuggestionSettingsModelLoad, UserNameIsReadAsTheStringAccessorReadsIt)
{
    const struct {
        UserDefaultsValue stored;
        std::string expected;
    } cases[] = {
        {42, "42"},
        {-7, "-7"},
        {true, "1"},
        {false, "0"},
        {4.5, "4.5"},
        {UserDefaultsArray{"Ada"}, ""},
        {foundation::Bytes{'A', 'd', 'a'}, ""},
    };
    for (const auto& c : cases) {
        RecordingUserDefaults defaults({{"quilloraUserName", c.stored}});
        const SuggestionSettingsModel model(defaults);
        EXPECT_EQ(model.userName.value(), c.expected);
        EXPECT_EQ(defaults.value("quilloraUserName"), UserDefaultsValue(c.expected));
    }
}

TEST(SuggestionSettingsModelLoad, StyleRulesAreSanitisedAndCappedAtTen)
{
    RecordingUserDefaults defaults(
        {{"quilloraWritingStyleRules", stringArray({" - Use British spelling -", "use british SPELLING", "   "})}});
    const SuggestionSettingsModel model(defaults);
    EXPECT_EQ(model.writingStyleRules.value(), std::vector<std::string>{"Use British spelling"});
    EXPECT_EQ(defaults.stringArrayValue("quilloraWritingStyleRules"), std::vector<std::string>{"Use British spelling"});

    UserDefaultsArray eleven;
    for (int index = 1; index <= 11; ++index) {
        eleven.emplace_back("Rule " + std::to_string(index));
    }
    RecordingUserDefaults elevenDefaults({{"quilloraWritingStyleRules", eleven}});
    const SuggestionSettingsModel capped(elevenDefaults);
    ASSERT_EQ(capped.writingStyleRules.value().size(), 10u);
    EXPECT_EQ(capped.writingStyleRules.value().back(), "Rule 10");
}

TEST(SuggestionSettingsModelLoad, ShortcutsTakeStoredValuesAndDefaultsForWhatTheirFieldsCannotHold)
{
    RecordingUserDefaults defaults({
        {"quilloraAcceptanceKeyCode", 70000},
        {"quilloraAcceptanceKeyModifiers", -1},
        {"quilloraAcceptanceKeyLabel", ""},
        {"quilloraPhraseAcceptanceKeyCode", 49},
        {"quilloraPhraseAcceptanceKeyModifiers", 0x100000},
        {"quilloraPhraseAcceptanceKeyLabel", " \u2318Space "},
        {"quilloraFullAcceptanceKeyCode", "36"},
        {"quilloraFullAcceptanceKeyModifiers", 2.0},
        {"quilloraFullAcceptanceKeyLabel", 5},
    });
    const SuggestionSettingsModel model(defaults);
    using Shortcut = SuggestionSettingsModel::AcceptanceShortcut;
    EXPECT_EQ(model.acceptanceShortcut(ShortcutType::word), (Shortcut{48, 0, "Tab"}));
    EXPECT_EQ(model.acceptanceShortcut(ShortcutType::phrase), (Shortcut{49, 0x100000, "Ctrl+Space"}));
    EXPECT_EQ(model.acceptanceShortcut(ShortcutType::full), (Shortcut{48, 0x100000, "Ctrl+Tab"}));
    EXPECT_EQ(defaults.integerValue("quilloraAcceptanceKeyCode"), 48);
    EXPECT_EQ(defaults.integerValue("quilloraAcceptanceKeyModifiers"), 0);
    EXPECT_EQ(defaults.stringValue("quilloraAcceptanceKeyLabel"), "Tab");
    EXPECT_EQ(defaults.stringValue("quilloraPhraseAcceptanceKeyLabel"), "Ctrl+Space");
    EXPECT_EQ(defaults.integerValue("quilloraFullAcceptanceKeyCode"), 48);
    EXPECT_EQ(defaults.stringValue("quilloraFullAcceptanceKeyLabel"), "Ctrl+Tab");
}

}  // namespace
}  // namespace quillora
