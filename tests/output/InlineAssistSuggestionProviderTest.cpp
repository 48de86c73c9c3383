#include "output/InlineAssistSuggestionProvider.h"

#include <gtest/gtest.h>

#include <numeric>

#include "output/EmojiAliasTable.h"
#include "output/MisspellingTable.h"
#include "platform/sim/ScriptedSpellChecker.h"
#include "text/TextShapePredicates.h"

namespace quillora {
namespace {

using Source = InlineAssistSuggestion::Source;
using Provider = InlineAssistSuggestionProvider;
constexpr auto kWriting = SuggestionContextMode::generalWriting;
constexpr auto kCode = SuggestionContextMode::codeEditor;
const std::string kWriter = "com.example.Writer";

class InlineAssistSuggestionProviderTest : public ::testing::Test {
protected:
    InlineAssistSuggestionProviderTest()
    {
        checker_.addWords("en_US", {"the", "quick", "brown", "fox", "Paris", "ab"});
        checker_.setCorrection("quikc", "quick");
        checker_.setCorrection("qiuck", "zebra");
        checker_.setCorrection("abq", "ab");
        checker_.setCorrection("london", "London");
    }

    std::optional<InlineAssistSuggestion> autocorrect(std::string_view text, SuggestionContextMode mode = kWriting,
                                                      const std::string& bundle = kWriter) const
    {
        return provider().autocorrectSuggestion(text, bundle, mode);
    }

    static const Provider& provider() { return Provider::shared(); }

    platform::ScriptedSpellChecker checker_;
    platform::SpellChecker::Install installed_{checker_};
};

TEST_F(InlineAssistSuggestionProviderTest, TablesHoldEveryRowAliasAndPair)
{
    const std::vector<EmojiAliasRow>& rows = emojiAliasTable();
    EXPECT_EQ(rows.size(), 339u);
    EXPECT_EQ(std::accumulate(rows.begin(), rows.end(), size_t{0},
                              [](size_t sum, const EmojiAliasRow& row) { return sum + row.aliases.size(); }),
              708u);
    EXPECT_EQ(misspellingTable().size(), 111u);

    // "note" stands in the memo row and the music row; only the first keeps it.
    const std::vector<EmojiAliasCandidate>& candidates = Provider::emojiAliasCandidates();
    ASSERT_EQ(candidates.size(), 707u);
    const auto note = std::ranges::find(candidates, "note", &EmojiAliasCandidate::normalizedAlias);
    ASSERT_NE(note, candidates.end());
    EXPECT_EQ(note->emoji, "📝");
    EXPECT_EQ(candidates.front(), (EmojiAliasCandidate{"😊", "smile", "smile", 5, 0}));
    const auto thumbsUp = std::ranges::find(candidates, "thumbs-up", &EmojiAliasCandidate::normalizedAlias);
    EXPECT_EQ(thumbsUp->compactAlias, "thumbsup");
    EXPECT_EQ(rows.back().emoji, "💞");
    EXPECT_EQ(candidates.back().entryIndex, 338u);
}

TEST_F(InlineAssistSuggestionProviderTest, CurrentTokenIsAColonShortcodeAtTheCaret)
{
    using Token = Provider::ShortcodeToken;
    const std::vector<std::pair<std::string, std::optional<Token>>> cases{
        {"Ship it :rocket", Token{":rocket", "rocket"}},
        {":thumbs_up", Token{":thumbs_up", "thumbs_up"}},
        {"ok :+1", Token{":+1", "+1"}},
        {"hm :a:", Token{":a:", "a:"}},
        {"line\n::smile::", Token{"::smile::", ":smile::"}},
        {"", std::nullopt},
        {"so :x", std::nullopt},  // fewer than 3 characters
        {"a:b:c", std::nullopt},  // does not begin with ":"
        {"Great :smile ", std::nullopt},  // ends in whitespace
        {"see :smi.le", std::nullopt},  // "." is not a shortcode character
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(provider().currentToken(text), expected) << text;
    }
}

TEST_F(InlineAssistSuggestionProviderTest, NormalizedShortcodeSpellsAliases)
{
    EXPECT_EQ(Provider::normalizedShortcode(" :Thumbs_Up: "), "thumbs-up");
    EXPECT_EQ(Provider::normalizedShortcode("red::heart"), "red-heart");
    EXPECT_EQ(Provider::normalizedShortcode("a:b"), "a-b");
    EXPECT_EQ(Provider::normalizedShortcode(":::"), "");
}

TEST_F(InlineAssistSuggestionProviderTest, EmojiSuggestionScoresAliases)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"rocket", "🚀"},       {"thumbs-up", "👍"},   {"thumbs_up", "👍"}, {"THUMBSUP", "👍"},  // compact form, any case
        {"+1", "👍"},           {"-1", "👎"},          {"::smile::", "😊"}, {"heart", "\u2764\uFE0F"},
        {"ro", "🤣"},  // "rofl" and "rose" tie; the earlier row wins
        {"roc", "🚀"},  // prefix of "rocket"
        {"rok", "👌"},  // holds "ok"
        {"pizz", "🍕"},         {"ocket", "🚀"},  // contained
        {"rokcet", "🚀"},  // one swap
        {"rcoekt", "🚀"},  // two edits, allowed from 5 characters
        {"rckt", "🚀"},  // scattered letters of "rocket"
        {"qqq", std::nullopt}, {"zx", std::nullopt},  // 2 characters: exact or prefix only
        {"--", std::nullopt},  // no letters: would be a prefix of everything
    };
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(provider().emojiSuggestion(query, {}), expected) << query;
    }
}

TEST_F(InlineAssistSuggestionProviderTest, RecentEmojiGainPointsThatFadeWithAge)
{
    // The newest recent emoji beats an equal alias of an earlier row.
    EXPECT_EQ(provider().emojiSuggestion("ro", {"🌹"}), "🌹");
    // Beyond the twelfth place every recent emoji gains the same 12 points; the more recent
    // one then wins the tie.
    std::vector<std::string> recent(12, "🎈");
    recent.insert(recent.end(), {"🌹", "🤣"});
    EXPECT_EQ(provider().emojiSuggestion("ro", recent), "🌹");
    std::swap(recent[12], recent[13]);
    EXPECT_EQ(provider().emojiSuggestion("ro", recent), "🤣");
    // Points never outweigh a better match: an exact alias beats a recent prefix match.
    EXPECT_EQ(provider().emojiSuggestion("fire", {"🎆"}), "🔥");
}

TEST_F(InlineAssistSuggestionProviderTest, BoundedEditDistanceStopsBeyondTheLimit)
{
    struct Case {
        std::string a, b;
        size_t limit, expected;
    };
    const std::vector<Case> cases{
        {"", "", 1, 0},
        {"", "ab", 2, 2},
        {"abc", "abc", 1, 0},
        {"abc", "acb", 1, 1},
        {"abc", "abd", 2, 1},
        {"abc", "a", 1, 2},
        {"ca", "abc", 2, 3},
        {"kitten", "sitting", 2, 3},
        {"rcoekt", "rocket", 2, 2},
        {"héllo", "hello", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boundedEditDistance(c.a, c.b, c.limit), c.expected) << c.a << " / " << c.b;
    }
    EXPECT_TRUE(isCharacterSubsequence("", "x"));
    EXPECT_TRUE(isCharacterSubsequence("rkt", "rocket"));
    EXPECT_FALSE(isCharacterSubsequence("tkr", "rocket"));
}

TEST_F(InlineAssistSuggestionProviderTest, CorrectionTargetSplitsTheWordBeforeTheCaret)
{
    using Target = Provider::CorrectionTarget;
    const std::vector<std::pair<std::string, std::optional<Target>>> cases{
        {"I saw teh ", Target{"teh", "", " ", "I saw "}},
        {"Is it teh?!\t ", Target{"teh", "?!", "\t ", "Is it "}},
        {"don't", Target{"don't", "", "", ""}},
        {"café.", Target{"café", ".", "", ""}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"teh\n", std::nullopt},
        {"abc123 ", std::nullopt},
        {"e-mail:", std::nullopt},
        {"me@teh ", std::nullopt},
        {"src/teh ", std::nullopt},
        {"file.teh ", std::nullopt},
        {"C:\\teh ", std::nullopt},
        {"snake_teh ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Provider::correctionTarget(text), expected) << text;
    }
}

TEST_F(InlineAssistSuggestionProviderTest, AutocorrectKeepsCaseAndWhatWasTypedAfterTheWord)
{
    const auto corrected = [](std::string text, int64_t count) {
        return InlineAssistSuggestion{std::move(text), count, Source::autocorrect};
    };
    const std::vector<std::pair<std::string, std::optional<InlineAssistSuggestion>>> cases{
        {"I saw teh ", corrected("the ", 4)},
        {"Teh.", corrected("The.", 4)},
        {"TEH", corrected("THE", 3)},
        {"im ", corrected("I'm ", 3)},
        {"teh", corrected("the", 3)},
        {"so, alot!  ", corrected("a lot!  ", 7)},
        {"a quikc ", corrected("quick ", 6)},  // the spell checker's correction
        {"the quick ", std::nullopt},  // spelled correctly
        {"a qiuck ", std::nullopt},  // implausible: another first letter
        {"the abq ", std::nullopt},  // correction shorter than 3 characters
        {"in london ", std::nullopt},  // differs only in case
        {"xq ", std::nullopt},  // too short for the spell checker
        {"iPhone ", std::nullopt},
        {"TeH ", std::nullopt},  // mixed case
        {"日本語 ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(autocorrect(text), expected) << text;
    }
}

TEST_F(InlineAssistSuggestionProviderTest, AssistsAreRefusedWhereTextIsNotProse)
{
    // Each text ends with "teh "; the emoji is tried with a shortcode in its place.
    const std::vector<std::string> refused{
        "Visit www.example.com teh ",
        "mail joe@example.com teh ",
        "see ~/notes teh ",
        "API_KEY=teh ",
        "token ghp_abcdefghijklmnopqrstuvwx1234 teh ",
        "git commit -m teh ",
        "$ FOO=1 npm run teh ",
        "Meet at 10:30 teh ",
        "Use `printf teh ",
        "Look at ![teh ",
        "```\nlet teh ",
    };
    for (const std::string& before : refused) {
        EXPECT_EQ(autocorrect(before), std::nullopt) << before;
        const std::string withShortcode = before.substr(0, before.size() - 4) + ":rocket";
        EXPECT_FALSE(provider().isAssistAllowed(withShortcode, ":rocket", kWriter, kWriting)) << withShortcode;
    }
    EXPECT_EQ(autocorrect("See [the docs](teh "), std::nullopt);  // a link target
    EXPECT_TRUE(provider().isAssistAllowed("Ship it :rocket", ":rocket", kWriter, kWriting));
    EXPECT_TRUE(provider().isAssistAllowed("```\ncode\n```\nShip it :rocket", ":rocket", kWriter, kWriting));
    // A token glued to an address or a path.
    EXPECT_FALSE(provider().isAssistAllowed("mail@:rocket", ":rocket", kWriter, kWriting));
    EXPECT_FALSE(provider().isAssistAllowed("path/:rocket", ":rocket", kWriter, kWriting));

    EXPECT_EQ(autocorrect("I saw teh ", kWriting, "com.apple.Terminal"), std::nullopt);
    EXPECT_FALSE(provider().isAssistAllowed("Ship it :rocket", ":rocket", "com.apple.Terminal", kWriting));
}

TEST_F(InlineAssistSuggestionProviderTest, CodeEditorsGetAssistsOnlyInCommentLines)
{
    EXPECT_EQ(autocorrect("let x = teh ", kCode), std::nullopt);
    EXPECT_EQ(autocorrect("let x = 1\n  // fix teh ", kCode), (InlineAssistSuggestion{"the ", 4, Source::autocorrect}));
    EXPECT_FALSE(provider().isAssistAllowed("let x = :rocket", ":rocket", kWriter, kCode));
    EXPECT_TRUE(provider().isAssistAllowed("# ship :rocket", ":rocket", kWriter, kCode));
}

TEST_F(InlineAssistSuggestionProviderTest, EntryPointTriesTheEmojiFirstInTheResolvedMode)
{
    SuggestionSettingsSnapshot settings;
    FocusedInputContext context{.bundleIdentifier = kWriter, .precedingText = "We shipped teh :rocket"};
    const SuggestionConfiguration configuration;
    const auto assist = [&] { return inlineAssistSuggestion(context, settings, configuration); };

    EXPECT_EQ(assist(), (InlineAssistSuggestion{"🚀", 7, Source::emoji}));
    settings.areEmojiSuggestionsEnabled = false;
    EXPECT_EQ(assist(), std::nullopt);  // the shortcode's name is no misspelling

    context.precedingText = "We shipped teh ";
    EXPECT_EQ(assist(), (InlineAssistSuggestion{"the ", 4, Source::autocorrect}));
    // The settings' mode, then the profile's mode and switch, take precedence.
    settings.contextModeOverride = kCode;
    EXPECT_EQ(assist(), std::nullopt);
    settings.applicationProfilesByBundleIdentifier[kWriter] = {.bundleIdentifier = kWriter,
                                                               .contextModeOverride = kWriting};
    EXPECT_EQ(assist(), (InlineAssistSuggestion{"the ", 4, Source::autocorrect}));
    settings.applicationProfilesByBundleIdentifier[kWriter].autocorrectEnabledOverride = false;
    EXPECT_EQ(assist(), std::nullopt);
}

TEST(InlineAssistCodeFence, IsOpenAfterAnOddNumberOfFenceLines)
{
    EXPECT_FALSE(isInsideCodeFence(""));
    EXPECT_TRUE(isInsideCodeFence("```swift\nlet x"));
    EXPECT_TRUE(isInsideCodeFence("text\n   ~~~\ncode"));
    EXPECT_FALSE(isInsideCodeFence("```\ncode\n```\nprose"));
    EXPECT_FALSE(isInsideCodeFence("inline ``` is not a fence line"));
    EXPECT_TRUE(isInsideCodeFence("```"));
}

}  // namespace
}  // namespace quillora
