#include "platform/ClickThroughPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/ScriptedTextMeasurer.h"

namespace quillora::platform {
namespace {

// Content as wide as its text in the system font of 10 points, 12 points high.
struct TextContent final : PanelContent {
    explicit TextContent(std::string text) : text(std::move(text)) {}
    foundation::Size idealSize(TextMeasurer& measurer) const override
    {
        return {measurer.width(text, Font::system(10)), 12};
    }
    std::string text;
};

TEST(InMemoryClickThroughPanelsTest, RecordsEveryCallAndOutlivesThePanel)
{
    using Call = InMemoryClickThroughPanels::Call;
    ScriptedTextMeasurer measurer;
    InMemoryClickThroughPanels panels(measurer);
    std::unique_ptr<ClickThroughPanel> panel = panels.makePanel(ClickThroughPanels::indicatorPanelLevel, "indicator");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->frame(), (foundation::Rect{0, 0, 10, 10}));
    EXPECT_EQ(panel->fittingSize(), (foundation::Size{0, 0}));

    panel->setContent(std::make_shared<TextContent>("abcd"));
    EXPECT_EQ(panel->fittingSize(), (foundation::Size{20, 12}));
    panel->setFrame({5, 6, 20, 12}, true);
    panel->orderFrontRegardless();
    EXPECT_TRUE(panel->isVisible());
    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
    panel.reset();

    ASSERT_EQ(panels.panels().size(), 1U);
    const InMemoryClickThroughPanels::Record& record = *panels.panels()[0];
    EXPECT_EQ(record.level, 25);
    EXPECT_FALSE(record.exists);
    EXPECT_EQ(record.frame, (foundation::Rect{5, 6, 20, 12}));
    EXPECT_EQ(record.calls, (std::vector<Call>{{Call::Kind::setContent},
                                               {Call::Kind::setFrame, {5, 6, 20, 12}, true},
                                               {Call::Kind::orderFrontRegardless},
                                               {Call::Kind::orderOut}}));
}

}  // namespace
}  // namespace quillora::platform
