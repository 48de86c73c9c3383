#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Locale.h"
#include "platform/sim/ScriptedApplicationRegistry.h"
#include "settings/controls/InstalledApplicationIndex.h"

namespace quillora {
namespace {

using platform::InstalledApplication;

InstalledApplication named(std::string identifier, std::string name, std::string entryName = "entry")
{
    return {std::move(identifier), std::move(entryName), std::nullopt, std::move(name)};
}

InstalledApplicationRecord record(std::string identifier, std::string name)
{
    return {std::move(identifier), std::move(name), ""};
}

std::vector<std::string> names(const std::vector<InstalledApplicationRecord>& records)
{
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(record.displayName);
    }
    return result;
}

TEST(InstalledApplicationIndex, DisplayNamePrefersTheLocalizedNameThenTheNameThenTheEntry)
{
    EXPECT_EQ(InstalledApplicationIndex::displayName({"id", "entry", "Lokal", "Plain"}), "Lokal");
    EXPECT_EQ(InstalledApplicationIndex::displayName({"id", "entry", std::nullopt, "  Plain "}), "  Plain ");
    EXPECT_EQ(InstalledApplicationIndex::displayName({"id", "org.gnome.TextEditor", std::nullopt, std::nullopt}),
              "org.gnome.TextEditor");
}

TEST(InstalledApplicationIndex, LoadsOneRecordPerIdentifierSortedByName)
{
    const platform::Locale::Override locale(platform::Locale("en_US"));
    platform::ScriptedApplicationRegistry registry({
        named("org.zed", "Zed"),
        named("x.short", "Ab"),
        named("x.tie", "First"),
        named("x.short", "Ab\u00E9c"),  // longer in characters wins
        named("x.tie", "Secon"),  // as long: the first found stays
        named("x.short", "e\u0301e\u0301e"),  // 5 bytes more, 3 characters: shorter
        named("org.alpha", "alpha"),
        named("X.SHORT", "Case differs"),
    });
    const auto records = InstalledApplicationIndex::loadApplications(registry);
    EXPECT_EQ(names(records), (std::vector<std::string>{"Ab\u00E9c", "alpha", "Case differs", "First", "Zed"}));
    EXPECT_EQ(records[0], (InstalledApplicationRecord{"x.short", "Ab\u00E9c", "ab\u00E9c x.short"}));
    EXPECT_EQ(registry.scanCount(), 1u);
    EXPECT_EQ(InstalledApplicationIndex::searchRoots(registry), registry.searchRoots());

    registry.setApplications({});
    EXPECT_TRUE(InstalledApplicationIndex::loadApplications(registry).empty());
}

TEST(InstalledApplicationIndex, SearchRanksNameThenIdentifierMatches)
{
    const platform::Locale::Override locale(platform::Locale("en_US"));
    platform::ScriptedApplicationRegistry registry(
        {named("com.apple.Safari", "Safari"), named("com.apple.Notes", "Notes")});
    const auto records = InstalledApplicationIndex::loadApplications(registry);
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {" SAF ", {"Safari"}},  // name prefix
        {"ari", {"Safari"}},  // inside the name
        {"com.apple", {"Notes", "Safari"}},  // identifier, by name
        {"ri com", {"Safari"}},  // across name and identifier
        {"", {}},
        {"  \n\t ", {}},
        {"chrome", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(InstalledApplicationIndex::search(c.query, records, 10)), c.expected) << c.query;
    }
    EXPECT_TRUE(InstalledApplicationIndex::search("safari", records, 0).empty());
}

TEST(InstalledApplicationIndex, SearchKeepsTheBestMatchesUpToTheLimit)
{
    const platform::Locale::Override locale(platform::Locale("en_US"));
    std::vector<InstalledApplicationRecord> records;
    // 25 matches of "app": names starting with it (rank 0), containing it (rank 1), and
    // identifiers containing it (rank 2), listed in reverse name order.
    for (int i = 24; i >= 0; --i) {
        const std::string n = std::to_string(100 + i);
        if (i < 6) {
            records.push_back({"id." + n, "App " + n, "app " + n + " id." + n});
        } else if (i < 12) {
            records.push_back({"id." + n, "My App " + n, "my app " + n + " id." + n});
        } else {
            records.push_back({"app." + n, "Tool " + n, "tool " + n + " app." + n});
        }
    }
    records.push_back(record("other", "Unrelated"));
    const auto found = InstalledApplicationIndex::search("app", records, 10);
    EXPECT_EQ(names(found), (std::vector<std::string>{"App 100", "App 101", "App 102", "App 103", "App 104", "App 105",
                                                      "My App 106", "My App 107", "My App 108", "My App 109"}));
    EXPECT_EQ(InstalledApplicationIndex::search("app", records, 100).size(), 25u);
}

}  // namespace
}  // namespace quillora
