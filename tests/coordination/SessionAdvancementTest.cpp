#include "coordination/SessionAdvancement.h"

#include <gtest/gtest.h>

#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::fieldContext;
using testing::generatedSession;
using Valid = ActiveSuggestionReconciliation::Valid;
using Invalid = ActiveSuggestionReconciliation::Invalid;

ActiveSuggestionReconciliation valid(const ActiveSuggestionSession& session,
                                     std::optional<SuggestionSessionAdvancement> advancement = std::nullopt,
                                     std::optional<int64_t> pending = std::nullopt)
{
    return {Valid{session, std::move(advancement), pending}};
}

ActiveSuggestionReconciliation invalid(std::string reason) { return {Invalid{std::move(reason)}}; }

class SessionReconciliation : public ::testing::Test {
protected:
    // "Hello" with the suggestion " world again " on screen.
    ActiveSuggestionSession session = generatedSession(fieldContext("Hello", "", 3), " world again ");
};

TEST_F(SessionReconciliation, FieldAdvancesIntoTheSuggestion)
{
    EXPECT_EQ(reconcileActiveSuggestion(session, fieldContext("Hello"), std::nullopt), valid(session));

    const auto twoTyped = reconcileActiveSuggestion(session, fieldContext("Hello w"), std::nullopt);
    ASSERT_TRUE(twoTyped.valid());
    EXPECT_EQ(twoTyped.valid()->session, session.withConsumedCharacterCount(2));
    ASSERT_TRUE(twoTyped.valid()->advancement);
    EXPECT_EQ(*twoTyped.valid()->advancement,
              (SuggestionSessionAdvancement{"session-reconciled",
                                            "The live field state consumed 2 additional suggestion characters.",
                                            "Suggestion tail advanced from live editor state.", "session-exhausted",
                                            "The live field state fully consumed the active suggestion."}));

    const auto caughtUp = reconcileActiveSuggestion(session.withConsumedCharacterCount(2),
                                                    fieldContext("Hello world again"), std::nullopt);
    ASSERT_TRUE(caughtUp.valid() && caughtUp.valid()->advancement);
    EXPECT_TRUE(caughtUp.valid()->session.isExhausted());
    EXPECT_EQ(caughtUp.valid()->advancement->stage, "session-exhausted");
    EXPECT_EQ(caughtUp.valid()->advancement->message,
              "The live field state caught up with the fully consumed suggestion.");

    // Typed text is compared under canonical equivalence.
    const ActiveSuggestionSession accented = generatedSession(fieldContext("Un "), "\u00e9t\u00e9 chaud");
    const auto decomposed = reconcileActiveSuggestion(accented, fieldContext("Un e\u0301"), std::nullopt);
    ASSERT_TRUE(decomposed.valid());
    EXPECT_EQ(decomposed.valid()->session.consumedCharacterCount, 1);
}

TEST_F(SessionReconciliation, ReasonsTheSuggestionNoLongerApplies)
{
    FocusedInputContext otherProcess = fieldContext("Hello");
    otherProcess.processIdentifier += 1;
    FocusedInputContext refocused = fieldContext("Hello");
    refocused.focusChangeSequence += 1;
    FocusedInputContext selected = fieldContext("Hello");
    selected.selection.length = 3;
    const struct {
        FocusedInputContext live;
        const char* reason;
    } cases[] = {
        {otherProcess, "Overlay hidden because the focused field changed."},
        {refocused, "Overlay hidden because the focused field changed."},
        {selected, "Overlay hidden because text is selected."},
        {fieldContext("Hello", "!"), "Overlay hidden because text after the caret changed."},
        {fieldContext("Help"), "Overlay hidden because text before the caret no longer matches the suggestion anchor."},
        {fieldContext("Hello wa"), "Overlay hidden because typed text diverged from the active suggestion."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reconcileActiveSuggestion(session, c.live, std::nullopt), invalid(c.reason)) << c.reason;
    }
    // Backspace into accepted text with no insertion pending.
    EXPECT_EQ(reconcileActiveSuggestion(session.withConsumedCharacterCount(6), fieldContext("Hello wor"), std::nullopt),
              invalid("Overlay hidden because the active suggestion was partially undone."));
}

TEST_F(SessionReconciliation, PendingInsertionToleratesAFieldThatHasNotCaughtUp)
{
    const ActiveSuggestionSession accepted = session.withConsumedCharacterCount(6);  // " world" accepted
    // The field still shows the text before the insertion: kept unchanged, pending kept.
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello"), 6), valid(accepted, std::nullopt, 6));
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello wo"), 6), valid(accepted, std::nullopt, 6));
    // Half-published states that would otherwise be refused.
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello wXrld"), 6), valid(accepted, std::nullopt, 6));
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello world", "\n"), 6),
              valid(accepted, std::nullopt, 6));
    // Once the field shows the consumed characters, the pending count is dropped.
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello world"), 6), valid(accepted));
    // A pending count that is not the consumed count does not tolerate anything.
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello wo"), 4),
              invalid("Overlay hidden because the active suggestion was partially undone."));
    EXPECT_EQ(reconcileActiveSuggestion(accepted, fieldContext("Hello world", "x"), 6 - 1),
              invalid("Overlay hidden because text after the caret changed."));
}

TEST_F(SessionReconciliation, ReplacingSuggestionMeasuresFromTheShortenedAnchor)
{
    ActiveSuggestionSession replacing = generatedSession(fieldContext("I saw teh"), "the cat");
    replacing.prefixReplacementCharacterCount = 3;
    EXPECT_EQ(reconcileActiveSuggestion(replacing, fieldContext("I saw teh"), std::nullopt), valid(replacing));

    const auto typed = reconcileActiveSuggestion(replacing, fieldContext("I saw th"), std::nullopt);
    ASSERT_TRUE(typed.valid());
    EXPECT_EQ(typed.valid()->session.consumedCharacterCount, 2);
    EXPECT_EQ(typed.valid()->session.prefixReplacementCharacterCount, 3);
    EXPECT_EQ(typed.valid()->advancement->stage, "session-reconciled");

    EXPECT_EQ(reconcileActiveSuggestion(replacing, fieldContext("I saw tx"), std::nullopt),
              invalid("Overlay hidden because typed text diverged from the active suggestion."));
}

TEST(SessionChunks, WordChunks)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {" hello world", " hello"},
        {"hello, world", "hello,"},
        {"\n\nNext line", "\n\nNext"},
        {"   ", ""},
        {"", ""},
        // Scripts without spaces: the first word of the word segmentation, with the
        // punctuation after it.
        {"\u4f60\u597d\u4e16\u754c", "\u4f60\u597d"},  // 你好世界
        {"\u4f60\u597d\uff0c\u4e16\u754c", "\u4f60\u597d\uff0c"},  // 你好，世界
        {"\u4eca\u65e5\u306f\u826f\u3044\u5929\u6c17", "\u4eca\u65e5"},  // 今日は良い天気
        {"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a",
         "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},  // สวัสดีครับ
        {" \u4e16\u754c\u3002 \u4f60\u597d", " \u4e16\u754c\u3002 "},  //  世界。 你好
        {"\u3002\u3002", "\u3002\u3002"},  // no word at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordChunk(c.text), c.expected) << c.text;
    }
    EXPECT_TRUE(containsNoSpaceScriptScalar("abc \u4e16"));
    EXPECT_TRUE(containsNoSpaceScriptScalar("\u0e2a"));
    EXPECT_FALSE(containsNoSpaceScriptScalar("abc \uac00"));  // Hangul is written with spaces
}

TEST(SessionChunks, PhraseChunks)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"one two three four", "one two three"},
        {" one two three four", " one two three"},
        {". Then more", "."},
        {"wow! more words here", "wow!"},
        {"so: a list", "so:"},
        {"one two \nthree", "one two"},
        {"one\u2028two", "one"},
        {"  one two", "  one two"},
        {"one two   ", "one two"},
        {"one two three\nfour", "one two three"},
        {"\n\nthe next line", "\n\nthe next line"},
        {"  \n ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phraseChunk(c.text), c.expected) << c.text;
    }
}

TEST(SessionChunks, AcceptanceChunkByShortcut)
{
    const ActiveSuggestionSession session =
        generatedSession(fieldContext("I think"), " that we should go. Then more \n", 0);
    EXPECT_EQ(acceptanceChunk(session, ShortcutType::word), " that");
    EXPECT_EQ(acceptanceChunk(session, ShortcutType::phrase), " that we should");
    EXPECT_EQ(acceptanceChunk(session, ShortcutType::full), " that we should go. Then more");
    const ActiveSuggestionSession later = session.withConsumedCharacterCount(8);
    EXPECT_EQ(acceptanceChunk(later, ShortcutType::word), " should");
    EXPECT_EQ(acceptanceChunk(later, ShortcutType::phrase), " should go.");
    const ActiveSuggestionSession used = session.withConsumedCharacterCount(1000);
    for (const ShortcutType shortcut : allCases<ShortcutType>) {
        EXPECT_EQ(acceptanceChunk(used, shortcut), "");
    }

    // A replacing suggestion with nothing consumed is accepted in one piece, untrimmed.
    ActiveSuggestionSession replacing = generatedSession(fieldContext("see teh"), "the cat ");
    replacing.prefixReplacementCharacterCount = 3;
    for (const ShortcutType shortcut : allCases<ShortcutType>) {
        EXPECT_EQ(acceptanceChunk(replacing, shortcut), "the cat ");
    }
    EXPECT_EQ(acceptanceChunk(replacing.withConsumedCharacterCount(3), ShortcutType::word), " cat");
}

TEST(SessionChunks, TypedThroughAdvance)
{
    const ActiveSuggestionSession session = generatedSession(fieldContext("Hello"), " world\tand\nmore", 1);
    EXPECT_EQ(advanceSessionByTypedText("w", session), session.advanced(1));
    EXPECT_EQ(advanceSessionByTypedText("wor", session), session.advanced(3));
    EXPECT_EQ(advanceSessionByTypedText("x", session), std::nullopt);
    EXPECT_EQ(advanceSessionByTypedText("", session), std::nullopt);
    EXPECT_EQ(advanceSessionByTypedText(" w", session), std::nullopt) << "the blank is already consumed";

    // A typed tab or line feed never advances, even where the suggestion continues with one.
    const ActiveSuggestionSession beforeTab = session.withConsumedCharacterCount(6);
    ASSERT_EQ(beforeTab.remainingText(), "\tand\nmore");
    EXPECT_EQ(advanceSessionByTypedText("\t", beforeTab), std::nullopt);
    const ActiveSuggestionSession beforeNewline = session.withConsumedCharacterCount(10);
    ASSERT_EQ(beforeNewline.remainingText(), "\nmore");
    EXPECT_EQ(advanceSessionByTypedText("\n", beforeNewline), std::nullopt);

    ActiveSuggestionSession replacing = generatedSession(fieldContext("teh"), "the");
    replacing.prefixReplacementCharacterCount = 3;
    EXPECT_EQ(advanceSessionByTypedText("t", replacing), std::nullopt);
}

}  // namespace
}  // namespace quillora
