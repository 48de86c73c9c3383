#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "local_models/LlamaRuntimeError.h"
#include "menubar/onboarding/DoneStepPage.h"
#include "menubar/onboarding/EngineChoiceStep.h"
#include "menubar/onboarding/PermissionReminderView.h"
#include "menubar/onboarding/SpringTransition.h"
#include "menubar/onboarding/WelcomeNavigation.h"
#include "menubar/onboarding/WelcomeView.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "support/GeometryPrinting.h"
#include "support/OnboardingServicesFixture.h"

namespace quillora {
namespace {

using foundation::Rect;
using foundation::Size;
using Kind = QuilloraPermissionKind;
using Engine = SuggestionEngineKind;
using testing::OnboardingServicesFixture;

// --- Navigation bar --------------------------------------------------------------------------

TEST(WelcomeNavigationTest, BackContinueAndTheHintFollowTheStepsValues)
{
    struct Case {
        bool canGoBack;
        bool hasOnBack;
        bool canContinue;
        std::optional<std::string> hint;
        bool showsBack;
        std::string toolTip;
    };
    const std::vector<Case> cases{
        {true, true, true, std::nullopt, true, ""},   {true, false, true, std::nullopt, false, ""},
        {false, true, true, std::nullopt, false, ""}, {true, true, false, "Grant first.", true, "Grant first."},
        {true, true, false, std::nullopt, true, ""},  {true, true, true, "Grant first.", true, ""},
    };
    for (const Case& test : cases) {
        int backs = 0;
        int continues = 0;
        WelcomeNavigation navigation{.canGoBack = test.canGoBack,
                                     .canContinue = test.canContinue,
                                     .disabledHint = test.hint,
                                     .onBack = test.hasOnBack ? std::function<void()>([&] { ++backs; }) : nullptr,
                                     .onContinue = [&] { ++continues; }};
        const std::string label = std::to_string(test.canGoBack) + std::to_string(test.hasOnBack) +
                                  std::to_string(test.canContinue) + test.hint.value_or("-");
        EXPECT_EQ(navigation.showsBack(), test.showsBack) << label;
        EXPECT_EQ(navigation.isContinueEnabled(), test.canContinue) << label;
        EXPECT_EQ(navigation.continueToolTip(), test.toolTip) << label;
        navigation.back();
        navigation.continueForward();
        EXPECT_EQ(backs, test.showsBack ? 1 : 0) << label;
        EXPECT_EQ(continues, test.canContinue ? 1 : 0) << label;
    }
}

// --- Permissions step ------------------------------------------------------------------------

class OnboardingTest : public ::testing::Test {
protected:
    WelcomeView& makeView()
    {
        view_ = std::make_unique<WelcomeView>(
            services.services(), [this](Size size) { sizes.push_back(size); }, [this] { ++dismissals; });
        view_->setOnChange([this] { ++changes; });
        view_->appeared();
        return *view_;
    }
    WelcomeView& viewOn(WelcomeStep step)
    {
        WelcomeView& view = makeView();
        if (step >= WelcomeStep::permissions) {
            view.startSetup();
        }
        if (step >= WelcomeStep::chooseModel) {
            services.grant(Kind::accessibility, true);
            services.grant(Kind::inputMonitoring, true);
            view.goForward();
        }
        if (step >= WelcomeStep::done) {
            services.placeModelByHand("mine.gguf");
            services.runtimeManager->refreshAvailableModels();
            services.settle();
            view.goForward();
        }
        EXPECT_EQ(view.step(), step);
        sizes.clear();
        return view;
    }
    const testing::RecordedOverlayWindow* overlay() const
    {
        return services.overlayWindows.windows().empty() ? nullptr : services.overlayWindows.windows().back().get();
    }
    void bringSystemSettingsToFront()
    {
        services.desktop.desktop.activate(services.systemSettings);
        services.settle();
    }

    OnboardingServicesFixture services;
    std::unique_ptr<WelcomeView> view_;
    std::vector<Size> sizes;
    int dismissals = 0;
    int changes = 0;
};

TEST_F(OnboardingTest, PermissionCardsFollowTheGrantsAndTheGrantedEverFlags)
{
    struct Case {
        const char* name;
        bool granted;
        bool grantedBefore;
        PermissionCardForm form;
        std::string detail;
        std::string badge;
        std::string action;
    };
    const std::string reapproval(WelcomePermissionStepView::reapprovalText);
    const std::vector<Case> cases{
        {"missing", false, false, PermissionCardForm::missing, "Read text fields and caret position.", "accessibility",
         "Open Card"},
        {"missing after an earlier grant", false, true, PermissionCardForm::reapproval, reapproval, "accessibility",
         "Re-approve"},
        {"granted", true, false, PermissionCardForm::granted, "Read text fields and caret position.", "checkmark", ""},
        {"granted again wins over the flag", true, true, PermissionCardForm::granted,
         "Read text fields and caret position.", "checkmark", ""},
    };
    WelcomeView& view = viewOn(WelcomeStep::permissions);
    for (const Case& test : cases) {
        services.grant(Kind::accessibility, test.grantedBefore);
        services.grant(Kind::accessibility, test.granted);
        const PermissionCardPresentation card = view.permissionStep().card(Kind::accessibility);
        EXPECT_EQ(card.form, test.form) << test.name;
        EXPECT_EQ(card.title, "Accessibility") << test.name;
        EXPECT_EQ(card.detail, test.detail) << test.name;
        EXPECT_EQ(card.badgeSymbol, test.badge) << test.name;
        EXPECT_EQ(card.actionTitle, test.action) << test.name;
    }
    EXPECT_EQ(reapproval, "This access was granted before and is missing now. Re-approve turns it on again; then "
                          "restart the applications you type in.");
}

TEST_F(OnboardingTest, ContinueWaitsForBothRequiredPermissionsOnlyAndFollowsPublishedGrants)
{
    WelcomeView& view = viewOn(WelcomeStep::permissions);
    const WelcomePermissionStepView& step = view.permissionStep();
    EXPECT_EQ(step.navigation().continueToolTip(), "Grant all required permissions to continue.");
    EXPECT_TRUE(step.navigation().showsBack());

    struct Case {
        bool accessibility;
        bool inputMonitoring;
        bool screenRecording;
        bool canContinue;
    };
    for (const Case& test : std::vector<Case>{{false, false, true, false},
                                              {true, false, true, false},
                                              {false, true, false, false},
                                              {true, true, false, true},
                                              {true, true, true, true}}) {
        services.grant(Kind::accessibility, test.accessibility);
        services.grant(Kind::inputMonitoring, test.inputMonitoring);
        services.grant(Kind::screenRecording, test.screenRecording);
        EXPECT_EQ(step.canContinue(), test.canContinue);
        EXPECT_EQ(step.navigation().isContinueEnabled(), test.canContinue);
        EXPECT_EQ(step.card(Kind::screenRecording).form == PermissionCardForm::granted, test.screenRecording);
    }

    // A grant the manager publishes by its own polling reaches the step at the next refresh.
    services.grant(Kind::inputMonitoring, false);
    services.settle();
    changes = 0;
    services.desktop.eventTaps.setListenEventAccess(true);
    services.desktop.executor.advance(PermissionManager::pollInterval);
    services.settle();
    EXPECT_GE(changes, 1);
    EXPECT_EQ(step.card(Kind::inputMonitoring).form, PermissionCardForm::granted);
    EXPECT_TRUE(step.navigation().isContinueEnabled());
}

TEST_F(OnboardingTest, CardButtonsStartTheGuideFromTheirLastMeasuredFrame)
{
    WelcomeView& view = viewOn(WelcomeStep::permissions);
    WelcomePermissionStepView& step = view.permissionStep();

    // Never measured: the zero rectangle, so the panel appears at its place without a launch.
    step.pressAction(Kind::accessibility);
    bringSystemSettingsToFront();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_TRUE(overlay()->visible);
    EXPECT_FALSE(services.guidance->overlayController()->hasLaunchTimer());
    const Rect restingFrame = overlay()->frame;
    services.guidance->dismiss();
    services.desktop.desktop.activate(services.desktop.standard.textEdit.process);
    services.settle();

    // Measured: the launch starts at the button.
    const Rect button{40, 300, 96, 28};
    step.setActionButtonFrame(Kind::inputMonitoring, button);
    step.pressAction(Kind::inputMonitoring);
    bringSystemSettingsToFront();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->permission, Kind::inputMonitoring);
    EXPECT_EQ(overlay()->frame, button);
    EXPECT_TRUE(services.guidance->overlayController()->hasLaunchTimer());
    services.desktop.executor.advance(1.0);
    EXPECT_EQ(overlay()->frame.width, restingFrame.width);

    // The keyboard link is opened once and its answer is not looked at.
    services.urls.setAnswer(false);
    const std::size_t before = services.urls.openedURLs().size();
    step.openKeyboardSettings();
    ASSERT_EQ(services.urls.openedURLs().size(), before + 1);
    EXPECT_EQ(services.urls.openedURLs().back(), "x-apple.systempreferences:com.apple.Keyboard-Settings.extension");
}

TEST_F(OnboardingTest, LeavingThePermissionsStepEndsItsGuidance)
{
    struct Case {
        const char* name;
        std::function<void(WelcomeView&)> leave;
        WelcomeStep after;
    };
    const std::vector<Case> cases{
        {"Back", [](WelcomeView& view) { view.goBack(); }, WelcomeStep::welcome},
        {"Continue",
         [this](WelcomeView& view) {
             services.grant(Kind::accessibility, true);
             services.grant(Kind::inputMonitoring, true);
             view.goForward();
         },
         WelcomeStep::chooseModel},
        {"window closed", [](WelcomeView& view) { view.disappeared(); }, WelcomeStep::permissions},
    };
    for (const Case& test : cases) {
        services.grant(Kind::accessibility, false);
        services.grant(Kind::inputMonitoring, false);
        WelcomeView& view = viewOn(WelcomeStep::permissions);
        view.permissionStep().pressAction(Kind::screenRecording);
        bringSystemSettingsToFront();
        ASSERT_TRUE(overlay() != nullptr && overlay()->visible) << test.name;
        test.leave(view);
        EXPECT_EQ(view.step(), test.after) << test.name;
        EXPECT_FALSE(overlay()->visible) << test.name;
        EXPECT_EQ(services.overlayWindows.liveCount(), 0u) << test.name;
        EXPECT_FALSE(services.guidance->isTracking()) << test.name;
        EXPECT_EQ(services.guidance->activePermission(), std::nullopt) << test.name;
        services.desktop.desktop.activate(services.desktop.standard.textEdit.process);
        services.settle();
    }
}

// --- Engine step -----------------------------------------------------------------------------

TEST(EngineChoiceRuleTest, AnInstalledLocalModelIsADownloadedCatalogueModelOrAnyInstalledFile)
{
    DownloadableRuntimeModel first;
    first.filename = "a.gguf";
    DownloadableRuntimeModel second;
    second.filename = "b.gguf";
    const std::vector<DownloadableRuntimeModel> catalog{first, second};
    using State = ModelDownloadState;
    struct Case {
        const char* name;
        std::map<std::string, State> states;
        std::vector<RuntimeModelOption> installed;
        bool expected;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}, false},
        {"downloading, failed and idle",
         {{"a.gguf", State::downloading(0.5)}, {"b.gguf", State::failed("no")}},
         {},
         false},
        {"idle only", {{"a.gguf", State::idle()}}, {}, false},
        {"the second downloaded", {{"a.gguf", State::failed("no")}, {"b.gguf", State::downloaded()}}, {}, true},
        {"a state for a model outside the catalogue", {{"other.gguf", State::downloaded()}}, {}, false},
        {"a file placed by hand",
         {{"a.gguf", State::downloading(std::nullopt)}},
         {{"mine.gguf", "/m/mine.gguf"}},
         true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(EngineChoiceStep::hasInstalledLocalModel(catalog, test.states, test.installed), test.expected)
            << test.name;
    }
}

TEST_F(OnboardingTest, EngineCardsAndContinueFollowEngineAvailabilityAndInstalledModels)
{
    // A platform with a system model (Linux has none: see the next test).
    const auto model = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install install(*model);
    struct Case {
        Engine engine;
        bool available;
        bool modelInstalled;
        bool appleSelected;
        bool openSourceSelected;
        bool panel;
        bool canContinue;
        std::optional<std::string> hint;
    };
    const std::string modelHint = "Add or download at least one model to continue.";
    const std::string deviceHint = "The on-device system model is not available on this computer.";
    const std::vector<Case> cases{
        {Engine::appleIntelligence, true, false, true, false, false, true, deviceHint},
        {Engine::appleIntelligence, false, true, false, false, false, false, deviceHint},
        {Engine::llamaOpenSource, true, false, false, true, true, false, modelHint},
        {Engine::llamaOpenSource, false, true, false, true, true, true, modelHint},
        {Engine::hybridLocalCloud, true, false, false, false, false, false, modelHint},
        {Engine::hybridLocalCloud, true, true, false, false, false, true, modelHint},
        {Engine::openAICloud, true, false, false, false, false, true, std::nullopt},
        {Engine::anthropicCloud, false, false, false, false, false, true, std::nullopt},
        {Engine::grokCloud, true, true, false, false, false, true, std::nullopt},
    };
    WelcomeView& view = viewOn(WelcomeStep::chooseModel);
    const EngineChoiceStep& step = view.engineStep();
    for (const Case& test : cases) {
        const std::string name = std::string(toRawValue(test.engine)) + (test.available ? " available" : "") +
                                 (test.modelInstalled ? " installed" : "");
        services.settings->setSelectedEngine(test.engine);
        services.setOnDeviceModelAvailable(test.available);
        if (test.modelInstalled) {
            services.placeDownloadedModel(OnboardingServicesFixture::firstCatalogueModel);
        } else {
            std::filesystem::remove(services.downloadFolder / OnboardingServicesFixture::firstCatalogueModel);
            services.downloads->refreshModelStates();
        }
        services.settle();
        const EngineCardPresentation apple = step.appleCard();
        EXPECT_EQ(apple.title, "System Model") << name;
        EXPECT_EQ(apple.badge, "Beta") << name;
        EXPECT_EQ(apple.subtitle,
                  test.available ? "Built into the system. No model download." : "No on-device system model on Linux.")
            << name;
        EXPECT_EQ(apple.isAvailable, test.available) << name;
        EXPECT_EQ(apple.isSelected, test.appleSelected) << name;
        const EngineCardPresentation openSource = step.openSourceCard();
        EXPECT_EQ(openSource.title, "Open Source Local Model") << name;
        EXPECT_EQ(openSource.badge, "Recommended") << name;
        EXPECT_EQ(openSource.isSelected, test.openSourceSelected) << name;
        EXPECT_EQ(step.showsCatalogPanel(), test.panel) << name;
        EXPECT_EQ(step.hasInstalledLocalModel(), test.modelInstalled) << name;
        EXPECT_EQ(step.canContinueFromEngineStep(), test.canContinue) << name;
        EXPECT_EQ(step.engineStepDisabledHint(), test.hint) << name;
        EXPECT_EQ(step.navigation().continueToolTip(), test.canContinue ? "" : test.hint.value_or("")) << name;
    }
}

TEST_F(OnboardingTest, OnLinuxTheSystemModelCardIsUnavailableWithItsReasonAndNeverChosen)
{
    WelcomeView& view = viewOn(WelcomeStep::chooseModel);
    const EngineChoiceStep& step = view.engineStep();
    // Even an availability that claims otherwise cannot make it selectable without a system model.
    for (const bool claimed : {false, true}) {
        services.setOnDeviceModelAvailable(claimed);
        services.settle();
        services.settingsDefaults.clearWrites();
        step.chooseAppleIntelligence();
        services.settings->setSelectedEngine(Engine::appleIntelligence);
        EXPECT_TRUE(services.settingsDefaults.writtenKeys().empty()) << claimed;
        EXPECT_EQ(services.settings->selectedEngine.value(), Engine::llamaOpenSource) << claimed;
        EXPECT_FALSE(step.appleCard().isSelected) << claimed;
        EXPECT_FALSE(step.appleCard().isAvailable) << claimed;
        EXPECT_EQ(step.appleCard().subtitle, "No on-device system model on Linux.") << claimed;
        EXPECT_TRUE(step.openSourceCard().isSelected) << claimed;
    }
    services.setOnDeviceModelAvailable(false);
    services.settle();
    const EngineCardPresentation card = step.appleCard();
    EXPECT_FALSE(card.isAvailable);
    EXPECT_EQ(card.title, "System Model");
    EXPECT_EQ(card.subtitle, "No on-device system model on Linux.");
    EXPECT_EQ(EngineChoiceStep::explanation,
              "Run a compact local GGUF model on this computer; Linux has no on-device system model.");
}

TEST_F(OnboardingTest, ChoosingAnEngineWritesOnlyAChangeAndOpensTheCatalogue)
{
    services.settings->setSelectedEngine(Engine::hybridLocalCloud);
    WelcomeView& view = viewOn(WelcomeStep::chooseModel);
    const EngineChoiceStep& step = view.engineStep();
    services.settle();
    services.settingsDefaults.clearWrites();

    step.chooseOpenSource();
    EXPECT_EQ(services.settings->selectedEngine.value(), Engine::llamaOpenSource);
    EXPECT_EQ(services.settingsDefaults.writtenKeys(), std::vector<std::string>{"selectedSuggestionEngine"});
    EXPECT_TRUE(step.showsCatalogPanel());
    const EngineCatalogPanelFields fields = step.catalogPanelFields();
    EXPECT_EQ(fields.rowStyle, "compact");
    EXPECT_EQ(fields.maximumListHeight, 260);
    EXPECT_TRUE(fields.showsFolderActions);
    EXPECT_EQ(fields.selectedModelFilename, services.runtimeModel->selectedModelFilename());

    // The selected card again: nothing is written.
    services.settingsDefaults.clearWrites();
    step.chooseOpenSource();
    EXPECT_TRUE(services.settingsDefaults.writtenKeys().empty());

    // The unavailable system model's card cannot be chosen.
    services.setOnDeviceModelAvailable(false);
    step.chooseAppleIntelligence();
    EXPECT_TRUE(services.settingsDefaults.writtenKeys().empty());
    EXPECT_EQ(services.settings->selectedEngine.value(), Engine::llamaOpenSource);
}

TEST_F(OnboardingTest, RefreshLooksAtTheDownloadsThenTheInstalledModelsAndADownloadEnablesContinue)
{
    WelcomeView& view = viewOn(WelcomeStep::chooseModel);
    const EngineChoiceStep& step = view.engineStep();
    EXPECT_FALSE(step.canContinueFromEngineStep());

    // Files appear behind the application's back; the catalogue's Refresh sees both.
    std::ofstream(services.downloadFolder / OnboardingServicesFixture::secondCatalogueModel, std::ios::binary)
        << "GGUF";
    std::filesystem::resize_file(services.downloadFolder / OnboardingServicesFixture::secondCatalogueModel,
                                 OnboardingServicesFixture::catalogueModelSize);
    services.placeModelByHand("mine.gguf");
    std::vector<std::string> order;
    const auto states = services.downloads->modelStates().publisher().dropFirst().sink(
        [&](const auto&) { order.push_back("download states"); });
    const auto models = services.runtimeModel->publishedAvailableModels().publisher().dropFirst().sink(
        [&](const auto&) { order.push_back("installed models"); });
    changes = 0;
    step.catalogPanelFields().onRefreshModels();
    services.settle();
    EXPECT_EQ(order, (std::vector<std::string>{"download states", "installed models"}));
    EXPECT_EQ(services.runtimeModel->availableModels().size(), 1u);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(step.canContinueFromEngineStep());
    // The model found is loaded at once, so that one that does not load is found on this page.
    EXPECT_NE(services.core->pending(testing::ScriptedLlamaRuntimeCore::Operation::load), nullptr);
}

// A file may carry the GGUF mark and still be no model the runtime loads: while the runtime has
// failed to load the installed model, Continue waits and says why, and a model that loads lets
// the user on.
TEST_F(OnboardingTest, ContinueWaitsWhileTheInstalledModelFailsToLoadAndSaysWhy)
{
    WelcomeView& view = viewOn(WelcomeStep::chooseModel);
    const EngineChoiceStep& step = view.engineStep();
    services.placeModelByHand("mine.gguf");
    step.catalogPanelFields().onRefreshModels();
    services.settle();
    ASSERT_TRUE(step.canContinueFromEngineStep()) << "while the model loads";

    services.core->fail(testing::ScriptedLlamaRuntimeCore::Operation::load,
                        std::make_exception_ptr(LlamaRuntimeError::unavailable("The file holds no usable model.")));
    services.settle();
    ASSERT_EQ(services.runtimeModel->state().kind(), RuntimeBootstrapState::Kind::failed);
    EXPECT_FALSE(step.canContinueFromEngineStep());
    EXPECT_EQ(step.engineStepDisabledHint(),
              std::string(EngineChoiceStep::localModelFailedHint) + services.runtimeModel->state().message());
    EXPECT_FALSE(view.engineStep().navigation().isContinueEnabled());

    services.runtimeModel->startIfNeeded();
    services.settle();
    services.core->finish(testing::ScriptedLlamaRuntimeCore::Operation::load);
    services.settle();
    EXPECT_NE(services.runtimeModel->state().kind(), RuntimeBootstrapState::Kind::failed);
    EXPECT_TRUE(step.canContinueFromEngineStep());
}

TEST_F(OnboardingTest, ACatalogueModelReachingDownloadedEnablesContinueAtTheNextPublish)
{
    WelcomeView& view = viewOn(WelcomeStep::chooseModel);
    EXPECT_FALSE(view.engineStep().navigation().isContinueEnabled());
    changes = 0;
    services.placeDownloadedModel(OnboardingServicesFixture::firstCatalogueModel);
    EXPECT_EQ(changes, 0);
    services.settle();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(view.engineStep().navigation().isContinueEnabled());
    view.goForward();
    EXPECT_EQ(view.step(), WelcomeStep::done);
}

// --- Done step -------------------------------------------------------------------------------

TEST_F(OnboardingTest, DoneStepNamesTheAcceptKeyAndItsButtonEndsOnboardingOnce)
{
    WelcomeView& view = viewOn(WelcomeStep::done);
    EXPECT_EQ(view.doneUsageSentence(),
              "Start typing in a mail client, a browser, an office suite, a chat app, or any supported text field. "
              "The suggestion appears at the caret; press " +
                  services.settings->acceptanceKeyLabel.value() + " only when you want it.");
    EXPECT_EQ(DoneStepPage::usageSentence("Tab"),
              "Start typing in a mail client, a browser, an office suite, a chat app, or any supported text field. "
              "The suggestion appears at the caret; press Tab only when you want it.");
    changes = 0;
    services.settings->acceptanceKeyLabel.set("⌥ Space");
    services.settle();
    EXPECT_EQ(changes, 1);
    EXPECT_NE(view.doneUsageSentence().find("press ⌥ Space only"), std::string::npos);

    // No Back; the finishing button calls the host once and the view writes no setting.
    services.settingsDefaults.clearWrites();
    view.goBack();
    EXPECT_EQ(view.step(), WelcomeStep::done);
    view.goForward();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(services.settingsDefaults.writtenKeys().empty());
}

// --- Wizard ----------------------------------------------------------------------------------

TEST_F(OnboardingTest, TheWizardMovesOnlyAlongItsOrderWithCounterAndSidebar)
{
    WelcomeView& view = makeView();
    struct Expected {
        WelcomeStep step;
        std::string counter;
    };
    EXPECT_EQ(view.step(), WelcomeStep::welcome);
    EXPECT_EQ(view.counterText(), "1 of 4");
    view.goBack();
    EXPECT_EQ(view.step(), WelcomeStep::welcome);

    // "Set Up Quillora" leads on whatever the grants; Back returns; Continue needs the grants.
    view.startSetup();
    EXPECT_EQ(view.counterText(), "2 of 4");
    view.goForward();
    EXPECT_EQ(view.step(), WelcomeStep::permissions);
    view.goBack();
    EXPECT_EQ(view.step(), WelcomeStep::welcome);
    view.startSetup();
    services.grant(Kind::accessibility, true);
    services.grant(Kind::inputMonitoring, true);
    view.goForward();
    EXPECT_EQ(view.step(), WelcomeStep::chooseModel);
    EXPECT_EQ(view.counterText(), "3 of 4");
    view.startSetup();
    EXPECT_EQ(view.step(), WelcomeStep::chooseModel);

    const auto rows = view.sidebarRows();
    const std::vector<WelcomeStepRowState> expectedRows{
        {WelcomeStep::welcome, false, true},
        {WelcomeStep::permissions, false, true},
        {WelcomeStep::chooseModel, true, false},
        {WelcomeStep::done, false, false},
    };
    EXPECT_EQ(std::vector<WelcomeStepRowState>(rows.begin(), rows.end()), expectedRows);
    EXPECT_EQ(sidebarTitle(WelcomeStep::chooseModel), "Engine");
    EXPECT_EQ(sidebarSymbol(WelcomeStep::chooseModel), "cpu");

    // No local model: Continue stays; then the hosted engine passes.
    view.goForward();
    EXPECT_EQ(view.step(), WelcomeStep::chooseModel);
    services.settings->setSelectedEngine(Engine::openAICloud);
    view.goForward();
    EXPECT_EQ(view.step(), WelcomeStep::done);
    EXPECT_EQ(view.counterText(), "4 of 4");
    EXPECT_EQ(dismissals, 0);
}

// The window keeps one size on every page and for every engine, so that it never moves its
// buttons: the size is reported once, when the view is first shown.
TEST_F(OnboardingTest, TheWindowSizeIsReportedOnceAtFirstShowAndStaysOnEveryPage)
{
    // A platform with a system model, so that it can be the engine before the engine step.
    const auto model = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install install(*model);
    services.settings->setSelectedEngine(Engine::appleIntelligence);
    view_ = std::make_unique<WelcomeView>(
        services.services(), [this](Size size) { sizes.push_back(size); }, [] {});
    WelcomeView& view = *view_;
    EXPECT_TRUE(sizes.empty());
    view.appeared();
    view.appeared();
    EXPECT_EQ(sizes, (std::vector<Size>{WelcomeView::windowContentSize}));

    view.startSetup();
    services.grant(Kind::accessibility, true);
    services.grant(Kind::inputMonitoring, true);
    services.settle();
    view.goForward();
    for (const Engine engine : {Engine::llamaOpenSource, Engine::hybridLocalCloud, Engine::grokCloud}) {
        services.settings->setSelectedEngine(engine);
        services.settle();
        EXPECT_EQ(view.preferredWindowSize(), WelcomeView::windowContentSize);
    }
    view.goForward();
    services.settle();
    EXPECT_EQ(view.step(), WelcomeStep::done);
    EXPECT_EQ(sizes.size(), 1u);
}

TEST(SpringTransitionTest, RunsToItsEndOnVirtualTimeOrJumpsWithReduceMotion)
{
    foundation::VirtualTimeExecutor executor;
    std::vector<double> frames;
    SpringTransition spring(0.24, 0.85, [&](double progress) { frames.push_back(progress); });
    spring.start(true);
    EXPECT_EQ(frames, std::vector<double>{1.0});
    EXPECT_FALSE(spring.isRunning());

    frames.clear();
    spring.start(false);
    EXPECT_TRUE(spring.isRunning());
    executor.advance(spring.settleTime() + 0.05);
    EXPECT_FALSE(spring.isRunning());
    ASSERT_GT(frames.size(), 10u);
    EXPECT_EQ(frames.front(), 0.0);
    EXPECT_EQ(frames.back(), 1.0);
    // A damping below 1 passes its target once on the way.
    EXPECT_GT(*std::max_element(frames.begin(), frames.end()), 1.0);
    EXPECT_LT(spring.settleTime(), 0.5);
}

// --- Reminder --------------------------------------------------------------------------------

TEST_F(OnboardingTest, ReminderCardsAndItsButtonFollowTheRequiredGrants)
{
    int dismissed = 0;
    PermissionReminderView reminder(services.permissionManager, services.guidance, [&] { ++dismissed; });
    int redraws = 0;
    reminder.setOnChange([&] { ++redraws; });
    struct Case {
        bool accessibility;
        bool inputMonitoring;
        bool screenRecording;
        std::string bottom;
    };
    for (const Case& test : std::vector<Case>{{false, false, false, "I'll do this later"},
                                              {true, false, false, "I'll do this later"},
                                              {true, true, false, "Done"},
                                              {true, true, true, "Done"},
                                              {false, false, true, "I'll do this later"}}) {
        services.grant(Kind::accessibility, test.accessibility);
        services.grant(Kind::inputMonitoring, test.inputMonitoring);
        services.grant(Kind::screenRecording, test.screenRecording);
        services.settle();
        const ReminderCardPresentation first = reminder.card(Kind::accessibility);
        const ReminderCardPresentation second = reminder.card(Kind::inputMonitoring);
        EXPECT_EQ(first.granted, test.accessibility);
        EXPECT_EQ(second.granted, test.inputMonitoring);
        EXPECT_EQ(first.title, "Accessibility");
        EXPECT_EQ(second.symbol, "keyboard.fill");
        EXPECT_EQ(reminder.bottomButtonTitle(), test.bottom);
    }
    EXPECT_GE(redraws, 4);
    reminder.dismiss();
    services.grant(Kind::accessibility, true);
    services.grant(Kind::inputMonitoring, false);
    reminder.dismiss();
    EXPECT_EQ(dismissed, 2);
}

TEST_F(OnboardingTest, ReminderAllowPassesTheMeasuredFrameUnchanged)
{
    PermissionReminderView reminder(services.permissionManager, services.guidance, [] {});
    reminder.allow(Kind::accessibility);
    bringSystemSettingsToFront();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FALSE(services.guidance->overlayController()->hasLaunchTimer());
    services.guidance->dismiss();
    services.desktop.desktop.activate(services.desktop.standard.textEdit.process);
    services.settle();

    const Rect button{300, 120, 64, 24};
    reminder.setActionButtonFrame(Kind::inputMonitoring, button);
    reminder.allow(Kind::inputMonitoring);
    bringSystemSettingsToFront();
    EXPECT_EQ(overlay()->frame, button);
    EXPECT_TRUE(services.guidance->overlayController()->hasLaunchTimer());
}

}  // namespace
}  // namespace quillora
