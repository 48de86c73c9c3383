#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "platform/Locale.h"
#include "platform/sim/ScriptedApplicationRegistry.h"
#include "settings/controls/AppProfileApplicationPicker.h"

namespace quillora {
namespace {

using Picker = AppProfileApplicationPicker;

class AppProfileApplicationPickerTest : public ::testing::Test {
protected:
    std::unique_ptr<Picker> makePicker()
    {
        return std::make_unique<Picker>(
            StringBinding{[this] { return bundleIdentifier; }, [this](std::string v) { bundleIdentifier = v; }},
            StringBinding{[this] { return displayName; }, [this](std::string v) { displayName = v; }}, *registry);
    }

    std::vector<std::string> resultNames(const Picker& picker)
    {
        std::vector<std::string> names;
        for (const auto& record : picker.presentation().results) {
            names.push_back(record.displayName);
        }
        return names;
    }

    foundation::VirtualTimeExecutor executor;
    platform::Locale::Override locale{platform::Locale("en_US")};
    std::shared_ptr<platform::ScriptedApplicationRegistry> registry =
        std::make_shared<platform::ScriptedApplicationRegistry>();
    std::string bundleIdentifier;
    std::string displayName;
};

TEST_F(AppProfileApplicationPickerTest, IndexesOnceWhileTheQueryWaitsForTheIndex)
{
    const auto picker = makePicker();
    EXPECT_EQ(picker->presentation().resultArea, Picker::ResultArea::nothing);

    picker->loadIndexIfNeeded();
    picker->setSearchQuery("saf");
    picker->loadIndexIfNeeded();
    EXPECT_EQ(picker->presentation().resultArea, Picker::ResultArea::indexing);
    executor.runUntilIdle();
    EXPECT_EQ(registry->scanCount(), 1u);
    EXPECT_EQ(picker->presentation().resultArea, Picker::ResultArea::list);
    EXPECT_EQ(resultNames(*picker), std::vector<std::string>{"Safari"});

    picker->loadIndexIfNeeded();
    executor.runUntilIdle();
    EXPECT_EQ(registry->scanCount(), 1u);

    // A new picker (the tab was left and shown again) builds its own index.
    const auto again = makePicker();
    EXPECT_TRUE(again->state().value().applications.empty());
    again->loadIndexIfNeeded();
    executor.runUntilIdle();
    EXPECT_EQ(registry->scanCount(), 2u);
}

TEST_F(AppProfileApplicationPickerTest, AnEmptyIndexIsBuiltAgainAndAGonePickerIsHarmless)
{
    registry->setApplications({});
    auto picker = makePicker();
    picker->loadIndexIfNeeded();
    executor.runUntilIdle();
    picker->setSearchQuery("chrome");
    EXPECT_EQ(picker->presentation().resultArea, Picker::ResultArea::noMatch);

    registry->setApplications(platform::ScriptedApplicationRegistry::standardApplications());
    picker->loadIndexIfNeeded();
    picker.reset();
    executor.runUntilIdle();
    EXPECT_EQ(registry->scanCount(), 2u);
}

TEST_F(AppProfileApplicationPickerTest, ResultAreaFollowsTheQuery)
{
    std::vector<platform::InstalledApplication> many;
    for (int i = 0; i < 25; ++i) {
        const std::string name = "Tool " + std::to_string(10 + i);
        many.push_back({"org.tool" + std::to_string(i), name, std::nullopt, name});
    }
    registry->setApplications(many);
    const auto picker = makePicker();
    picker->loadIndexIfNeeded();
    executor.runUntilIdle();
    struct Case {
        std::string query;
        Picker::ResultArea area;
        std::size_t rows;
    };
    for (const auto& c : std::vector<Case>{{"", Picker::ResultArea::nothing, 0},
                                           {" \n\t", Picker::ResultArea::nothing, 0},
                                           {"safari", Picker::ResultArea::noMatch, 0},
                                           {"Tool 12", Picker::ResultArea::list, 1},
                                           {"tool", Picker::ResultArea::list, 10}}) {
        picker->setSearchQuery(c.query);
        EXPECT_EQ(picker->presentation().resultArea, c.area) << c.query;
        EXPECT_EQ(picker->presentation().results.size(), c.rows) << c.query;
    }
    EXPECT_EQ(resultNames(*picker).front(), "Tool 10");
    EXPECT_EQ(Picker::noMatchText, "No matching applications. Try another name or enter an application ID manually.");
    EXPECT_EQ(Picker::searchPlaceholder, "Search applications, e.g. Chrome");
    EXPECT_EQ(Picker::indexingText, "Indexing installed applications\u2026");

    picker->setSearchQuery("\u05E2\u05D1\u05E8\u05D9\u05EA");
    EXPECT_EQ(picker->presentation().searchFieldLayout.direction, TextLayoutDirection::rightToLeft);
}

TEST_F(AppProfileApplicationPickerTest, ChoosingARowFillsTheBindings)
{
    const InstalledApplicationRecord safari{"com.apple.Safari", "Safari", "safari com.apple.safari"};
    struct Case {
        std::string name;
        std::string expectedName;
    };
    for (const auto& c : std::vector<Case>{{"", "Safari"}, {" \n ", "Safari"}, {"My Browser", "My Browser"}}) {
        bundleIdentifier = "old.id";
        displayName = c.name;
        const auto picker = makePicker();
        picker->toggleManualBundleEntry();
        picker->selectApplication(safari);
        EXPECT_EQ(bundleIdentifier, "com.apple.Safari");
        EXPECT_EQ(displayName, c.expectedName);
        EXPECT_EQ(picker->state().value().searchQuery, "Safari");
        EXPECT_FALSE(picker->state().value().showsManualBundleEntry);
    }
}

TEST_F(AppProfileApplicationPickerTest, ManualEntryReachesTheHostUntrimmed)
{
    const auto picker = makePicker();
    EXPECT_EQ(picker->presentation().selectedBundleIdentifier, std::nullopt);
    EXPECT_EQ(picker->presentation().manualEntryButtonTitle, "Enter Application ID Manually");
    EXPECT_EQ(picker->presentation().manualBundleIdentifier, std::nullopt);

    picker->toggleManualBundleEntry();
    EXPECT_EQ(picker->presentation().manualEntryButtonTitle, "Hide Manual Application ID");
    picker->setManualBundleIdentifier(" com.x ");
    EXPECT_EQ(bundleIdentifier, " com.x ");
    EXPECT_EQ(picker->presentation().selectedBundleIdentifier, " com.x ");
    EXPECT_EQ(picker->presentation().manualBundleIdentifier, " com.x ");
    picker->setManualBundleIdentifier("  ");
    EXPECT_EQ(picker->presentation().selectedBundleIdentifier, std::nullopt);

    displayName = "Name";
    picker->toggleManualBundleEntry();
    picker->toggleManualBundleEntry();
    EXPECT_EQ(bundleIdentifier, "  ");
    EXPECT_EQ(displayName, "Name");
}

}  // namespace
}  // namespace quillora
