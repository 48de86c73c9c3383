#include "menubar/MenuBarStatusLabelView.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/MenuBarServicesFixture.h"

namespace quillora {

void PrintTo(const MenuBarStatusLabelContent& content, std::ostream* out)
{
    *out << toRawValue(content.mode);
    if (content.badge) {
        *out << " " << content.badge->word << " in " << static_cast<int>(content.badge->color);
    }
    *out << " \"" << content.tooltip << "\"";
}

namespace testing {
namespace {

using Kind = MenuBarStatusKind;
using Content = MenuBarStatusLabelContent;

TEST(MenuBarStatusLabelViewTest, MinimalShowsTheGlyphAloneWithoutTooltip)
{
    for (const Kind kind : allMenuBarStatusKinds) {
        MenuBarServicesFixture f;
        f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::minimal);
        f.arrange(kind);
        ASSERT_EQ(MenuBarStatusLabelView(f.sources()).status().kind, kind);
        EXPECT_EQ(MenuBarStatusLabelView(f.sources()).content(), Content{.mode = MenuBarDisplayMode::minimal})
            << static_cast<int>(kind);
    }
}

// Each kind has its own word in its own colour: only a failure is a red "FAILED", never a step
// the user has not taken yet or a model that is still loading.
TEST(MenuBarStatusLabelViewTest, DetailedShowsTheKindsWordInItsColourWithTheCompactedMessage)
{
    const auto badge = [](std::string_view word, MenuBarStatusColorRole color, std::string tooltip) {
        return Content{MenuBarDisplayMode::detailed, MenuBarStatusBadge{word, color}, std::move(tooltip)};
    };
    const auto red = [&badge](std::string tooltip) {
        return badge("FAILED", MenuBarStatusColorRole::red, std::move(tooltip));
    };
    const std::vector<std::pair<Kind, Content>> cases = {
        {Kind::ready, badge("READY", MenuBarStatusColorRole::green, "Quillora is ready.")},
        {Kind::off, badge("OFF", MenuBarStatusColorRole::secondary, "Autocomplete is disabled globally.")},
        {Kind::needsAction,
         badge("SET UP", MenuBarStatusColorRole::orange, "Grant the missing permissions to enable suggestions.")},
        {Kind::working, badge("LOADING", MenuBarStatusColorRole::orange, "Loading tiny.gguf...")},
        {Kind::failed, red("Model crashed.")},
    };
    for (const auto& [kind, expected] : cases) {
        MenuBarServicesFixture f;
        f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
        f.arrange(kind);
        EXPECT_EQ(MenuBarStatusLabelView(f.sources()).content(), expected) << static_cast<int>(kind);
    }

    // A message made only of filler phrases leaves the fallback sentence.
    MenuBarServicesFixture f;
    f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    f.runtimeState.set(RuntimeBootstrapState::failed("Autocomplete is live"));
    EXPECT_EQ(MenuBarStatusLabelView(f.sources()).content(), red("Quillora is not ready yet."));
}

TEST(MenuBarStatusLabelViewTest, APublishRefreshesOnceOnTheNextTurnWithTheNewValue)
{
    struct Case {
        const char* name;
        std::function<void(MenuBarServicesFixture&)> publish;
        Content expected;
    };
    const Content setUp{MenuBarDisplayMode::detailed, MenuBarStatusBadge{"SET UP", MenuBarStatusColorRole::orange},
                        "Grant the missing permissions to enable suggestions."};
    const std::vector<Case> cases = {
        {"runtime state",
         [](MenuBarServicesFixture& f) { f.runtimeState.set(RuntimeBootstrapState::loading("Loading...")); },
         Content{MenuBarDisplayMode::detailed, MenuBarStatusBadge{"LOADING", MenuBarStatusColorRole::orange},
                 "Loading..."}},
        {"a grant", [](MenuBarServicesFixture& f) { f.accessibilityGranted.set(false); }, setUp},
        {"the engine", [](MenuBarServicesFixture& f) { f.settings.setSelectedEngine(SuggestionEngineKind::grokCloud); },
         Content{MenuBarDisplayMode::detailed, MenuBarStatusBadge{"SET UP", MenuBarStatusColorRole::orange},
                 "Add your Grok API key in Settings before using this cloud engine."}},
        {"the display mode",
         [](MenuBarServicesFixture& f) { f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::minimal); },
         Content{.mode = MenuBarDisplayMode::minimal}},
        {"three publishes in one turn",
         [](MenuBarServicesFixture& f) {
             f.runtimeState.set(RuntimeBootstrapState::loading("Loading..."));
             f.inputMonitoringGranted.set(false);
             f.accessibilityGranted.set(false);
         },
         setUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarServicesFixture f;
        f.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
        MenuBarStatusLabelView label(f.sources());
        std::vector<Content> refreshes;
        label.setOnRefresh([&] { refreshes.push_back(label.content()); });
        f.executor.runUntilIdle();
        ASSERT_TRUE(refreshes.empty()) << "the values delivered on subscription refresh nothing";

        c.publish(f);
        EXPECT_TRUE(refreshes.empty()) << "never inside the delivery";
        f.executor.runUntilIdle();
        EXPECT_EQ(refreshes, std::vector{c.expected});
    }
}

TEST(MenuBarStatusLabelViewTest, ADestroyedLabelDropsItsPendingRefresh)
{
    MenuBarServicesFixture f;
    int refreshes = 0;
    {
        MenuBarStatusLabelView label(f.sources());
        label.setOnRefresh([&] { ++refreshes; });
        f.accessibilityGranted.set(false);
    }
    f.executor.runUntilIdle();
    EXPECT_EQ(refreshes, 0);
}

}  // namespace
}  // namespace testing
}  // namespace quillora
