#include "context/FocusedInputAugmentationSession.h"
#include "context/VisualContextFieldIdentity.h"
#include "core/VisualContextStatus.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(VisualContextStatus, MessagesAndCasesBothDecideEquality)
{
    EXPECT_NE(VisualContextStatus::unavailable("No access"), VisualContextStatus::failed("No access"));
    EXPECT_NE(VisualContextStatus::unavailable("a"), VisualContextStatus::unavailable("b"));
    EXPECT_EQ(VisualContextStatus::capturing(), VisualContextStatus::capturing());
    EXPECT_EQ(VisualContextStatus(), VisualContextStatus::idle());
}

TEST(FocusedInputAugmentationSession, IdentifierTakesPartInEqualityAndTheTripleNamesTheField)
{
    const FocusedInputAugmentationSession session{
        foundation::Uuid::random(), 42, "AXTextArea#1", 7, VisualContextStatus::ready(), VisualContextExcerpt{"Inbox"}};
    FocusedInputAugmentationSession other = session;
    EXPECT_EQ(other, session);
    other.sessionID = foundation::Uuid::random();
    EXPECT_NE(other, session);

    EXPECT_TRUE(session.belongsTo(VisualContextFieldIdentity{42, "AXTextArea#1", 7}));
    EXPECT_FALSE(session.belongsTo(VisualContextFieldIdentity{42, "AXTextArea#1", 8}));
    EXPECT_FALSE(session.belongsTo(VisualContextFieldIdentity{43, "AXTextArea#1", 7}));
}

}  // namespace
}  // namespace quillora
