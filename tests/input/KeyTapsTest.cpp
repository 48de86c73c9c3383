// The input monitor and the acceptance tap together on the simulated desktop, in both
// creation orders: the tap created later sees a key first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/KeyDownDeliveryScope.h"
#include "platform/KeyCodes.h"
#include "support/KeyTapsFixture.h"

namespace quillora {
namespace {

using ::testing::ElementsAre;
using testing::KeyTapReport;
using testing::KeyTapsFixture;
using Creation = KeyTapsFixture::Creation;

struct Order {
    const char* description;
    Creation creation;
    // The report of the tap that sees a key first, and of the other.
    bool monitorFirst;
};

const std::vector<Order> orders{
    {"monitor created first", Creation::monitorThenAcceptance, false},
    {"acceptance tap created first", Creation::acceptanceThenMonitor, true},
};

TEST(KeyTapsTest, BothTapsReportATypedKeyWithItsSerialBeforeTheFieldGetsIt)
{
    for (const Order& order : orders) {
        SCOPED_TRACE(order.description);
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.startBoth(order.creation);

        fixture.type("a");
        EXPECT_EQ(currentKeyDownSerial(), std::nullopt);
        fixture.type("a");

        const std::string monitor = "monitor.onEvent textMutation";
        const std::string accept = "accept.handlePassThroughKey insert \"a\"";
        const std::string& first = order.monitorFirst ? monitor : accept;
        const std::string& second = order.monitorFirst ? accept : monitor;
        EXPECT_THAT(fixture.calls(), ElementsAre(first, second, first, second));
        const std::vector<KeyTapReport>& reports = *fixture.reports;
        ASSERT_EQ(reports.size(), 4U);
        ASSERT_TRUE(reports[0].keyDownSerial.has_value());
        ASSERT_TRUE(reports[2].keyDownSerial.has_value());
        EXPECT_EQ(reports[1].keyDownSerial, reports[0].keyDownSerial);
        EXPECT_EQ(reports[3].keyDownSerial, reports[2].keyDownSerial);
        EXPECT_NE(reports[2].keyDownSerial, reports[0].keyDownSerial);
        EXPECT_EQ(currentKeyDownSerial(), std::nullopt);
        EXPECT_EQ(fixture.fieldText(), "aa");
    }
}

TEST(KeyTapsTest, AnAcceptShortcutSwallowedByTheFirstTapReachesNeitherTheOtherNorTheField)
{
    for (const Order& order : orders) {
        SCOPED_TRACE(order.description);
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.coordinator->acceptable = true;
        fixture.consumes = [](const CapturedInputEvent& event) {
            return event.kind == CapturedInputEvent::Kind::acceptance;
        };
        fixture.startBoth(order.creation);

        fixture.press(keyCode::tab);

        if (order.monitorFirst) {
            EXPECT_THAT(fixture.calls(), ElementsAre("monitor.onEvent acceptance"));
        } else {
            EXPECT_THAT(fixture.calls(), ElementsAre("accept.canAcceptSuggestion", "accept.handleAcceptKey word"));
        }
        EXPECT_EQ(fixture.keyDownsDelivered(), 0U);
        EXPECT_EQ(fixture.fieldText(), "");
    }
}

TEST(KeyTapsTest, TheProgramsTaggedKeysReachOnlyTheSuppressedReport)
{
    for (const Order& order : orders) {
        SCOPED_TRACE(order.description);
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.coordinator->acceptable = true;
        fixture.startBoth(order.creation);

        fixture.post("\t");
        fixture.post("b");

        EXPECT_THAT(fixture.calls(), ElementsAre("monitor.suppressed", "monitor.suppressed"));
        EXPECT_EQ(fixture.fieldText(), "\tb");
    }
}

TEST(KeyTapsTest, DeliveryScopesNestAndRestore)
{
    foundation::VirtualTimeExecutor executor;
    EXPECT_EQ(currentKeyDownSerial(), std::nullopt);
    {
        const KeyDownDeliveryScope outer(7);
        EXPECT_EQ(currentKeyDownSerial(), 7U);
        {
            const KeyDownDeliveryScope inner(9);
            EXPECT_EQ(currentKeyDownSerial(), 9U);
        }
        EXPECT_EQ(currentKeyDownSerial(), 7U);
    }
    EXPECT_EQ(currentKeyDownSerial(), std::nullopt);
}

}  // namespace
}  // namespace quillora
