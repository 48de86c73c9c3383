#pragma once

// Fakes of the services the suggestion coordinator holds, one per service protocol. Each keeps
// its own calls in order and, when given a journal, also writes them there as
// "<service>.<operation>" so that a test can see the order across services.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ClipboardContextProviding.h"
#include "core/ClipboardRelevanceFiltering.h"
#include "core/CompletionStatisticsRecording.h"
#include "core/PersonalizationContextProviding.h"
#include "core/RuntimeModelAvailabilityProviding.h"
#include "core/SuggestionInputMonitoring.h"
#include "core/SuggestionInserting.h"
#include "core/SuggestionOverlayControlling.h"
#include "core/SuggestionPermissionProviding.h"
#include "core/SuggestionSettingsProviding.h"
#include "core/VisualContextCoordinating.h"
#include "core/WritingHistoryProviding.h"
#include "foundation/CurrentValueSubject.h"
#include "foundation/Published.h"
#include "support/CallJournal.h"
#include "support/ScriptedFocusedField.h"

namespace quillora::testing {

// Keeps a fake's calls and copies them into the shared journal under the service's name.
class CallRecorder {
public:
    CallRecorder(std::string service, std::shared_ptr<CallJournal> journal)
        : service_(std::move(service)), journal_(std::move(journal))
    {
    }

    // Recorded also from const operations (property reads).
    mutable std::vector<std::string> calls;

protected:
    void record(std::string call) const
    {
        if (journal_) {
            journal_->record(service_ + "." + call);
        }
        calls.push_back(std::move(call));
    }

private:
    std::string service_;
    std::shared_ptr<CallJournal> journal_;
};

// The two grants, settable; each publisher delivers the current grant at once and every
// change, which the grant reads already answer.
class FakePermissionProvider final : public SuggestionPermissionProviding, public CallRecorder {
public:
    explicit FakePermissionProvider(bool inputMonitoring = true, bool screenRecording = false,
                                    std::shared_ptr<CallJournal> journal = {});

    void setInputMonitoringGranted(bool granted) { inputMonitoring_.send(granted); }
    void setScreenRecordingGranted(bool granted) { screenRecording_.send(granted); }

    bool inputMonitoringGranted() const override { return inputMonitoring_.value(); }
    bool screenRecordingGranted() const override { return screenRecording_.value(); }
    foundation::Publisher<bool> inputMonitoringGrantedPublisher() const override;
    foundation::Publisher<bool> screenRecordingGrantedPublisher() const override;

private:
    foundation::CurrentValueSubject<bool> inputMonitoring_;
    foundation::CurrentValueSubject<bool> screenRecording_;
};

// The keyboard tap's three callback slots, and a delivery that works as the tap does.
class FakeInputMonitor final : public SuggestionInputMonitoring, public CallRecorder {
public:
    explicit FakeInputMonitor(std::shared_ptr<CallJournal> journal = {}) : CallRecorder("input", std::move(journal)) {}

    // Asks shouldProcessEvent first (an empty or false answer keeps the event from onEvent);
    // true when the key was swallowed.
    bool deliver(const CapturedInputEvent& event);
    // Reports one of the program's own synthetic events.
    void deliverSuppressedSyntheticInput();
};

// The ghost-text panel. Starts hidden with "Overlay idle."; every change of state is reported
// through onStateChange.
class FakeOverlayController final : public SuggestionOverlayControlling, public CallRecorder {
public:
    struct Show {
        std::string text;
        SuggestionOverlayGeometry geometry;
        SuggestionOverlayPlacement placement;
    };

    explicit FakeOverlayController(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("overlay", std::move(journal))
    {
    }

    std::vector<Show> shows;
    std::vector<std::string> hideReasons;
    // Set: a show hides with this reason instead, as a suggestion that would not fit is.
    std::optional<std::string> refusesWith;

    OverlayState state() const override { return state_; }
    void show(const std::string& text, const SuggestionOverlayGeometry& geometry,
              const SuggestionOverlayPlacement& placement) override;
    void hide(const std::string& reason) override;
    // With nothing remaining, hides with "Overlay hidden because the suggestion tail was
    // exhausted."; otherwise shows the remaining text at the same geometry.
    void advanceAfterAcceptance(const std::string& acceptedText, const std::string& remainingText) override;

private:
    void setState(OverlayState state);

    OverlayState state_ = OverlayState::hidden("Overlay idle.");
};

// Writes accepted text: succeeds or fails as scripted. A successful insertion can also show up
// in the scripted field, at once or after a virtual delay, written at the later of the
// field's caret and the caret of the context handed over (as a direct accessibility edit
// does).
class FakeSuggestionInserter final : public SuggestionInserting, public CallRecorder {
public:
    struct Insertion {
        SuggestionInsertionPlan plan;
        FocusedInputContext context;
    };

    explicit FakeSuggestionInserter(std::shared_ptr<ScriptedFocusedField> field,
                                    std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("inserter", std::move(journal)), field_(std::move(field))
    {
    }

    std::vector<Insertion> insertions;
    bool succeeds = true;
    // The reason a failing insertion leaves in lastErrorMessage (none: no message).
    std::optional<std::string> failureMessage = "Insertion failed.";
    // Whether and when a successful insertion appears in the field: none leaves the field
    // alone, 0 writes at once, more writes after that many seconds.
    std::optional<double> writeDelay{};

    bool insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& context) override;

private:
    std::shared_ptr<ScriptedFocusedField> field_;
};

// The settings snapshot, settable and published (the publisher delivers the current snapshot
// at once); records the recent emoji selections.
class FakeSettingsProvider final : public SuggestionSettingsProviding, public CallRecorder {
public:
    explicit FakeSettingsProvider(SuggestionSettingsSnapshot initial = {}, std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("settings", std::move(journal)), snapshot_(std::move(initial))
    {
    }

    std::vector<std::string> recentEmojiSelections;

    void set(SuggestionSettingsSnapshot snapshot) { snapshot_.set(std::move(snapshot)); }

    SuggestionSettingsSnapshot snapshot() const override { return snapshot_.value(); }
    foundation::Publisher<SuggestionSettingsSnapshot> snapshotPublisher() const override
    {
        return snapshot_.publisher();
    }
    void recordRecentEmojiSelection(const std::string& emoji) override;

private:
    foundation::Published<SuggestionSettingsSnapshot> snapshot_;
};

// The local runtime: a settable state, model list and selected model; token counts answer the
// scripted count.
class FakeRuntimeModelProvider final : public RuntimeModelAvailabilityProviding, public CallRecorder {
public:
    explicit FakeRuntimeModelProvider(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("runtime", std::move(journal))
    {
    }

    RuntimeBootstrapState runtimeState = RuntimeBootstrapState::ready("Ready");
    std::vector<RuntimeModelOption> models{RuntimeModelOption{.filename = "model.gguf"}};
    std::optional<std::string> selectedModel = "model.gguf";
    std::optional<int64_t> scriptedTokenCount = 3;
    std::vector<std::string> countedTexts;
    // Runs when a count is asked for, before it is answered.
    std::function<void(const std::string& text)> onTokenCount;

    RuntimeBootstrapState state() const override { return runtimeState; }
    std::vector<RuntimeModelOption> availableModels() const override { return models; }
    std::optional<std::string> selectedModelFilename() const override { return selectedModel; }
    foundation::Task<std::optional<int64_t>> tokenCount(std::string text) override;
};

// The pasteboard as the clipboard provider reads it.
class FakeClipboardProvider final : public ClipboardContextProviding, public CallRecorder {
public:
    explicit FakeClipboardProvider(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("clipboard", std::move(journal))
    {
    }

    std::optional<std::string> text{};
    int64_t count = 1;

    // Puts new text on the pasteboard (its change count grows).
    void copy(std::optional<std::string> newText)
    {
        text = std::move(newText);
        ++count;
    }

    int64_t changeCount() const override;
    std::optional<std::string> currentContext() override;
};

// The clipboard relevance filter: records what it was asked and answers through `decide`
// (by default it lets the clipboard text through).
class FakeClipboardRelevanceFilter final : public ClipboardRelevanceFiltering, public CallRecorder {
public:
    struct Question {
        std::optional<std::string> clipboardContext;
        int64_t changeCount = 0;
        std::string precedingText;
    };

    explicit FakeClipboardRelevanceFilter(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("relevance", std::move(journal))
    {
    }

    std::vector<Question> questions;
    std::function<std::optional<std::string>(const std::optional<std::string>&)> decide =
        [](const std::optional<std::string>& clipboard) { return clipboard; };

    std::optional<std::string> relevantContext(const std::optional<std::string>& clipboardContext, int64_t changeCount,
                                               const std::string& precedingText) override;
};

// Records every statistics report, in order.
class FakeStatisticsRecorder final : public CompletionStatisticsRecording, public CallRecorder {
public:
    explicit FakeStatisticsRecorder(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("statistics", std::move(journal))
    {
    }

    std::vector<std::optional<double>> generatedLatencies;
    std::vector<std::optional<double>> acceptanceLatencies;
    std::vector<std::pair<std::string, std::optional<std::string>>> acceptedTexts;

    void recordGenerated(std::optional<double> latency) override;
    void recordShown() override { record("recordShown"); }
    void recordSuppressed() override { record("recordSuppressed"); }
    void recordAcceptance(std::optional<double> latency) override;
    void recordAccepted(const std::string& text, const std::optional<std::string>& bundleIdentifier) override;
    void recordDropped() override { record("recordDropped"); }
};

// The writing history: a settable switch; the samples answer every query.
class FakeWritingHistory final : public WritingHistoryProviding, public CallRecorder {
public:
    explicit FakeWritingHistory(std::shared_ptr<CallJournal> journal = {}) : CallRecorder("history", std::move(journal))
    {
    }

    bool enabled = false;
    std::vector<std::string> samples;
    std::vector<WritingHistoryQuery> queries;

    bool isEnabled() const override { return enabled; }
    std::vector<std::string> recentSamples(const WritingHistoryQuery& query) override;
};

// Personalization: scripted dictionary match and prompt context, recorded learning, and a
// change publisher that delivers once on subscription and whenever the test fires it.
class FakePersonalizationProvider final : public PersonalizationContextProviding, public CallRecorder {
public:
    struct Learned {
        std::string text;
        std::optional<FocusedInputContext> context;
    };

    explicit FakePersonalizationProvider(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("personalization", std::move(journal))
    {
    }

    std::optional<InlineAssistSuggestion> scriptedDictionaryMatch{};
    std::optional<PromptContext> scriptedPromptContext{};
    std::vector<Learned> learned;

    // A change of the personalization.
    void fireChange() { changes_.send(std::monostate{}); }

    foundation::Publisher<std::monostate> changesPublisher() const override { return changes_.publisher(); }
    void learnAcceptedCompletion(const std::string& acceptedText,
                                 const std::optional<FocusedInputContext>& context) override;
    std::optional<InlineAssistSuggestion> dictionaryMatch(const FocusedInputContext& context) override;
    std::optional<PromptContext> makePersonalizationPromptContext(const FocusedInputContext& context) override;

private:
    foundation::CurrentValueSubject<std::monostate> changes_{std::monostate{}};
};

// The screen context: a settable status and excerpt, the two callback slots, and recorded
// updates and resets. visualContextExcerpt answers `fieldExcerpt`.
class FakeVisualContextCoordinator final : public VisualContextCoordinating, public CallRecorder {
public:
    explicit FakeVisualContextCoordinator(std::shared_ptr<CallJournal> journal = {})
        : CallRecorder("visual", std::move(journal))
    {
    }

    VisualContextStatus currentStatus = VisualContextStatus::idle();
    std::optional<std::string> currentExcerpt{};
    std::optional<std::string> fieldExcerpt{};
    std::vector<FocusedInputSnapshot> updates;
    std::vector<bool> resets;

    // Changes status and excerpt and reports it through onStateChange.
    void changeState(VisualContextStatus status, std::optional<std::string> excerpt);

    VisualContextStatus status() const override { return currentStatus; }
    std::optional<std::string> latestExcerpt() const override { return currentExcerpt; }
    void updateVisualContext(const FocusedInputSnapshot& snapshot) override;
    void resetVisualContext(bool clearCache) override;
    std::optional<std::string> visualContextExcerpt(const FocusedInputContext& context) override;
};

}  // namespace quillora::testing
