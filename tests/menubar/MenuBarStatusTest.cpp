#include "menubar/MenuBarStatus.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "support/MenuBarServicesFixture.h"

namespace quillora::testing {
namespace {

using Kind = MenuBarStatusKind;
using Engine = SuggestionEngineKind;
using Provider = CloudSuggestionProvider;

struct StatusCase {
    const char* name;
    std::function<void(MenuBarServicesFixture&)> arrange;
    Kind kind;
    std::string message;
};

void noModels(MenuBarServicesFixture& f) { f.availableModels.set({}); }

TEST(MenuBarStatusTest, EachRuleGivesItsKindAndSentence)
{
    // A platform with a system model, so that the on-device engine can be selected (Linux has none).
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install installSystemModel(*systemModel);
    const auto engine = [](Engine e) { return [e](MenuBarServicesFixture& f) { f.settings.setSelectedEngine(e); }; };
    const auto with = [](std::initializer_list<std::function<void(MenuBarServicesFixture&)>> steps) {
        return [steps = std::vector(steps)](MenuBarServicesFixture& f) {
            for (const auto& step : steps) {
                step(f);
            }
        };
    };
    const auto runtime = [](RuntimeBootstrapState state) {
        return [state](MenuBarServicesFixture& f) { f.runtimeState.set(state); };
    };
    const auto key = [](Provider provider) { return [provider](MenuBarServicesFixture& f) { f.saveKey(provider); }; };
    const auto tested = [](Provider provider, bool worked) {
        return [provider, worked](MenuBarServicesFixture& f) { f.settings.recordCloudKeyTest(provider, worked); };
    };
    const auto hybridProvider = [](Provider provider) {
        return [provider](MenuBarServicesFixture& f) { f.settings.setSelectedHybridCloudProvider(provider); };
    };
    const auto disabled = [](MenuBarServicesFixture& f) { f.settings.setGloballyEnabled(false); };
    const auto noAccessibility = [](MenuBarServicesFixture& f) { f.accessibilityGranted.set(false); };
    const auto noInputMonitoring = [](MenuBarServicesFixture& f) { f.inputMonitoringGranted.set(false); };
    const std::string downloadHybrid = "Download a local model for Hybrid. Local assists still work.";
    const std::string downloadLocal = "Download a local model for full autocomplete. Local assists still work.";
    const std::string paused = " Cloud refinement is paused until a key is saved.";

    const std::vector<StatusCase> cases = {
        {"off wins over missing permissions", with({disabled, noAccessibility, noInputMonitoring}), Kind::off,
         "Autocomplete is disabled globally."},
        {"accessibility missing", noAccessibility, Kind::needsAction,
         "Grant the missing permissions to enable suggestions."},
        {"input monitoring missing", noInputMonitoring, Kind::needsAction,
         "Grant the missing permissions to enable suggestions."},
        {"screen recording plays no part", [](MenuBarServicesFixture& f) { f.screenRecordingGranted.set(false); },
         Kind::ready, "Ready. The model loads when needed."},
        // Saving a key checks nothing: only a test that worked makes it a working key.
        {"OpenAI with key", with({engine(Engine::openAICloud), key(Provider::openAI)}), Kind::ready,
         "OpenAI Cloud uses your saved API key, which has not been tested yet. Settings (Models) tests it."},
        {"OpenAI with a key that worked when tested",
         with({engine(Engine::openAICloud), key(Provider::openAI), tested(Provider::openAI, true)}), Kind::ready,
         "OpenAI Cloud is ready: your saved API key worked when it was tested."},
        {"OpenAI with a key whose test failed",
         with({engine(Engine::openAICloud), key(Provider::openAI), tested(Provider::openAI, false)}), Kind::needsAction,
         "The last test of your saved OpenAI API key failed. Settings (Models) shows why and tests it again."},
        {"OpenAI with the test of another provider's key",
         with({engine(Engine::openAICloud), key(Provider::openAI), tested(Provider::grok, true)}), Kind::ready,
         "OpenAI Cloud uses your saved API key, which has not been tested yet. Settings (Models) tests it."},
        {"OpenAI without key", with({engine(Engine::openAICloud), key(Provider::grok)}), Kind::needsAction,
         "Add your OpenAI API key in Settings before using this cloud engine."},
        {"Anthropic with key", with({engine(Engine::anthropicCloud), key(Provider::anthropic)}), Kind::ready,
         "Anthropic Cloud uses your saved API key, which has not been tested yet. Settings (Models) tests it."},
        {"Anthropic without key", engine(Engine::anthropicCloud), Kind::needsAction,
         "Add your Anthropic API key in Settings before using this cloud engine."},
        {"Grok with key", with({engine(Engine::grokCloud), key(Provider::grok)}), Kind::ready,
         "Grok Cloud uses your saved API key, which has not been tested yet. Settings (Models) tests it."},
        {"Grok without key", engine(Engine::grokCloud), Kind::needsAction,
         "Add your Grok API key in Settings before using this cloud engine."},
        {"hybrid without models, with key", with({engine(Engine::hybridLocalCloud), noModels, key(Provider::openAI)}),
         Kind::needsAction, downloadHybrid},
        {"hybrid without models, without key", with({engine(Engine::hybridLocalCloud), noModels}), Kind::needsAction,
         downloadHybrid},
        {"local without models, even while ready",
         with({noModels, runtime(RuntimeBootstrapState::ready("Loaded.")), key(Provider::openAI)}), Kind::needsAction,
         downloadLocal},
        {"starting", runtime(RuntimeBootstrapState::starting("Starting runtime...")), Kind::working,
         "Starting runtime..."},
        {"loading with an empty message", runtime(RuntimeBootstrapState::loading("")), Kind::working, ""},
        {"ready", runtime(RuntimeBootstrapState::ready("Model ready.")), Kind::ready, "Model ready."},
        {"hybrid ready without key",
         with({engine(Engine::hybridLocalCloud), runtime(RuntimeBootstrapState::ready("Model ready."))}), Kind::ready,
         "Model ready." + paused},
        {"hybrid ready with key of the hybrid provider",
         with({engine(Engine::hybridLocalCloud), hybridProvider(Provider::anthropic), key(Provider::anthropic),
               runtime(RuntimeBootstrapState::ready("Model ready."))}),
         Kind::ready, "Model ready."},
        {"hybrid ready with the key of another provider",
         with({engine(Engine::hybridLocalCloud), hybridProvider(Provider::anthropic), key(Provider::openAI),
               runtime(RuntimeBootstrapState::ready("Model ready."))}),
         Kind::ready, "Model ready." + paused},
        {"failed", runtime(RuntimeBootstrapState::failed("The model file is damaged.")), Kind::failed,
         "The model file is damaged."},
        {"hybrid idle without key", engine(Engine::hybridLocalCloud), Kind::ready,
         "Ready local-first. Add a cloud key to enable background refinement."},
        {"hybrid idle with key", with({engine(Engine::hybridLocalCloud), key(Provider::openAI)}), Kind::ready,
         "Ready. The model loads when needed."},
        {"local idle", engine(Engine::llamaOpenSource), Kind::ready, "Ready. The model loads when needed."},
        {"on-device unavailable",
         with({engine(Engine::appleIntelligence),
               [](MenuBarServicesFixture& f) {
                   f.availability.set(FoundationModelAvailabilityState::unavailable("Model assets are downloading."));
               }}),
         Kind::needsAction, "Model assets are downloading."},
        {"on-device available", engine(Engine::appleIntelligence), Kind::ready, "The system model is available."},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarServicesFixture f;
        c.arrange(f);
        EXPECT_EQ(menuBarStatusMessage(f.sources()), (MenuBarStatus{c.kind, c.message}));
    }
}

TEST(MenuBarStatusTest, TheSavedKeyCheckLooksAtMostOnceAndOnlyForEnginesThatNeedAKey)
{
    // A platform with a system model, so that the on-device engine can be selected (Linux has none).
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install installSystemModel(*systemModel);
    struct Case {
        Engine engine;
        Provider hybridProvider;
        std::vector<std::string> expectedLookups;
    };
    const std::vector<Case> cases = {
        {Engine::appleIntelligence, Provider::openAI, {}},
        {Engine::llamaOpenSource, Provider::openAI, {}},
        {Engine::openAICloud, Provider::grok, {"cloud-openai"}},
        {Engine::anthropicCloud, Provider::grok, {"cloud-anthropic"}},
        {Engine::grokCloud, Provider::openAI, {"cloud-grok"}},
        {Engine::hybridLocalCloud, Provider::openAI, {"cloud-openai"}},
        {Engine::hybridLocalCloud, Provider::anthropic, {"cloud-anthropic"}},
        {Engine::hybridLocalCloud, Provider::grok, {"cloud-grok"}},
    };
    for (const auto& state : {RuntimeBootstrapState::idle(), RuntimeBootstrapState::ready("Model ready.")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(toRawValue(c.engine)) + " / " + std::string(toRawValue(c.hybridProvider)) + " / " +
                         state.message());
            MenuBarServicesFixture f;
            f.settings.setSelectedEngine(c.engine);
            f.settings.setSelectedHybridCloudProvider(c.hybridProvider);
            f.runtimeState.set(state);
            (void)menuBarStatusMessage(f.sources());
            EXPECT_EQ(f.keychain.lookedUp, c.expectedLookups);
        }
    }
}

TEST(MenuBarStatusTest, AKeychainThatFailsCountsAsNoSavedKey)
{
    for (const auto failure : {platform::KeychainStatus::failure, platform::KeychainStatus::interactionNotAllowed}) {
        MenuBarServicesFixture f;
        f.saveKey(Provider::grok);
        f.settings.setSelectedEngine(Engine::grokCloud);
        f.keychain.inner.setFailure(platform::InMemoryKeychain::Operation::find, failure);
        f.keychain.inner.setFailure(platform::InMemoryKeychain::Operation::copy, failure);
        EXPECT_FALSE(hasSavedCloudKeyForSelectedEngine(f.settings, f.credentials));
        EXPECT_EQ(
            menuBarStatusMessage(f.sources()),
            (MenuBarStatus{Kind::needsAction, "Add your Grok API key in Settings before using this cloud engine."}));
    }
}

}  // namespace
}  // namespace quillora::testing
