#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "core/HybridSuggestionRefinement.h"
#include "core/SuggestionSettingsModel.h"
#include "focus/FocusTrackingModel.h"
#include "input/InputMonitor.h"
#include "input/InputSuppressionController.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"
#include "platform/sim/ScriptedSpellChecker.h"
#include "support/CallJournal.h"
#include "support/CoordinatorServiceFakes.h"
#include "support/KeyTapsFixture.h"
#include "support/ScriptedSuggestionEngine.h"
#include "support/ScriptedWindowScreenshotService.h"
#include "support/SimulatedDesktopFixture.h"

namespace quillora::testing {

// Writes accepted text into TextEdit's text area as the host would: after the host's input
// delay, at the caret, replacing the characters the plan replaces. Fails as scripted.
class DesktopFieldInserter final : public SuggestionInserting {
public:
    DesktopFieldInserter(platform::SimulatedDesktop& desktop, platform::ProcessIdentifier process,
                         platform::SimulatedDesktop::ElementId field)
        : desktop_(desktop), process_(process), field_(field)
    {
    }

    bool succeeds = true;
    // The text of every insertion asked for, also failed ones.
    std::vector<std::string> insertedTexts;

    bool insert(const SuggestionInsertionPlan& plan, const FocusedInputContext& context) override;

private:
    platform::SimulatedDesktop& desktop_;
    platform::ProcessIdentifier process_;
    platform::SimulatedDesktop::ElementId field_;
};

// The application around the suggestion coordinator on the simulated desktop, as its delegate
// builds and launches it: the real input monitor and accept tap on the simulated event taps,
// the focus tracking model reading TextEdit's focused text area (value, selection, frame), the
// settings store over in-memory defaults, and fakes for the other services. Keys typed on the
// simulated keyboard pass through both taps to TextEdit, which handles them after its input
// delay (0 unless a scenario makes it a late host).
struct ScenarioApplicationFixture : SimulatedDesktopFixture {
    using Creation = KeyTapsFixture::Creation;

    struct Options {
        // Which tap is created first; the other sees every key first.
        Creation creation = Creation::acceptanceThenMonitor;
        // How long TextEdit takes to handle a key or an insertion (seconds).
        double hostInputDelay = 0;
        bool inputMonitoringGranted = true;
        std::string initialText{};
    };

    explicit ScenarioApplicationFixture(Options options);
    ~ScenarioApplicationFixture();

    // The focused field's text.
    const std::string& fieldText() const;
    // The user types on the keyboard or presses a key; nothing is delivered yet.
    void type(std::string_view text) { userInput.typeText(text); }
    void pressTab(ModifierFlags flags = 0);
    // Lets virtual time pass.
    void wait(double seconds) { executor.advance(seconds); }
    // Hands a hosted refinement over the way the engine router's callback does.
    void deliverHybridRefinement(HybridSuggestionRefinement refinement);

    const Options options;
    platform::ScriptedSpellChecker spellChecker;
    platform::SpellChecker::Install spellCheckerInstall{spellChecker};
    platform::ScriptedLanguageRecognizer languageRecognizer;
    platform::LanguageRecognizer::Install languageRecognizerInstall{languageRecognizer};
    platform::TextMeasurer::Install textMeasurerInstall{measurer};
    platform::InMemoryUserDefaults userDefaults;
    std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();

    std::shared_ptr<FakePermissionProvider> permissions;
    std::shared_ptr<FocusTrackingModel> focus;
    std::shared_ptr<InputSuppressionController> suppression = std::make_shared<InputSuppressionController>();
    std::shared_ptr<InputMonitor> inputMonitor;
    std::shared_ptr<FakeOverlayController> overlay = std::make_shared<FakeOverlayController>(journal);
    std::shared_ptr<DesktopFieldInserter> inserter;
    std::shared_ptr<ScriptedSuggestionEngine> engine = std::make_shared<ScriptedSuggestionEngine>(journal);
    std::shared_ptr<SuggestionSettingsModel> settings;
    std::shared_ptr<FakeRuntimeModelProvider> runtime = std::make_shared<FakeRuntimeModelProvider>(journal);
    std::shared_ptr<FakeClipboardProvider> clipboard = std::make_shared<FakeClipboardProvider>(journal);
    std::shared_ptr<FakeClipboardRelevanceFilter> relevanceFilter =
        std::make_shared<FakeClipboardRelevanceFilter>(journal);
    std::shared_ptr<FakeStatisticsRecorder> statistics = std::make_shared<FakeStatisticsRecorder>(journal);
    std::shared_ptr<FakeWritingHistory> history = std::make_shared<FakeWritingHistory>(journal);
    std::shared_ptr<FakePersonalizationProvider> personalization =
        std::make_shared<FakePersonalizationProvider>(journal);
    std::shared_ptr<FakeVisualContextCoordinator> visualContext =
        std::make_shared<FakeVisualContextCoordinator>(journal);
    std::shared_ptr<ScriptedWindowScreenshotService> screenshots = std::make_shared<ScriptedWindowScreenshotService>();

    std::shared_ptr<SuggestionCoordinator> coordinator;
    // How often the coordinator asked the local runtime to let go of its model.
    int runtimeReleaseRequests = 0;
    // Every stage message, in order.
    std::vector<std::string> stageMessages;

    SuggestionCoordinator* operator->() const { return coordinator.get(); }

private:
    FocusSnapshot captureFocusedField() const;

    foundation::Subscription stageSubscription_;
};

}  // namespace quillora::testing
