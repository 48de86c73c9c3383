#pragma once

#include <functional>
#include <memory>

#include "engines/CloudConnectionTestResult.h"
#include "engines/CloudSuggestionProvider.h"
#include "foundation/Task.h"
#include "foundation/WallTime.h"
#include "local_models/RuntimeHardwareProfile.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

class SecureCredentialStore;

namespace platform {
class FileChooser;
class Pasteboard;
class UrlOpener;
class UserDefaults;
}  // namespace platform

// What the settings window reaches besides its long-lived services: the stores, desktop
// services and clocks the Models and Diagnostics tabs use. The program hands in the real ones;
// tests hand in the in-memory keychain, the simulated pasteboard, a recording opener, a
// scripted chooser and virtual clocks. Everything referred to outlives the window.
struct SettingsViewInputs {
    // One connection test of a provider; the real one (sending a request with the stored key)
    // by default.
    using ConnectionTest = std::function<foundation::Task<CloudConnectionTestResult>(CloudSuggestionProvider)>;

    SecureCredentialStore* credentialStore = nullptr;
    // The standard domain, where the hosted model identifiers are kept.
    platform::UserDefaults* userDefaults = nullptr;
    // None: the real test over credentialStore and userDefaults.
    ConnectionTest connectionTest;
    platform::Pasteboard* pasteboard = nullptr;
    platform::UrlOpener* urlOpener = nullptr;
    platform::FileChooser* fileChooser = nullptr;
    std::function<foundation::WallTime()> now = [] { return foundation::WallTime::now(); };
    std::function<RuntimeHardwareProfile()> hardwareProfile = [] { return RuntimeHardwareProfile::current(); };
    // The running application's bundle, whose version the mail draft names.
    std::function<platform::ApplicationBundle()> bundle = [] { return platform::ApplicationBundle::main(); };

    // connectionTest, or the real test when none was given.
    ConnectionTest effectiveConnectionTest() const;
};

}  // namespace quillora
