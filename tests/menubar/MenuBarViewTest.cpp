#include "menubar/MenuBarView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "core/SuggestionSettingsModel.h"
#include "foundation/URLComponents.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "support/MenuBarViewFixture.h"

namespace quillora::testing {
namespace {

using Kind = MenuBarStatusKind;
using Permission = QuilloraPermissionKind;
using foundation::Rect;

std::vector<std::string> titles(const std::vector<MenuEntry>& entries)
{
    std::vector<std::string> result;
    for (const MenuEntry& entry : entries) {
        result.push_back(entry.isSeparator ? "-" : entry.title);
    }
    return result;
}

const MenuEntry& entryTitled(const std::vector<MenuEntry>& entries, std::string_view title)
{
    for (const MenuEntry& entry : entries) {
        if (entry.title == title) {
            return entry;
        }
    }
    throw std::logic_error("no entry " + std::string(title));
}

// --- Shared actions -------------------------------------------------------------------------

TEST(MenuBarViewActionsTest, SettingsQuitAndPermissionRequestsReachTheirServicesUnchanged)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    view->perform(entryTitled(view->compactMenuContent().moreMenu, "Settings"));
    EXPECT_EQ(f.settingsOpened, 1);

    view->requestPermissionGuidance(Permission::inputMonitoring, Rect{-20, 880, 44, 18});
    view->requestPermissionGuidance(Permission::screenRecording, std::nullopt);
    EXPECT_EQ(f.requests, (decltype(f.requests){{Permission::inputMonitoring, Rect{-20, 880, 44, 18}},
                                                {Permission::screenRecording, std::nullopt}}));

    EXPECT_FALSE(f.application.isTerminated());
    view->perform(entryTitled(view->compactMenuContent().moreMenu, "Quit Quillora"));
    EXPECT_TRUE(f.application.isTerminated());
}

TEST(MenuBarViewActionsTest, ModelsFolderIsCreatedAndOpenedOnceOrNothingHappensWhenItCannotBe)
{
    MenuBarViewFixture f;
    const std::filesystem::path folder = f.downloads->runtimeDirectoryURL();
    ASSERT_FALSE(std::filesystem::exists(folder));
    f.makeView()->openModelsFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(f.urls.openedURLs(), std::vector<std::string>{foundation::fileURL(folder.string())});

    // A file stands where the folder should be.
    MenuBarViewFixture blocked;
    std::ofstream(blocked.downloads->runtimeDirectoryURL()) << "not a folder";
    blocked.makeView()->openModelsFolder();
    EXPECT_TRUE(blocked.urls.openedURLs().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked.downloads->runtimeDirectoryURL()));
}

TEST(MenuBarViewActionsTest, CheckForUpdatesIsDisabledUntilTheUpdaterIsReadyAndReturnsBeforeTheCheckRuns)
{
    MenuBarViewFixture f;
    f.isUpdaterReady.set(false);
    auto view = f.makeView();
    for (const MenuBarDisplayMode mode : {MenuBarDisplayMode::minimal, MenuBarDisplayMode::detailed}) {
        f.settings.setMenuBarDisplayMode(mode);
        const auto& menu = mode == MenuBarDisplayMode::minimal ? view->compactMenuContent().moreMenu
                                                               : view->detailedMenuContent().moreMenu;
        const MenuEntry entry = entryTitled(menu, "Check for Updates");
        EXPECT_FALSE(entry.enabled);
        EXPECT_EQ(entry.toolTip, "This build has no update feed configured.") << "the reason Settings shows too";
        view->perform(entry);
    }
    view->checkForUpdates();
    f.executor.runUntilIdle();
    EXPECT_EQ(f.checksStarted, 0);

    f.isUpdaterReady.set(true);
    const MenuEntry entry = entryTitled(view->compactMenuContent().moreMenu, "Check for Updates");
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.toolTip, "");
    view->perform(entry);
    EXPECT_EQ(f.checksStarted, 1);
    EXPECT_EQ(f.checksRun, 0);
    f.executor.runUntilIdle();
    EXPECT_EQ(f.checksRun, 1);
}

TEST(MenuBarViewActionsTest, TheModeSwitchSetsTheOtherModeAndStoresIt)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::minimal);
    const MenuEntry toDetailed = entryTitled(view->compactMenuContent().moreMenu, "Switch to Detailed Menu");
    EXPECT_EQ(toDetailed.symbol, "");
    view->perform(toDetailed);
    EXPECT_EQ(f.settings.menuBarDisplayMode.value(), MenuBarDisplayMode::detailed);
    EXPECT_EQ(f.defaults.stringValue("quilloraMenuBarDisplayMode"), "detailed");

    view->perform(entryTitled(view->detailedMenuContent().moreMenu, "Switch to Compact Menu"));
    EXPECT_EQ(f.settings.menuBarDisplayMode.value(), MenuBarDisplayMode::minimal);
    EXPECT_EQ(f.defaults.stringValue("quilloraMenuBarDisplayMode"), "minimal");
}

TEST(MenuBarViewTest, SelectedModelDisplayName)
{
    const auto option = [](std::string name) { return RuntimeModelOption{.filename = name, .url = "/m/" + name}; };
    struct Case {
        std::optional<std::string> selected;
        std::vector<RuntimeModelOption> installed;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"small.gguf", {option("big.gguf"), option("small.gguf")}, "small"},
        {std::nullopt, {option("first.gguf"), option("second.gguf")}, "first"},
        {"gone.gguf", {option("small.gguf")}, std::nullopt},
        {std::nullopt, {}, std::nullopt},
        {"small.gguf", {}, std::nullopt},
        {"model.v2.gguf", {option("model.v2.gguf")}, "model.v2"},
    };
    for (const Case& c : cases) {
        MenuBarViewFixture f;
        f.selectedModelFilename.set(c.selected);
        f.availableModels.set(c.installed);
        EXPECT_EQ(f.makeView()->selectedModelDisplayName(), c.expected) << c.selected.value_or("(none)");
    }
}

// --- Compact content ----------------------------------------------------------------------

TEST(CompactMenuContentTest, MoreMenuListsSevenEntriesInOrder)
{
    MenuBarViewFixture f;
    f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::minimal);
    const CompactMenuPresentation content = f.makeView()->compactMenuContent();
    EXPECT_EQ(titles(content.moreMenu), (std::vector<std::string>{"Settings", "Models Folder", "Check for Updates", "-",
                                                                  "Switch to Detailed Menu", "-", "Quit Quillora"}));
    std::vector<std::string_view> symbols;
    for (const MenuEntry& entry : content.moreMenu) {
        symbols.push_back(entry.symbol);
    }
    EXPECT_EQ(symbols,
              (std::vector<std::string_view>{"gearshape", "folder", "arrow.down.circle", "", "", "", "power"}));
    EXPECT_EQ(content.moreMenu.back().shortcut, "Ctrl+Q");
    EXPECT_EQ(CompactMenuPresentation::title, "Quillora");
    EXPECT_EQ(CompactMenuPresentation::subtitle, "Menu");
}

TEST(CompactMenuContentTest, StatusCardShowsEachKindAndTheReadyDetailOnlyForTheLocalModel)
{
    // A platform with a system model, so that the on-device engine can be selected (Linux has none).
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install installSystemModel(*systemModel);
    // Not ready: the kind's own word ("FAILED" only for a failure) over the compacted message.
    const auto notReady = [](Kind kind, std::string_view symbol, MenuTint tint, std::string text) {
        return MenuStatusRow{kind, symbol, tint, statusWord(kind), std::nullopt, MenuText{text, 3, text}};
    };
    struct Case {
        const char* name;
        Kind kind;
        SuggestionEngineKind engine;
        bool withModels;
        MenuStatusRow expected;
    };
    const std::vector<Case> cases = {
        {"off", Kind::off, SuggestionEngineKind::llamaOpenSource, true,
         notReady(Kind::off, "power", MenuTint::secondary, "Autocomplete is disabled globally.")},
        {"needs action", Kind::needsAction, SuggestionEngineKind::llamaOpenSource, true,
         notReady(Kind::needsAction, "exclamationmark.triangle.fill", MenuTint::orange,
                  "Grant the missing permissions to enable suggestions.")},
        {"working", Kind::working, SuggestionEngineKind::llamaOpenSource, true,
         notReady(Kind::working, "clock", MenuTint::orange, "Loading tiny.gguf...")},
        {"failed", Kind::failed, SuggestionEngineKind::llamaOpenSource, true,
         notReady(Kind::failed, "xmark.octagon.fill", MenuTint::red, "Model crashed.")},
        {"ready local", Kind::ready, SuggestionEngineKind::llamaOpenSource, true,
         MenuStatusRow{Kind::ready, "checkmark.circle.fill", MenuTint::green, "READY", std::nullopt,
                       MenuText{"tiny", 1, ""}}},
        {"ready hybrid", Kind::ready, SuggestionEngineKind::hybridLocalCloud, true,
         MenuStatusRow{Kind::ready, "checkmark.circle.fill", MenuTint::green, "READY", std::nullopt,
                       MenuText{"tiny", 1, ""}}},
        {"ready on-device", Kind::ready, SuggestionEngineKind::appleIntelligence, true,
         MenuStatusRow{Kind::ready, "checkmark.circle.fill", MenuTint::green, "READY"}},
        {"ready hosted", Kind::ready, SuggestionEngineKind::openAICloud, true,
         MenuStatusRow{Kind::ready, "checkmark.circle.fill", MenuTint::green, "READY"}},
    };
    for (const Case& c : cases) {
        MenuBarViewFixture f;
        f.settings.setSelectedEngine(c.engine);
        if (c.engine == SuggestionEngineKind::openAICloud || c.engine == SuggestionEngineKind::hybridLocalCloud) {
            f.saveKey(CloudSuggestionProvider::openAI);
        }
        f.arrange(c.kind);
        EXPECT_EQ(f.makeView()->compactMenuContent().status, c.expected) << c.name;
    }
}

TEST(CompactMenuContentTest, AutocompleteCurrentAppAndPermissionCards)
{
    struct Case {
        const char* name;
        std::function<void(MenuBarViewFixture&)> arrange;
        MenuAutocompleteCard autocomplete;
        std::optional<MenuCurrentAppCard> currentApp;
        std::optional<Permission> missing;
    };
    const MenuAutocompleteCard on{"sparkles", MenuTint::accent, "Autocomplete", "Tab accepts", true};
    const MenuAutocompleteCard paused{"moon.zzz", MenuTint::secondary, "Paused", "Tab accepts", false};
    const FocusedApplicationIdentity mail{"Mail", "com.apple.mail"};
    const std::vector<Case> cases = {
        {"nothing seen, all granted", [](auto&) {}, on, std::nullopt, std::nullopt},
        {"paused", [](auto& f) { f.settings.setGloballyEnabled(false); }, paused, std::nullopt, std::nullopt},
        {"mail", [&](auto& f) { f.latestExternalApplication.set(mail); }, on,
         MenuCurrentAppCard{mail, "Current app", true}, std::nullopt},
        {"an application whose field takes no suggestions says why",
         [&](auto& f) {
             f.latestExternalApplication.set(mail);
             f.applicationNote.set("Mail: Missing editable target.");
         },
         on, MenuCurrentAppCard{mail, "Current app", true, "Mail: Missing editable target."}, std::nullopt},
        {"terminal",
         [](auto& f) {
             f.latestExternalApplication.set(FocusedApplicationIdentity{"Terminal", "com.apple.Terminal"});
         },
         on, std::nullopt, std::nullopt},
        {"both missing",
         [](auto& f) {
             f.accessibilityGranted.set(false);
             f.inputMonitoringGranted.set(false);
         },
         on, std::nullopt, Permission::accessibility},
        {"input monitoring missing", [](auto& f) { f.inputMonitoringGranted.set(false); }, on, std::nullopt,
         Permission::inputMonitoring},
        {"only screen recording missing", [](auto& f) { f.screenRecordingGranted.set(false); }, on, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        MenuBarViewFixture f;
        c.arrange(f);
        const CompactMenuPresentation content = f.makeView()->compactMenuContent();
        EXPECT_EQ(content.autocomplete, c.autocomplete) << c.name;
        EXPECT_EQ(content.currentApp, c.currentApp) << c.name;
        EXPECT_EQ(content.missingPermission, c.missing) << c.name;
    }
}

TEST(KeyringNoticeTest, BothMenusSayWhyTheHistoryWaitsAndOfferOneActionWhileTheKeyringIsOutOfReach)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    EXPECT_FALSE(view->compactMenuContent().keyring);
    EXPECT_FALSE(view->detailedMenuContent().keyring);
    EXPECT_EQ(std::ranges::count(view->detailedMenuContent().sections, DetailedMenuSection::keyring), 0);

    const struct {
        KeyringProblem problem;
        bool opening;
        std::optional<std::string_view> action;
        bool enabled;
    } cases[] = {
        {KeyringProblem::locked, false, "Unlock Keyring", true},
        {KeyringProblem::missing, false, "Create Keyring", true},
        {KeyringProblem::locked, true, "Waiting for the Keyring", false},
        // Nothing the program could do: no action.
        {KeyringProblem::unreachable, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        f.keyringProblem.set(c.problem);
        f.isOpeningKeyring.set(c.opening);
        const std::optional<KeyringNotice> compact = view->compactMenuContent().keyring;
        const DetailedMenuPresentation detailed = view->detailedMenuContent();
        ASSERT_TRUE(compact);
        EXPECT_EQ(detailed.keyring, compact);
        EXPECT_EQ(compact->problem, c.problem);
        EXPECT_EQ(compact->action, c.action);
        EXPECT_EQ(compact->isActionEnabled, c.enabled);
        EXPECT_NE(compact->detail.find("in memory"), std::string_view::npos) << compact->detail;
        EXPECT_EQ(detailed.sections.end()[-2], DetailedMenuSection::keyring) << "just before the footer";
    }
    view->openKeyring();
    EXPECT_EQ(f.keyringOpenings, 1);

    f.keyringProblem.set(std::nullopt);
    EXPECT_FALSE(view->compactMenuContent().keyring);
}

TEST(CompactMenuContentTest, TheGlobalSwitchWritesTheSettingsStore)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    view->setGloballyEnabled(false);
    EXPECT_EQ(f.defaults.boolValue("quilloraGloballyEnabled"), false);
    EXPECT_FALSE(view->compactMenuContent().autocomplete.isOn);
}

TEST(CurrentApplicationBindingTest, SwitchingAddsAndRemovesARuleNamedAfterTheApplication)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    const FocusedApplicationIdentity mail{"Mail", " com.apple.mail\n"};
    EXPECT_TRUE(view->currentApplicationBinding(mail));

    view->setCurrentApplicationBinding(mail, false);
    EXPECT_EQ(f.settings.disabledAppRules.value(), (std::vector<DisabledApplicationRule>{{"com.apple.mail", "Mail"}}));
    EXPECT_TRUE(f.defaults.value("quilloraDisabledAppRules").has_value());
    EXPECT_FALSE(view->currentApplicationBinding({"Mail", "com.apple.mail"}));

    view->setCurrentApplicationBinding(mail, true);
    EXPECT_TRUE(f.settings.disabledAppRules.value().empty());
    EXPECT_TRUE(view->currentApplicationBinding({"Mail", "com.apple.mail"}));
}

TEST(CurrentApplicationBindingTest, AProfileThatSwitchesOffStaysOffAndABlankIdentifierChangesNothing)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    const FocusedApplicationIdentity notes{"Notes", "com.apple.Notes"};
    f.settings.applicationProfiles.set(std::vector<ApplicationProfileRule>{
        {.bundleIdentifier = notes.bundleIdentifier, .displayName = "Notes", .isAutocompleteEnabled = false}});
    EXPECT_FALSE(view->currentApplicationBinding(notes));
    view->setCurrentApplicationBinding(notes, true);
    EXPECT_FALSE(view->currentApplicationBinding(notes));
    EXPECT_TRUE(f.settings.disabledAppRules.value().empty());

    const FocusedApplicationIdentity blank{"Ghost", "  \t"};
    f.defaults.clearWrites();
    EXPECT_TRUE(view->currentApplicationBinding(blank));
    view->setCurrentApplicationBinding(blank, false);
    EXPECT_TRUE(f.defaults.writes().empty());
    EXPECT_TRUE(view->currentApplicationBinding(blank));
}

// --- Timing card --------------------------------------------------------------------------

TEST(AutocompleteTimingCardTest, StatusRowForKindsAndEngines)
{
    // A platform with a system model, so that the on-device engine can be selected (Linux has none).
    const auto systemModel = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
    const platform::OnDeviceLanguageModel::Install installSystemModel(*systemModel);
    struct Case {
        const char* name;
        Kind kind;
        SuggestionEngineKind engine;
        bool withModels;
        std::optional<std::string_view> heading;
        std::optional<MenuText> detail;
    };
    const std::vector<Case> cases = {
        {"ready local", Kind::ready, SuggestionEngineKind::llamaOpenSource, true, "Loaded", MenuText{"tiny", 1, ""}},
        {"ready hybrid", Kind::ready, SuggestionEngineKind::hybridLocalCloud, true, "Loaded", MenuText{"tiny", 1, ""}},
        {"ready on-device", Kind::ready, SuggestionEngineKind::appleIntelligence, true, std::nullopt, std::nullopt},
        {"ready hosted", Kind::ready, SuggestionEngineKind::anthropicCloud, true, std::nullopt, std::nullopt},
        {"working", Kind::working, SuggestionEngineKind::llamaOpenSource, true, std::nullopt,
         MenuText{"Loading tiny.gguf...", 3, "Loading tiny.gguf..."}},
        {"off", Kind::off, SuggestionEngineKind::llamaOpenSource, true, std::nullopt,
         MenuText{"Autocomplete is disabled globally.", 3, "Autocomplete is disabled globally."}},
    };
    for (const Case& c : cases) {
        MenuBarViewFixture f;
        f.settings.setSelectedEngine(c.engine);
        f.saveKey(CloudSuggestionProvider::anthropic);
        f.saveKey(CloudSuggestionProvider::openAI);
        f.arrange(c.kind);
        const MenuStatusRow row = f.makeView()->autocompleteTimingCard().status;
        EXPECT_EQ(row.title, statusWord(c.kind)) << c.name;
        EXPECT_EQ(row.kind, c.kind) << c.name;
        EXPECT_EQ(row.detailHeading, c.heading) << c.name;
        EXPECT_EQ(row.detail, c.detail) << c.name;
    }
}

TEST(AutocompleteTimingCardTest, SummaryLineOnlyWithTimings)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    EXPECT_EQ(view->autocompleteTimingCard().summary, std::nullopt);

    f.diagnostics.set(SuggestionPipelineDiagnostics{.staleResultDropCount = 2, .hybridRefinementDropCount = 1});
    EXPECT_EQ(view->autocompleteTimingCard().summary, std::nullopt);

    f.diagnostics.set(SuggestionPipelineDiagnostics{.focusRefreshMilliseconds = 3,
                                                    .generationMilliseconds = 120,
                                                    .debounceMilliseconds = 15,
                                                    .staleResultDropCount = 1});
    EXPECT_EQ(view->autocompleteTimingCard().summary, "debounce 15ms · AX 3ms · gen 120ms · dropped 1");
    EXPECT_EQ(AutocompleteTimingCard::summaryMaximumLines, 2);
    EXPECT_EQ(AutocompleteTimingCard::summaryAccessibleName, "Autocomplete timing");
}

// --- Detailed content ---------------------------------------------------------------------

TEST(DetailedMenuContentTest, SectionsCardsAndFooterFollowTheServices)
{
    using Section = DetailedMenuSection;
    struct Case {
        const char* name;
        std::function<void(MenuBarViewFixture&)> arrange;
        std::vector<Section> sections;
        MenuBarStatusBadge badge;
        std::string_view autocompleteDetail;
        std::vector<MenuPermissionRowPresentation> permissions;
        bool notice;
    };
    const MenuBarStatusBadge ready{"READY", MenuBarStatusColorRole::green};
    const MenuBarStatusBadge off{"OFF", MenuBarStatusColorRole::secondary};
    const MenuBarStatusBadge setUp{"SET UP", MenuBarStatusColorRole::orange};
    const std::vector<Section> plain = {Section::header, Section::autocomplete, Section::timing, Section::switches,
                                        Section::footer};
    const std::vector<Case> cases = {
        {"ready, nothing seen", [](auto&) {}, plain, ready, "Tab accepts suggestions.", {}, false},
        {"paused",
         [](auto& f) { f.settings.setGloballyEnabled(false); },
         plain,
         off,
         "No text will be read or inserted.",
         {},
         false},
        {"current app and missing accessibility",
         [](auto& f) {
             f.latestExternalApplication.set(FocusedApplicationIdentity{"Mail", "com.apple.mail"});
             f.accessibilityGranted.set(false);
         },
         {Section::header, Section::autocomplete, Section::timing, Section::currentApp, Section::switches,
          Section::permissions, Section::footer},
         setUp,
         "Tab accepts suggestions.",
         {{Permission::accessibility, "Accessibility", false}, {Permission::inputMonitoring, "Keyboard access", true}},
         false},
        {"terminal, screen aware without screen recording",
         [](auto& f) {
             f.latestExternalApplication.set(FocusedApplicationIdentity{"kitty", "net.kovidgoyal.kitty"});
             f.settings.setScreenContextEnabled(true);
         },
         plain,
         ready,
         "Tab accepts suggestions.",
         {},
         true},
        {"screen aware with screen recording",
         [](auto& f) {
             f.settings.setScreenContextEnabled(true);
             f.screenRecordingGranted.set(true);
         },
         plain,
         ready,
         "Tab accepts suggestions.",
         {},
         false},
    };
    for (const Case& c : cases) {
        MenuBarViewFixture f;
        f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
        c.arrange(f);
        const DetailedMenuPresentation content = f.makeView()->detailedMenuContent();
        EXPECT_EQ(content.sections, c.sections) << c.name;
        EXPECT_EQ(content.badge, c.badge) << c.name;
        EXPECT_EQ(content.autocomplete.detail, c.autocompleteDetail) << c.name;
        EXPECT_EQ(content.permissions, c.permissions) << c.name;
        EXPECT_EQ(content.showsScreenContextNotice, c.notice) << c.name;
        EXPECT_EQ(content.switches[3].detail,
                  c.notice ? "Off until screen access is allowed" : "Optional visible context")
            << c.name;
        if (content.currentApp) {
            EXPECT_EQ(content.currentApp->caption, "Current app profile");
        }
        EXPECT_EQ(titles(content.moreMenu), (std::vector<std::string>{"Models Folder", "Check for Updates", "-",
                                                                      "Switch to Compact Menu", "-", "Quit Quillora"}))
            << c.name;
    }
}

TEST(DetailedMenuContentTest, SixSwitchesInOrder)
{
    MenuBarViewFixture f;
    std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> rows;
    for (const MenuToggleRowPresentation& row : f.makeView()->detailedMenuContent().switches) {
        rows.emplace_back(row.title, row.detail, row.symbol);
    }
    EXPECT_EQ(rows, (decltype(rows){
                        {"Low Power", "Slower wake, lower battery impact", "leaf"},
                        {"Ultra Light", "Smallest runtime buffers", "gauge.with.dots.needle.0percent"},
                        {"Clipboard", "Optional local clipboard context", "doc.on.clipboard"},
                        {"Screen Aware", "Optional visible context", "rectangle.on.rectangle"},
                        {"Caret Indicator", "Small Quillora marker near fields", "cursorarrow.motionlines"},
                        {"Accept Hint", "Shows the inline key hint capsule", "keyboard"},
                    }));
}

TEST(DetailedMenuContentTest, EachSwitchWritesItsKey)
{
    struct Case {
        MenuToggle toggle;
        const char* key;
    };
    const std::vector<Case> cases = {
        {MenuToggle::lowPower, "quilloraLowPowerModeEnabled"},
        {MenuToggle::ultraLight, "quilloraUltraLightModeEnabled"},
        {MenuToggle::clipboard, "quilloraClipboardContextEnabled"},
        {MenuToggle::screenAware, "quilloraScreenContextEnabled"},
        {MenuToggle::acceptHint, "quilloraShowSuggestionHint"},
    };
    for (const Case& c : cases) {
        MenuBarViewFixture f;
        auto view = f.makeView();
        const bool flipped = !view->toggleValue(c.toggle);
        view->setToggle(c.toggle, flipped);
        EXPECT_EQ(f.defaults.boolValue(c.key), flipped) << c.key;
        EXPECT_EQ(view->toggleValue(c.toggle), flipped) << c.key;
    }
}

TEST(DetailedMenuContentTest, CaretIndicatorStoresItsModeAndAnEqualValueWritesNothing)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    const bool shown = view->toggleValue(MenuToggle::caretIndicator);
    f.defaults.clearWrites();
    view->setToggle(MenuToggle::caretIndicator, shown);
    EXPECT_TRUE(f.defaults.writes().empty());

    for (const bool value : {!shown, shown}) {
        view->setToggle(MenuToggle::caretIndicator, value);
        EXPECT_EQ(f.settings.showIndicator.value(), value);
        EXPECT_EQ(f.defaults.stringValue("quilloraSelectedIndicatorMode"), value ? "fieldEdgeIcon" : "hidden");
        EXPECT_EQ(f.defaults.boolValue("quilloraShowCaretIndicator"), value);
    }
}

TEST(DetailedMenuContentTest, LowPowerOffWhileTheAutomaticModeHoldsItOnEndsTheAutomaticMode)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    f.settings.setAutomaticLowPowerModeEnabled(true);
    f.settings.setAutomaticLowPowerModeActive(true);
    ASSERT_TRUE(view->toggleValue(MenuToggle::lowPower));
    view->setToggle(MenuToggle::lowPower, false);
    EXPECT_FALSE(view->toggleValue(MenuToggle::lowPower));
    EXPECT_EQ(f.defaults.boolValue("quilloraAutomaticLowPowerModeEnabled"), false);
    EXPECT_EQ(f.defaults.boolValue("quilloraLowPowerModeEnabled"), false);
}

// --- Refresh ------------------------------------------------------------------------------

TEST(MenuBarViewTest, PublishesOfOneTurnRefreshOnceOnTheNextTurn)
{
    MenuBarViewFixture f;
    auto view = f.makeView();
    int refreshes = 0;
    view->setOnRefresh([&] { ++refreshes; });
    for (int64_t i = 0; i < 100; ++i) {
        f.diagnostics.set(SuggestionPipelineDiagnostics{.generationMilliseconds = i});
    }
    f.screenRecordingGranted.set(true);
    f.isUpdaterReady.set(false);
    f.selectedModelFilename.set(std::nullopt);
    f.latestExternalApplication.set(FocusedApplicationIdentity{"Mail", "com.apple.mail"});
    EXPECT_EQ(refreshes, 0);
    f.executor.runUntilIdle();
    EXPECT_EQ(refreshes, 1);

    f.settings.setShowSuggestionHint(!f.settings.showSuggestionHint.value());
    f.executor.runUntilIdle();
    EXPECT_EQ(refreshes, 2);
}

}  // namespace
}  // namespace quillora::testing
