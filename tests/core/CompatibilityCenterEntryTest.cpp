#include "core/CompatibilityCenterEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TerminalApplicationBundleIdentifiers.h"

namespace quillora {
namespace {

using Entry = CompatibilityCenterEntry;

const Entry& entryWithId(std::string_view id)
{
    for (const Entry& entry : Entry::catalog()) {
        if (entry.id == id) {
            return entry;
        }
    }
    throw std::out_of_range(std::string(id));
}

TEST(CompatibilityCenterEntry, CatalogHoldsItsEntriesInOrder)
{
    std::vector<std::string> ids;
    for (const Entry& entry : Entry::catalog()) {
        ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "apple-mail",   "mimestream",  "outlook",         "messages",     "slack",
                       "teams",        "discord",     "whatsapp",        "safari",       "chromium-browsers",
                       "arc-dia",      "firefox-zen", "gmail-web",       "notes",        "textedit",
                       "word",         "google-docs", "notion-obsidian", "code-editors", "xcode-jetbrains",
                       "terminal-apps"}));

    // The two web applications used inside browsers list every browser and take no part in lookup.
    std::vector<std::string> browsers;
    for (const char* id : {"safari", "chromium-browsers", "arc-dia", "firefox-zen"}) {
        const auto& identifiers = entryWithId(id).bundleIdentifiers;
        browsers.insert(browsers.end(), identifiers.begin(), identifiers.end());
    }
    for (const char* id : {"gmail-web", "google-docs"}) {
        const Entry& entry = entryWithId(id);
        EXPECT_FALSE(entry.participatesInBundleLookup) << id;
        EXPECT_EQ(entry.bundleIdentifiers.size(), 23u);
        EXPECT_EQ(entry.bundleIdentifiers.front(), "ai.perplexity.comet");
        EXPECT_EQ(entry.bundleIdentifiers.back(), "app.zen-browser.zen");
        EXPECT_TRUE(std::is_permutation(browsers.begin(), browsers.end(), entry.bundleIdentifiers.begin(),
                                        entry.bundleIdentifiers.end()))
            << id;
    }

    const Entry& terminals = entryWithId("terminal-apps");
    EXPECT_EQ(terminals.bundleIdentifiers, std::vector<std::string>(terminalApplicationBundleIdentifierList.begin(),
                                                                    terminalApplicationBundleIdentifierList.end()));
    EXPECT_EQ(terminals.appName, "Terminal Apps");
    EXPECT_EQ(terminals.status, Entry::Status::disabledByDefault);
    EXPECT_EQ(terminals.tabConflictRisk, Entry::TabConflictRisk::reservedByHost);
    EXPECT_EQ(terminals.screenContextFit, Entry::ScreenContextFit::avoidByDefault);
    EXPECT_EQ(terminals.suggestedWordCountPreset, SuggestionWordCountPreset::threeToSeven);
    EXPECT_EQ(terminals.suggestedContextMode, SuggestionContextMode::terminalAIPrompt);
    EXPECT_EQ(terminals.summary, "Shells, paths, flags, and Tab completion are high-risk targets, so terminal "
                                 "autocomplete is off by default.");
    EXPECT_EQ(terminals.troubleshootingSteps.back(),
              "Do not enable inline completions for shell command entry without a dedicated safe mode.");
    EXPECT_EQ(terminals.suggestedInstructions, "");
    EXPECT_EQ(terminals.supportFacts.cloudHybridSafety,
              "Unsafe by default; cloud/hybrid must remain off unless the user opts into a prompt-only profile.");

    const Entry& slack = entryWithId("slack");
    EXPECT_EQ(slack.suggestedInstructions, "Be direct, concise, and conversational.");
    EXPECT_EQ(slack.supportFacts, entryWithId("whatsapp").supportFacts);
    EXPECT_EQ(entryWithId("outlook").supportFacts, entryWithId("gmail-web").supportFacts);
    EXPECT_NE(entryWithId("word").supportFacts, entryWithId("google-docs").supportFacts);
    EXPECT_EQ(entryWithId("safari").suggestedContextMode, std::nullopt);
    EXPECT_EQ(entryWithId("code-editors").tabConflictRisk, Entry::TabConflictRisk::high);
}

TEST(CompatibilityCenterEntry, LooksUpByExactIdentifierOrPrefixPattern)
{
    const struct {
        std::optional<std::string_view> bundleIdentifier;
        const char* expectedId;  // null: no entry
    } cases[] = {
        {"com.google.Chrome", "chromium-browsers"},  // never the web applications that list it too
        {"com.apple.Safari", "safari"},
        {"com.jetbrains.pycharm", "xcode-jetbrains"},
        {"com.jetbrains.fleet", "xcode-jetbrains"},
        {"com.jetbrainsfleet", nullptr},
        {"com.jetbrains", nullptr},
        {"com.apple.mail", "apple-mail"},
        {"com.apple.Mail", nullptr},
        {"COM.APPLE.MAIL", nullptr},
        {"net.kovidgoyal.kitty", "terminal-apps"},
        {"com.hnc.DiscordPTB", "discord"},
        {"md.obsidian", "notion-obsidian"},
        {"org.example.unknown", nullptr},
        {"", nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const Entry* entry = Entry::entryForBundleIdentifier(c.bundleIdentifier);
        const std::string label(c.bundleIdentifier.value_or("<none>"));
        if (c.expectedId == nullptr) {
            EXPECT_EQ(entry, nullptr) << label;
        } else {
            ASSERT_NE(entry, nullptr) << label;
            EXPECT_EQ(entry->id, c.expectedId) << label;
        }
    }

    // Every identifier listed by a looked-up entry finds that entry.
    for (const Entry& entry : Entry::catalog()) {
        if (!entry.participatesInBundleLookup) {
            continue;
        }
        for (const std::string& identifier : entry.bundleIdentifiers) {
            const Entry* found = Entry::entryForBundleIdentifier(identifier);
            ASSERT_NE(found, nullptr) << identifier;
            EXPECT_EQ(found->id, entry.id) << identifier;
        }
    }
}

TEST(CompatibilityCenterEntry, DefaultDisabledSetIsTheEditorsAndTerminals)
{
    std::set<std::string, std::less<>> expected;
    for (const char* id : {"code-editors", "xcode-jetbrains", "terminal-apps"}) {
        const auto& identifiers = entryWithId(id).bundleIdentifiers;
        expected.insert(identifiers.begin(), identifiers.end());
    }
    const auto& disabled = Entry::defaultDisabledBundleIdentifiers();
    EXPECT_EQ(disabled, expected);
    EXPECT_EQ(disabled.size(), 30u);
    for (const char* identifier :
         {"com.apple.Terminal", "com.microsoft.VSCode", "com.apple.dt.Xcode", "com.jetbrains.*"}) {
        EXPECT_TRUE(disabled.contains(identifier)) << identifier;
    }
    for (const char* identifier :
         {"com.google.Chrome", "com.apple.Safari", "com.apple.mail", "com.tinyspeck.slackmacgap"}) {
        EXPECT_FALSE(disabled.contains(identifier)) << identifier;
    }
}

TEST(CompatibilityCenterEntry, EnumerationsAreStoredByTheirCaseNames)
{
    EXPECT_EQ(allCases<Entry::Status>.size(), 7u);
    for (const Entry::Status status : allCases<Entry::Status>) {
        EXPECT_EQ(fromRawValue<Entry::Status>(toRawValue(status)), status);
    }
    for (const Entry::TabConflictRisk risk : allCases<Entry::TabConflictRisk>) {
        EXPECT_EQ(fromRawValue<Entry::TabConflictRisk>(toRawValue(risk)), risk);
    }
    for (const Entry::ScreenContextFit fit : allCases<Entry::ScreenContextFit>) {
        EXPECT_EQ(fromRawValue<Entry::ScreenContextFit>(toRawValue(fit)), fit);
    }
    EXPECT_EQ(toRawValue(Entry::Status::unsupportedAX), "unsupportedAX");
    EXPECT_EQ(toRawValue(Entry::TabConflictRisk::reservedByHost), "reservedByHost");
    EXPECT_EQ(toRawValue(Entry::ScreenContextFit::helpfulForDocumentLayout), "helpfulForDocumentLayout");
    EXPECT_EQ(fromRawValue<Entry::Status>("WorksInline"), std::nullopt);
}

}  // namespace
}  // namespace quillora
