#include "context/VisualContextCoordinator.h"

#include "context/WindowScreenshotError.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "support/ScriptedWindowScreenshotService.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillora {
namespace {

using platform::RGBABitmap;
using platform::ScriptedTextRecognizer;
using testing::ScriptedWindowScreenshotService;
using StatusKind = VisualContextStatus::Kind;

const std::string screenLine = "The launch moves to the second week of May";
const std::string permissionMessage = "Screen access is required for screenshot-derived prompt context.";

FocusedInputSnapshot field(std::string element, uint64_t sequence = 1)
{
    FocusedInputSnapshot snapshot;
    snapshot.applicationName = "Notes";
    snapshot.processIdentifier = 42;
    snapshot.elementIdentifier = std::move(element);
    snapshot.focusChangeSequence = sequence;
    snapshot.precedingText = "Dear team, ";
    return snapshot;
}

FocusedInputContext contextOf(const FocusedInputSnapshot& snapshot)
{
    FocusedInputContext context;
    context.processIdentifier = snapshot.processIdentifier;
    context.elementIdentifier = snapshot.elementIdentifier;
    context.focusChangeSequence = snapshot.focusChangeSequence;
    return context;
}

struct Published {
    VisualContextStatus status;
    std::optional<std::string> latestExcerpt;
    // What a request for the first field would get at that moment.
    std::optional<std::string> answered;
    bool operator==(const Published&) const = default;
};

class VisualContextCoordinatorTest : public ::testing::Test {
protected:
    VisualContextCoordinatorTest()
    {
        coordinator->isOnBatteryProvider = [this] { return onBattery; };
        coordinator->onStateChange = [this](const VisualContextStatus& status,
                                            const std::optional<std::string>& excerpt) {
            published.push_back({status, excerpt, coordinator->visualContextExcerpt(contextOf(field("A")))});
        };
        coordinator->onInjectedContextReady = [this](const FocusedInputIdentity& identity) {
            readyFields.push_back(identity);
        };
    }

    // Scripts a capture of a readable screen region (recognised once; the cache answers again).
    void scriptReadableRegion(std::optional<std::string> title = std::nullopt)
    {
        service->scriptRegion(FrontmostWindowRegion{*RGBABitmap::make(400, 300), std::move(title)});
        recognizer->script(ScriptedTextRecognizer::observations({{{{screenLine, 0.9f}}, {0.05, 0.5, 0.9, 0.05}}}));
    }
    void runUntilStatus(StatusKind kind)
    {
        EXPECT_TRUE(executor.runUntil([&] { return coordinator->status().kind() == kind; }));
    }
    std::vector<StatusKind> publishedKinds() const
    {
        std::vector<StatusKind> kinds;
        for (const Published& entry : published)
            kinds.push_back(entry.status.kind());
        return kinds;
    }

    foundation::VirtualTimeExecutor executor;
    bool permitted = true;
    bool onBattery = false;
    std::shared_ptr<ScriptedWindowScreenshotService> service = std::make_shared<ScriptedWindowScreenshotService>();
    std::shared_ptr<ScriptedTextRecognizer> recognizer = std::make_shared<ScriptedTextRecognizer>();
    std::shared_ptr<ScreenshotContextGenerator> generator = std::make_shared<ScreenshotContextGenerator>(
        service, ScreenTextExtractor{1100, 40, 2000, {"Quillora"}, recognizer});
    std::shared_ptr<VisualContextCoordinator> coordinator =
        std::make_shared<VisualContextCoordinator>(generator, [this] { return permitted; });
    std::vector<Published> published;
    std::vector<FocusedInputIdentity> readyFields;
};

TEST_F(VisualContextCoordinatorTest, SessionStartsEightyMillisecondsAfterTheFirstUpdateForAField)
{
    scriptReadableRegion();
    coordinator->updateVisualContext(field("A"));
    executor.advance(0.05);
    coordinator->updateVisualContext(field("A"));
    executor.advance(0.029);
    EXPECT_TRUE(service->regionRequests().empty());
    executor.advance(0.002);
    ASSERT_EQ(service->regionRequests().size(), 1u);
    runUntilStatus(StatusKind::ready);

    EXPECT_EQ(publishedKinds(), (std::vector{StatusKind::capturing, StatusKind::capturing, StatusKind::capturing,
                                             StatusKind::extractingText, StatusKind::ready}));
    EXPECT_EQ(published.back(), (Published{VisualContextStatus::ready(), screenLine, screenLine}));
    EXPECT_EQ(readyFields, (std::vector{FocusedInputIdentity{42, "A", 1}}));
    EXPECT_EQ(coordinator->visualContextExcerpt(contextOf(field("A", 2))), std::nullopt);
}

TEST_F(VisualContextCoordinatorTest, AnotherFieldReplacesAPendingStartAndANewSequenceANewSession)
{
    scriptReadableRegion();
    coordinator->updateVisualContext(field("A"));
    executor.advance(0.05);
    coordinator->updateVisualContext(field("B"));
    executor.advance(0.079);
    EXPECT_TRUE(service->regionRequests().empty());
    executor.advance(0.002);
    ASSERT_EQ(service->regionRequests().size(), 1u);
    EXPECT_EQ(service->regionRequests()[0].first.elementIdentifier, "B");
    runUntilStatus(StatusKind::ready);
    const foundation::Uuid first = coordinator->activeAugmentationSession()->sessionID;

    scriptReadableRegion();
    coordinator->updateVisualContext(field("B", 2));
    executor.advance(0.081);
    runUntilStatus(StatusKind::ready);
    EXPECT_NE(coordinator->activeAugmentationSession()->sessionID, first);
    EXPECT_EQ(coordinator->activeAugmentationSession()->focusChangeSequence, 2u);
}

TEST_F(VisualContextCoordinatorTest, MissingPermissionIsReportedAtOnceAndAGrantRetriesWithoutDelay)
{
    permitted = false;
    coordinator->updateVisualContext(field("A"));
    EXPECT_EQ(coordinator->status(), VisualContextStatus::unavailable(permissionMessage));
    executor.advance(1);
    EXPECT_TRUE(service->regionRequests().empty());

    permitted = true;
    published.clear();
    scriptReadableRegion();
    coordinator->updateVisualContext(field("A"));
    EXPECT_EQ(publishedKinds(), (std::vector{StatusKind::idle, StatusKind::capturing}));
    executor.runUntilIdle();
    EXPECT_EQ(service->regionRequests().size(), 1u);
    runUntilStatus(StatusKind::ready);

    // The window capture refuses although the provider says granted: the next update retries.
    service->scriptRegion(WindowScreenshotError::screenRecordingPermissionMissing());
    coordinator->updateVisualContext(field("C"));
    executor.advance(0.081);
    runUntilStatus(StatusKind::unavailable);
    scriptReadableRegion();
    coordinator->updateVisualContext(field("C"));
    executor.runUntilIdle();
    EXPECT_EQ(service->regionRequests().size(), 3u);
}

TEST_F(VisualContextCoordinatorTest, TooLittleTextIsNotCapturedAgainForTheSameField)
{
    service->scriptRegion(FrontmostWindowRegion{*RGBABitmap::make(400, 30), std::nullopt});
    coordinator->updateVisualContext(field("A"));
    executor.advance(0.081);
    runUntilStatus(StatusKind::unavailable);
    coordinator->updateVisualContext(field("A"));
    executor.advance(10);
    EXPECT_EQ(service->regionRequests().size(), 1u);
}

TEST_F(VisualContextCoordinatorTest, ReadySessionsRefreshEveryFourSecondsOrEightOnBattery)
{
    struct Case {
        bool onBattery;
        double interval;
    };
    for (const Case& test : {Case{false, 4}, Case{true, 8}}) {
        onBattery = test.onBattery;
        coordinator->resetVisualContext(true);
        service->scriptRegion(FrontmostWindowRegion{*RGBABitmap::make(400, 300), std::nullopt});
        for (int i = 0; i < 2; ++i)
            service->scriptRegion(FrontmostWindowRegion{*RGBABitmap::make(400, 300), std::nullopt});
        recognizer->script(ScriptedTextRecognizer::observations({{{{screenLine, 0.9f}}, {0.05, 0.5, 0.9, 0.05}}}));
        const size_t before = service->regionRequests().size();
        coordinator->updateVisualContext(field("A"));
        executor.advance(0.081);
        runUntilStatus(StatusKind::ready);
        published.clear();
        executor.advance(test.interval - 0.01);
        EXPECT_EQ(service->regionRequests().size(), before + 1);
        executor.advance(0.02);
        runUntilStatus(StatusKind::ready);
        EXPECT_EQ(service->regionRequests().size(), before + 2);
        // During the refresh the old excerpt is still published but not answered.
        EXPECT_EQ(published, (std::vector<Published>{{VisualContextStatus::capturing(), screenLine, std::nullopt},
                                                     {VisualContextStatus::extractingText(), screenLine, std::nullopt},
                                                     {VisualContextStatus::ready(), screenLine, screenLine}}));
    }

    // The permission withdrawn stops refreshing; the excerpt stays.
    permitted = false;
    const size_t before = service->regionRequests().size();
    executor.advance(20);
    EXPECT_EQ(service->regionRequests().size(), before);
    EXPECT_EQ(coordinator->status(), VisualContextStatus::ready());
    EXPECT_EQ(coordinator->visualContextExcerpt(contextOf(field("A"))), screenLine);
}

TEST_F(VisualContextCoordinatorTest, NoRefreshFollowsAFailureAndFailureMessagesAreRedacted)
{
    service->scriptRegion(WindowScreenshotError::noVisibleWindowForProcess(42));
    coordinator->updateVisualContext(field("A"));
    executor.advance(0.081);
    runUntilStatus(StatusKind::unavailable);
    EXPECT_EQ(coordinator->status().message(), "No visible frontmost window was found for process 42.");
    executor.advance(20);
    EXPECT_EQ(service->regionRequests().size(), 1u);

    // A failure of the capture itself is redacted before it is stored or published.
    service->scriptRegion(WindowScreenshotError::captureFailed("no display"));
    coordinator->updateVisualContext(field("B"));
    executor.advance(0.081);
    runUntilStatus(StatusKind::unavailable);
    EXPECT_EQ(coordinator->status().message().find("no display"), std::string::npos);
    EXPECT_EQ(coordinator->activeAugmentationSession()->status, coordinator->status());
}

TEST_F(VisualContextCoordinatorTest, AFullResetDropsTheLateResultOfTheCancelledCapture)
{
    scriptReadableRegion();
    bool resetDone = false;
    coordinator->onStateChange = [&](const VisualContextStatus& status, const std::optional<std::string>&) {
        published.push_back({status, std::nullopt, std::nullopt});
        if (status.kind() == StatusKind::extractingText && !resetDone) {
            resetDone = true;
            coordinator->resetVisualContext(true);
        }
    };
    coordinator->updateVisualContext(field("A"));
    executor.advance(0.081);
    EXPECT_TRUE(executor.runUntil([&] { return recognizer->calls().size() == 1; }));
    executor.advance(20);
    EXPECT_EQ(publishedKinds(), (std::vector{StatusKind::capturing, StatusKind::capturing, StatusKind::capturing,
                                             StatusKind::extractingText, StatusKind::idle}));
    EXPECT_EQ(coordinator->visualContextExcerpt(contextOf(field("A"))), std::nullopt);
    EXPECT_EQ(coordinator->status(), VisualContextStatus::idle());

    published.clear();
    coordinator->resetVisualContext(false);
    EXPECT_TRUE(published.empty());
}

TEST_F(VisualContextCoordinatorTest, ReleasingTheCoordinatorEndsItsPendingWork)
{
    // A delayed start, then a running capture and a waiting refresh of another coordinator.
    coordinator->updateVisualContext(field("A"));
    coordinator.reset();
    executor.advance(1);
    EXPECT_TRUE(service->regionRequests().empty());

    auto second = std::make_shared<VisualContextCoordinator>(generator, [] { return true; });
    second->isOnBatteryProvider = [] { return false; };
    scriptReadableRegion();
    second->updateVisualContext(field("A"));
    executor.advance(0.081);
    EXPECT_TRUE(executor.runUntil([&] { return second->status().kind() == StatusKind::ready; }));
    second.reset();
    executor.advance(20);
    EXPECT_EQ(service->regionRequests().size(), 1u);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace quillora
