#include "prompting/PromptBudgetAllocation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"

namespace quillora {
namespace {

using Truncation = PromptSection::Truncation;

PromptSection section(std::string name, std::string content, int64_t priority, int64_t maxChars = 10'000,
                      int64_t minChars = 0, Truncation truncation = Truncation::preserveStart)
{
    return {std::move(name), std::move(content), priority, minChars, maxChars, truncation};
}

std::vector<std::string> names(const std::vector<PromptSection>& sections)
{
    std::vector<std::string> result;
    for (const PromptSection& kept : sections) {
        result.push_back(kept.name);
    }
    return result;
}

// Texts made of 'a' count one token per 5 characters, texts of 'b' one per 4.
int64_t ratioCounter(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    return static_cast<int64_t>(text.size()) / (text.front() == 'a' ? 5 : 4);
}

TEST(PromptBudgetAllocation, NoBudgetKeepsNothing)
{
    const std::vector<PromptSection> sections{section("clipboard", "Some clipboard text", 10)};
    EXPECT_TRUE(allocatePromptBudget(sections, 0, estimatedTokenCount).empty());
    EXPECT_TRUE(allocatePromptBudget(sections, -7, estimatedTokenCount).empty());
}

TEST(PromptBudgetAllocation, ServesByPriorityAndReturnsInputOrder)
{
    const std::vector<PromptSection> sections{
        section("low", "one two three", 50),
        section("high", "four five", 100),
        section("middle", "six", 70),
    };
    const auto kept = allocatePromptBudget(sections, 100, estimatedTokenCount);
    EXPECT_EQ(names(kept), (std::vector<std::string>{"low", "high", "middle"}));
    EXPECT_EQ(kept, sections);

    // Only the two highest fit: 2 + 1 tokens of a 3-token budget; the lowest finds none left.
    EXPECT_EQ(names(allocatePromptBudget(sections, 3, estimatedTokenCount)),
              (std::vector<std::string>{"high", "middle"}));
}

TEST(PromptBudgetAllocation, TurnsTheRemainingTokensIntoCharacters)
{
    const std::vector<PromptSection> sections{
        section("first", std::string(2000, 'a'), 100, 5000),
        section("second", std::string(1000, 'b'), 90, 5000),
    };
    // 2,000 characters of 400 tokens are allowed 2,100 characters of 420 tokens: kept whole,
    // leaving 20 tokens; the next text is allowed floor(1000 / 250 x 20) = 80 characters.
    const auto kept = allocatePromptBudget(sections, 420, ratioCounter);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].content.size(), 2000u);
    EXPECT_EQ(kept[1].content, std::string(80, 'b'));
}

TEST(PromptBudgetAllocation, CutsTheChosenEndAndTrimsTheCut)
{
    const std::vector<PromptSection> sections{
        section("start", "one two three four", 10, 8),
        section("end", "one two three four", 10, 11, 0, Truncation::preserveEnd),
        // Whole characters: three decomposed letters are six scalars.
        section("marks", "e\u0301e\u0301e\u0301e\u0301", 10, 3),
    };
    const auto kept = allocatePromptBudget(sections, 100, estimatedTokenCount);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].content, "one two");
    EXPECT_EQ(kept[1].content, "three four");
    EXPECT_EQ(kept[2].content, "e\u0301e\u0301e\u0301");
}

TEST(PromptBudgetAllocation, DroppedSectionsUseNoBudget)
{
    const std::vector<PromptSection> sections{
        section("blank", " \n\t ", 100),
        section("inverted limits", "alpha beta", 90, 3, 5),
        section("too short", "gamma delta epsilon", 80, 10'000, 50),
        section("kept", "one two", 70),
    };
    // A budget of 2 is all the last section needs.
    const auto kept = allocatePromptBudget(sections, 2, estimatedTokenCount);
    ASSERT_EQ(names(kept), std::vector<std::string>{"kept"});
    EXPECT_EQ(kept[0].content, "one two");
}

TEST(PromptBudgetAllocation, SpentBudgetDropsTheRest)
{
    const std::vector<PromptSection> sections{
        section("first", "one two three", 100),
        section("second", "four", 50),
    };
    EXPECT_EQ(names(allocatePromptBudget(sections, 3, estimatedTokenCount)), std::vector<std::string>{"first"});
}

TEST(PromptBudgetAllocation, AsynchronousFormAwaitsTheSameCounts)
{
    const std::vector<PromptSection> sections{
        section("profile", "Prefers short replies and a formal tone.", 60, 30),
        section("clipboard", "Meeting moved to Thursday at ten, room four.", 80, 10'000, 0, Truncation::preserveEnd),
        section("screen", "Inbox, three unread messages from the design team", 40),
    };
    std::vector<std::string> syncCalls;
    const auto expected = allocatePromptBudget(sections, 12, [&](std::string_view text) {
        syncCalls.emplace_back(text);
        return estimatedTokenCount(text);
    });

    foundation::VirtualTimeExecutor executor;
    std::vector<std::string> asyncCalls;
    const AsyncPromptTokenCounter counter = [&](std::string text) -> foundation::Task<int64_t> {
        co_await foundation::sleepFor(0.001);
        asyncCalls.push_back(text);
        co_return estimatedTokenCount(text);
    };
    const auto task = allocatePromptBudgetAsync(sections, 12, counter);
    executor.runAll();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.value(), expected);
    EXPECT_EQ(asyncCalls, syncCalls);
    EXPECT_EQ(names(expected), (std::vector<std::string>{"profile", "clipboard"}));
}

}  // namespace
}  // namespace quillora
