#include "settings/tabs/SettingsViewInputs.h"

#include "engines/CloudSuggestionEngine.h"

namespace quillora {

SettingsViewInputs::ConnectionTest SettingsViewInputs::effectiveConnectionTest() const
{
    if (connectionTest) {
        return connectionTest;
    }
    SecureCredentialStore* credentials = credentialStore;
    platform::UserDefaults* defaults = userDefaults;
    return [credentials, defaults](CloudSuggestionProvider provider) {
        return CloudSuggestionEngine::performConnectionTestRequest(provider, *credentials, *defaults);
    };
}

}  // namespace quillora
