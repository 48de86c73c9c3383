#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/CloudSuggestionProvider.h"
#include "core/SuggestionEngineKind.h"
#include "engines/CloudPrivacyDisclosure.h"
#include "engines/FoundationModelAvailabilityState.h"

namespace quillora {

class SecureCredentialStore;
class SettingsView;
class SuggestionSettingsModel;

namespace platform {
class UserDefaults;
}

// The "Engine" section of the Models tab: which engine suggests, which provider refines in
// hybrid mode, and what the chosen engine needs (the on-device model, a key) and sends away.
struct EngineSection {
    static constexpr std::string_view enginePickerTitle = "Engine";
    static constexpr std::string_view availabilityLabel = "Availability";
    static constexpr std::string_view refinementProviderPickerTitle = "Refinement Provider";
    static constexpr std::string_view hybridStatusLabel = "Hybrid Status";
    static constexpr std::string_view hybridStatusTitle = "Local-first";
    static constexpr std::string_view cloudProviderLabel = "Cloud Provider";
    static constexpr std::string_view warningSymbol = "exclamationmark.triangle";
    // The latency budget the privacy texts name, in seconds.
    static constexpr double refinementWindow = 1.4;
};

// One item of a picker: what it shows, the value it stands for, and whether it can be chosen.
template <class Value>
struct PickerItem {
    std::string title;
    Value value;
    bool isEnabled = true;

    bool operator==(const PickerItem&) const = default;
};

// What the section shows below the picker for the hybrid engine.
struct HybridEngineRows {
    CloudSuggestionProvider refinementProvider = CloudSuggestionProvider::openAI;
    std::vector<PickerItem<CloudSuggestionProvider>> providerItems;
    // cloudProviderKeyStatusTitle of the refinement provider, under "Local-first".
    std::string keyStatus;
    std::string promptSummary;

    bool operator==(const HybridEngineRows&) const = default;
};

// What the section shows below the picker for a cloud-only engine.
struct CloudEngineRows {
    std::string providerName;
    std::string keyStatus;
    // The orange warning, when the disclosure carries one.
    std::optional<std::string> warning;

    bool operator==(const CloudEngineRows&) const = default;
};

// The section as drawn now. At most one of the three dependent parts is present; the open
// source engine shows the picker alone.
struct EngineSectionPresentation {
    SuggestionEngineKind selectedEngine = SuggestionEngineKind::llamaOpenSource;
    // The six engines in declaration order; the on-device one is disabled while unavailable, its
    // title then followed by the reason ("System Model [BETA] \u2014 No on-device system model on Linux").
    std::vector<PickerItem<SuggestionEngineKind>> engineItems;
    // The on-device engine: its availability message.
    std::optional<std::string> availability;
    std::optional<HybridEngineRows> hybrid;
    std::optional<CloudEngineRows> cloud;

    bool operator==(const EngineSectionPresentation&) const = default;
};

// What the last connection test of a saved key found, as far as the status says it.
enum class CloudKeyTestState { untested, testing, worked, failed };

// The model identifier the provider is sent, then " - add a key below" without a stored key;
// with one, that it is saved and whether it was tested: " - API key saved, not tested yet",
// ", testing it", " and tested" or ", but its test failed". Saving a key checks nothing, so a
// saved key is never called working before a test said so. Looks only for the key's presence,
// so no secret is read and no unlock is asked for; a look that fails counts as no key. Without
// a credential store no key is stored, and without user defaults the identifier is the default.
std::string cloudProviderKeyStatusTitle(CloudSuggestionProvider provider, const SecureCredentialStore* credentials,
                                        const platform::UserDefaults* userDefaults,
                                        CloudKeyTestState test = CloudKeyTestState::untested);

// The privacy texts for the current settings: screen and clipboard context count only outside
// Ultra Light mode.
CloudPrivacyDisclosure cloudPrivacyDisclosure(const SuggestionSettingsModel& settings);

// Evaluated afresh at every redraw: the key status is never cached.
// The tests under way are those of `testing`; the others' outcomes are the settings' record.
EngineSectionPresentation engineSection(const SuggestionSettingsModel& settings,
                                        const FoundationModelAvailabilityState& availability,
                                        const SecureCredentialStore* credentials,
                                        const platform::UserDefaults* userDefaults,
                                        const std::set<CloudSuggestionProvider>& testing = {});

// The section of the view's services.
EngineSectionPresentation engineSection(const SettingsView& view);

}  // namespace quillora
