#include "core/FocusedInputContext.h"
#include "core/SuggestionInsertionPlan.h"
#include "input/InputMonitor.h"
#include "input/InputSuppressionController.h"
#include "input/SuggestionAcceptanceController.h"
#include "input/SuggestionInserter.h"
#include "platform/KeyCodes.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11EventTaps.h"
#include "platform/linux/XTestSyntheticEvents.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "platform/sim/SimulatedAccessibility.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/QtApplicationForTests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillora {
namespace {

using testing::TestField;
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;
using testing::XTestKeyboard;

QUILLORA_DESKTOP_SUITE(X11KeyboardInsertionTest, "--no-a11y");

// A coordinator that can always accept and hands each accept to the inserter with its plan.
class AcceptingCoordinator final : public AcceptanceTapCoordinating {
public:
    explicit AcceptingCoordinator(SuggestionInserter& inserter) : inserter_(inserter) {}

    bool canAcceptSuggestion() override { return true; }
    bool handleAcceptKey(ShortcutType shortcut) override
    {
        accepts.push_back(shortcut);
        return inserter_.insert(plan, FocusedInputContext{});
    }
    void holdForScreenshotShortcut() override {}
    void handlePassThroughKey(const KeystrokeEditAction&) override {}

    SuggestionInsertionPlan plan;
    std::vector<ShortcutType> accepts;

private:
    SuggestionInserter& inserter_;
};

// The program's keyboard path on the real X11 taps: the input monitor and the acceptance tap
// over the X11 taps, the inserter posting through XTest and pasting through the Qt clipboard.
struct Fixture {
    Fixture()
    {
        monitor->shouldProcessEvent = [] { return true; };
        monitor->onEvent = [this](const CapturedInputEvent& event) {
            userKeys.push_back(event.characters);
            return false;
        };
        monitor->onSuppressedSyntheticInput = [this] { ++suppressedKeys; };
        monitor->start();
        acceptance->suggestionCoordinator = coordinator;
        acceptance->start();
    }
    ~Fixture()
    {
        acceptance->stop();
        monitor->stop();
    }

    platform::GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    platform::X11EventTaps taps{executor};
    platform::XTestSyntheticEvents events{executor, taps};
    platform::QtPasteboard pasteboard;
    platform::ScriptedTextMeasurer measurer;
    platform::SimulatedDesktop desktop{measurer};
    platform::SimulatedAccessibility accessibility{desktop};
    std::shared_ptr<InputSuppressionController> suppression = std::make_shared<InputSuppressionController>();
    std::shared_ptr<SuggestionInserter> inserter =
        SuggestionInserter::create(accessibility, events, pasteboard, suppression, nullptr);
    std::shared_ptr<InputMonitor> monitor = InputMonitor::create(
        taps, [] { return true; }, suppression);
    std::shared_ptr<SuggestionAcceptanceController> acceptance = SuggestionAcceptanceController::create(taps);
    std::shared_ptr<AcceptingCoordinator> coordinator = std::make_shared<AcceptingCoordinator>(*inserter);
    std::vector<std::string> userKeys;
    int suppressedKeys = 0;
};

class X11KeyboardInsertionTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureX11QtApplication(); }
};

TEST_F(X11KeyboardInsertionTest, AHeldAcceptKeyTypesOrPastesTheSuggestionInItsPlace)
{
    Fixture fixture;
    TestFieldOptions options;
    options.qtAccessibility = false;
    auto field = TestField::start(TestFieldToolkit::qt, options);
    field->send("set single The quick");
    field->send("focus single");
    ASSERT_TRUE(field->waitFor([&] { return field->focused() == "single" && field->text("single") == "The quick"; }));
    ASSERT_TRUE(fixture.taps.holdKeyChords({{keyCode::tab, 0}}).empty());
    XTestKeyboard keyboard;

    fixture.coordinator->plan = {.text = " fox", .fallback = SuggestionInsertionPlan::KeyboardEvents{}};
    keyboard.type("\t");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "The quick fox"; }))
        << field->text("single").value_or("(none)");
    ASSERT_TRUE(waitUntil([&] { return fixture.suppressedKeys == 1; }));
    EXPECT_EQ(fixture.coordinator->accepts, std::vector{ShortcutType::word});
    EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
    EXPECT_TRUE(fixture.userKeys.empty()) << "the swallowed Tab and the posted keys are not the user's";
    keyboard.type("s");
    ASSERT_TRUE(waitUntil([&] { return !fixture.userKeys.empty(); }));
    EXPECT_EQ(fixture.userKeys, std::vector<std::string>{"s"});
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "The quick foxs"; }));

    // A paste puts the user's clipboard back once the field has read it.
    ASSERT_TRUE(fixture.pasteboard.clearContents());
    ASSERT_TRUE(fixture.pasteboard.setString("earlier", platform::Pasteboard::plainTextType));
    fixture.coordinator->plan = {.text = " brown", .fallback = SuggestionInsertionPlan::Paste{}};
    keyboard.type("\t");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "The quick foxs brown"; }))
        << field->text("single").value_or("(none)");
    EXPECT_TRUE(waitUntil([&] { return fixture.pasteboard.plainText() == "earlier"; }));
    EXPECT_EQ(fixture.coordinator->accepts.size(), 2U);
    keyboard.press("Control_L");
    keyboard.type("v");
    keyboard.release("Control_L");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "The quick foxs brownearlier"; }))
        << field->text("single").value_or("(none)");
    field->sync();
    EXPECT_EQ(fixture.suppressedKeys, 2);
    EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
}

}  // namespace
}  // namespace quillora
