#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/diagnostics/PredictionDiagnosticWriting.h"
#include "app/diagnostics/SuggestionDebugLogger.h"
#include "context/WindowScreenshotService.h"
#include "coordination/ExactTokenCounts.h"
#include "coordination/PostExhaustionAcceptanceWindow.h"
#include "coordination/PostKeystrokeFocusSettlePolicy.h"
#include "coordination/SuggestionInteractionState.h"
#include "coordination/SuggestionWorkController.h"
#include "core/ActiveSuggestionSession.h"
#include "core/CapturedInputEvent.h"
#include "core/ClipboardContextProviding.h"
#include "core/ClipboardRelevanceFiltering.h"
#include "core/CompletionStatisticsRecording.h"
#include "core/FocusSnapshot.h"
#include "core/FocusedInputContext.h"
#include "core/FocusedInputIdentity.h"
#include "core/HybridSuggestionRefinement.h"
#include "core/OverlayState.h"
#include "core/PersonalizationContextProviding.h"
#include "core/RuntimeModelAvailabilityProviding.h"
#include "core/ShortcutType.h"
#include "core/SuggestionConfiguration.h"
#include "core/SuggestionDebugState.h"
#include "core/SuggestionFocusProviding.h"
#include "core/SuggestionGenerating.h"
#include "core/SuggestionInputMonitoring.h"
#include "core/SuggestionInserting.h"
#include "core/SuggestionOverlayControlling.h"
#include "core/SuggestionPermissionProviding.h"
#include "core/SuggestionPipelineDiagnostics.h"
#include "core/SuggestionRequest.h"
#include "core/SuggestionResult.h"
#include "core/SuggestionSettingsProviding.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "core/VisualContextCoordinating.h"
#include "core/VisualContextStatus.h"
#include "core/WritingHistoryProviding.h"
#include "focus/FocusCapabilityFlickerGate.h"
#include "foundation/Geometry.h"
#include "foundation/MainExecutor.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "foundation/WallTime.h"
#include "input/AcceptanceTapCoordinating.h"
#include "input/KeystrokeEditAction.h"
#include "input/SuggestionAcceptanceController.h"
#include "overlay/SuggestionOverlayPresenter.h"
#include "platform/EventTaps.h"
#include "platform/TextMeasurer.h"
#include "platform/UserDefaults.h"
#include "prompting/FrozenPromptSideContext.h"
#include "prompting/SuggestionRequestFactory.h"

namespace quillora {

// The one object that turns keystrokes and focus changes into visible suggestions: it
// decides where suggestions may run, schedules and validates generation work, shows the
// ghost text, advances it while the user types through it and accepts it on the accept keys.
// It publishes its state for the menu bar, the settings window and the diagnostics views.
//
// Main thread only. Create it with create(): observing starts there (there is no start
// operation). Every callback and subscription it installs on a service holds it weakly and
// does nothing, or answers false, once it is gone, so a released coordinator never swallows a
// key; it holds its services strongly. Its last release always runs on the main executor.
// Debug output follows the launch arguments and environment of foundation::ProcessInfo.
//
// The implementation is split by concern over SuggestionCoordinator*.cpp.
class SuggestionCoordinator final : public AcceptanceTapCoordinating,
                                    public std::enable_shared_from_this<SuggestionCoordinator> {
public:
    // The long-lived services, each the one instance the application built. The three marked
    // optional may be absent; what needs them is then skipped. A required one that is absent
    // is a programming error that create() reports by throwing std::invalid_argument.
    struct Services {
        std::shared_ptr<SuggestionPermissionProviding> permissionManager;
        std::shared_ptr<SuggestionFocusProviding> focusModel;
        std::shared_ptr<SuggestionInputMonitoring> inputMonitor;
        std::shared_ptr<SuggestionOverlayControlling> overlayController;
        std::shared_ptr<SuggestionInserting> suggestionInserter;
        std::shared_ptr<SuggestionGenerating> suggestionEngine;
        std::shared_ptr<SuggestionSettingsProviding> suggestionSettings;
        // Optional.
        std::shared_ptr<RuntimeModelAvailabilityProviding> runtimeModelAvailabilityProvider;
        std::shared_ptr<ClipboardContextProviding> clipboardContextProvider;
        std::shared_ptr<ClipboardRelevanceFiltering> clipboardRelevanceFilter;
        std::shared_ptr<PersonalizationContextProviding> personalizationProvider;
        // Optional.
        std::shared_ptr<CompletionStatisticsRecording> completionStatisticsRecorder;
        // Optional.
        std::shared_ptr<WritingHistoryProviding> writingHistoryProvider;
        std::shared_ptr<VisualContextCoordinating> visualContextCoordinator;
        // Captures the crops of the ghost-text placement calibration.
        std::shared_ptr<WindowScreenshotService> windowScreenshotService;
    };

    // What the coordinator takes from its surroundings rather than from the services: the
    // main executor (which also gives the wall clock and the uptime), the standard
    // user-defaults domain (placement calibrations), the data folder (the prediction log),
    // the text measurement of the ghost font, the session's event taps (the accept tap's) and
    // where debug output goes.
    struct Environment {
        using PredictionDiagnosticWriterFactory =
            std::function<std::shared_ptr<PredictionDiagnosticWriting>(const std::filesystem::path& dataFolder)>;

        foundation::MainExecutor& executor;
        platform::UserDefaults& standardUserDefaults;
        std::filesystem::path dataFolder;
        platform::TextMeasurer& textMeasurer;
        platform::EventTaps& eventTaps;
        SuggestionDebugLogger::Output debugOutput = SuggestionDebugLogger::standardOutput();
        // Makes the prediction log of a debug run; empty: the PredictionDiagnosticWriter in
        // the data folder.
        PredictionDiagnosticWriterFactory makePredictionDiagnosticWriter = {};
        // Runs one look of the settle check on the main executor once `delay` seconds have
        // passed; empty: the executor's own timer.
        std::function<void(double delay, foundation::Job action)> settleScheduler = {};
        // Asks the local runtime to release a model it holds for a local engine once the
        // settings choose an engine that does not use it; empty: there is nothing to release.
        std::function<void()> localRuntimeReleaseRequester = {};
    };

    // While stored, the visible ghost text survives the screenshot tool taking focus.
    struct ScreenCaptureHold {
        // The application whose field had focus when the screenshot shortcut was pressed.
        std::optional<std::string> originalBundleIdentifier{};

        bool operator==(const ScreenCaptureHold&) const = default;
    };

    // A pending engine-cache reset: its sequence number and its task.
    struct PendingCacheReset {
        uint64_t sequence = 0;
        foundation::Task<void> task;
    };

    // The seconds for which putting ghost text on screen keeps the accept keys owned.
    static constexpr double acceptKeyOwnershipSeconds = 0.45;

    // Builds the coordinator and installs its subscriptions and callbacks. The focus and
    // permission publishers deliver their current values at once, so the focus handling runs
    // once and the permission handling twice before this returns; the settings and
    // personalization subscriptions skip their first value.
    static std::shared_ptr<SuggestionCoordinator> create(Services services, Environment environment);

    SuggestionCoordinator(const SuggestionCoordinator&) = delete;
    SuggestionCoordinator& operator=(const SuggestionCoordinator&) = delete;
    ~SuggestionCoordinator() override;

    // ---- Availability gate, frozen side context and held anchor ---------------------------
    // The sentence that says why suggestions may not run for the snapshot, or none.
    std::optional<std::string> availabilityBlockReason(const FocusSnapshot& snapshot) const;
    // Whether `reason` (of availabilityBlockReason) is only that the field could not be read
    // whole, which a moment later may no longer hold: keys still reach the coordinator then.
    static bool blocksOnlyAsUnreadField(const FocusSnapshot& snapshot, const std::string& reason);
    // Whether screen context may be captured for the snapshot's field.
    bool isScreenContextEligible(const FocusSnapshot& snapshot) const;
    // The clipboard text and screen excerpt a request for the field carries at `now`: those of
    // the held record while requests for the same field and switches keep coming within 2 s,
    // otherwise gathered afresh into a new record.
    FrozenPromptSideContext::SideTexts frozenSideContextTexts(const FocusedInputContext& context,
                                                              foundation::WallTime now);
    // The record frozenSideContextTexts holds, until a change of settings or model, or the stop,
    // forgets it.
    const std::optional<FrozenPromptSideContext>& frozenSideContext() const { return frozenSideContext_; }
    // After an accepted chunk: true when the field is exactly where the acceptance left it and
    // the rest of the suggestion was shown again, so no generation must start.
    bool holdAnchorFor(const FocusedInputContext& context);
    // The field's text before the caret, U+0001, the text after it, U+0001 and its bundle
    // identifier.
    static std::string schedulingKey(std::string_view precedingText, std::string_view trailingText,
                                     std::string_view bundleIdentifier);

    // ---- Clearing, disabled state and session refresh ---------------------------------------
    // Forgets the active suggestion and empties the session previews; with
    // `clearingGenerationDetails` also the prompt preview, raw output and generation number.
    void clearActiveSession(bool clearingGenerationDetails);
    // Stops everything in flight, forgets the suggestion and the field's history, hides the
    // overlay and publishes `reason` as the disabled state.
    void enterDisabledState(const std::string& reason);
    // The same, leaving the screen context alone.
    void enterDisabledStateKeepingVisualContext(const std::string& reason);
    // Runs the availability gate on the current snapshot: disables with its reason, or
    // leaves the disabled state for idle when it passes.
    void refreshAvailability();
    // Moves the visible ghost text to the field's caret without asking the engine again.
    void repinVisibleSuggestion(const FocusedInputContext& context);
    // Checks the active suggestion against a new snapshot: keeps, advances, ends or drops it.
    void refreshActiveSession(const FocusSnapshot& snapshot);

    // ---- Stage report ------------------------------------------------------------------------
    // Whether the label is one of the ten acceptance-gate labels that the pipeline diagnostics
    // keep.
    static bool isAcceptanceGateStage(std::string_view stage);
    // Publishes one outcome: records an acceptance-gate label in the diagnostics and sets
    // latestStageMessage. With "-quillora-debug", "generating" dumps the prompt preview and
    // "failed" logs its error line (work identifier, generation, redacted message). The short
    // form reports for the latest work and generation.
    void reportStage(std::string_view stage, std::string_view message);
    void reportStage(std::string_view stage, std::string_view message, uint64_t workID,
                     std::optional<uint64_t> generation, std::string_view promptPreview);

    // ---- Accept-key pass-through and ownership ----------------------------------------------
    // The decline operations answer true when the key was consumed and must be swallowed,
    // false when it goes on to the focused application.
    //
    // Whether an accept key belongs to the coordinator although nothing can be inserted: the
    // ownership window is open, or ghost text with the accept hint is visible.
    bool ownsAcceptKey() const;
    // Keeps the window open until at least `seconds` from now.
    void extendAcceptKeyOwnership(double seconds);
    // Lets the key reach the application (unless it is owned), dropping the suggestion.
    bool passAcceptKeyThrough(const std::string& message, const std::string& stage);
    // Declines a key that may have been pressed at visible ghost text.
    bool handleAcceptWithoutReadySession(const std::string& message, const std::string& stage);
    // Swallows the key and changes nothing else.
    bool swallowAcceptKeyForHint(const std::string& message, const std::string& stage);
    // The stage label of a blocking reason of the availability gate.
    std::string acceptanceBlockStage(const std::string& reason, const FocusSnapshot& snapshot) const;
    // The stage label of a refused accept preparation.
    static std::string acceptancePreparationStage(const std::string& reason);

    // ---- Accepted-text presentation and follow-up -------------------------------------------
    // Publishes the session's whole, consumed and remaining text; a given action also
    // replaces latestAcceptanceAction.
    void publishSessionPreviews(const ActiveSuggestionSession& session,
                                const std::optional<std::string>& action = std::nullopt);
    // The width in points of `text` continuing at the field's caret.
    double estimatedInsertedTextWidth(std::string_view text, const FocusedInputContext& context) const;
    // The caret after `text` is inserted at the field's caret.
    foundation::Rect predictedCaretRect(std::string_view text, const FocusedInputContext& context) const;
    // Tells the focus tracking model what the field holds now (only when the focus provider
    // is that model).
    void applyOptimisticFocus(const std::string& precedingText, const foundation::Rect& caretRect,
                              const FocusedInputContext& context);
    // Checks the field again 0.03 s and 0.1 s from now.
    void schedulePostInsertionChecks();
    void runPostInsertionCheck();
    // Ends the suggestion: clears it, hides the overlay, goes idle, reports the stage and,
    // when asked, schedules the next cycle.
    void endActiveSuggestion(const std::string& overlayMessage, bool reschedule, std::string_view stage,
                             std::string_view stageMessage, const std::optional<std::string>& action);
    // The focused field as a context of the latest generation (0 before any), or none.
    std::optional<FocusedInputContext> currentFocusedContext() const;

    // ---- Input and focus routing ----------------------------------------------------------
    // Asked by the input monitor before each key: whether the coordinator wants keys at all.
    bool shouldProcessEvent();
    // Routes one key: accept keys go to handleAcceptKey (its answer says whether the key is
    // swallowed); any other key advances or invalidates the suggestion and is never consumed.
    // With the focus tracking model, optimistic typing publishes the predicted field at once,
    // so the focus handling runs inside this call before the settle check is armed.
    bool handleInputEvent(const CapturedInputEvent& event);
    // A key while a suggestion is active: typing through it advances it, anything that changes
    // the text or moves the caret drops it (keeping the generation details).
    void handleKeyDuringActiveSession(CapturedInputEvent::Kind kind, const std::string& characters,
                                      const ActiveSuggestionSession& session);
    // The input monitor recognised one of the program's own synthetic keys: reported only.
    void handleSuppressedSyntheticInput();
    // Every published focus snapshot: the screenshot hold, the flicker gate, the screen
    // context and the availability gate, then handleFocusedFieldChange.
    void handleFocusSnapshotChange(const FocusSnapshot& snapshot);
    // The field itself changed: keeps, re-anchors or drops the suggestion, or schedules a
    // cycle when the field's text state changed.
    void handleFocusedFieldChange(const FocusSnapshot& snapshot);
    // The focus model's snapshot now: the one it is publishing while its subscribers hear of it
    // (they do before it stores it), else the stored one.
    FocusSnapshot currentFocusSnapshot() const;

    // ---- Timing -----------------------------------------------------------------------------
    // The presentation delay of a cycle scheduled now, `elapsedMilliseconds` after its trigger.
    int64_t effectiveDebounceMilliseconds(foundation::WallTime now, int64_t elapsedMilliseconds) const;
    // Milliseconds between the kept keystrokes, oldest first.
    std::vector<int64_t> recentKeystrokeIntervals() const;
    // Keeps the time of a settled keystroke (the last five are kept).
    void recordKeystrokeTimestamp();
    // The kept keystroke times, oldest first.
    const std::vector<foundation::WallTime>& keystrokeTimestamps() const { return keystrokeTimestamps_; }

    // ---- Lifecycle --------------------------------------------------------------------------
    // Every value of either grant: starts or stops the accept tap, refreshes availability and,
    // when the gate passes, handles the focused field at once.
    void handlePermissionChange();
    // A new settings snapshot: an equal one changes nothing; otherwise the suggestion, the
    // work and the screen context start over under the new settings.
    void handleSettingsChange(const SuggestionSettingsSnapshot& snapshot);
    // Copies the three accept shortcuts of the settings store into the accept tap; any other
    // settings provider keeps the tap's shortcuts.
    void syncAcceptanceKeys();
    // Called once when the application terminates: nothing restarts the coordinator.
    void stop();
    // The local runtime is about to switch its model: forgets every suggestion, also the
    // recent ones that could be reused.
    void handleRuntimeModelReload();
    // The list of local models changed (after the application's own refreshAvailability).
    void handleAvailableModelsChange();

    // ---- Hybrid refinements -----------------------------------------------------------------
    // A hosted refinement of the visible local suggestion. Any thread: it is judged on the main
    // executor, against the state found there, and only while the coordinator still exists.
    foundation::Task<void> receiveHybridRefinement(HybridSuggestionRefinement refinement);
    // Judges the refinement now: when nothing has changed since the local suggestion was
    // shown, the task of the result handling that presents it; else it counts and reports why
    // it was dropped, or ignores it silently when hybrid mode is off or no field may take
    // suggestions, and answers none.
    std::optional<foundation::Task<void>> applyHybridRefinement(HybridSuggestionRefinement refinement);

    // ---- Scheduling -------------------------------------------------------------------------
    // The one way a cycle begins: checks availability, leaves a visible ready suggestion of an
    // unchanged field alone (re-pinning it when the caret moved more than half a point), and
    // otherwise opens new work with a presentation gate and starts the cycle at once.
    // `elapsedMilliseconds` is the time already spent since the triggering event.
    void scheduleGeneration(int64_t elapsedMilliseconds);
    // 0 ms for a personal-dictionary expansion, 8 ms for an inline assist, else none.
    std::optional<int64_t> inlineAssistDebounceOverride();
    // Screen context became ready for a field: schedules when it is still the focused one.
    void handleInjectedContextReady(const FocusedInputIdentity& identity);
    // After a text-changing key: waits, at most 60 ms, until the host application shows the key
    // in the field, then schedules a cycle.
    void armHostPublishSettleCheck();
    // One look of the settle check armed as number `generation`.
    void runHostPublishSettleCheck(uint64_t generation, const PostKeystrokeFocusSettlePolicy::Baseline& baseline,
                                   double armedAt, const PostKeystrokeFocusSettlePolicy::Timing& timing);
    // Starts dropping the engine's cached state; later cycles and prefills wait for it.
    void resetEngineCache();
    // Lets a local engine evaluate a newly focused field's prompt before the user types.
    void prefillFocusedPrompt(const FocusedInputContext& context);
    void cancelFocusPrefill();

    // ---- Generation cycle -------------------------------------------------------------------
    // The body of the cycle of work `workID`: reads the field, offers an instant result where
    // there is one, builds the request and starts the engine call. Holds the coordinator
    // weakly; ends quietly once the work is superseded.
    foundation::Task<void> runDebouncedWork(uint64_t workID);
    // What a request for the field takes beside the field and the settings.
    struct RequestInputs {
        std::optional<std::string> clipboardText;
        std::optional<std::string> screenText;
        std::optional<PersonalizationContextProviding::PromptContext> personalization;
        std::vector<std::string> previousUserInputs;
    };
    RequestInputs requestInputs(const FocusedInputContext& context);
    // The request for the field with its side texts.
    foundation::Task<SuggestionRequestBuildResult> buildRequest(const FocusedInputContext& context,
                                                                RequestInputs inputs);
    // The same request built at once, when the side texts' token counts are at hand.
    std::optional<SuggestionRequestBuildResult> buildRequestNow(const FocusedInputContext& context,
                                                                const RequestInputs& inputs);
    // Whether the side texts are counted in the local model's tokens.
    bool countsTokensExactly() const;
    // The engine call of work `workID` (run through the work controller); streams partials.
    foundation::Task<void> generateSuggestion(SuggestionRequest request, uint64_t workID, FocusedInputContext context);
    // Why the local engine cannot generate ("Local model issue: ..." or the download text).
    std::optional<std::string> localModelIssueText() const;
    void handleGenerationCancelled();
    void handleGenerationFailure(const std::string& message, uint64_t workID);
    // Waits for a pending engine-cache reset and forgets it when no newer one replaced it.
    foundation::Task<void> awaitPendingCacheReset();

    // ---- Result validation and presentation -------------------------------------------------
    // Waits for the work's presentation gate, checks the result against the field and either
    // drops it or opens a session and shows it.
    foundation::Task<void> handleGenerationResult(SuggestionResult result, uint64_t workID);

    // ---- Streaming partial results ----------------------------------------------------------
    // The engine's partial-result callback for work `workID` built for `context`; false asks
    // the engine to stop. `lastPresentedPartialAt` is the engine call's own throttle time.
    static bool handleStreamingPartial(const std::weak_ptr<SuggestionCoordinator>& weakSelf,
                                       const std::string& partialText, uint64_t workID,
                                       std::optional<foundation::WallTime>& lastPresentedPartialAt,
                                       const FocusedInputContext& context);
    bool presentStreamingPartial(const std::string& partialText, const FocusedInputContext& context, uint64_t workID);
    // Why a partial for `context` no longer fits the current snapshot, or none.
    std::optional<std::string> streamingInvalidationReason(const FocusedInputContext& context) const;
    void hideOverlayIfVisible(const std::string& reason);

    // ---- Typed-through matching and reuse -----------------------------------------------------
    // The typed text continued the session exactly: the session was advanced or ended.
    bool advanceTypedThrough(const std::string& typedText, const ActiveSuggestionSession& session);
    // A recent suggestion matching the field was brought back (stage: why it was asked).
    bool reuseRecentSuggestion(const FocusedInputContext& context, std::string_view stage, bool afterDeletion);

    // What the coordinator showed before an accepted chunk was previewed, so that a failed
    // insertion can take the preview back.
    struct AcceptancePreviewRollback {
        OverlayState overlayState = OverlayState::hidden("");
        SuggestionDebugState coordinatorState = SuggestionDebugState::idle();
        bool holdAnchor = false;
        ActiveSuggestionSession session{};
        FocusedInputContext liveContext{};
        // The pending insertion count of the interaction state before the accept key.
        std::optional<int64_t> pendingInsertionConsumedCount{};
    };
    // Restores the ghost text, published state, stored session and optimistic focus of the
    // record after the inserter failed to write the previewed chunk.
    void rollBackFailedInsertion(const AcceptancePreviewRollback& record);

    // ---- Accept tap (AcceptanceTapCoordinating) -------------------------------------------
    bool canAcceptSuggestion() override;
    bool keepsAcceptKey() override;
    bool handleAcceptKey(ShortcutType shortcut) override;
    void holdForScreenshotShortcut() override;
    void handlePassThroughKey(const KeystrokeEditAction& action) override;
    // A click: the ghost text, the work for the field as last read, the queued accept and the
    // accept-key ownership all go, so that an accept key in the next instant reaches wherever
    // the click went instead of being taken for the field before it.
    void handlePointerPress() override;

    // Whether the snapshot's application has a high or host-reserved Tab conflict risk.
    static bool hasTabConflictRisk(const FocusSnapshot& snapshot);

    // ---- Published state -------------------------------------------------------------------
    foundation::Published<SuggestionDebugState> state{SuggestionDebugState::idle()};
    // Mirror of the ghost-text panel's state.
    foundation::Published<OverlayState> overlayState{OverlayState::hidden("Overlay idle.")};
    // The unconsumed text of the active suggestion.
    foundation::Published<std::optional<std::string>> latestSuggestionPreview{};
    // The whole text of the active suggestion.
    foundation::Published<std::optional<std::string>> latestFullSuggestionPreview{};
    // The unconsumed text again.
    foundation::Published<std::optional<std::string>> latestRemainingSuggestionPreview{};
    foundation::Published<std::optional<int64_t>> latestAcceptedCharacterCount{};
    foundation::Published<std::optional<int64_t>> latestRemainingCharacterCount{};
    // What the last accept key (or held anchor) did, as a sentence.
    foundation::Published<std::optional<std::string>> latestAcceptanceAction{};
    foundation::Published<std::optional<int64_t>> latestLatencyMilliseconds{};
    foundation::Published<std::string> latestStageMessage{"Idle"};
    // A hide reason or the presenter's display message.
    foundation::Published<std::string> latestOverlayMessage{"Overlay idle."};
    foundation::Published<std::optional<std::string>> latestPromptPreview{};
    foundation::Published<std::optional<std::string>> latestRawModelOutput{};
    // The generation of the last request or accepted chunk.
    foundation::Published<std::optional<uint64_t>> latestGenerationNumber{};
    foundation::Published<SuggestionPipelineDiagnostics> latestPipelineDiagnostics{};
    // Mirrors of the screen-context state.
    foundation::Published<VisualContextStatus> visualContextStatus{VisualContextStatus::idle()};
    foundation::Published<std::optional<std::string>> latestVisualContextText{};

    // The accept tap the coordinator owns; the application connects and starts it.
    const std::shared_ptr<SuggestionAcceptanceController>& acceptanceController() const
    {
        return acceptanceController_;
    }
    const std::shared_ptr<PredictionDiagnosticWriting>& predictionDiagnosticWriter() const
    {
        return predictionDiagnosticWriter_;
    }
    const SuggestionDebugLogger& logger() const { return logger_; }
    const SuggestionOverlayPresenter& overlayPresenter() const { return overlayPresenter_; }

    // ---- Working state, read only ---------------------------------------------------------
    // What the operations above keep between events, for the diagnostics, the tests and the
    // benchmarks to look at; only the operations change it.
    const SuggestionInteractionState& interaction() const { return interactionState; }
    const SuggestionWorkController& work() const { return *workController; }
    const SuggestionConfiguration& suggestionConfiguration() const { return configuration; }
    // The settings the coordinator took last (handleSettingsChange).
    const SuggestionSettingsSnapshot& settingsInEffect() const { return settingsSnapshot; }
    // How many engine-cache resets have started, and the one later work still waits for.
    uint64_t engineCacheResetCount() const { return cacheResetSequence; }
    const std::optional<PendingCacheReset>& pendingEngineCacheReset() const { return pendingCacheReset; }
    // The identity of the field the focus handling saw last.
    const std::optional<std::string>& focusedFieldSignature() const { return lastFocusedSignature; }
    foundation::WallTime acceptKeyOwnershipEnd() const { return acceptKeyOwnedUntil; }
    const std::optional<ScreenCaptureHold>& screenshotHold() const { return screenCaptureHold; }
    const std::optional<std::string>& scheduledContextKey() const { return lastScheduledContextKey; }
    const std::optional<foundation::Rect>& scheduledCaretRect() const { return lastScheduledCaretRect; }
    bool holdsAnchor() const { return holdAnchor; }
    // How many times a settle check has been armed.
    uint64_t settleCheckGeneration() const { return hostPublishSettleGeneration; }
    const std::optional<foundation::Task<void>>& focusPrefill() const { return focusPrefillTask; }
    const std::optional<PostExhaustionAcceptanceWindow::Arm>& postExhaustionWindow() const { return postExhaustionArm; }
    // The text before the caret a queued accept key waits for.
    const std::optional<std::string>& queuedAcceptSuffix() const { return pendingQueuedAcceptSuffix; }

private:
    SuggestionCoordinator(Services services, Environment environment);

    // The accept tap's handling of a key that is not an accept shortcut; true when it
    // advanced, ended or brought back a suggestion.
    bool applyPassThroughKey(const KeystrokeEditAction& action);
    // A backward delete: brings back a recent suggestion for the field without its last
    // character.
    bool reuseAfterDeleteBackward();
    // The field as it will be once `typed` is in, when its selection is empty.
    std::optional<FocusedInputContext> optimisticContextAfterTyping(const std::string& typed);
    // Cancels work, forgets the suggestion, hides the ghost text with `reason` and goes idle.
    void dropVisibleSuggestion(const std::string& reason);
    // The accept handling from the ready preparation on (steps after the gates).
    bool acceptPreparedChunk(ShortcutType shortcut, const SuggestionAcceptancePreparation::Ready& ready);
    // The accept key's handling, before the debug line that tells what it did.
    bool decideAcceptKey(ShortcutType shortcut);

    // Construction step 6 and 7: needs the shared object, so that callbacks can hold it weakly.
    void installObservers();
    // Cancels work, then forgets the frozen side context, the scheduling key and the hold.
    void forgetSideStateAndWork();
    // Why the refinement may not replace the visible suggestion, or none.
    std::optional<std::string_view> hybridRefinementDropReason(const HybridSuggestionRefinement& refinement,
                                                               const FocusedInputContext& live,
                                                               int64_t elapsedMicroseconds) const;

    // The coroutines behind the task operations; each holds the coordinator weakly and locks
    // it again after every suspension.
    static foundation::Task<void> runCycle(std::weak_ptr<SuggestionCoordinator> weakSelf, uint64_t workID);
    static foundation::Task<void> callEngine(std::weak_ptr<SuggestionCoordinator> weakSelf, SuggestionRequest request,
                                             uint64_t workID, FocusedInputContext context);
    static foundation::Task<void> validateResult(std::weak_ptr<SuggestionCoordinator> weakSelf, SuggestionResult result,
                                                 uint64_t workID);
    // Takes the pending reset at the call, so that a reset started later is left to later waiters.
    static foundation::Task<void> waitForCacheReset(std::weak_ptr<SuggestionCoordinator> weakSelf);
    static foundation::Task<void> waitForCacheResetOf(std::weak_ptr<SuggestionCoordinator> weakSelf,
                                                      PendingCacheReset pending);
    static foundation::Task<void> runFocusPrefill(std::weak_ptr<SuggestionCoordinator> weakSelf,
                                                  FocusedInputContext context);
    static foundation::Task<void> cancelEnginePrefill(std::weak_ptr<SuggestionCoordinator> weakSelf);
    static foundation::Task<void> judgeHybridRefinement(std::weak_ptr<SuggestionCoordinator> weakSelf,
                                                        HybridSuggestionRefinement refinement);

    // Cancels all work, forgets the suggestion and hides the overlay with `reason`.
    void invalidateAndHide(const std::string& reason, bool clearingGenerationDetails);
    // The instant result of an inline assist for the field, ready for validation.
    static SuggestionResult inlineAssistResult(const InlineAssistSuggestion& suggestion,
                                               const FocusedInputContext& context);
    // Validation's dropping ways share their tail: the stage with the output dumps.
    void reportResultStage(std::string_view stage, const std::string& message, const SuggestionResult& result,
                           uint64_t workID);
    // A prediction log record of `outcome` for the field's text before the caret.
    void writePrediction(PredictionDiagnosticRecord::Outcome outcome, const FocusedInputContext& context,
                         const SuggestionResult& result);
    // Stores a stage duration rounded half away from zero and stamps the diagnostics.
    void recordRoundedDuration(std::optional<int64_t> SuggestionPipelineDiagnostics::*field,
                               double elapsedMilliseconds);
    // "[Latency] <stage> <milliseconds>ms" in a debug run: where a keystroke's time goes.
    void logLatency(std::string_view stage, double milliseconds);
    // The work's ghost text is on the screen: in a debug run, the time since the key whose
    // settle check scheduled it went down, once per key.
    void noteGhostShown(uint64_t workID);

    // enterDisabledState, resetting the screen context or not.
    void disable(const std::string& reason, bool resettingVisualContext);
    // Stores the milliseconds of an overlay update, truncated toward zero.
    void recordTruncatedOverlayUpdate(double elapsedMilliseconds);
    // Hides the overlay with the reason and publishes it as latestOverlayMessage.
    void hideOverlay(const std::string& reason);
    // Cancels all work and moves latestWorkID on.
    void invalidateWork();
    // The geometry of ghost text with the accept hint at `caret`, with the frame, caret
    // quality, character width and focus sequence of `field`.
    static SuggestionOverlayGeometry hintedGeometry(const foundation::Rect& caret, const FocusedInputContext& field,
                                                    bool rightToLeft, std::optional<double> axFontPointSize);
    // Presents `remaining` at `geometry` in `live`, extending the accept-key ownership first,
    // and returns the milliseconds the presentation took.
    double presentKeepingOwnership(const std::string& remaining, const SuggestionOverlayGeometry& geometry,
                                   const FocusedInputContext& live);
    template <class T, class Change>
    static void update(foundation::Published<T>& property, Change change)
    {
        T value = property.value();
        change(value);
        property.set(std::move(value));
    }

    // ---- Working state (the read-only view above shows it) --------------------------------
    SuggestionInteractionState interactionState;
    const std::shared_ptr<SuggestionWorkController> workController = SuggestionWorkController::create();
    const SuggestionConfiguration configuration{};
    SuggestionSettingsSnapshot settingsSnapshot{};
    uint64_t cacheResetSequence = 0;
    std::optional<PendingCacheReset> pendingCacheReset{};
    std::optional<std::string> lastFocusedSignature{};
    // End of the accept-key ownership window; moved later by ghost text shown, and ended by a
    // click, after which an accept key belongs to wherever the click went.
    foundation::WallTime acceptKeyOwnedUntil = foundation::WallTime::distantPast();
    std::optional<ScreenCaptureHold> screenCaptureHold{};
    // The scheduling key of the field the last request was built for (see schedulingKey).
    std::optional<std::string> lastScheduledContextKey{};
    std::optional<foundation::Rect> lastScheduledCaretRect{};
    // Set after an accepted chunk that does not end the suggestion: the next cycle for the
    // field as the acceptance left it re-shows the rest instead of generating.
    bool holdAnchor = false;
    uint64_t hostPublishSettleGeneration = 0;
    // Runs an action on the main executor once the delay (seconds) has passed (see Environment).
    std::function<void(double delay, foundation::Job action)> settleScheduler{};
    std::optional<foundation::Task<void>> focusPrefillTask{};
    std::optional<PostExhaustionAcceptanceWindow::Arm> postExhaustionArm{};
    std::optional<std::string> pendingQueuedAcceptSuffix{};
    // Asks the local runtime to release a model held for a local engine (see Environment).
    std::function<void()> localRuntimeReleaseRequester{};

    foundation::MainExecutor& executor_;
    platform::TextMeasurer& textMeasurer_;
    // Keys typed before a result is drawn are handled before it: a result for the field as it
    // was would otherwise show for an instant, and a key typed before it (Escape, a letter)
    // would then take it away from under an accept key pressed in that instant.
    platform::EventTaps& eventTaps_;
    // Set while an accept key's preview, insertion and follow-up run: the focus snapshots they
    // publish describe the field the accept handling is already settling, so the focus
    // handling only notes their text state.
    bool handlingAcceptedChunk_ = false;
    // The snapshot being published while handleFocusSnapshotChange runs.
    const FocusSnapshot* publishingSnapshot_ = nullptr;
    // What the accept key being handled inserted, and how many characters it replaced.
    struct AcceptedInsertion {
        std::string text;
        int64_t replacedCharacters = 0;
    };
    std::optional<AcceptedInsertion> acceptedInsertion_;
    // The accept key being handled was queued for the next suggestion; a queued one is being taken.
    bool acceptKeyQueued_ = false;
    bool takingQueuedAcceptKey_ = false;
    // The stage reported last, which names the reason in an accept key's debug line.
    std::string latestStage_;
    // The streaming partial last put on the screen: the work that streams it, the field its
    // request was built for, and its text.
    struct ShownPartial {
        uint64_t workID = 0;
        FocusedInputContext context{};
        std::string text;
    };
    std::optional<ShownPartial> shownPartial_;
    // The field whose suggestion was on its way or on the screen when the field went out of
    // reach (an application slow to answer, a dropped read): that field coming back a moment
    // later, as it was, gets its suggestion, though nobody typed.
    struct InterruptedField {
        int32_t processIdentifier = 0;
        std::string elementIdentifier;
        std::string identityKey;
        double at = 0;
    };
    std::optional<InterruptedField> interruptedField_;
    // The field and text at which the user dismissed the suggestion (Escape), until they type or
    // the field or its text changes: the program starts none there by itself meanwhile, not even
    // when the field reads again after a moment out of reach.
    struct DismissedField {
        int32_t processIdentifier = 0;
        std::string elementIdentifier;
        std::string identityKey;
    };
    std::optional<DismissedField> dismissedField_;
    // A suggestion session on the screen follows its field to a new focus-change number.
    void keepSessionOnRenumberedField(const FocusedInputSnapshot& input);
    // Notes a dismissal key at whatever field the program knows last, readable now or not.
    void noteDismissal();
    // Whether the field, at the text of `identityKey`, is where the user dismissed the suggestion.
    bool isDismissedField(const FocusedInputSnapshot& input, const std::string& identityKey) const;
    // When the latest engine call began.
    foundation::WallTime engineCallStartedAt_{};
    // The streaming partial on the screen as a suggestion session of the field, while an accept
    // key may take it as it stands: its work is the latest and the field is the one its request
    // was built for, unchanged.
    std::optional<ActiveSuggestionSession> shownPartialSession(const FocusedInputSnapshot& input);
    // Whether the ghost on the screen is a streaming partial of the latest work, still streaming.
    bool isStreamingLatestWork() const;
    // An accept key at a streaming partial: the shown text becomes the active suggestion, as a
    // final one would, and the engine call stops. False when there is no such partial.
    bool adoptShownPartial(const FocusedInputSnapshot& input);
    // Rules of canAcceptSuggestion that do not look at the suggestion itself.
    bool acceptKeyMayAct();

    // At most 5 entries.
    std::vector<foundation::WallTime> keystrokeTimestamps_{};
    std::optional<FrozenPromptSideContext> frozenSideContext_{};
    // Damps a field that vanishes for one snapshot: one snapshot without a field right after
    // one with a field in the same application is ignored, the second is taken.
    FocusCapabilityFlickerGate focusFlickerGate{.requiredConsecutiveDropoutReads = 2};
    // When the last text-changing key went down (uptime seconds), and the work of the cycle its
    // settle check scheduled: the debug output times that key's road to its ghost text.
    std::optional<double> settlingKeystrokeAt{};
    bool settledKeystroke = false;
    std::optional<std::pair<uint64_t, double>> keystrokeOfWork{};
    // The engine call under way: its work, the field's context generation and scheduling key it
    // asks for. A typed key's prediction already starts that call; the key's settle check,
    // finding the field as predicted, leaves it running instead of starting it again.
    struct GenerationInFlight {
        uint64_t workID = 0;
        uint64_t contextGeneration = 0;
        std::string key;
    };
    std::optional<GenerationInFlight> generationInFlight_{};
    // Counted by the runtime's counting thread; shared with the counting tasks under way.
    const std::shared_ptr<ExactTokenCounts> exactTokenCounts_ = std::make_shared<ExactTokenCounts>();
    // What the settle check compares: the field as the application itself reports it, without
    // the prediction of typed keys, which already shows the key the check waits for.
    std::optional<FocusedInputSnapshot> settleReading() const;
    // Which tap reported a physical key-down first and what that report did, so that one key
    // changes a suggestion at most once although both taps report it.
    struct KeyDownReport {
        enum class Reporter { inputMonitor, acceptTap };
        uint64_t serial = 0;
        Reporter firstReporter = Reporter::inputMonitor;
        // The accept tap's report advanced, ended or brought back a suggestion.
        bool changedSuggestion = false;
    };
    std::optional<KeyDownReport> lastKeyDownReport{};

    // Services.
    const std::shared_ptr<SuggestionPermissionProviding> permissionManager_;
    const std::shared_ptr<SuggestionFocusProviding> focusModel_;
    const std::shared_ptr<SuggestionInputMonitoring> inputMonitor_;
    const std::shared_ptr<SuggestionOverlayControlling> overlayController_;
    const std::shared_ptr<SuggestionInserting> suggestionInserter_;
    const std::shared_ptr<SuggestionGenerating> suggestionEngine_;
    const std::shared_ptr<SuggestionSettingsProviding> suggestionSettings_;
    const std::shared_ptr<RuntimeModelAvailabilityProviding> runtimeModelAvailabilityProvider_;
    const std::shared_ptr<ClipboardContextProviding> clipboardContextProvider_;
    const std::shared_ptr<ClipboardRelevanceFiltering> clipboardRelevanceFilter_;
    const std::shared_ptr<PersonalizationContextProviding> personalizationProvider_;
    const std::shared_ptr<CompletionStatisticsRecording> completionStatisticsRecorder_;
    const std::shared_ptr<WritingHistoryProviding> writingHistoryProvider_;
    const std::shared_ptr<VisualContextCoordinating> visualContextCoordinator_;

    // Owned objects.
    SuggestionOverlayPresenter overlayPresenter_;
    SuggestionDebugLogger logger_;
    std::shared_ptr<PredictionDiagnosticWriting> predictionDiagnosticWriter_;
    const std::shared_ptr<SuggestionAcceptanceController> acceptanceController_;

    foundation::SubscriptionBag cancellables_;
};

}  // namespace quillora
