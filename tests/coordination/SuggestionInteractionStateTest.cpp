#include "coordination/SuggestionInteractionState.h"

#include <gtest/gtest.h>

#include "foundation/VirtualTimeExecutor.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::fieldContext;
using testing::fieldSnapshot;
using testing::generatedSession;

class SuggestionInteractionStateTest : public ::testing::Test {
protected:
    foundation::VirtualTimeExecutor executor;
    SuggestionInteractionState state;

    // Presents " world again" for "Hello" as the coordinator does.
    ActiveSuggestionSession present()
    {
        const FocusedInputContext base = state.contextBuffer.update(fieldSnapshot("Hello"));
        state.activeSession = generatedSession(base, " world again");
        state.pendingInsertionConsumedCount.reset();
        state.reuseHistory.recordSession(*state.activeSession);
        return *state.activeSession;
    }
};

TEST_F(SuggestionInteractionStateTest, StartsEmpty)
{
    EXPECT_FALSE(state.activeSession);
    EXPECT_FALSE(state.pendingInsertionConsumedCount);
    EXPECT_TRUE(state.reuseHistory.snapshots().empty());
    EXPECT_EQ(state.reuseHistory.nextSnapshotID(), 1U);
    EXPECT_FALSE(state.contextBuffer.currentContext());
}

OverlayState visibleGhostText(std::string text) { return OverlayState::visible(std::move(text), {}); }

const OverlayState kHidden = OverlayState::hidden("Overlay idle.");

TEST_F(SuggestionInteractionStateTest, AcceptancePreparationRefusesInOrder)
{
    using Preparation = SuggestionAcceptancePreparation;
    const auto reasonOf = [](const Preparation& preparation) {
        return preparation.invalid() ? preparation.invalid()->reason : std::string("ready");
    };
    FocusedInputSnapshot selected = fieldSnapshot("Hello");
    selected.selection.length = 2;

    EXPECT_EQ(reasonOf(state.prepareAcceptance(selected, visibleGhostText("x"), ShortcutType::word)),
              "Accept key passed through because no valid suggestion was ready.");

    const ActiveSuggestionSession session = present();
    const uint64_t generation = state.contextBuffer.currentContext()->generation;
    EXPECT_EQ(reasonOf(state.prepareAcceptance(selected, visibleGhostText("other"), ShortcutType::word)),
              "Accept key passed through because text is currently selected.");
    EXPECT_EQ(reasonOf(state.prepareAcceptance(fieldSnapshot("Help"), visibleGhostText("other"), ShortcutType::word)),
              "Accept key passed through because no visible ghost text matched the ready suggestion.");
    EXPECT_EQ(state.contextBuffer.currentContext()->generation, generation)
        << "refused before the live context is made";

    // Hidden ghost text: only a pending insertion in the same field keeps it acceptable.
    EXPECT_EQ(reasonOf(state.prepareAcceptance(fieldSnapshot("Hello"), kHidden, ShortcutType::word)),
              "Accept key passed through because no visible ghost text matched the ready suggestion.");
    state.pendingInsertionConsumedCount = 0;
    FocusedInputSnapshot refocused = fieldSnapshot("Hello");
    refocused.focusChangeSequence += 1;
    EXPECT_EQ(reasonOf(state.prepareAcceptance(refocused, kHidden, ShortcutType::word)),
              "Accept key passed through because the focused field changed.");
    state.pendingInsertionConsumedCount.reset();

    // Visible ghost text: the reconciliation's reason, with the state left alone.
    EXPECT_EQ(reasonOf(state.prepareAcceptance(fieldSnapshot("Hello x"), visibleGhostText(" world again"),
                                               ShortcutType::word)),
              "Overlay hidden because typed text diverged from the active suggestion.");
    EXPECT_EQ(state.activeSession, session);

    state.activeSession = session.withConsumedCharacterCount(12);
    state.pendingInsertionConsumedCount = 12;
    EXPECT_EQ(reasonOf(state.prepareAcceptance(fieldSnapshot("Hello"), kHidden, ShortcutType::full)),
              "Accept key passed through because no remaining suggestion text was available.");
}

TEST_F(SuggestionInteractionStateTest, AcceptancePreparationCutsTheChunk)
{
    const ActiveSuggestionSession session = present();
    // Ghost text that differs only by a no-break space, a carriage return and trailing
    // whitespace still matches.
    const auto ready =
        state.prepareAcceptance(fieldSnapshot("Hello"), visibleGhostText(" world\u00a0again \r\n"), ShortcutType::word);
    ASSERT_TRUE(ready.ready());
    EXPECT_EQ(*ready.ready(),
              (SuggestionAcceptancePreparation::Ready{fieldContext("Hello", "", 1), session, " world"}));

    // The field moved into the suggestion before the session did: the reconciled session is
    // adopted and cut.
    const auto typed =
        state.prepareAcceptance(fieldSnapshot("Hello wo"), visibleGhostText(" world again"), ShortcutType::phrase);
    ASSERT_TRUE(typed.ready());
    EXPECT_EQ(typed.ready()->session, session.withConsumedCharacterCount(3));
    EXPECT_EQ(typed.ready()->acceptedChunk, "rld again");
    EXPECT_EQ(typed.ready()->liveContext.generation, 2U);
    EXPECT_EQ(state.activeSession, session.withConsumedCharacterCount(3));

    // Hidden while an insertion is pending: continues from the stored session although the
    // field has not caught up.
    state.activeSession = session.withConsumedCharacterCount(6);
    state.pendingInsertionConsumedCount = 6;
    const auto pending = state.prepareAcceptance(fieldSnapshot("Hello"), kHidden, ShortcutType::word);
    ASSERT_TRUE(pending.ready());
    EXPECT_EQ(pending.ready()->session, session.withConsumedCharacterCount(6));
    EXPECT_EQ(pending.ready()->acceptedChunk, " again");
    EXPECT_EQ(state.pendingInsertionConsumedCount, 6);
}

TEST_F(SuggestionInteractionStateTest, AcceptedChunksAdvanceUntilTheSuggestionIsUsedUp)
{
    const ActiveSuggestionSession session = present();
    const FocusedInputContext context = fieldContext("Hello", "", 1);
    const auto first = state.advanceAfterAcceptedChunk(" world", context, session);
    ASSERT_TRUE(first.advanced());
    EXPECT_EQ(first.advanced()->session, session.advanced(6));
    EXPECT_EQ(first.advanced()->generation, 1U);
    EXPECT_EQ(state.activeSession, session.advanced(6));
    EXPECT_EQ(state.pendingInsertionConsumedCount, 6);

    // The rest without its trailing whitespace uses the suggestion up.
    const auto last =
        state.advanceAfterAcceptedChunk(" again", fieldContext("Hello world", "", 2), *state.activeSession);
    EXPECT_EQ(last, (SuggestionAcceptedChunkProgress{SuggestionAcceptedChunkProgress::Exhausted{2}}));
    EXPECT_FALSE(state.activeSession);
    EXPECT_FALSE(state.pendingInsertionConsumedCount);
}

TEST_F(SuggestionInteractionStateTest, StoredSessionReconciliation)
{
    EXPECT_EQ(state.reconcileStoredSession(fieldSnapshot("Hello w")), std::nullopt);
    EXPECT_FALSE(state.contextBuffer.currentContext()) << "no session: the buffer is not updated";

    const ActiveSuggestionSession session = present();
    const auto typed = state.reconcileStoredSession(fieldSnapshot("Hello wo"));
    ASSERT_TRUE(typed && typed->valid());
    EXPECT_EQ(typed->valid()->liveContext, fieldContext("Hello wo", "", 2));
    EXPECT_EQ(typed->valid()->session, session.withConsumedCharacterCount(3));
    EXPECT_EQ(typed->valid()->advancement->stage, "session-reconciled");
    EXPECT_EQ(state.activeSession, session.withConsumedCharacterCount(3));

    // An insertion on its way: the pending count survives until the field shows it.
    state.activeSession = session.withConsumedCharacterCount(6);
    state.pendingInsertionConsumedCount = 6;
    ASSERT_TRUE(state.reconcileStoredSession(fieldSnapshot("Hello wo"))->valid());
    EXPECT_EQ(state.pendingInsertionConsumedCount, 6);
    ASSERT_TRUE(state.reconcileStoredSession(fieldSnapshot("Hello world"))->valid());
    EXPECT_FALSE(state.pendingInsertionConsumedCount);

    // Divergence leaves the stored session for the caller to drop.
    const auto diverged = state.reconcileStoredSession(fieldSnapshot("Hello worx"));
    ASSERT_TRUE(diverged && diverged->invalid());
    EXPECT_EQ(diverged->invalid()->reason, "Overlay hidden because typed text diverged from the active suggestion.");
    EXPECT_EQ(state.activeSession, session.withConsumedCharacterCount(6));
}

TEST_F(SuggestionInteractionStateTest, ReusePromotion)
{
    present();
    EXPECT_EQ(state.promoteReusableSuggestion(fieldContext("Hello wo"), false), std::nullopt)
        << "nothing is reused while a session is active";

    state.activeSession.reset();
    state.pendingInsertionConsumedCount = 2;
    const auto typedAlong = state.promoteReusableSuggestion(fieldContext("Hello wo"), false);
    ASSERT_TRUE(typedAlong);
    EXPECT_EQ(typedAlong->typedCharacterCount, 3);
    EXPECT_EQ(typedAlong->session.remainingText(), "rld again");
    EXPECT_EQ(state.activeSession, typedAlong->session);
    EXPECT_FALSE(state.pendingInsertionConsumedCount);

    // After a deletion a rollback is preferred: the deleted character comes back first.
    state.activeSession.reset();
    const auto deleted = state.promoteReusableSuggestion(fieldContext("Hell"), true);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->session.fullText, "o world again");
    EXPECT_EQ(deleted->session.baseContext, fieldContext("Hell"));

    // A deletion that only an append serves.
    state.activeSession.reset();
    const auto append = state.promoteReusableSuggestion(fieldContext("Hello w"), true);
    ASSERT_TRUE(append);
    EXPECT_EQ(append->session.remainingText(), "orld again");

    state.activeSession.reset();
    EXPECT_EQ(state.promoteReusableSuggestion(fieldContext("Goodbye"), true), std::nullopt);
    EXPECT_FALSE(state.activeSession);
}

TEST_F(SuggestionInteractionStateTest, RecordingResultBranches)
{
    const FocusedInputContext context = fieldContext("Dear ");
    state.recordReuseSnapshot({{"Sir", -0.2, 1, 1}, {"", -0.1, 0, 0}, {"Madam", -0.3, 0, 2}}, context);
    ASSERT_EQ(state.reuseHistory.snapshots().size(), 1U);
    EXPECT_EQ(state.reuseHistory.snapshots()[0].cache,
              (SuggestionPromotionCache{context, {{"Madam", 0, -0.3}, {"Sir", 1, -0.2}}, 3}));

    FocusedInputContext secure = fieldContext("Password: ");
    secure.isSecure = true;
    state.recordReuseSnapshot({{"hunter2", 0, 0, 1}}, secure);
    state.recordReuseSnapshot({{"", 0, 0, 0}}, fieldContext("Other "));
    EXPECT_EQ(state.reuseHistory.snapshots().size(), 1U);
}

}  // namespace
}  // namespace quillora
