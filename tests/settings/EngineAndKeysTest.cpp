#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "settings/tabs/CloudAPIKeysSection.h"
#include "settings/tabs/EngineSection.h"
#include "support/DebugOutputCapture.h"
#include "support/ModelsTabFixture.h"

namespace quillora {
namespace {

using platform::InMemoryKeychain;
using Outcome = CloudConnectionTestResult::Outcome;
using Write = testing::RecordingUserDefaults::Write;
constexpr auto openAI = CloudSuggestionProvider::openAI;
constexpr auto anthropic = CloudSuggestionProvider::anthropic;
constexpr auto grok = CloudSuggestionProvider::grok;

class EngineAndKeysTest : public ::testing::Test, protected testing::ModelsTabFixture {
protected:
    EngineAndKeysTest() { makeView(); }

    std::string status(CloudSuggestionProvider provider) { return connectionStatusText(state(), provider); }
    MenuBarStatusColorRole color(CloudSuggestionProvider provider) { return connectionStatusColor(state(), provider); }
    void storeKey(CloudSuggestionProvider provider, const std::string& key)
    {
        ASSERT_TRUE(credentials.write(std::vector<uint8_t>(key.begin(), key.end()), credentialKey(provider)));
    }
    std::optional<std::string> storedKey(CloudSuggestionProvider provider)
    {
        const auto bytes = credentials.read(credentialKey(provider));
        return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
    }
};

// --- Engine ----------------------------------------------------------------------------------

TEST_F(EngineAndKeysTest, PickerListsTheSixEnginesAndDisablesTheOnDeviceOneWithItsReason)
{
    const std::vector<std::string> names{"System Model [BETA]", "Open Source",     "Hybrid",
                                         "OpenAI Cloud",        "Anthropic Cloud", "Grok Cloud"};
    // Linux has no system model: whatever the availability says, the item names the one reason.
    // With a platform model the availability decides.
    const auto model = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    for (const bool platformModel : {false, true}) {
        std::optional<platform::OnDeviceLanguageModel::Install> install;
        if (platformModel) {
            install.emplace(*model);
        }
        for (const bool available : {false, true}) {
            makeView(available ? FoundationModelAvailabilityState::available()
                               : FoundationModelAvailabilityState::unavailable(
                                     FoundationModelAvailabilityService::unsupportedSystemMessage));
            const auto section = engineSection(*view);
            ASSERT_EQ(section.engineItems.size(), names.size());
            const bool selectable = platformModel && available;
            for (std::size_t index = 0; index < names.size(); ++index) {
                const std::string expected = index == 0 && !selectable
                                                 ? names[index] + " \u2014 No on-device system model on Linux"
                                                 : names[index];
                EXPECT_EQ(section.engineItems[index].title, expected) << platformModel << available;
                EXPECT_EQ(section.engineItems[index].isEnabled, index != 0 || selectable) << index;
            }
        }
    }
}

TEST_F(EngineAndKeysTest, OnLinuxTheOnDeviceEngineIsNeverSelectedAndAPlatformModelShowsItsAvailability)
{
    settings->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    EXPECT_EQ(engineSection(*view).selectedEngine, SuggestionEngineKind::llamaOpenSource);
    EXPECT_FALSE(engineSection(*view).availability.has_value());

    const auto model = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install install(*model);
    settings->setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    const auto section = engineSection(*view);
    EXPECT_EQ(section.selectedEngine, SuggestionEngineKind::appleIntelligence);
    EXPECT_EQ(section.availability, FoundationModelAvailabilityService::unsupportedSystemMessage);
    EXPECT_FALSE(section.hybrid || section.cloud);

    makeView(FoundationModelAvailabilityState::available());
    EXPECT_EQ(engineSection(*view).availability, "The system model is available.");
}

TEST_F(EngineAndKeysTest, DependentRowsFollowTheEngine)
{
    settings->setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    auto section = engineSection(*view);
    EXPECT_FALSE(section.availability || section.hybrid || section.cloud);

    settings->setSelectedEngine(SuggestionEngineKind::hybridLocalCloud);
    settings->setSelectedHybridCloudProvider(anthropic);
    section = engineSection(*view);
    ASSERT_TRUE(section.hybrid);
    EXPECT_FALSE(section.cloud);
    EXPECT_EQ(section.hybrid->refinementProvider, anthropic);
    EXPECT_EQ(section.hybrid->providerItems.size(), 3u);
    EXPECT_EQ(section.hybrid->keyStatus, "claude-3-5-haiku-20241022 - add a key below");
    EXPECT_EQ(section.hybrid->promptSummary, cloudPrivacyDisclosure(*settings).promptSummary);
    EXPECT_NE(section.hybrid->promptSummary.find("Anthropic"), std::string::npos);

    const std::vector<std::pair<SuggestionEngineKind, std::string>> cloudEngines{
        {SuggestionEngineKind::openAICloud, "OpenAI"},
        {SuggestionEngineKind::anthropicCloud, "Anthropic"},
        {SuggestionEngineKind::grokCloud, "Grok"},
    };
    for (const auto& [engine, name] : cloudEngines) {
        settings->setSelectedEngine(engine);
        section = engineSection(*view);
        ASSERT_TRUE(section.cloud) << name;
        EXPECT_FALSE(section.hybrid);
        EXPECT_EQ(section.cloud->providerName, name);
        EXPECT_EQ(section.cloud->warning,
                  "Cloud-only mode is not local-first. Use Hybrid or Open Source for local autocomplete.");
    }
}

TEST_F(EngineAndKeysTest, ChoosingTheSelectedEngineWritesNothing)
{
    settings->setSelectedEngine(SuggestionEngineKind::hybridLocalCloud);
    defaults.clearWrites();
    view->selectEngine(SuggestionEngineKind::hybridLocalCloud);
    view->selectHybridCloudProvider(settings->selectedHybridCloudProvider.value());
    EXPECT_TRUE(defaults.writes().empty());

    view->selectEngine(SuggestionEngineKind::grokCloud);
    EXPECT_EQ(defaults.writes(), (std::vector<Write>{{"selectedSuggestionEngine", std::string("grokCloud")}}));
}

TEST_F(EngineAndKeysTest, KeyStatusNamesTheModelAndWhetherAKeyIsStoredWithoutReadingIt)
{
    EXPECT_EQ(cloudProviderKeyStatusTitle(openAI, &credentials, &defaults), "gpt-4.1-mini - add a key below");
    storeKey(openAI, "sk-test");
    EXPECT_EQ(cloudProviderKeyStatusTitle(openAI, &credentials, &defaults),
              "gpt-4.1-mini - API key saved, not tested yet");
    defaults.set("cloud-openai-model-id", std::string("  my-model  "));
    EXPECT_EQ(cloudProviderKeyStatusTitle(openAI, &credentials, &defaults), "my-model - API key saved, not tested yet");

    keychain.setFailure(InMemoryKeychain::Operation::copy, platform::KeychainStatus::failure);
    EXPECT_EQ(cloudProviderKeyStatusTitle(openAI, &credentials, &defaults), "my-model - API key saved, not tested yet");
    keychain.setFailure(InMemoryKeychain::Operation::find, platform::KeychainStatus::failure);
    EXPECT_EQ(cloudProviderKeyStatusTitle(openAI, &credentials, &defaults, CloudKeyTestState::worked),
              "my-model - add a key below");
}

TEST_F(EngineAndKeysTest, ASavedKeyIsCalledTestedOnlyAfterItsTestAndUntestedAgainOnceItChanges)
{
    settings->setSelectedEngine(SuggestionEngineKind::openAICloud);
    const auto keyStatus = [&] { return engineSection(*view).cloud->keyStatus; };
    view->updateState([](SettingsViewState& s) { s.openAIKey = "sk-made-up"; });
    view->saveCloudProviderKeys();
    executor().runUntilIdle();
    EXPECT_EQ(keyStatus(), "gpt-4.1-mini - API key saved, testing it");
    EXPECT_TRUE(settings->cloudKeyTestResults.value().empty());

    const struct {
        CloudConnectionTestResult result;
        const char* status;
        std::map<CloudSuggestionProvider, bool> recorded;
    } outcomes[] = {
        {CloudConnectionTestResult::failure(openAI, "gpt-4.1-mini", "OpenAI returned 401: invalid key", 0.2),
         "gpt-4.1-mini - API key saved, but its test failed",
         {{openAI, false}}},
        {CloudConnectionTestResult::success(openAI, "gpt-4.1-mini", 0.2),
         "gpt-4.1-mini - API key saved and tested",
         {{openAI, true}}},
        {CloudConnectionTestResult::notConfigured(openAI), "gpt-4.1-mini - API key saved, not tested yet", {}},
    };
    for (const auto& outcome : outcomes) {
        if (connectionTests.pending().empty()) {
            view->startCloudConnectionTest(openAI);
            executor().runUntilIdle();
        }
        connectionTests.finish(0, outcome.result);
        executor().runUntilIdle();
        EXPECT_EQ(keyStatus(), outcome.status) << outcome.result.message;
        EXPECT_EQ(settings->cloudKeyTestResults.value(), outcome.recorded) << outcome.result.message;
    }

    // A tested key saved anew, or cleared, is untested again.
    view->startCloudConnectionTest(openAI);
    executor().runUntilIdle();
    connectionTests.finish(0, CloudConnectionTestResult::success(openAI, "gpt-4.1-mini", 0.2));
    executor().runUntilIdle();
    view->updateState([](SettingsViewState& s) { s.openAIKey = "sk-another"; });
    view->saveCloudProviderKeys();
    EXPECT_TRUE(settings->cloudKeyTestResults.value().empty());
    executor().runUntilIdle();
    ASSERT_EQ(connectionTests.pending().size(), 1u);
    connectionTests.finish(0, CloudConnectionTestResult::success(openAI, "gpt-4.1-mini", 0.2));
    executor().runUntilIdle();
    EXPECT_EQ(settings->cloudKeyTestResults.value(), (std::map<CloudSuggestionProvider, bool>{{openAI, true}}));
    view->clearCloudProviderKeys();
    EXPECT_TRUE(settings->cloudKeyTestResults.value().empty());
}

// --- Keys --------------------------------------------------------------------------------------

TEST_F(EngineAndKeysTest, LoadingFillsTheFieldsAndReadsAKeyThatIsNotUtf8AsEmpty)
{
    EXPECT_EQ(CloudAPIKeysSection::note,
              "Local autocomplete stays on this computer. Saved provider keys live in the desktop keyring (Secret "
              "Service) and are only used when you choose Hybrid or a cloud engine.");
    storeKey(openAI, "sk-open");
    storeKey(grok, std::string("\xFF\xFE", 2));
    defaults.set("cloud-anthropic-model-id", std::string(" claude-custom "));
    view->loadCloudProviderKeys();
    EXPECT_EQ(state().openAIKey, "sk-open");
    EXPECT_EQ(state().initialOpenAIKey, "sk-open");
    EXPECT_EQ(state().grokKey, "");
    EXPECT_EQ(state().anthropicModelID, "claude-custom");
    EXPECT_EQ(state().grokModelID, "grok-4.3");
}

TEST_F(EngineAndKeysTest, SavingWritesEveryKeyAndIdentifierAndTestsOnlyChangedKeys)
{
    struct Case {
        std::string name;
        std::function<void(SettingsViewState&)> edit;
        std::vector<CloudSuggestionProvider> tested;
        std::map<CloudSuggestionProvider, std::optional<std::string>> keys;
        std::vector<Write> identifierWrites;
    };
    const std::vector<Write> removals{{"cloud-openai-model-id", std::nullopt},
                                      {"cloud-anthropic-model-id", std::nullopt},
                                      {"cloud-grok-model-id", std::nullopt}};
    const std::vector<Case> cases{
        {"no edits", [](SettingsViewState&) {}, {}, {{openAI, "sk-open"}, {anthropic, std::nullopt}}, removals},
        {"only Anthropic",
         [](SettingsViewState& s) { s.anthropicKey = "  sk-ant  "; },
         {anthropic},
         {{openAI, "sk-open"}, {anthropic, "sk-ant"}},
         removals},
        {"a key of blanks",
         [](SettingsViewState& s) { s.openAIKey = "   "; },
         {openAI},
         {{openAI, std::nullopt}},
         removals},
        {"identifiers",
         [](SettingsViewState& s) {
             s.openAIModelID = " gpt-4.1-mini ";
             s.anthropicModelID = "  custom-claude \n";
             s.grokModelID = "";
         },
         {},
         {{openAI, "sk-open"}},
         {{"cloud-openai-model-id", std::nullopt},
          {"cloud-anthropic-model-id", std::string("custom-claude")},
          {"cloud-grok-model-id", std::nullopt}}},
    };
    for (const auto& c : cases) {
        makeView();
        storeKey(openAI, "sk-open");
        credentials.deleteValue(credentialKey(anthropic));
        view->loadCloudProviderKeys();
        view->updateState(c.edit);
        const SettingsViewState typed = state();
        defaults.clearWrites();

        view->saveCloudProviderKeys();
        executor().runUntilIdle();
        EXPECT_EQ(connectionTests.pending(), c.tested) << c.name;
        for (const auto& [provider, key] : c.keys) {
            EXPECT_EQ(storedKey(provider), key) << c.name << " " << toRawValue(provider);
        }
        std::vector<Write> identifierWrites;
        std::ranges::copy_if(defaults.writes(), std::back_inserter(identifierWrites),
                             [](const Write& write) { return write.key.ends_with("-model-id"); });
        EXPECT_EQ(identifierWrites, c.identifierWrites) << c.name;
        EXPECT_EQ(state().openAIKey, typed.openAIKey) << c.name;
        EXPECT_EQ(state().anthropicModelID, typed.anthropicModelID) << c.name;
        EXPECT_EQ(state().initialAnthropicKey, typed.anthropicKey) << c.name;
        for (const CloudSuggestionProvider provider : c.tested) {
            EXPECT_EQ(status(provider), "Testing...");
            EXPECT_EQ(color(provider), MenuBarStatusColorRole::secondary);
        }
        while (!connectionTests.pending().empty()) {
            connectionTests.finish(0, CloudConnectionTestResult::notConfigured(connectionTests.pending()[0]));
        }
        executor().runUntilIdle();
    }
}

TEST_F(EngineAndKeysTest, AChangedKeyOfBlanksDeletesItAndTheRealTestAsksForAKey)
{
    useRealConnectionTest = true;
    makeView();
    storeKey(anthropic, "sk-ant");
    view->loadCloudProviderKeys();
    view->setCloudKeyText(anthropic, " \t ");
    view->saveCloudProviderKeys();
    EXPECT_EQ(status(anthropic), "Testing...");
    ASSERT_TRUE(executor().runUntil([&] { return state().testingCloudProviders.empty(); }));
    EXPECT_FALSE(credentials.hasValue(credentialKey(anthropic)));
    EXPECT_EQ(status(anthropic), "Save the Anthropic API key in the keyring before testing.");
    EXPECT_EQ(color(anthropic), MenuBarStatusColorRole::orange);
}

TEST_F(EngineAndKeysTest, KeysNeverReachTheUserDefaultsOrTheLog)
{
    testing::DebugOutputCapture capture;
    view->loadCloudProviderKeys();
    view->setCloudKeyText(openAI, "sk-secret-open-1234");
    view->setCloudKeyText(anthropic, "sk-secret-ant-5678");
    view->setCloudKeyText(grok, "xai-secret-9012");
    view->saveCloudProviderKeys();
    executor().runUntilIdle();
    for (std::size_t index = connectionTests.pending().size(); index > 0; --index) {
        connectionTests.finish(0, CloudConnectionTestResult::success(connectionTests.pending()[0], "m", 0.1));
    }
    executor().runUntilIdle();
    const std::vector<std::string> lines = capture.takeLines();
    for (const std::string secret : {"sk-secret-open-1234", "sk-secret-ant-5678", "xai-secret-9012"}) {
        for (const auto& write : defaults.writes()) {
            EXPECT_EQ(write.key.find(secret), std::string::npos);
            if (write.value && write.value->stringValue()) {
                EXPECT_EQ(write.value->stringValue()->find(secret), std::string::npos);
            }
        }
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

// --- Status and tests --------------------------------------------------------------------------

TEST_F(EngineAndKeysTest, StatusShowsTheResultInTheColourOfItsOutcome)
{
    EXPECT_EQ(status(grok), "Not tested.");
    EXPECT_EQ(color(grok), MenuBarStatusColorRole::secondary);
    const std::vector<std::pair<CloudConnectionTestResult, MenuBarStatusColorRole>> results{
        {CloudConnectionTestResult::notConfigured(grok), MenuBarStatusColorRole::orange},
        {CloudConnectionTestResult::success(grok, "grok-4.3", 0.25), MenuBarStatusColorRole::green},
        {CloudConnectionTestResult::failure(grok, "grok-4.3", "Grok returned 500: it failed", 0.1),
         MenuBarStatusColorRole::red},
    };
    for (const auto& [result, expected] : results) {
        view->startCloudConnectionTest(grok);
        executor().runUntilIdle();
        EXPECT_EQ(status(grok), "Testing...");
        connectionTests.finish(0, result);
        executor().runUntilIdle();
        EXPECT_EQ(status(grok), result.message);
        EXPECT_EQ(color(grok), expected);
    }
}

TEST_F(EngineAndKeysTest, OfTwoTestsTheFirstToEndClearsTestingAndTheLastResultStays)
{
    view->startCloudConnectionTest(openAI);
    view->startCloudConnectionTest(openAI);
    executor().runUntilIdle();
    ASSERT_EQ(connectionTests.pending().size(), 2u);
    connectionTests.finish(1, CloudConnectionTestResult::success(openAI, "a", 0.1));
    executor().runUntilIdle();
    EXPECT_FALSE(state().testingCloudProviders.contains(openAI));
    connectionTests.finish(0, CloudConnectionTestResult::failure(openAI, "a", "Late failure", std::nullopt));
    executor().runUntilIdle();
    EXPECT_EQ(status(openAI), "Late failure");
}

TEST_F(EngineAndKeysTest, ClearKeysEmptiesFieldsAndResultsButLetsARunningTestFinish)
{
    storeKey(openAI, "sk-open");
    view->loadCloudProviderKeys();
    view->startCloudConnectionTest(grok);
    view->startCloudConnectionTest(openAI);
    executor().runUntilIdle();
    connectionTests.finish(0, CloudConnectionTestResult::success(grok, "g", 0.1));
    executor().runUntilIdle();

    view->clearCloudProviderKeys();
    EXPECT_EQ(state().openAIKey, "");
    EXPECT_EQ(state().initialOpenAIKey, "");
    EXPECT_FALSE(credentials.hasValue(credentialKey(openAI)));
    EXPECT_EQ(status(grok), "Not tested.");
    EXPECT_EQ(status(openAI), "Testing...");

    connectionTests.finish(0, CloudConnectionTestResult::notConfigured(openAI));
    executor().runUntilIdle();
    EXPECT_EQ(status(openAI), "Save the OpenAI API key in the keyring before testing.");
}

TEST_F(EngineAndKeysTest, UseDefaultsRemovesTheIdentifiersAtOnceAndTouchesNoKey)
{
    storeKey(grok, "xai-key");
    defaults.set("cloud-grok-model-id", std::string("grok-custom"));
    view->loadCloudProviderKeys();
    view->setCloudModelIDText(openAI, "typed");
    defaults.clearWrites();

    view->resetCloudModelIDsToDefaults();
    executor().runUntilIdle();
    EXPECT_EQ(defaults.writes(), (std::vector<Write>{{"cloud-openai-model-id", std::nullopt},
                                                     {"cloud-anthropic-model-id", std::nullopt},
                                                     {"cloud-grok-model-id", std::nullopt}}));
    EXPECT_EQ(state().openAIModelID, "gpt-4.1-mini");
    EXPECT_EQ(state().grokModelID, "grok-4.3");
    EXPECT_EQ(storedKey(grok), "xai-key");
    EXPECT_TRUE(connectionTests.pending().empty());
}

TEST_F(EngineAndKeysTest, ATestThatEndsAfterTheWindowClosedWritesNothing)
{
    view->startCloudConnectionTest(anthropic);
    executor().runUntilIdle();
    makeView();
    connectionTests.finish(0, CloudConnectionTestResult::success(anthropic, "c", 0.1));
    executor().runUntilIdle();
    EXPECT_EQ(state(), SettingsViewState{});
}

}  // namespace
}  // namespace quillora
