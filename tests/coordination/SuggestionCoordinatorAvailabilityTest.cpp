#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coordination/SuggestionCoordinator.h"
#include "support/CoordinatorFixture.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::CoordinatorFixture;

FocusSnapshot applicationSnapshot(std::string name, std::optional<std::string> bundleIdentifier,
                                  FocusCapability capability = FocusCapability::supported(), bool withField = true)
{
    FocusSnapshot snapshot{.applicationName = std::move(name),
                           .bundleIdentifier = std::move(bundleIdentifier),
                           .capability = std::move(capability)};
    if (withField) {
        snapshot.context = testing::fieldSnapshot("Hello there");
    }
    return snapshot;
}

// With and without the three optional services (runtime provider, statistics, history).
class SuggestionCoordinatorAvailabilityTest : public ::testing::TestWithParam<bool> {
protected:
    static CoordinatorFixture::Options options(bool minimal)
    {
        CoordinatorFixture::Options options = CoordinatorFixture::servicesOptions(!minimal);
        options.settings.isClipboardContextEnabled = true;
        return options;
    }

    CoordinatorFixture fixture{options(GetParam())};
    SuggestionCoordinator& coordinator = *fixture;
};

INSTANTIATE_TEST_SUITE_P(ServiceSets, SuggestionCoordinatorAvailabilityTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutOptionalServices" : "AllServices"; });

TEST_P(SuggestionCoordinatorAvailabilityTest, GateGivesTheFirstFailingTestsSentence)
{
    struct Case {
        const char* name;
        bool globallyEnabled;
        std::set<std::string> disabled;
        std::set<std::string> enabled;
        bool inputMonitoring;
        FocusSnapshot snapshot;
        std::optional<std::string> reason;
    };
    const FocusCapability unsupported = FocusCapability::unsupported("No focused text input.");
    const std::vector<Case> cases{
        {"switch off in an unsupported field",
         false,
         {},
         {},
         true,
         applicationSnapshot("Notes", "com.apple.Notes", unsupported),
         "Quillora is turned off."},
        {"disabled and enabled at once",
         true,
         {"com.apple.Notes"},
         {"com.apple.Notes"},
         true,
         applicationSnapshot("Notes", "com.apple.Notes"),
         "Quillora is disabled in Notes."},
        {"wildcard covers an application under it",
         true,
         {"com.example.*"},
         {},
         true,
         applicationSnapshot("Example", "com.example.app"),
         "Quillora is disabled in Example."},
        {"wildcard leaves its own prefix alone",
         true,
         {"com.example.*"},
         {},
         true,
         applicationSnapshot("Example", "com.example"),
         std::nullopt},
        {"terminal without Input Monitoring",
         true,
         {},
         {},
         false,
         applicationSnapshot("Terminal", "com.apple.Terminal"),
         "Quillora is not available in terminal apps."},
        {"no bundle identifier goes to the permission test",
         true,
         {"com.example.*"},
         {},
         false,
         applicationSnapshot("Unknown", std::nullopt),
         "Keyboard access is required before Quillora can react to typing."},
        {"no bundle identifier goes to the capability test",
         true,
         {"com.example.*"},
         {},
         true,
         applicationSnapshot("Unknown", std::nullopt, FocusCapability::blocked("Secure text input is active.")),
         "Secure text input is active."},
        {"unsupported capability",
         true,
         {},
         {},
         true,
         applicationSnapshot("Notes", "com.apple.Notes", unsupported),
         "No focused text input."},
        {"supported capability without a focused input",
         true,
         {},
         {},
         true,
         applicationSnapshot("Notes", "com.apple.Notes", FocusCapability::supported(), false),
         std::nullopt},
    };
    for (const Case& test : cases) {
        SuggestionSettingsSnapshot settings = coordinator.settingsInEffect();
        settings.isGloballyEnabled = test.globallyEnabled;
        settings.disabledAppBundleIdentifiers = test.disabled;
        settings.enabledAppBundleIdentifiers = test.enabled;
        fixture.settings->set(settings);
        fixture.permissions->setInputMonitoringGranted(test.inputMonitoring);
        EXPECT_EQ(coordinator.availabilityBlockReason(test.snapshot), test.reason) << test.name;
    }
}

TEST_P(SuggestionCoordinatorAvailabilityTest, ScreenContextNeedsEverySwitchAndNeverASecureField)
{
    struct Case {
        const char* name;
        void (*change)(SuggestionSettingsSnapshot&, FocusSnapshot&, bool& screenRecording, bool& inputMonitoring);
        bool eligible;
    };
    const std::vector<Case> cases{
        {"every switch on", [](auto&, auto&, bool&, bool&) {}, true},
        {"secure field", [](auto&, FocusSnapshot& snapshot, bool&, bool&) { snapshot.context->isSecure = true; },
         false},
        {"screen context off",
         [](SuggestionSettingsSnapshot& settings, auto&, bool&, bool&) { settings.isScreenContextEnabled = false; },
         false},
        {"ultra-light mode",
         [](SuggestionSettingsSnapshot& settings, auto&, bool&, bool&) { settings.isUltraLightModeEnabled = true; },
         false},
        {"no Screen Recording", [](auto&, auto&, bool& screenRecording, bool&) { screenRecording = false; }, false},
        {"switch off",
         [](SuggestionSettingsSnapshot& settings, auto&, bool&, bool&) { settings.isGloballyEnabled = false; }, false},
        {"disabled application",
         [](SuggestionSettingsSnapshot& settings, auto&, bool&, bool&) {
             settings.disabledAppBundleIdentifiers = {"com.apple.Notes"};
         },
         false},
        {"terminal", [](auto&, FocusSnapshot& snapshot, bool&, bool&) { snapshot.bundleIdentifier = "io.alacritty"; },
         false},
        {"no Input Monitoring", [](auto&, auto&, bool&, bool& inputMonitoring) { inputMonitoring = false; }, false},
        {"blocked capability is not tested",
         [](auto&, FocusSnapshot& snapshot, bool&, bool&) { snapshot.capability = FocusCapability::blocked("Busy."); },
         true},
    };
    for (const Case& test : cases) {
        SuggestionSettingsSnapshot settings;
        settings.isScreenContextEnabled = true;
        FocusSnapshot snapshot = applicationSnapshot("Notes", "com.apple.Notes");
        bool screenRecording = true;
        bool inputMonitoring = true;
        test.change(settings, snapshot, screenRecording, inputMonitoring);
        fixture.settings->set(settings);
        fixture.permissions->setScreenRecordingGranted(screenRecording);
        fixture.permissions->setInputMonitoringGranted(inputMonitoring);
        EXPECT_EQ(coordinator.isScreenContextEligible(snapshot), test.eligible) << test.name;
    }
}

TEST_P(SuggestionCoordinatorAvailabilityTest, FrozenClipboardTextServesRequestsWithinTwoSeconds)
{
    const FocusedInputContext context = testing::fieldContext("Notes about the launch");
    fixture.clipboard->copy("Launch checklist for Friday");
    auto clipboardText = [&] {
        return coordinator.frozenSideContextTexts(context, fixture.executor.now()).clipboardContext;
    };

    EXPECT_EQ(clipboardText(), "Launch checklist for Friday");
    fixture.clipboard->copy("Something else entirely");
    fixture.executor.advance(1.9);
    EXPECT_EQ(clipboardText(), "Launch checklist for Friday");
    fixture.executor.advance(2.1);
    EXPECT_EQ(clipboardText(), "Something else entirely");

    // The filter was asked once per gathering, after the provider's text and change count.
    ASSERT_EQ(fixture.relevanceFilter->questions.size(), 2U);
    EXPECT_EQ(fixture.relevanceFilter->questions[1].clipboardContext, "Something else entirely");
    EXPECT_EQ(fixture.relevanceFilter->questions[1].changeCount, fixture.clipboard->count);
    EXPECT_EQ(fixture.relevanceFilter->questions[1].precedingText, "Notes about the launch");
    EXPECT_EQ(fixture.journal->withPrefix("clipboard.").size() + fixture.journal->withPrefix("relevance.").size(), 6U);
    const std::vector<std::string>& order = fixture.journal->entries();
    const auto position = [&](const std::string& entry) {
        return std::find(order.rbegin(), order.rend(), entry) - order.rbegin();
    };
    EXPECT_GT(position("clipboard.currentContext"), position("clipboard.changeCount"));
    EXPECT_GT(position("clipboard.changeCount"), position("relevance.relevantContext"));

    // A relevance filter that finds nothing leaves no clipboard text.
    fixture.relevanceFilter->decide = [](const std::optional<std::string>&) { return std::nullopt; };
    fixture.executor.advance(2.1);
    EXPECT_EQ(clipboardText(), std::nullopt);
}

TEST_P(SuggestionCoordinatorAvailabilityTest, FrozenClipboardTextIsTrimmedSanitisedAndNeedsALetterOrDigit)
{
    const FocusedInputContext context = testing::fieldContext("Notes about the launch");
    struct Case {
        std::optional<std::string> pasteboard;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"  !!! ... ??? \n", std::nullopt},
        {" \n\t ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"\n  Ship   it\ttoday  \n", "Ship it today"},
    };
    for (const Case& test : cases) {
        fixture.clipboard->copy(test.pasteboard);
        fixture.executor.advance(2.1);
        EXPECT_EQ(coordinator.frozenSideContextTexts(context, fixture.executor.now()).clipboardContext, test.expected)
            << test.pasteboard.value_or("<none>");
    }
}

TEST(SuggestionCoordinatorFrozenSideContextTest, SwitchingTheWritingHistoryOnRebuildsAtOnce)
{
    CoordinatorFixture::Options options;
    options.settings.isClipboardContextEnabled = true;
    options.settings.isScreenContextEnabled = true;
    CoordinatorFixture fixture(options);
    const FocusedInputContext context = testing::fieldContext("Notes about the launch");
    fixture.clipboard->copy("First copy");
    fixture.visualContext->fieldExcerpt = "Window text";
    const auto first = fixture->frozenSideContextTexts(context, fixture.executor.now());
    EXPECT_EQ(first.clipboardContext, "First copy");
    EXPECT_EQ(first.visualContextSummary, "Window text");
    EXPECT_FALSE(first.reused);

    fixture.clipboard->copy("Second copy");
    fixture.history->enabled = true;
    const auto second = fixture->frozenSideContextTexts(context, fixture.executor.now());
    EXPECT_FALSE(second.reused);
    EXPECT_EQ(second.clipboardContext, "Second copy");
    ASSERT_TRUE(fixture->frozenSideContext().has_value());
    EXPECT_TRUE(fixture->frozenSideContext()->historyEnabled);
}

// The first word of the suggestion " quick reply" accepted and shown by the field: " quick" is
// in the field, " reply" remains and the anchor is held. The field now reports its caret away
// from where the typed width puts it, and a font size of its own.
struct HeldAnchorScene {
    explicit HeldAnchorScene(CoordinatorFixture& fixture) : fixture(fixture)
    {
        fixture.field->input().observedCharWidth = 8;
        fixture.publishField();
        fixture.presentSuggestion(" quick reply");
        fixture.inserter->writeDelay = 0;
        EXPECT_TRUE(fixture->handleAcceptKey(ShortcutType::word));
        fixture.field->input().caretRect.x = 170;
        fixture.field->input().axFontPointSize = 13;
        fixture.publishField();
        fixture.executor.runAll();
        EXPECT_TRUE(fixture->holdsAnchor());
    }

    CoordinatorFixture& fixture;
};

TEST_P(SuggestionCoordinatorAvailabilityTest, HeldAnchorShowsTheRestAtTheBaseCaretMovedByTheTypedWidth)
{
    HeldAnchorScene scene(fixture);
    const foundation::WallTime start = fixture.executor.now();
    const FocusedInputContext live = fixture.liveContext();
    const size_t shows = fixture.overlay->shows.size();

    EXPECT_TRUE(coordinator.holdAnchorFor(live));
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::ready(" reply", 0.04));
    EXPECT_EQ(coordinator.latestAcceptanceAction.value(), "Held anchor without regenerating.");
    EXPECT_EQ(coordinator.latestSuggestionPreview.value(), " reply");
    EXPECT_EQ(coordinator.latestAcceptedCharacterCount.value(), 6);
    ASSERT_EQ(fixture.overlay->shows.size(), shows + 1);
    const auto& shown = fixture.overlay->shows.back();
    EXPECT_EQ(shown.text, " reply");
    EXPECT_EQ(shown.geometry.caretRect.x, 100 + 6 * 8);
    EXPECT_TRUE(shown.geometry.showsAcceptanceHint);
    EXPECT_FALSE(shown.geometry.isRightToLeft);
    EXPECT_EQ(shown.geometry.axFontPointSize, 13);
    // The rest was on the screen already, at the caret the field reported.
    EXPECT_EQ(coordinator.latestOverlayMessage.value(), "Updated ghost text layout for the latest input bounds.");
    EXPECT_EQ(coordinator.acceptKeyOwnershipEnd(), start + 0.45);
    EXPECT_EQ(coordinator.latestPipelineDiagnostics.value().overlayUpdateMilliseconds, 0);
    EXPECT_TRUE(coordinator.holdsAnchor());

    // One more typed character: the field is no longer where the acceptance left it.
    fixture.field->type(" ");
    EXPECT_FALSE(coordinator.holdAnchorFor(fixture.liveContext()));
    EXPECT_FALSE(coordinator.holdsAnchor());
    EXPECT_EQ(fixture.overlay->shows.size(), shows + 1);
}

TEST_P(SuggestionCoordinatorAvailabilityTest, HeldAnchorWithoutAFocusedFieldStillHoldsWithoutPresenting)
{
    HeldAnchorScene scene(fixture);
    const FocusedInputContext predicted = fixture.liveContext();
    const size_t shows = fixture.overlay->shows.size();
    fixture.focus->publish(FocusSnapshot{.applicationName = "Notes", .bundleIdentifier = "com.apple.Notes"});
    ASSERT_FALSE(fixture.focusProvider()->snapshot().context);

    EXPECT_TRUE(coordinator.holdAnchorFor(predicted));
    EXPECT_EQ(coordinator.state.value(), SuggestionDebugState::ready(" reply", 0.04));
    EXPECT_EQ(fixture.overlay->shows.size(), shows);
}

TEST_P(SuggestionCoordinatorAvailabilityTest, NoHeldAnchorWithoutAHoldOrASession)
{
    struct Case {
        const char* name;
        std::function<void(CoordinatorFixture&)> arrange;
    };
    const std::vector<Case> cases{
        // The suggestion is shown for the field as it is, but nothing of it was accepted.
        {"hold not set",
         [](CoordinatorFixture& fixture) {
             fixture.presentSuggestion(" quick reply");
             ASSERT_TRUE(fixture->interaction().activeSession);
             ASSERT_FALSE(fixture->holdsAnchor());
         }},
        {"no session",
         [](CoordinatorFixture& fixture) {
             HeldAnchorScene scene(fixture);
             fixture->clearActiveSession(false);
             ASSERT_TRUE(fixture->holdsAnchor());
         }},
    };
    for (const Case& test : cases) {
        CoordinatorFixture local;
        test.arrange(local);
        const bool holdBefore = local->holdsAnchor();
        const size_t shows = local.overlay->shows.size();
        EXPECT_FALSE(local->holdAnchorFor(local.liveContext())) << test.name;
        EXPECT_EQ(local->holdsAnchor(), holdBefore) << test.name;
        EXPECT_EQ(local.overlay->shows.size(), shows) << test.name;
    }
}

}  // namespace
}  // namespace quillora
