#include "core/ApplicationProfileRule.h"
#include "core/DisabledApplicationRule.h"
#include "core/SettingsTab.h"
#include "core/SuggestionEngineKind.h"
#include "core/SuggestionSettingsSnapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace quillora {
namespace {

using foundation::Json;
using foundation::JsonDecodingError;
using foundation::parseJson;

TEST(SettingsValueTypes, EngineKindsCarryTheirNamesAndLocalModelUse)
{
    const struct {
        SuggestionEngineKind engine;
        const char* raw;
        const char* name;
        bool local;
    } table[] = {
        {SuggestionEngineKind::appleIntelligence, "appleIntelligence", "System Model [BETA]", false},
        {SuggestionEngineKind::llamaOpenSource, "llamaOpenSource", "Open Source", true},
        {SuggestionEngineKind::hybridLocalCloud, "hybridLocalCloud", "Hybrid", true},
        {SuggestionEngineKind::openAICloud, "openAICloud", "OpenAI Cloud", false},
        {SuggestionEngineKind::anthropicCloud, "anthropicCloud", "Anthropic Cloud", false},
        {SuggestionEngineKind::grokCloud, "grokCloud", "Grok Cloud", false},
    };
    ASSERT_EQ(std::size(table), allCases<SuggestionEngineKind>.size());
    for (std::size_t index = 0; index < std::size(table); ++index) {
        const auto& row = table[index];
        EXPECT_EQ(allCases<SuggestionEngineKind>[index], row.engine) << row.raw;
        EXPECT_EQ(toRawValue(row.engine), row.raw);
        EXPECT_EQ(fromRawValue<SuggestionEngineKind>(row.raw), row.engine);
        EXPECT_EQ(displayName(row.engine), row.name);
        EXPECT_EQ(usesLocalModel(row.engine), row.local) << row.raw;
    }
    EXPECT_FALSE(fromRawValue<SuggestionEngineKind>("Open Source"));
    EXPECT_FALSE(fromRawValue<SuggestionEngineKind>("llama"));
}

TEST(SettingsValueTypes, SettingsTabsKeepTheirOrderAndRejectUnknownNames)
{
    const char* names[] = {"general", "completion", "personalization", "apps",
                           "models",  "appearance", "statistics",      "diagnostics"};
    ASSERT_EQ(std::size(names), allCases<SettingsTab>.size());
    for (std::size_t index = 0; index < std::size(names); ++index) {
        EXPECT_EQ(toRawValue(allCases<SettingsTab>[index]), names[index]);
        EXPECT_EQ(fromRawValue<SettingsTab>(names[index]), allCases<SettingsTab>[index]);
    }
    EXPECT_FALSE(fromRawValue<SettingsTab>("advanced"));
    EXPECT_FALSE(fromRawValue<SettingsTab>("General"));
    EXPECT_FALSE(fromRawValue<SettingsTab>(""));
}

TEST(SettingsValueTypes, DisabledApplicationRulesRoundTripAndNeedBothKeys)
{
    const DisabledApplicationRule rule{"com.apple.Terminal", "Terminal"};
    EXPECT_EQ(rule.toJson(), parseJson(R"({"bundleIdentifier":"com.apple.Terminal","displayName":"Terminal"})"));
    EXPECT_EQ(DisabledApplicationRule::fromJson(rule.toJson()), rule);
    EXPECT_EQ(rule.id(), "com.apple.Terminal");

    EXPECT_THROW(DisabledApplicationRule::fromJson(parseJson(R"({"bundleIdentifier":"a"})")), JsonDecodingError);
    EXPECT_THROW(DisabledApplicationRule::fromJson(parseJson(R"({"displayName":"A"})")), JsonDecodingError);
    EXPECT_THROW(DisabledApplicationRule::fromJson(parseJson(R"({"bundleIdentifier":1,"displayName":"A"})")),
                 JsonDecodingError);
    EXPECT_THROW(DisabledApplicationRule::fromJson(parseJson(R"(["a","A"])")), JsonDecodingError);
}

const char* const kProfileWithoutOverrides =
    R"({"bundleIdentifier":"com.apple.mail","displayName":"Mail","isAutocompleteEnabled":false,"customInstructions":"Be brief."})";

TEST(SettingsValueTypes, AProfileWithoutOverridesWritesExactlyTheFourRequiredKeys)
{
    const ApplicationProfileRule profile{"com.apple.mail", "Mail", false, {}, {}, "Be brief.", {}, {}};
    EXPECT_EQ(profile.toJson(), parseJson(kProfileWithoutOverrides));
    EXPECT_EQ(ApplicationProfileRule::fromJson(parseJson(kProfileWithoutOverrides)), profile);
    EXPECT_EQ(profile.id(), "com.apple.mail");
}

TEST(SettingsValueTypes, AProfileWithEveryOverrideRoundTripsWithRawStringsAndBooleans)
{
    const ApplicationProfileRule profile{
        "com.tinyspeck.slackmacgap",        "Slack", true,  SuggestionWordCountPreset::threeToSeven,
        SuggestionContextMode::chatMessage, "",      false, true};
    const Json json = profile.toJson();
    EXPECT_EQ(json, parseJson(R"({"bundleIdentifier":"com.tinyspeck.slackmacgap","displayName":"Slack",
        "isAutocompleteEnabled":true,"wordCountPresetOverride":"3-7","contextModeOverride":"chatMessage",
        "customInstructions":"","autocorrectEnabledOverride":false,"emojiSuggestionsEnabledOverride":true})"));
    EXPECT_EQ(ApplicationProfileRule::fromJson(parseJson(json.dump())), profile);
}

TEST(SettingsValueTypes, ProfileOverridesReadNullAndAbsentAsNoValue)
{
    Json json = parseJson(kProfileWithoutOverrides);
    json["contextModeOverride"] = nullptr;
    json["wordCountPresetOverride"] = nullptr;
    json["autocorrectEnabledOverride"] = nullptr;
    json["emojiSuggestionsEnabledOverride"] = nullptr;
    const ApplicationProfileRule profile = ApplicationProfileRule::fromJson(json);
    EXPECT_EQ(profile.contextModeOverride, std::nullopt);
    EXPECT_EQ(profile.wordCountPresetOverride, std::nullopt);
    EXPECT_EQ(profile.autocorrectEnabledOverride, std::nullopt);
    EXPECT_EQ(profile.emojiSuggestionsEnabledOverride, std::nullopt);
    EXPECT_EQ(profile, ApplicationProfileRule::fromJson(parseJson(kProfileWithoutOverrides)));
}

TEST(SettingsValueTypes, AProfileMissingARequiredKeyOrHoldingABadValueFailsToDecode)
{
    for (const char* key : {"bundleIdentifier", "displayName", "isAutocompleteEnabled", "customInstructions"}) {
        Json json = parseJson(kProfileWithoutOverrides);
        json.erase(key);
        EXPECT_THROW(ApplicationProfileRule::fromJson(json), JsonDecodingError) << key;
    }
    const struct {
        const char* key;
        Json value;
    } badValues[] = {
        {"contextModeOverride", "email"},  // names no writing mode
        {"contextModeOverride", "ChatMessage"},  // raw strings are exact
        {"wordCountPresetOverride", "sevenToTwelve"},  // the case name is not the raw string
        {"wordCountPresetOverride", 7},
        {"autocorrectEnabledOverride", 1},
        {"emojiSuggestionsEnabledOverride", "true"},
        {"isAutocompleteEnabled", nullptr},
        {"customInstructions", nullptr},
    };
    for (const auto& [key, value] : badValues) {
        Json json = parseJson(kProfileWithoutOverrides);
        json[key] = value;
        try {
            ApplicationProfileRule::fromJson(json);
            ADD_FAILURE() << key << " = " << value.dump() << " decoded";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.key(), key);
        }
    }
}

TEST(SettingsValueTypes, EffectiveDebounceAppliesThePowerFloorsAndTheIntelCap)
{
    using platform::ChipFamily;
    const struct {
        int64_t debounce;
        bool ultraLight;
        bool lowPower;
        ChipFamily chip;
        int64_t expected;
    } table[] = {
        {15, true, false, ChipFamily::appleSilicon, 260},   {15, true, false, ChipFamily::intel, 260},
        {15, true, true, ChipFamily::appleSilicon, 260},  // ultra-light wins over low power
        {300, true, false, ChipFamily::intel, 300},         {15, false, true, ChipFamily::appleSilicon, 180},
        {15, false, true, ChipFamily::intel, 180},  // no cap in a power mode
        {500, false, true, ChipFamily::appleSilicon, 500},  {15, false, false, ChipFamily::appleSilicon, 15},
        {15, false, false, ChipFamily::intel, 15},          {300, false, false, ChipFamily::appleSilicon, 300},
        {300, false, false, ChipFamily::intel, 40},         {40, false, false, ChipFamily::intel, 40},
        {300, false, false, ChipFamily::unidentified, 300},
    };
    for (const auto& row : table) {
        SuggestionSettingsSnapshot snapshot;
        snapshot.debounceMilliseconds = row.debounce;
        snapshot.isUltraLightModeEnabled = row.ultraLight;
        snapshot.isLowPowerModeEnabled = row.lowPower;
        EXPECT_EQ(snapshot.effectiveDebounceMilliseconds(row.chip), row.expected)
            << row.debounce << " ultraLight=" << row.ultraLight << " lowPower=" << row.lowPower;
    }

    // This build is x86-64 or ARM64, and the hardware family follows it.
    SuggestionSettingsSnapshot snapshot;
    snapshot.debounceMilliseconds = 300;
    EXPECT_EQ(snapshot.effectiveDebounceMilliseconds(), platform::buildChipFamily() == ChipFamily::intel ? 40 : 300);
}

TEST(SettingsValueTypes, SnapshotsCompareListsInOrderAndSetsAndMapsByContent)
{
    const ApplicationProfileRule mail{"com.apple.mail", "Mail", true, {}, {}, "", {}, {}};
    const ApplicationProfileRule notes{"com.apple.Notes", "Notes", false, {}, {}, "", {}, {}};

    SuggestionSettingsSnapshot first;
    first.disabledAppBundleIdentifiers = {"a", "b"};
    first.applicationProfilesByBundleIdentifier = {{mail.bundleIdentifier, mail}, {notes.bundleIdentifier, notes}};
    first.writingStyleRules = {"Short sentences.", "No emoji."};

    SuggestionSettingsSnapshot second;
    second.disabledAppBundleIdentifiers.insert("b");
    second.disabledAppBundleIdentifiers.insert("a");
    second.applicationProfilesByBundleIdentifier.emplace(notes.bundleIdentifier, notes);
    second.applicationProfilesByBundleIdentifier.emplace(mail.bundleIdentifier, mail);
    second.writingStyleRules = {"Short sentences.", "No emoji."};
    EXPECT_EQ(first, second);

    second.writingStyleRules = {"No emoji.", "Short sentences."};
    EXPECT_NE(first, second);

    second = first;
    second.contextModeOverride = SuggestionContextMode::generalWriting;
    EXPECT_NE(first, second);  // an override equals only the same override

    second = first;
    second.applicationProfilesByBundleIdentifier.at("com.apple.mail").autocorrectEnabledOverride = true;
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace quillora
