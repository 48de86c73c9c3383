#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RuntimeModelOption.h"
#include "core/SuggestionEngineKind.h"
#include "local_models/DownloadableRuntimeModel.h"
#include "local_models/ModelDownloadState.h"
#include "menubar/onboarding/WelcomeNavigation.h"

namespace quillora {

class FoundationModelAvailabilityService;
class ModelDownloadManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;

// What one selectable engine card shows.
struct EngineCardPresentation {
    std::string_view artworkName;
    std::string_view title;
    std::string_view badge;
    std::string subtitle;
    bool isSelected = false;
    bool isAvailable = false;

    bool operator==(const EngineCardPresentation&) const = default;
};

// How the model catalogue under the Open Source card is built: the compact rows of the settings
// window's catalogue, its list at most `maximumListHeight` high, with the folder actions.
struct EngineCatalogPanelFields {
    static constexpr std::string_view rowStyle = "compact";
    static constexpr double maximumListHeight = 260;
    static constexpr bool showsFolderActions = true;

    std::optional<std::string> selectedModelFilename;
    std::function<void()> onRefreshModels;
    // The local runtime: the catalogue lists the folder's models it does not know from it.
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
};

// The onboarding step that chooses how suggestions are generated: the on-device model or a local
// GGUF model, whose catalogue opens inline when it is chosen. Continue waits until the chosen
// engine can work. It keeps no state and writes no setting but the selected engine; everything
// is read afresh from the services on each call. Services that are absent count as nothing
// installed and nothing available. Main thread only.
class EngineChoiceStep {
public:
    static constexpr std::string_view title = "Choose how suggestions are generated.";
    static constexpr std::string_view explanation =
        "Run a compact local GGUF model on this computer; Linux has no on-device system model.";
    static constexpr std::string_view localModelHint = "Add or download at least one model to continue.";
    // Before the runtime's own words of why the installed model did not load.
    static constexpr std::string_view localModelFailedHint = "The local model could not be loaded: ";
    static constexpr std::string_view onDeviceHint = "The on-device system model is not available on this computer.";

    struct Services {
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
    };

    EngineChoiceStep(Services services, std::function<void()> onBack, std::function<void()> onContinue);

    EngineCardPresentation appleCard() const;
    EngineCardPresentation openSourceCard() const;
    // The catalogue panel lies under the Open Source card only while that engine is selected.
    bool showsCatalogPanel() const;
    EngineCatalogPanelFields catalogPanelFields() const;

    // A catalogue model is downloaded, or any GGUF file lies in the model folder (one placed
    // there by hand counts too). Downloading, failed and idle entries count for nothing.
    static bool hasInstalledLocalModel(const std::vector<DownloadableRuntimeModel>& catalogModels,
                                       const std::map<std::string, ModelDownloadState>& modelStates,
                                       const std::vector<RuntimeModelOption>& availableModels);
    bool hasInstalledLocalModel() const;
    // A local engine can run once a model is installed and the runtime has not failed to load it
    // (a file may carry the GGUF mark and still be no model llama.cpp can load).
    bool canContinueFromEngineStep() const;
    // The hint of a disabled Continue for the selected engine: the model hint, or the runtime's
    // failure when the installed model did not load; none for the hosted engines.
    std::optional<std::string> engineStepDisabledHint() const;
    WelcomeNavigation navigation() const;

    // The cards' actions: select the engine (an unchanged engine writes nothing). The system
    // model's card does nothing while the on-device model is unavailable.
    void chooseAppleIntelligence() const;
    void chooseOpenSource() const;
    // The catalogue's Refresh: the download states, then the installed models; with a local engine
    // and a model installed, the runtime starts (it loads the model, so that one that does not
    // load is found on this page).
    void refreshLocalModels() const;

private:
    std::optional<SuggestionEngineKind> selectedEngine() const;
    bool isOnDeviceModelAvailable() const;
    // Why the on-device model cannot be used, as its availability service says.
    std::string unavailableReason() const;
    // The runtime's message while it has failed to load the installed model; none otherwise.
    std::optional<std::string> localRuntimeFailure() const;

    Services services_;
    std::function<void()> onBack_;
    std::function<void()> onContinue_;
};

}  // namespace quillora
