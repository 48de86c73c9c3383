#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "foundation/Published.h"
#include "foundation/VirtualTimeExecutor.h"
#include "menubar/MenuBarStatus.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/RecordingUserDefaults.h"

namespace quillora::testing {

// A keychain that counts the looks at its items (presence checks and reads).
class CountingKeychain final : public platform::Keychain {
public:
    using Keychain::addItem;
    using Keychain::copySecret;
    platform::KeychainStatus addItem(const platform::GenericPasswordItem& item, std::span<const uint8_t> secret,
                                     platform::KeychainInteraction interaction) override
    {
        return inner.addItem(item, secret, interaction);
    }
    platform::KeychainCopyResult copySecret(const platform::GenericPasswordItem& item,
                                            platform::KeychainInteraction interaction) override
    {
        lookedUp.push_back(item.account);
        return inner.copySecret(item, interaction);
    }
    platform::KeychainStatus updateSecret(const platform::GenericPasswordItem& item,
                                          std::span<const uint8_t> secret) override
    {
        return inner.updateSecret(item, secret);
    }
    platform::KeychainStatus deleteItem(const platform::GenericPasswordItem& item) override
    {
        return inner.deleteItem(item);
    }
    platform::KeychainStatus findItem(const platform::GenericPasswordItem& item) override
    {
        lookedUp.push_back(item.account);
        return inner.findItem(item);
    }
    platform::KeychainAvailability availability() override { return inner.availability(); }
    platform::KeychainStatus openForService(const std::string& service) override
    {
        return inner.openForService(service);
    }

    platform::InMemoryKeychain inner;
    // The accounts looked at, in order.
    std::vector<std::string> lookedUp;
};

// The services the menu-bar status reads: the real settings model and credential store over
// in-memory stores, and published values standing for the permission manager, the local runtime
// and the on-device availability. Everything starts ready for the local engine: enabled, both
// required permissions granted, one installed model, runtime idle.
struct MenuBarServicesFixture {
    MenuBarServicesFixture() { settings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource); }

    MenuBarStatusSources sources()
    {
        return {settings,     accessibilityGranted, inputMonitoringGranted, availableModels, runtimeState,
                availability, credentials};
    }

    // Brings the services into a state that gives `kind`, starting from ready.
    void arrange(MenuBarStatusKind kind)
    {
        switch (kind) {
        case MenuBarStatusKind::off: settings.setGloballyEnabled(false); break;
        case MenuBarStatusKind::needsAction: inputMonitoringGranted.set(false); break;
        case MenuBarStatusKind::working:
            runtimeState.set(RuntimeBootstrapState::loading("Loading tiny.gguf..."));
            break;
        case MenuBarStatusKind::ready: break;
        case MenuBarStatusKind::failed: runtimeState.set(RuntimeBootstrapState::failed("Ready. Model crashed.")); break;
        }
    }

    void saveKey(CloudSuggestionProvider provider)
    {
        const std::string secret = "sk-test";
        ASSERT_TRUE(credentials.write(std::span(reinterpret_cast<const uint8_t*>(secret.data()), secret.size()),
                                      credentialKey(provider)));
        keychain.lookedUp.clear();
    }

    foundation::VirtualTimeExecutor executor;
    // Records the writes, for the tests of what a switch stores.
    RecordingUserDefaults defaults;
    SuggestionSettingsModel settings{defaults};
    CountingKeychain keychain;
    SecureCredentialStore credentials{keychain, defaults, [] { return std::optional<std::string>("device"); }};
    foundation::Published<bool> accessibilityGranted{true};
    foundation::Published<bool> inputMonitoringGranted{true};
    foundation::Published<bool> screenRecordingGranted{false};
    foundation::Published<std::vector<RuntimeModelOption>> availableModels{
        std::vector<RuntimeModelOption>{{.filename = "tiny.gguf", .url = "/models/tiny.gguf"}}};
    foundation::Published<RuntimeBootstrapState> runtimeState{RuntimeBootstrapState::idle()};
    foundation::Published<FoundationModelAvailabilityState> availability{FoundationModelAvailabilityState::available()};
};

}  // namespace quillora::testing
