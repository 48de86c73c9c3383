#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "core/RuntimeBootstrapState.h"
#include "core/RuntimeModelOption.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "local_models/BundledRuntimeLocator.h"
#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/LlamaRuntimeCoreOperating.h"
#include "local_models/LlamaRuntimeDiagnostics.h"
#include "local_models/LlamaRuntimeManaging.h"
#include "local_models/MemoryPressureRuntimeRelease.h"
#include "local_models/PreparedLlamaRuntime.h"
#include "platform/MemoryPressureSource.h"

namespace quillora {

// The one owner of the local language model: it loads the selected model on demand (one
// shared start-up for every concurrent caller), forwards generation, prefill, prompt-cache
// disposal and token counting to the runtime core, prepares the model's autocomplete
// profile, sizes the runtime for the machine and the power switches, and releases the model
// after an idle period, under memory pressure, when the power switches change the runtime,
// when the selected engine no longer uses it and when the installed models no longer match.
//
// Main thread only; every llama.cpp call runs as a job on the core's serial executor. Create
// it with create(): its tasks and the memory-pressure subscription hold it weakly.
//
// Start-ups and unloads carry an epoch: every start-up takes the next one, and the core
// records the epoch of the load that gave it its model. A caller acts on its start-up's
// outcome only while no newer start-up has begun; an unload asked for by a release carries
// the newest epoch at that moment, one asked for by a start-up that a stop made stale carries
// that start-up's. The core unloads only a model of that epoch or an older one, so a release
// whose unload reaches the core after a newer load never undoes it.
class LlamaRuntimeManager final : public LlamaRuntimeManaging,
                                  public std::enable_shared_from_this<LlamaRuntimeManager> {
public:
    // Blocks the calling thread until `signal` is released or `timeoutSeconds` have passed.
    using BoundedWait = std::function<void(std::counting_semaphore<>& signal, double timeoutSeconds)>;
    using MemoryPressureReleaseHandler = std::function<void(const MemoryPressureRuntimeRelease&)>;

    // Lists the installed models (selecting the first) and subscribes to memory pressure;
    // loads nothing. Without a core the real one is created; without a wait the calling
    // thread blocks on the semaphore. The source must outlive the manager.
    static std::shared_ptr<LlamaRuntimeManager> create(LlamaRuntimeConfiguration configuration,
                                                       BundledRuntimeLocator runtimeLocator,
                                                       platform::MemoryPressureSource& memoryPressureSource,
                                                       std::shared_ptr<LlamaRuntimeCoreOperating> core = nullptr,
                                                       BoundedWait shutdownWait = nullptr);
    ~LlamaRuntimeManager() override;
    LlamaRuntimeManager(const LlamaRuntimeManager&) = delete;
    LlamaRuntimeManager& operator=(const LlamaRuntimeManager&) = delete;

    // --- Published state -------------------------------------------------------------------

    const foundation::Published<RuntimeBootstrapState>& state() const { return state_; }
    // Each field the manager writes is published as a change of its own.
    const foundation::Published<LlamaRuntimeDiagnostics>& diagnostics() const { return diagnostics_; }
    const foundation::Published<std::vector<RuntimeModelOption>>& availableModels() const { return availableModels_; }

    const LlamaRuntimeConfiguration& configuration() const { return configuration_; }
    // The configuration of every load: the base configuration sized for the machine and the
    // power switches.
    const LlamaRuntimeConfiguration& activeRuntimeConfiguration() const { return activeRuntimeConfiguration_; }
    // The loaded runtime; none when nothing is loaded or a start-up is replacing it.
    const std::optional<PreparedLlamaRuntime>& cachedRuntime() const { return cachedRuntime_; }
    bool isStartingUp() const { return startupTask_.has_value(); }
    const std::optional<std::string>& startupModelFilename() const { return startupModelFilename_; }
    bool isPrefilling() const { return prefillTask_.has_value(); }
    bool isIdleReleaseArmed() const { return idleUnloadTask_.has_value(); }
    bool lowPowerModeEnabled() const { return lowPowerModeEnabled_; }
    bool ultraLightModeEnabled() const { return ultraLightModeEnabled_; }

    // The model file to load (a file name); written by the runtime bootstrap model.
    const std::optional<std::string>& selectedModelFilename() const { return selectedModelFilename_; }
    void setSelectedModelFilename(std::optional<std::string> filename) { selectedModelFilename_ = std::move(filename); }
    // Called on the main thread after a release under memory pressure has unloaded the model.
    void setOnMemoryPressureRuntimeReleased(MemoryPressureReleaseHandler handler)
    {
        onMemoryPressureRuntimeReleased_ = std::move(handler);
    }

    // --- Start-up and selection ------------------------------------------------------------

    // The loaded runtime of the selected model: the cached one, the start-up in flight for
    // the same model, or a new start-up (which cancels one for another model without awaiting
    // it). Throws LlamaRuntimeError: `unavailable` when no model can be resolved or loaded,
    // `cancelled` when a stop or a newer start-up overtook this one.
    foundation::Task<PreparedLlamaRuntime> startRuntime();
    // Selects the installed model of that name (an unknown name the first installed model)
    // and starts it unless it is loaded. Throws `unavailable` "The selected model <name> is
    // unavailable." when no model is installed, and the start-up's errors.
    foundation::Task<void> selectModel(std::string filename);
    // Starts the selected model and binds its autocomplete profile (building the file when
    // needed). Records failures in diagnostics; never throws.
    foundation::Task<void> prepareAutocompleteProfile();
    // None when no model is installed; the first installed model for none or an unknown name.
    std::optional<std::string> resolveModelFilename(const std::optional<std::string>& filename) const;

    // --- Engine-facing operations ------------------------------------------------------------

    foundation::Task<std::string> generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                           LlamaGenerationOptions options, PartialTextCallback onPartial) override;
    foundation::Task<bool> prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                   LlamaGenerationOptions options) override;
    foundation::Task<void> discardPromptCache() override;
    foundation::Task<std::vector<BranchSummary>> takeConstrainedBranchSummaries() override;
    foundation::Task<std::optional<int64_t>> tokenCount(std::string text) override;
    foundation::Task<std::string> generateStandalone(std::string prompt, int64_t maxPredictionTokens,
                                                     double temperature) override;
    foundation::Task<void> cancelSpeculativePrefill() override;

    // --- Stopping ------------------------------------------------------------------------------

    // Forgets the loaded runtime and any start-up, prefill and idle release, and publishes
    // `idle` with "Stopped". Does not unload the model.
    void stop();
    // stop(), then unloads the model and blocks the calling thread until the unload has
    // finished or `timeoutSeconds` have passed. The unload's completion signals from the
    // core's thread, so the blocked main thread is never needed.
    void shutdownAndWait(double timeoutSeconds);

    // --- Resource policy -----------------------------------------------------------------------

    // The base configuration with the context window, batch size and thread count that this
    // machine and the two switches call for.
    LlamaRuntimeConfiguration effectiveConfiguration(bool lowPower, bool ultraLight) const;
    // Applies the switches: a changed effective configuration releases the runtime (also
    // with nothing loaded); an unchanged one re-arms the idle release.
    void updatePowerModes(bool lowPower, bool ultraLight);
    // Releases a loaded or starting model when the selected engine does not use it.
    void releaseForNonLocalEngine();
    // Lists the installed models again, keeps the selection when it is still installed (else
    // the first model), and releases a loaded or starting model that no longer matches.
    void refreshAvailableModels();
    // Arms the idle release of a loaded runtime anew (disarms it while nothing is loaded or a
    // start-up runs).
    void scheduleIdleRelease();

    // The options of the one-token generation that follows every load.
    static LlamaGenerationOptions warmUpOptions();
    // The options of generateStandalone.
    static LlamaGenerationOptions standaloneOptions(int64_t maxPredictionTokens, double temperature);

private:
    LlamaRuntimeManager(LlamaRuntimeConfiguration configuration, BundledRuntimeLocator runtimeLocator,
                        std::shared_ptr<LlamaRuntimeCoreOperating> core, BoundedWait shutdownWait);

    using Self = std::shared_ptr<LlamaRuntimeManager>;
    using WeakSelf = std::weak_ptr<LlamaRuntimeManager>;

    static foundation::Task<PreparedLlamaRuntime> runStartRuntime(Self self);
    static foundation::Task<PreparedLlamaRuntime> runStartup(std::shared_ptr<LlamaRuntimeCoreOperating> core,
                                                             ResolvedLlamaRuntime runtime,
                                                             LlamaRuntimeConfiguration configuration, uint64_t epoch);
    static foundation::Task<PreparedLlamaRuntime> awaitStartup(Self self,
                                                               foundation::Task<PreparedLlamaRuntime> startup,
                                                               uint64_t epoch);
    static foundation::Task<void> runSelectModel(Self self, std::string filename);
    static foundation::Task<void> runPrepareAutocompleteProfile(Self self);
    static foundation::Task<std::string> runGenerate(Self self, std::string prompt,
                                                     std::optional<int64_t> reusablePromptBytes,
                                                     LlamaGenerationOptions options, PartialTextCallback onPartial);
    static foundation::Task<std::string> runGenerateStandalone(Self self, std::string prompt,
                                                               LlamaGenerationOptions options);
    static foundation::Task<bool> runPrefill(Self self, std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                             LlamaGenerationOptions options);
    static foundation::Task<bool> prefillWork(std::shared_ptr<LlamaRuntimeCoreOperating> core, std::string prompt,
                                              std::optional<int64_t> reusablePromptBytes,
                                              LlamaGenerationOptions options);
    static foundation::Task<std::optional<int64_t>> runTokenCount(Self self, std::string text);
    static foundation::Task<void> runCancelSpeculativePrefill(WeakSelf weakSelf);
    static foundation::Task<void> runIdleRelease(WeakSelf weakSelf, double seconds);
    static foundation::Task<void> handleMemoryPressure(WeakSelf weakSelf, platform::MemoryPressureLevel level);

    // Publishes one field of the diagnostics as a change of its own.
    template <class Value>
    void setDiagnostic(std::optional<Value> LlamaRuntimeDiagnostics::*field, std::optional<Value> value)
    {
        LlamaRuntimeDiagnostics next = diagnostics_.value();
        next.*field = std::move(value);
        diagnostics_.set(std::move(next));
    }
    // lastError = the redacted message, lastLoadStatus "Failed", then `failed` with it.
    void publishStartupFailure(const std::string& message);
    // The loaded runtime's facts, "Loaded", then `ready`.
    void applyLoadedRuntime(const PreparedLlamaRuntime& runtime);
    // Clears the model's facts and the error and writes `status`; the runtime folder stays.
    void resetRuntimeDiagnostics(const std::string& status);
    // After a generation that ended other than by cancellation: records the error, re-arms
    // the idle release and throws the error to pass on.
    [[noreturn]] void failGeneration(std::exception_ptr failure);
    // stop(), an unload not awaited, then `status`.
    void releaseWithStatus(const std::string& status);
    void cancelIdleRelease();
    void cancelPrefillTask();
    void installMemoryPressureSource(platform::MemoryPressureSource& source);

    foundation::Published<RuntimeBootstrapState> state_{RuntimeBootstrapState::idle()};
    foundation::Published<LlamaRuntimeDiagnostics> diagnostics_;
    foundation::Published<std::vector<RuntimeModelOption>> availableModels_;
    const LlamaRuntimeConfiguration configuration_;
    const BundledRuntimeLocator runtimeLocator_;
    const std::shared_ptr<LlamaRuntimeCoreOperating> core_;
    LlamaRuntimeConfiguration activeRuntimeConfiguration_;
    std::optional<foundation::Task<PreparedLlamaRuntime>> startupTask_;
    std::optional<std::string> startupModelFilename_;
    std::optional<PreparedLlamaRuntime> cachedRuntime_;
    // Moved on by every stop; a start-up that sees it change while it loads is stale.
    uint64_t stopGeneration_ = 0;
    // The epoch of the newest start-up; 0 before the first.
    uint64_t startupEpoch_ = 0;
    std::optional<std::string> selectedModelFilename_;
    foundation::Subscription memoryPressureSubscription_;
    std::optional<foundation::Task<void>> idleUnloadTask_;
    bool lowPowerModeEnabled_ = false;
    bool ultraLightModeEnabled_ = false;
    MemoryPressureReleaseHandler onMemoryPressureRuntimeReleased_;
    std::optional<foundation::Task<bool>> prefillTask_;
    // Token counts of texts under the loaded model, which never change while it stays: a
    // request built while a generation holds the core then need not wait for it to count the
    // same side texts again. Kept for the start-up epoch that loaded the model.
    std::map<std::string, int64_t> tokenCounts_;
    uint64_t tokenCountsEpoch_ = 0;
    // Moved on by every prefill that starts work; only the newest one clears prefillTask_.
    uint64_t prefillGeneration_ = 0;
    const BoundedWait shutdownWait_;
};

}  // namespace quillora
