#include "core/SuggestionSettingsModel.h"

#include "core/CompatibilityCenterEntry.h"
#include "foundation/Text.h"
#include "support/RecordingUserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quillora {
namespace {

using platform::UserDefaultsArray;
using platform::UserDefaultsDictionary;
using platform::UserDefaultsValue;
using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

// A store over a recording domain whose load writes are forgotten, with every snapshot it
// publishes collected.
class SuggestionSettingsModelChanges : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    void start(UserDefaultsDictionary stored = {})
    {
        snapshotSubscription_ = {};
        model_.reset();
        defaults_ = std::make_unique<RecordingUserDefaults>(std::move(stored));
        model_ = std::make_unique<SuggestionSettingsModel>(*defaults_);
        defaults_->clearWrites();
        snapshots_.clear();
        snapshotSubscription_ = model_->snapshotPublisher().sink(
            [this](const SuggestionSettingsSnapshot& snapshot) { snapshots_.push_back(snapshot); });
        ASSERT_EQ(snapshots_.size(), 1u);
        snapshots_.clear();
    }

    SuggestionSettingsModel& model() { return *model_; }
    const std::vector<Write>& writes() const { return defaults_->writes(); }
    void forgetWritesAndSnapshots()
    {
        defaults_->clearWrites();
        snapshots_.clear();
    }

    std::unique_ptr<RecordingUserDefaults> defaults_;
    std::unique_ptr<SuggestionSettingsModel> model_;
    std::vector<SuggestionSettingsSnapshot> snapshots_;
    foundation::Subscription snapshotSubscription_;
};

std::set<std::string> catalogueDisabled()
{
    const auto& identifiers = CompatibilityCenterEntry::defaultDisabledBundleIdentifiers();
    return {identifiers.begin(), identifiers.end()};
}

TEST_F(SuggestionSettingsModelChanges, SetOperationsStoreAChangeAtOnceAndIgnoreAnUnchangedValue)
{
    using Model = SuggestionSettingsModel;
    const struct {
        const char* key;
        std::function<void(Model&)> change;
        UserDefaultsValue stored;
        std::function<bool(const Model&)> applied;
        bool steersSuggestions;
    } cases[] = {
        {"quilloraGloballyEnabled", [](Model& m) { m.setGloballyEnabled(false); }, false,
         [](const Model& m) { return !m.isGloballyEnabled.value(); }, true},
        {"quilloraShowSuggestionHint", [](Model& m) { m.setShowSuggestionHint(false); }, false,
         [](const Model& m) { return !m.showSuggestionHint.value(); }, false},
        {"selectedSuggestionEngine", [](Model& m) { m.setSelectedEngine(SuggestionEngineKind::openAICloud); },
         "openAICloud", [](const Model& m) { return m.snapshot().selectedEngine == SuggestionEngineKind::openAICloud; },
         true},
        {"selectedSuggestionWordCountPreset",
         [](Model& m) { m.setSelectedWordCountPreset(SuggestionWordCountPreset::twelveToTwenty); }, "12-20",
         [](const Model& m) { return m.selectedWordCountPreset.value() == SuggestionWordCountPreset::twelveToTwenty; },
         true},
        {"quilloraSelectedHybridCloudProvider",
         [](Model& m) { m.setSelectedHybridCloudProvider(CloudSuggestionProvider::anthropic); }, "anthropic",
         [](const Model& m) { return m.selectedHybridCloudProvider.value() == CloudSuggestionProvider::anthropic; },
         true},
        {"quilloraClipboardContextEnabled", [](Model& m) { m.setClipboardContextEnabled(true); }, true,
         [](const Model& m) { return m.isClipboardContextEnabled.value(); }, true},
        {"quilloraScreenContextEnabled", [](Model& m) { m.setScreenContextEnabled(true); }, true,
         [](const Model& m) { return m.isScreenContextEnabled.value(); }, true},
        {"quilloraUltraLightModeEnabled", [](Model& m) { m.setUltraLightModeEnabled(true); }, true,
         [](const Model& m) { return m.isUltraLightModeEnabled.value(); }, true},
        {"quilloraAutocorrectEnabled", [](Model& m) { m.setAutocorrectEnabled(false); }, false,
         [](const Model& m) { return !m.isAutocorrectEnabled.value(); }, true},
        {"quilloraMultiLineEnabled", [](Model& m) { m.setMultiLineEnabled(true); }, true,
         [](const Model& m) { return m.isMultiLineEnabled.value(); }, true},
        {"quilloraEmojiSuggestionsEnabled", [](Model& m) { m.setEmojiSuggestionsEnabled(false); }, false,
         [](const Model& m) { return !m.areEmojiSuggestionsEnabled.value(); }, true},
        {"quilloraContextModeOverride", [](Model& m) { m.setContextModeOverride(SuggestionContextMode::chatMessage); },
         "chatMessage",
         [](const Model& m) { return m.contextModeOverride.value() == SuggestionContextMode::chatMessage; }, true},
        {"quilloraWritingLanguagePreference",
         [](Model& m) { m.setWritingLanguagePreference(SuggestionLanguagePreference::german); }, "german",
         [](const Model& m) { return m.writingLanguagePreference.value() == SuggestionLanguagePreference::german; },
         true},
        {"quilloraMenuBarDisplayMode", [](Model& m) { m.setMenuBarDisplayMode(MenuBarDisplayMode::minimal); },
         "minimal", [](const Model& m) { return m.menuBarDisplayMode.value() == MenuBarDisplayMode::minimal; }, false},
        {"quilloraAppearanceTheme", [](Model& m) { m.setAppearanceTheme(QuilloraAppearanceTheme::dark); }, "dark",
         [](const Model& m) { return m.appearanceTheme.value() == QuilloraAppearanceTheme::dark; }, false},
    };
    for (const auto& testCase : cases) {
        start();
        testCase.change(model());
        EXPECT_TRUE(testCase.applied(model())) << testCase.key;
        EXPECT_EQ(writes(), (std::vector<Write>{{testCase.key, testCase.stored}})) << testCase.key;
        EXPECT_EQ(snapshots_.size(), testCase.steersSuggestions ? 1u : 0u) << testCase.key;
        if (testCase.steersSuggestions && !snapshots_.empty()) {
            EXPECT_EQ(snapshots_.back(), model().snapshot()) << testCase.key;
        }

        forgetWritesAndSnapshots();
        testCase.change(model());
        EXPECT_TRUE(writes().empty()) << testCase.key;
        EXPECT_TRUE(snapshots_.empty()) << testCase.key;
    }
}

TEST_F(SuggestionSettingsModelChanges, ClearingTheWritingModeRemovesItsKey)
{
    model().setContextModeOverride(SuggestionContextMode::codeEditor);
    forgetWritesAndSnapshots();
    model().setContextModeOverride(std::nullopt);
    EXPECT_EQ(writes(), (std::vector<Write>{{"quilloraContextModeOverride", std::nullopt}}));
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_.back().contextModeOverride, std::nullopt);
}

TEST_F(SuggestionSettingsModelChanges, UserNameAssignmentsAreStoredAtOnceAsTyped)
{
    model().userName.set("  Grace ");
    EXPECT_EQ(writes(), (std::vector<Write>{{"quilloraUserName", "  Grace "}}));
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_.back().userName, "  Grace ");

    forgetWritesAndSnapshots();
    model().userName.set("  Grace ");
    EXPECT_EQ(writes(), (std::vector<Write>{{"quilloraUserName", "  Grace "}}));
    EXPECT_TRUE(snapshots_.empty());
}

TEST_F(SuggestionSettingsModelChanges, OtherDirectAssignmentsNotifyButStoreNothing)
{
    model().debounceMilliseconds.set(300);
    EXPECT_TRUE(writes().empty());
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_.back().debounceMilliseconds, 300);

    model().showIndicator.set(false);
    model().persistShowIndicator(false);
    EXPECT_EQ(writes(),
              (std::vector<Write>{{"quilloraSelectedIndicatorMode", "hidden"}, {"quilloraShowCaretIndicator", false}}));

    const SuggestionSettingsModel relaunched(*defaults_);
    EXPECT_EQ(relaunched.debounceMilliseconds.value(), 15);
    EXPECT_FALSE(relaunched.showIndicator.value());
}

TEST_F(SuggestionSettingsModelChanges, ManualLowPowerOnAndOffLeavesTheAutomaticModeAlone)
{
    model().setLowPowerModeEnabled(true);
    EXPECT_TRUE(model().isLowPowerModeEnabled.value());
    model().setLowPowerModeEnabled(true);
    model().setLowPowerModeEnabled(false);
    EXPECT_FALSE(model().isLowPowerModeEnabled.value());
    EXPECT_EQ(writes(),
              (std::vector<Write>{{"quilloraLowPowerModeEnabled", true}, {"quilloraLowPowerModeEnabled", false}}));
    EXPECT_TRUE(model().isAutomaticLowPowerModeEnabled.value());
    ASSERT_EQ(snapshots_.size(), 2u);
    EXPECT_TRUE(snapshots_[0].isLowPowerModeEnabled);
    EXPECT_FALSE(snapshots_[1].isLowPowerModeEnabled);
}

TEST_F(SuggestionSettingsModelChanges, SwitchingOffLowPowerHeldOnByTheAutomaticModeTurnsThatModeOff)
{
    model().setAutomaticLowPowerModeActive(true);
    EXPECT_TRUE(model().isAutomaticLowPowerModeActive.value());
    EXPECT_TRUE(model().isLowPowerModeEnabled.value());
    EXPECT_FALSE(model().manualLowPowerModeEnabled());
    EXPECT_TRUE(writes().empty());
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_TRUE(snapshots_.back().isLowPowerModeEnabled);

    model().setLowPowerModeEnabled(false);
    EXPECT_FALSE(model().isAutomaticLowPowerModeActive.value());
    EXPECT_FALSE(model().isAutomaticLowPowerModeEnabled.value());
    EXPECT_FALSE(model().isLowPowerModeEnabled.value());
    EXPECT_EQ(writes(), (std::vector<Write>{{"quilloraLowPowerModeEnabled", false},
                                            {"quilloraAutomaticLowPowerModeEnabled", false}}));
    ASSERT_EQ(snapshots_.size(), 2u);
    EXPECT_FALSE(snapshots_.back().isLowPowerModeEnabled);

    // The monitor's next verdict no longer counts.
    model().setAutomaticLowPowerModeActive(true);
    EXPECT_FALSE(model().isLowPowerModeEnabled.value());
}

TEST_F(SuggestionSettingsModelChanges, AutomaticLowPowerCountsOnlyWhileEnabled)
{
    model().setAutomaticLowPowerModeEnabled(false);
    EXPECT_EQ(writes(), (std::vector<Write>{{"quilloraAutomaticLowPowerModeEnabled", false}}));
    EXPECT_TRUE(snapshots_.empty());

    forgetWritesAndSnapshots();
    model().setAutomaticLowPowerModeActive(true);
    EXPECT_FALSE(model().isAutomaticLowPowerModeActive.value());
    EXPECT_FALSE(model().isLowPowerModeEnabled.value());
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(snapshots_.empty());

    model().setAutomaticLowPowerModeEnabled(true);
    model().setAutomaticLowPowerModeActive(true);
    EXPECT_TRUE(model().isLowPowerModeEnabled.value());
    // Disabling the automatic mode ends automatic low power.
    forgetWritesAndSnapshots();
    model().setAutomaticLowPowerModeEnabled(false);
    EXPECT_FALSE(model().isAutomaticLowPowerModeActive.value());
    EXPECT_FALSE(model().isLowPowerModeEnabled.value());
    EXPECT_EQ(writes(), (std::vector<Write>{{"quilloraAutomaticLowPowerModeEnabled", false}}));
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_FALSE(snapshots_.back().isLowPowerModeEnabled);

    // With the manual switch on, automatic changes leave the effective flag on.
    model().setLowPowerModeEnabled(true);
    model().setAutomaticLowPowerModeEnabled(true);
    model().setAutomaticLowPowerModeActive(true);
    model().setAutomaticLowPowerModeActive(false);
    EXPECT_TRUE(model().isLowPowerModeEnabled.value());
}

TEST_F(SuggestionSettingsModelChanges, RecordedEmojiMoveToTheFrontAndTheListKeepsTwenty)
{
    std::vector<std::string> emoji;
    for (char32_t scalar = U'\U0001F600'; scalar < U'\U0001F600' + 21; ++scalar) {
        emoji.emplace_back();
        foundation::text::appendScalar(emoji.back(), scalar);
    }
    for (size_t index = 0; index < 3; ++index) {
        model().recordRecentEmojiSelection(emoji[index]);
    }
    EXPECT_EQ(model().recentEmojiSelections.value(), (std::vector<std::string>{emoji[2], emoji[1], emoji[0]}));

    forgetWritesAndSnapshots();
    model().recordRecentEmojiSelection(" " + emoji[0] + "\n");
    const std::vector<std::string> moved{emoji[0], emoji[2], emoji[1]};
    EXPECT_EQ(model().recentEmojiSelections.value(), moved);
    EXPECT_EQ(writes(),
              (std::vector<Write>{{"quilloraRecentEmojiSelections", UserDefaultsArray(moved.begin(), moved.end())}}));
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_.back().recentEmojiSelections, moved);

    forgetWritesAndSnapshots();
    model().recordRecentEmojiSelection(emoji[0]);
    for (const char* rejected : {"", "   ", "smile",
                                 "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                                 "\U0001F600\U0001F600\U0001F600\U0001F600"}) {
        model().recordRecentEmojiSelection(rejected);
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(snapshots_.empty());

    for (const std::string& each : emoji) {
        model().recordRecentEmojiSelection(each);
    }
    const std::vector<std::string>& recent = model().recentEmojiSelections.value();
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front(), emoji[20]);
    EXPECT_EQ(recent.back(), emoji[1]);
}

TEST_F(SuggestionSettingsModelChanges, RecordedEmojiReplaceTheirCanonicalEquivalent)
{
    const std::string composed = "\U0001F600\u00E9";
    const std::string decomposed = "\U0001F600e\u0301";
    model().recordRecentEmojiSelection(composed);
    model().recordRecentEmojiSelection("\U0001F44D");
    model().recordRecentEmojiSelection(decomposed);
    EXPECT_EQ(model().recentEmojiSelections.value(), (std::vector<std::string>{decomposed, "\U0001F44D"}));

    // Already first under canonical equivalence: nothing changes, nothing is written.
    forgetWritesAndSnapshots();
    model().recordRecentEmojiSelection(composed);
    EXPECT_EQ(model().recentEmojiSelections.value(), (std::vector<std::string>{decomposed, "\U0001F44D"}));
    EXPECT_TRUE(writes().empty());
}

TEST_F(SuggestionSettingsModelChanges, StyleRulesAreCleanedCappedAndRemovedWhenEmpty)
{
    model().setWritingStyleRules({"- Avoid jargon -", "avoid JARGON", "  ", "Be warm"});
    const std::vector<std::string> cleaned{"Avoid jargon", "Be warm"};
    EXPECT_EQ(model().writingStyleRules.value(), cleaned);
    EXPECT_EQ(writes(),
              (std::vector<Write>{{"quilloraWritingStyleRules", UserDefaultsArray(cleaned.begin(), cleaned.end())}}));
    EXPECT_EQ(snapshots_.size(), 1u);

    forgetWritesAndSnapshots();
    model().setWritingStyleRules({"Avoid jargon", "Be warm", "   "});
    model().addWritingStyleRule("BE WARM");
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(snapshots_.empty());

    for (int index = 3; index <= 11; ++index) {
        model().addWritingStyleRule("Rule " + std::to_string(index));
    }
    ASSERT_EQ(model().writingStyleRules.value().size(), 10u);
    EXPECT_EQ(model().writingStyleRules.value().back(), "Rule 10");

    model().setWritingStyleRules({});
    EXPECT_TRUE(model().writingStyleRules.value().empty());
    EXPECT_EQ(writes().back(), (Write{"quilloraWritingStyleRules", std::nullopt}));
}

TEST_F(SuggestionSettingsModelChanges, DisabledApplicationsAreAddedRenamedAndRemovedByExactIdentifier)
{
    model().addDisabledApplication("  com.apple.Notes ", "Notes");
    model().addDisabledApplication("com.apple.mail", "  ");
    EXPECT_EQ(
        model().disabledAppRules.value(),
        (std::vector<DisabledApplicationRule>{{"com.apple.mail", "com.apple.mail"}, {"com.apple.Notes", "Notes"}}));
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes().back().key, "quilloraDisabledAppRules");
    EXPECT_TRUE(model().isAutocompleteDisabled(" com.apple.Notes "));
    EXPECT_TRUE(snapshots_.back().disabledAppBundleIdentifiers.contains("com.apple.Notes"));

    // A new name replaces the old one and the list is sorted again.
    model().addDisabledApplication("com.apple.mail", "Apple Mail");
    EXPECT_EQ(model().disabledAppRules.value(),
              (std::vector<DisabledApplicationRule>{{"com.apple.mail", "Apple Mail"}, {"com.apple.Notes", "Notes"}}));

    forgetWritesAndSnapshots();
    model().addDisabledApplication("com.apple.mail", "Apple Mail");
    model().addDisabledApplication("   ", "Blank");
    model().removeDisabledApplication("COM.APPLE.MAIL");
    model().removeDisabledApplication(std::nullopt);
    model().removeDisabledApplication(" ");
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(snapshots_.empty());

    model().removeDisabledApplication(" com.apple.mail\n");
    EXPECT_EQ(model().disabledAppRules.value(), (std::vector<DisabledApplicationRule>{{"com.apple.Notes", "Notes"}}));
    model().removeDisabledApplication("com.apple.Notes");
    EXPECT_TRUE(model().disabledAppRules.value().empty());
    EXPECT_EQ(writes().back(), (Write{"quilloraDisabledAppRules", std::nullopt}));
    EXPECT_FALSE(model().isAutocompleteDisabled("com.apple.Notes"));
    EXPECT_FALSE(model().isAutocompleteDisabled(std::nullopt));

    const SuggestionSettingsModel relaunched(*defaults_);
    EXPECT_TRUE(relaunched.disabledAppRules.value().empty());
}

TEST_F(SuggestionSettingsModelChanges, ProfilesDecideTheDisabledSetWithRulesAndTheCatalogue)
{
    ASSERT_TRUE(catalogueDisabled().contains("com.apple.Terminal"));
    ASSERT_TRUE(catalogueDisabled().contains("com.microsoft.VSCode"));
    ApplicationProfileRule terminal{"com.apple.Terminal", "Terminal", true};
    ApplicationProfileRule vscode{"com.microsoft.VSCode", "Code", false};
    ApplicationProfileRule mail{"com.apple.mail", "Mail", false};
    ApplicationProfileRule slack{"com.tinyspeck.slackmacgap", "Slack", true};
    model().applicationProfiles.set({vscode, mail, slack, terminal});
    model().addDisabledApplication("com.tinyspeck.slackmacgap", "Slack");

    const SuggestionSettingsSnapshot snapshot = model().snapshot();
    std::set<std::string> expectedDisabled = catalogueDisabled();
    expectedDisabled.erase("com.apple.Terminal");
    expectedDisabled.insert({"com.apple.mail", "com.tinyspeck.slackmacgap"});
    EXPECT_EQ(snapshot.disabledAppBundleIdentifiers, expectedDisabled);
    EXPECT_EQ(snapshot.enabledAppBundleIdentifiers,
              (std::set<std::string>{"com.apple.Terminal", "com.tinyspeck.slackmacgap"}));
    EXPECT_EQ(snapshot.applicationProfilesByBundleIdentifier.size(), 4u);
    EXPECT_EQ(snapshot.applicationProfilesByBundleIdentifier.at("com.apple.mail"), mail);
    EXPECT_EQ(snapshots_.back(), snapshot);

    // The catalogue plays no part in the per-application question.
    EXPECT_FALSE(model().isAutocompleteDisabled("com.apple.dt.Xcode"));
    EXPECT_TRUE(model().isAutocompleteDisabled("com.apple.mail"));
    EXPECT_TRUE(model().isAutocompleteDisabled("com.microsoft.VSCode"));
    EXPECT_FALSE(model().isAutocompleteDisabled("com.apple.Terminal"));
}

TEST_F(SuggestionSettingsModelChanges, ProfileSwitchSavesEvenWhenUnchangedAndRemovalSavesOnlyAChange)
{
    model().applicationProfiles.set({{"com.b", "Beta", true}, {"com.a", "alpha", true}});
    EXPECT_TRUE(writes().empty());
    ASSERT_EQ(model().applicationProfile(" com.a ")->displayName, "alpha");
    EXPECT_EQ(model().applicationProfile("COM.A"), std::nullopt);
    EXPECT_EQ(model().applicationProfile(std::nullopt), std::nullopt);

    forgetWritesAndSnapshots();
    model().setApplicationProfileAutocompleteEnabled("com.a", true);
    // Saved and sorted although nothing changed; no new snapshot.
    EXPECT_EQ(model().applicationProfiles.value().front().bundleIdentifier, "com.a");
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].key, "quilloraApplicationProfiles");
    EXPECT_TRUE(snapshots_.empty());

    model().setApplicationProfileAutocompleteEnabled("com.b", false);
    EXPECT_FALSE(model().applicationProfile("com.b")->isAutocompleteEnabled);
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_TRUE(snapshots_.back().disabledAppBundleIdentifiers.contains("com.b"));

    forgetWritesAndSnapshots();
    model().setApplicationProfileAutocompleteEnabled("com.unknown", false);
    model().setApplicationProfileAutocompleteEnabled("  ", false);
    model().removeApplicationProfile("com.unknown");
    model().removeApplicationProfile(std::nullopt);
    EXPECT_TRUE(writes().empty());

    model().removeApplicationProfile("com.a");
    model().removeApplicationProfile("com.b");
    EXPECT_TRUE(model().applicationProfiles.value().empty());
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes().back(), (Write{"quilloraApplicationProfiles", std::nullopt}));
}

TEST_F(SuggestionSettingsModelChanges, DuplicateIdentifiersFromADirectAssignmentDoNotFail)
{
    model().applicationProfiles.set({{"com.a", "First", false}, {"com.a", "Second", true}});
    EXPECT_EQ(model().snapshot().applicationProfilesByBundleIdentifier.at("com.a").displayName, "First");
    EXPECT_EQ(model().applicationProfile("com.a")->displayName, "First");

    model().disabledAppRules.set({{"com.x", "X one"}, {"com.x", "X two"}});
    model().addDisabledApplication("com.y", "Y");
    EXPECT_EQ(model().disabledAppRules.value(),
              (std::vector<DisabledApplicationRule>{{"com.x", "X two"}, {"com.y", "Y"}}));
}

TEST_F(SuggestionSettingsModelChanges, SavedListsRoundTripAndUnencodableTextWritesNothing)
{
    const std::vector<ApplicationProfileRule> profiles{
        {"com.apple.mail", "Mail", false, SuggestionWordCountPreset::threeToSeven, SuggestionContextMode::emailReply,
         "Be formal.", true, std::nullopt}};
    model().applicationProfiles.set(profiles);
    model().saveApplicationProfiles(profiles);
    EXPECT_EQ(SuggestionSettingsModel(*defaults_).applicationProfiles.value(), profiles);

    forgetWritesAndSnapshots();
    model().saveDisabledAppRules({{"com.bad", "Bad \xff name"}});
    EXPECT_TRUE(writes().empty());
}

TEST_F(SuggestionSettingsModelChanges, SnapshotsComeFromTheDeliveredValuesWithoutDuplicates)
{
    // A subscriber sees the new snapshot while the property still holds the old value.
    std::vector<std::pair<int64_t, int64_t>> seen;
    foundation::Subscription subscription =
        model().snapshotPublisher().dropFirst().sink([&](const SuggestionSettingsSnapshot& snapshot) {
            seen.emplace_back(snapshot.debounceMilliseconds, model().debounceMilliseconds.value());
        });
    model().debounceMilliseconds.set(120);
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{120, 15}}));

    forgetWritesAndSnapshots();
    model().debounceMilliseconds.set(120);
    model().setShowSuggestionHint(false);
    model().setAcceptanceShortcut(ShortcutType::word, 36, 0, "Return");
    model().isAutomaticLowPowerModeActive.set(false);
    EXPECT_TRUE(snapshots_.empty());
}

TEST_F(SuggestionSettingsModelChanges, PublisherSubscriptionsMayOutliveTheStore)
{
    std::vector<SuggestionSettingsSnapshot> received;
    foundation::Subscription subscription = model().snapshotPublisher().sink(
        [&](const SuggestionSettingsSnapshot& snapshot) { received.push_back(snapshot); });
    snapshotSubscription_ = {};
    model_.reset();
    EXPECT_EQ(received.size(), 1u);
}

}  // namespace
}  // namespace quillora
