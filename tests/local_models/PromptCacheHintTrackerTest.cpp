#include "local_models/LlamaPromptCacheHintTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace quillora {
namespace {

using Status = LlamaPromptCacheHint::Status;
using Tracker = LlamaPromptCacheHintTracker;

SuggestionRequest request(std::string prompt)
{
    SuggestionRequest request;
    request.context.bundleIdentifier = "com.apple.mail";
    request.context.processIdentifier = 412;
    request.context.elementIdentifier = "mail-compose-body";
    request.context.role = "AXTextArea";
    request.context.inputFrameRect = foundation::Rect{120.2, 300.7, 480, 220};
    request.prompt = std::move(prompt);
    request.maxPredictionTokens = 7;
    request.temperature = 0.1;
    request.topK = 20;
    request.topP = 0.7;
    request.minP = 0.08;
    request.repetitionPenalty = 1.05;
    return request;
}

LlamaPromptCacheHint hit(int64_t bytes) { return {.reusablePromptBytes = bytes, .status = Status::hit}; }

TEST(PromptCacheHint, DescriptionsNameTheOutcome)
{
    const struct {
        LlamaPromptCacheHint hint;
        std::string text;
    } cases[] = {
        {{.status = Status::noPreviousRequest}, "miss: no previous successful request"},
        {{.status = Status::focusChanged}, "miss: focused field changed"},
        {{.status = Status::samplingChanged}, "miss: sampling settings changed"},
        {{.reusablePromptBytes = 0, .status = Status::noSharedPrefix}, "miss: no shared prompt prefix"},
        {hit(1234), "hit: reusing 1234 prompt bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.hint.description(), c.text);
    }
}

TEST(PromptCacheHintTracker, CountsTheLeadingPromptBytesSharedWithTheLastSuccess)
{
    // 19 characters in 22 UTF-8 bytes.
    const std::string prompt = "Liebe Grüße, Jürgen";
    ASSERT_EQ(prompt.size(), 22u);
    Tracker tracker;
    EXPECT_EQ(tracker.hint(request(prompt)), LlamaPromptCacheHint{.status = Status::noPreviousRequest});
    EXPECT_FALSE(tracker.lastRequest());
    tracker.recordSuccess(request(prompt));

    const struct {
        std::string prompt;
        LlamaPromptCacheHint hint;
    } cases[] = {
        {prompt, hit(22)},
        {prompt + " und", hit(22)},  // an extended prompt reuses the old one whole
        {"Liebe Grüße", hit(13)},  // a shortened one only itself
        {"Liebe Grü\u00DFchen", hit(12)},
        {"Hallo", {.reusablePromptBytes = 0, .status = Status::noSharedPrefix}},
        {"", {.reusablePromptBytes = 0, .status = Status::noSharedPrefix}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tracker.hint(request(c.prompt)), c.hint) << c.prompt;
        // A comparison keeps the last success.
        ASSERT_TRUE(tracker.lastRequest());
        EXPECT_EQ(tracker.lastRequest()->promptBytes, foundation::utf8Bytes(prompt));
    }
    tracker.reset();
    EXPECT_EQ(tracker.hint(request(prompt)).status, Status::noPreviousRequest);
}

TEST(PromptCacheHintTracker, AnotherFieldOrOtherSamplingValuesForgetTheLastSuccess)
{
    using Change = std::function<void(SuggestionRequest&)>;
    const struct {
        const char* name;
        Change change;
        Status status;
    } cases[] = {
        {"another process", [](SuggestionRequest& r) { r.context.processIdentifier = 413; }, Status::focusChanged},
        {"another application", [](SuggestionRequest& r) { r.context.bundleIdentifier = "com.apple.Notes"; },
         Status::focusChanged},
        {"another role", [](SuggestionRequest& r) { r.context.role = "AXTextField"; }, Status::focusChanged},
        {"a subrole", [](SuggestionRequest& r) { r.context.subrole = "AXSearchField"; }, Status::focusChanged},
        {"a frame a point away", [](SuggestionRequest& r) { r.context.inputFrameRect->height = 221; },
         Status::focusChanged},
        {"no frame", [](SuggestionRequest& r) { r.context.inputFrameRect.reset(); }, Status::focusChanged},
        {"only topK", [](SuggestionRequest& r) { r.topK = 40; }, Status::samplingChanged},
        {"only a seed added", [](SuggestionRequest& r) { r.randomSeed = 7; }, Status::samplingChanged},
        {"the temperature", [](SuggestionRequest& r) { r.temperature = 0.2; }, Status::samplingChanged},
        {"the token budget", [](SuggestionRequest& r) { r.maxPredictionTokens = 8; }, Status::samplingChanged},
        {"field and sampling",
         [](SuggestionRequest& r) {
             r.context.role = "AXTextField";
             r.topK = 40;
         },
         Status::focusChanged},
    };
    for (const auto& c : cases) {
        Tracker tracker;
        tracker.recordSuccess(request("Hello"));
        SuggestionRequest changed = request("Hello there");
        c.change(changed);
        EXPECT_EQ(tracker.hint(changed), LlamaPromptCacheHint{.status = c.status}) << c.name;
        EXPECT_FALSE(tracker.lastRequest()) << c.name;
        EXPECT_EQ(tracker.hint(request("Hello there")).status, Status::noPreviousRequest) << c.name;
    }

    // The element identifier names the field only when it has no frame.
    Tracker tracker;
    tracker.recordSuccess(request("Hello"));
    SuggestionRequest renamed = request("Hello");
    renamed.context.elementIdentifier = "mail-compose-body-2";
    EXPECT_EQ(tracker.hint(renamed), hit(5));
    SuggestionRequest frameless = request("Hello");
    frameless.context.inputFrameRect.reset();
    tracker.recordSuccess(frameless);
    renamed.context.inputFrameRect.reset();
    EXPECT_EQ(tracker.hint(renamed).status, Status::focusChanged);
}

TEST(PromptCacheHintTracker, NaNSamplingValuesNeverMatch)
{
    SuggestionRequest withNaN = request("Hello");
    withNaN.topP = std::numeric_limits<double>::quiet_NaN();
    Tracker tracker;
    tracker.recordSuccess(withNaN);
    EXPECT_EQ(tracker.hint(withNaN).status, Status::samplingChanged);
}

TEST(PromptCacheHintTracker, FrameSidesRoundHalfAwayFromZero)
{
    const struct {
        double x;
        int64_t minX;
    } cases[] = {{10.4, 10}, {10.45, 10}, {10.5, 11}, {10.6, 11}, {-10.4, -10}, {-10.5, -11}, {-10.6, -11}};
    for (const auto& c : cases) {
        const std::optional<Tracker::RoundedRect> rounded = Tracker::roundedRect({c.x, 2.5, 100.5, -20.5});
        ASSERT_TRUE(rounded) << c.x;
        EXPECT_EQ(*rounded, (Tracker::RoundedRect{c.minX, -18, 101, 21})) << c.x;
    }

    // A move from 10.4 to 10.45 stays in the field; one to 10.6 leaves it.
    SuggestionRequest at = request("Hello");
    at.context.inputFrameRect->x = 10.4;
    Tracker tracker;
    tracker.recordSuccess(at);
    at.context.inputFrameRect->x = 10.45;
    EXPECT_EQ(tracker.hint(at).status, Status::hit);
    at.context.inputFrameRect->x = 10.6;
    EXPECT_EQ(tracker.hint(at).status, Status::focusChanged);
}

TEST(PromptCacheHintTracker, AFrameThatRoundsToNoIntegerFallsBackToTheElementIdentifier)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const foundation::Rect frames[] = {
        {std::nan(""), 0, 10, 10}, {0, infinity, 10, 10}, {0, 0, -infinity, 10},
        {1e300, 0, 10, 10},        {-9.3e18, 0, 10, 10},  {0, 0, 10, std::numeric_limits<double>::max()},
    };
    for (const foundation::Rect& frame : frames) {
        EXPECT_EQ(Tracker::roundedRect(frame), std::nullopt) << frame.x << " " << frame.y;
        SuggestionRequest unusual = request("Hello");
        unusual.context.inputFrameRect = frame;
        const Tracker::FieldAnchor anchor = Tracker::cachedRequest(unusual).focusKey.fieldAnchor;
        EXPECT_EQ(anchor, (Tracker::FieldAnchor{.fallbackElementIdentifier = "mail-compose-body"}));
    }
    // The largest values that fit still round.
    EXPECT_TRUE(Tracker::roundedRect({-9.2e18, 9.2e18, 0, 0}));
}

}  // namespace
}  // namespace quillora
