#include "coordination/SuggestionReuseHistory.h"

#include <gtest/gtest.h>

#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::fieldContext;
using testing::generatedSession;
using Entry = SuggestionPromotionCache::Entry;
using ReuseKind = SuggestionReuseHistory::ReuseKind;
using Miss = SuggestionReuseHistory::Miss;
using Reason = SuggestionReuseHistory::MissReason;

SuggestionPromotionCache cacheAt(const FocusedInputContext& anchor, std::vector<Entry> entries)
{
    return {anchor, std::move(entries), SuggestionPromotionCache::kMinimumRemainingCharacters};
}

std::vector<Entry> numberedEntries(int count, const std::string& prefix)
{
    std::vector<Entry> entries;
    for (int index = 0; index < count; ++index) {
        entries.push_back({prefix + std::to_string(index), index, 0});
    }
    return entries;
}

TEST(SuggestionPromotionCache, PromotionOrderAndTheCachesOfResultsAndSessions)
{
    const std::vector<Entry> ordered = SuggestionPromotionCache::inPromotionOrder({
        {"rank two", 2, -0.1},
        {"zebra", 0, -1.5},
        {"rank one", 1, -3},
        {"apple", 0, -1.5},
        {"likely", 0, -0.5},
    });
    EXPECT_EQ(
        ordered,
        (std::vector<Entry>{
            {"likely", 0, -0.5}, {"apple", 0, -1.5}, {"zebra", 0, -1.5}, {"rank one", 1, -3}, {"rank two", 2, -0.1}}));

    const FocusedInputContext context = fieldContext("Dear ");
    const std::vector<SuggestionPromotionBranch> branches{{"Sir", -0.2, 1, 1}, {"", -0.1, 0, 0}, {"Madam", -0.3, 0, 2}};
    EXPECT_EQ(SuggestionPromotionCache::fromBranches(branches, context),
              cacheAt(context, {{"Madam", 0, -0.3}, {"Sir", 1, -0.2}}));
    EXPECT_EQ(SuggestionPromotionCache::fromBranches({{"", 0, 0, 0}}, context), std::nullopt);
    FocusedInputContext secure = context;
    secure.isSecure = true;
    FocusedInputContext selected = context;
    selected.selection.length = 2;
    EXPECT_EQ(SuggestionPromotionCache::fromBranches(branches, secure), std::nullopt);
    EXPECT_EQ(SuggestionPromotionCache::fromBranches(branches, selected), std::nullopt);

    ActiveSuggestionSession session = generatedSession(context, "John, thanks");
    EXPECT_EQ(SuggestionPromotionCache::fromSession(session), cacheAt(context, {{"John, thanks", 0, 0}}));
    ActiveSuggestionSession assist = session;
    assist.inlineAssistSource = InlineAssistSuggestion::Source::autocorrect;
    ActiveSuggestionSession replacing = session;
    replacing.prefixReplacementCharacterCount = 2;
    EXPECT_EQ(SuggestionPromotionCache::fromSession(assist), std::nullopt);
    EXPECT_EQ(SuggestionPromotionCache::fromSession(replacing), std::nullopt);
    EXPECT_EQ(SuggestionPromotionCache::fromSession(generatedSession(secure, "x y z")), std::nullopt);
}

class SuggestionReuseHistoryTest : public ::testing::Test {
protected:
    SuggestionReuseHistory history;
    const FocusedInputContext anchor = fieldContext("The quick ");

    void recordFoxBranches() { history.record(cacheAt(anchor, {{"brown fox", 0, -0.1}, {"brine", 1, -0.5}})); }
};

TEST_F(SuggestionReuseHistoryTest, EmptyHistoryMissesWithTheRequestedKind)
{
    EXPECT_EQ(*history.decision(anchor, std::nullopt).miss(), (Miss{ReuseKind::append, Reason::empty}));
    EXPECT_EQ(*history.decision(anchor, ReuseKind::rollback).miss(), (Miss{ReuseKind::rollback, Reason::empty}));
    EXPECT_EQ(history.promotion(anchor), std::nullopt);
}

TEST_F(SuggestionReuseHistoryTest, AppendOffersTheRestOfAMatchingCompletion)
{
    recordFoxBranches();
    const FocusedInputContext live = fieldContext("The quick br", "", 4);
    const auto decision = history.decision(live, std::nullopt);
    ASSERT_TRUE(decision.reuse());
    EXPECT_EQ(*decision.reuse(), (SuggestionReuseHistory::Reuse{ReuseKind::append, 1, live, "own fox", "own fox", 0,
                                                                -0.1, anchor, "brown fox", 2}));

    const auto promotion = history.promotion(live);
    ASSERT_TRUE(promotion);
    EXPECT_EQ(promotion->typedCharacterCount, 2);
    EXPECT_EQ(promotion->session, (ActiveSuggestionSession{anchor, "brown fox", 2, 0, std::nullopt, 0}));
    EXPECT_EQ(promotion->session.remainingText(), "own fox");
    EXPECT_EQ(promotion->session.expectedPrecedingText(""), live.precedingText);
}

TEST_F(SuggestionReuseHistoryTest, MissReasons)
{
    recordFoxBranches();
    FocusedInputContext otherProcess = fieldContext("The quick br");
    otherProcess.processIdentifier += 1;
    FocusedInputContext refocused = fieldContext("The quick br");
    refocused.focusChangeSequence += 1;
    FocusedInputContext selected = fieldContext("The quick br");
    selected.selection.length = 1;
    const struct {
        const char* label;
        FocusedInputContext live;
        std::optional<ReuseKind> kind;
        Miss expected;
    } cases[] = {
        {"another process", otherProcess, std::nullopt, {ReuseKind::append, Reason::contextChanged}},
        {"another focus", refocused, std::nullopt, {ReuseKind::append, Reason::contextChanged}},
        {"selected text", selected, std::nullopt, {ReuseKind::append, Reason::contextChanged}},
        {"other text after the caret",
         fieldContext("The quick br", "."),
         std::nullopt,
         {ReuseKind::append, Reason::contextChanged}},
        {"typed text begins no completion",
         fieldContext("The quick re"),
         std::nullopt,
         {ReuseKind::append, Reason::noMatch}},
        {"rest too short",
         fieldContext("The quick brown f"),
         ReuseKind::append,
         {ReuseKind::append, Reason::matchingBranchesTooShort}},
        {"nothing typed", anchor, ReuseKind::append, {ReuseKind::append, Reason::noTypedDelta}},
        {"typed past the anchor, rollback asked",
         fieldContext("The quick br"),
         ReuseKind::rollback,
         {ReuseKind::rollback, Reason::noMatch}},
    };
    for (const auto& c : cases) {
        const auto decision = history.decision(c.live, c.kind);
        ASSERT_TRUE(decision.miss()) << c.label;
        EXPECT_EQ(*decision.miss(), c.expected) << c.label;
    }
    EXPECT_EQ(fromRawValue<Reason>("matchingBranchesTooShort"), Reason::matchingBranchesTooShort);
    EXPECT_EQ(toRawValue(ReuseKind::rollback), "rollback");
}

TEST_F(SuggestionReuseHistoryTest, RollbackOffersDeletedCharactersFollowedByACompletion)
{
    history.record(cacheAt(anchor, {{"on", 0, -0.1}, {"brown fox", 1, -0.5}}));
    // Unchanged field, no kind: append finds nothing typed, rollback offers the first
    // completion that is long enough, in full.
    const auto unchanged = history.decision(anchor, std::nullopt);
    ASSERT_TRUE(unchanged.reuse());
    EXPECT_EQ(unchanged.reuse()->kind, ReuseKind::rollback);
    EXPECT_EQ(unchanged.reuse()->remainingText, "brown fox");

    // One character deleted: that character followed by the first long-enough completion
    // ("on" already reaches three characters with the blank), anchored at the live caret.
    const FocusedInputContext live = fieldContext("The quick", "", 9);
    const auto deleted = history.decision(live, ReuseKind::rollback);
    ASSERT_TRUE(deleted.reuse());
    EXPECT_EQ(*deleted.reuse(),
              (SuggestionReuseHistory::Reuse{ReuseKind::rollback, 1, live, " on", " on", 0, -0.1, anchor, "on", 0}));
    ActiveSuggestionSession expected;
    expected.baseContext = live;
    expected.fullText = " on";
    EXPECT_EQ(SuggestionReuseHistory::Promotion::of(*deleted.reuse()),
              (SuggestionReuseHistory::Promotion{expected, 0}));

    history.removeAllSnapshots();
    history.record(cacheAt(anchor, {{"a", 0, 0}}));
    EXPECT_EQ(*history.decision(anchor, ReuseKind::rollback).miss(),
              (Miss{ReuseKind::rollback, Reason::matchingBranchesTooShort}));
}

TEST_F(SuggestionReuseHistoryTest, NewestSnapshotWinsAndTheSameAnchorIsReplaced)
{
    recordFoxBranches();
    history.record(cacheAt(fieldContext("The quick brown "), {{"fox jumps", 0, 0}}));
    history.record(cacheAt(anchor, {{"brave dog", 0, 0}}));
    ASSERT_EQ(history.snapshots().size(), 2U);
    EXPECT_EQ(history.snapshots()[0].id, 2U);
    EXPECT_EQ(history.snapshots()[1].id, 3U);
    EXPECT_EQ(history.nextSnapshotID(), 4U);
    const auto decision = history.decision(fieldContext("The quick br"), std::nullopt);
    ASSERT_TRUE(decision.reuse());
    EXPECT_EQ(decision.reuse()->snapshotID, 3U);
    EXPECT_EQ(decision.reuse()->fullCompletionText, "brave dog");

    // A session from an older snapshot is found when the newer one does not match.
    const auto older = history.decision(fieldContext("The quick brown fo"), ReuseKind::append);
    ASSERT_TRUE(older.reuse());
    EXPECT_EQ(older.reuse()->snapshotID, 2U);

    history.removeAllSnapshots();
    EXPECT_TRUE(history.snapshots().empty());
    history.recordSession(generatedSession(anchor, "brown bear"));
    EXPECT_EQ(history.snapshots().back().id, 4U) << "identifiers keep counting";
    history.record(cacheAt(anchor, {}));
    EXPECT_EQ(history.snapshots().size(), 1U) << "a cache without entries is ignored";
}

TEST_F(SuggestionReuseHistoryTest, TrimmingKeepsTheLimit)
{
    history.record(cacheAt(anchor, numberedEntries(160, "entry ")));
    ASSERT_EQ(history.snapshots().size(), 1U);
    const auto& kept = history.snapshots()[0].cache.entries;
    ASSERT_EQ(kept.size(), 150U);
    EXPECT_EQ(kept.front().anchorText, "entry 0");
    EXPECT_EQ(kept.back().anchorText, "entry 149");

    // 140 entries in two older snapshots and 20 new ones: the oldest loses from its end.
    SuggestionReuseHistory trimmed;
    trimmed.record(cacheAt(fieldContext("a "), numberedEntries(100, "first ")));
    trimmed.record(cacheAt(fieldContext("b "), numberedEntries(40, "second ")));
    trimmed.record(cacheAt(fieldContext("c "), numberedEntries(20, "third ")));
    ASSERT_EQ(trimmed.snapshots().size(), 3U);
    EXPECT_EQ(trimmed.snapshots()[0].cache.entries.size(), 90U);
    EXPECT_EQ(trimmed.snapshots()[0].cache.entries.back().anchorText, "first 89");
    EXPECT_EQ(trimmed.snapshots()[1].cache.entries.size(), 40U);
    EXPECT_EQ(trimmed.snapshots()[2].cache.entries.size(), 20U);

    // Older snapshots that cannot spare entries leave the newest to give them up.
    SuggestionReuseHistory spared;
    spared.record(cacheAt(fieldContext("a "), numberedEntries(5, "small ")));
    spared.record(cacheAt(fieldContext("b "), numberedEntries(150, "big ")));
    ASSERT_EQ(spared.snapshots().size(), 2U);
    EXPECT_EQ(spared.snapshots()[0].cache.entries.size(), 5U);
    EXPECT_EQ(spared.snapshots()[1].cache.entries.size(), 145U);

    // An older snapshot emptied by trimming disappears.
    SuggestionReuseHistory emptied;
    emptied.record(cacheAt(fieldContext("a "), numberedEntries(3, "tiny ")));
    emptied.record(cacheAt(fieldContext("b "), numberedEntries(137, "many ")));
    emptied.record(cacheAt(fieldContext("c "), numberedEntries(15, "new ")));
    ASSERT_EQ(emptied.snapshots().size(), 2U);
    EXPECT_EQ(emptied.snapshots()[0].id, 2U);
    EXPECT_EQ(emptied.snapshots()[0].cache.entries.size(), 135U);
    EXPECT_EQ(emptied.snapshots()[1].cache.entries.size(), 15U);

    // A minimum below 1 is stored as 1.
    SuggestionReuseHistory lenient;
    lenient.record({anchor, {{"ab", 0, 0}}, 0});
    EXPECT_EQ(lenient.snapshots()[0].cache.minimumRemainingCharacters, 1);
}

}  // namespace
}  // namespace quillora
