#include <gtest/gtest.h>

#include <set>

#include "foundation/CurrentValueSubject.h"
#include "foundation/VirtualTimeExecutor.h"
#include "personalization/WritingHistoryRecorder.h"
#include "support/FocusedFieldFixtures.h"

namespace quillora {
namespace {

using testing::fieldSnapshot;
using Texts = std::vector<std::string>;

// Keeps every sample it is handed while on.
class RecordingHistoryStore final : public WritingHistoryStoring {
public:
    bool isEnabled() const override { return enabled; }
    void record(const WritingHistorySample& sample) override { recorded.push_back(sample); }

    Texts texts() const
    {
        Texts result;
        for (const WritingHistorySample& sample : recorded) {
            result.push_back(sample.text);
        }
        return result;
    }

    bool enabled = true;
    std::vector<WritingHistorySample> recorded;
};

FocusedInputSnapshot otherField(std::string text)
{
    FocusedInputSnapshot field = fieldSnapshot(std::move(text));
    field.elementIdentifier = "field-2";
    return field;
}

class WritingHistoryRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { recorder->start(); }

    void focus(std::optional<FocusedInputSnapshot> field)
    {
        snapshots.send(FocusSnapshot{.bundleIdentifier = "com.apple.Notes", .context = std::move(field)});
        executor.runUntilIdle();
    }

    foundation::VirtualTimeExecutor executor;
    foundation::CurrentValueSubject<FocusSnapshot> snapshots{FocusSnapshot{}};
    RecordingHistoryStore store;
    std::shared_ptr<WritingHistoryRecorder> recorder = WritingHistoryRecorder::create(
        snapshots.publisher(), store, [](const FocusedInputContext& context) { return context.role != "forbidden"; });
};

TEST_F(WritingHistoryRecorderTest, APauseRecordsTheWholeFieldTextOnce)
{
    focus(fieldSnapshot("  Dear team, the report is", " attached below.\n"));
    executor.advance(3.9);
    const foundation::WallTime lastChange = executor.now();
    focus(fieldSnapshot("  Dear team, the report is now", " attached below.\n"));
    executor.advance(3.9);
    EXPECT_TRUE(store.recorded.empty());

    executor.advance(0.2);
    ASSERT_EQ(store.recorded.size(), 1u);
    EXPECT_EQ(store.recorded[0],
              (WritingHistorySample{"Dear team, the report is now attached below.", "com.apple.Notes", lastChange}));
    executor.advance(60);
    EXPECT_EQ(store.recorded.size(), 1u);
}

TEST_F(WritingHistoryRecorderTest, LeavingTheFieldRecordsAtOnceOrAfterThePause)
{
    const std::string first = "the first field holds this text";
    FocusedInputSnapshot secure = otherField("a password typed in plain text");
    secure.isSecure = true;
    FocusedInputSnapshot forbidden = otherField("text in a field that forbids it");
    forbidden.role = "forbidden";

    const struct {
        const char* name;
        std::optional<FocusedInputSnapshot> next;
        Texts atOnce;
        Texts afterPause;
    } cases[] = {
        {"another field with enough text",
         otherField("the second field has this text"),
         {first},
         {first, "the second field has this text"}},
        {"another field with little text", otherField("short"), {}, {first}},
        {"the same field cut short", fieldSnapshot("the first"), {}, {first}},
        {"no field", std::nullopt, {first}, {first}},
        {"a secure field", secure, {first}, {first}},
        {"a field that forbids collection", forbidden, {first}, {first}},
    };
    for (const auto& testCase : cases) {
        store.recorded.clear();
        focus(fieldSnapshot(first));
        focus(testCase.next);
        EXPECT_EQ(store.texts(), testCase.atOnce) << testCase.name;
        executor.advance(4);
        EXPECT_EQ(store.texts(), testCase.afterPause) << testCase.name;
    }
}

TEST_F(WritingHistoryRecorderTest, SwitchingTheHistoryOffDropsThePendingSample)
{
    focus(fieldSnapshot("a sample that must not be kept"));
    store.enabled = false;
    focus(fieldSnapshot("a sample that must not be kept!"));
    store.enabled = true;
    executor.advance(10);
    focus(std::nullopt);
    EXPECT_TRUE(store.recorded.empty());
}

TEST_F(WritingHistoryRecorderTest, AFieldIsKnownByApplicationRoleSubroleElementAndDomain)
{
    const FocusedInputContext field = testing::fieldContext("text");
    FocusedInputContext refocused = field;
    refocused.processIdentifier = 99;
    refocused.focusChangeSequence = 1234;
    EXPECT_EQ(WritingHistoryRecorder::fieldIdentity(field), WritingHistoryRecorder::fieldIdentity(refocused));
    EXPECT_EQ(WritingHistoryRecorder::fieldIdentity(field), "com.apple.Notes\x1E"
                                                            "AXTextArea\x1E\x1E"
                                                            "field-1\x1E");

    FocusedInputContext withSubrole = field;
    withSubrole.subrole = "AXSearchField";
    FocusedInputContext onDomain = field;
    onDomain.webContext = FocusedWebContext{.domain = "mail.example.com"};
    FocusedInputContext onOtherDomain = field;
    onOtherDomain.webContext = FocusedWebContext{.domain = "docs.example.com"};
    const std::set<std::string> identities = {
        WritingHistoryRecorder::fieldIdentity(field), WritingHistoryRecorder::fieldIdentity(withSubrole),
        WritingHistoryRecorder::fieldIdentity(onDomain), WritingHistoryRecorder::fieldIdentity(onOtherDomain)};
    EXPECT_EQ(identities.size(), 4u);

    FocusedInputContext secure = field;
    secure.isSecure = true;
    EXPECT_TRUE(WritingHistoryRecorder::defaultTrainingAllowed(field));
    EXPECT_FALSE(WritingHistoryRecorder::defaultTrainingAllowed(secure));
}

}  // namespace
}  // namespace quillora
