#include "platform/linux/X11HeldKeyGrabs.h"

#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using Verdict = X11HeldKeyGrabs::Verdict;

TEST(X11HeldKeyGrabsTest, StampsTellApartTheKeysOfOneMillisecond)
{
    KeyEventStamper stamper;
    EXPECT_EQ(stamper.last(), std::nullopt);
    const KeyEventStamp first = stamper.next(1000);
    const KeyEventStamp second = stamper.next(1000);
    const KeyEventStamp third = stamper.next(1000);
    const KeyEventStamp later = stamper.next(1001);
    EXPECT_EQ(first, (KeyEventStamp{1000, 0}));
    EXPECT_EQ(third, (KeyEventStamp{1000, 2}));
    EXPECT_EQ(later, (KeyEventStamp{1001, 0}));
    EXPECT_EQ(stamper.last(), later);

    struct Case {
        KeyEventStamp event;
        KeyEventStamp other;
        bool notBefore;
    };
    const std::vector<Case> cases{
        {second, first, true},
        {first, second, false},
        {second, second, true},
        {later, third, true},
        {third, later, false},
        // The server's clock wraps around after 49 days.
        {{5, 0}, {0xFFFFFFF0U, 3}, true},
        {{0xFFFFFFF0U, 3}, {5, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event.notBefore(c.other), c.notBefore)
            << c.event.time << "." << c.event.ordinal << " against " << c.other.time << "." << c.other.ordinal;
    }
}

// A held press is decided from what the main thread published and its own place in the
// server's order: taken at once only when every key before it was handled and the chord is one
// to take, decided as the main thread says once it handled the press itself, replayed when
// neither happens by its deadline.
TEST(X11HeldKeyGrabsTest, APressIsTakenOnlyOnAReadinessThatFollowsEveryKeyBeforeIt)
{
    const KeyChord tab{keyCode::tab, 0};
    const X11HeldKeyGrabs::Grab grab{tab, 23, 0};
    const std::vector<KeyChord> takeTab{tab};
    // A burst: a key's press and release, then Tab, all in millisecond 500, after a key handled
    // in the same millisecond.
    const KeyEventStamp earlier{500, 0};
    const KeyEventStamp keyUp{500, 2};
    const KeyEventStamp tabDown{500, 3};
    struct Case {
        const char* description;
        X11HeldKeyGrabs::Readiness readiness;
        bool repeat = false;
        bool lastTaken = false;
        double now = 0;
        std::optional<Verdict> verdict;
    };
    const std::vector<Case> cases{
        {"caught up and ready: taken", {true, keyUp, takeTab}, false, false, 0, Verdict{true, false}},
        {"ready, but said before the keys of the same millisecond: waits",
         {true, earlier, takeTab},
         false,
         false,
         0,
         std::nullopt},
        {"and replayed at the deadline", {true, earlier, takeTab}, false, false, 1, Verdict{false, true}},
        {"caught up, not ready: waits for the press to be handled", {true, keyUp, {}}, false, false, 0, std::nullopt},
        {"the press handled, not ready: replayed", {true, tabDown, {}}, false, false, 0, Verdict{false, false}},
        {"the press handled and ready: taken", {true, tabDown, takeTab}, false, false, 0, Verdict{true, false}},
        {"nothing published: waits", {}, false, false, 0, std::nullopt},
        {"nothing published by the deadline: replayed", {}, false, false, 1, Verdict{false, true}},
        {"a repeat of a taken press, still ready: taken",
         {true, earlier, takeTab},
         true,
         true,
         0,
         Verdict{true, false}},
        {"a repeat of a taken press, no longer ready: replayed",
         {true, earlier, {}},
         true,
         true,
         0,
         Verdict{false, false}},
        {"a repeat of a replayed press: replayed", {true, earlier, takeTab}, true, false, 0, Verdict{false, false}},
        // Keys posted by the main thread wait behind the press in the frozen keyboard.
        {"keys posted, not caught up, not ready: taken",
         {true, earlier, {}, true},
         false,
         false,
         0,
         Verdict{true, false}},
        {"keys posted, a repeat of a replayed press: replayed",
         {true, earlier, takeTab, true},
         true,
         false,
         0,
         Verdict{false, false}},
    };
    for (const Case& c : cases) {
        const X11HeldKeyGrabs::HeldPress press{grab, 0, tabDown.time, tabDown, keyUp, c.repeat, 0.5, std::nullopt};
        EXPECT_EQ(X11HeldKeyGrabs::verdict(press, c.readiness, c.lastTaken, c.now), c.verdict) << c.description;
    }

    // Right after a press this thread took (another Tab), which the main thread has yet to act
    // on: taken at once, not ready or not caught up; once the main thread handled that press,
    // decided as any other.
    const KeyEventStamp takenTab{499, 0};
    X11HeldKeyGrabs::HeldPress afterTaken{grab, 0, tabDown.time, tabDown, keyUp, false, 0.5, takenTab};
    EXPECT_EQ(X11HeldKeyGrabs::verdict(afterTaken, {true, KeyEventStamp{498, 0}, {}}, false, 0),
              (Verdict{true, false}));
    EXPECT_EQ(X11HeldKeyGrabs::verdict(afterTaken, {}, false, 0), (Verdict{true, false}));
    EXPECT_EQ(X11HeldKeyGrabs::verdict(afterTaken, {true, takenTab, {}}, false, 0), (Verdict{true, false}))
        << "that press's raw event handled, the press itself still being acted on";
    EXPECT_EQ(X11HeldKeyGrabs::verdict(afterTaken, {true, earlier, {}}, false, 0), std::nullopt);
    EXPECT_EQ(X11HeldKeyGrabs::verdict(afterTaken, {true, earlier, {}}, false, 1), (Verdict{false, true}));

    // The first key the connection saw: anything published counts as caught up with what was before.
    const X11HeldKeyGrabs::HeldPress first{grab, 0, tabDown.time, tabDown, std::nullopt, false, 0.5, std::nullopt};
    EXPECT_EQ(X11HeldKeyGrabs::verdict(first, {true, std::nullopt, takeTab}, false, 0), (Verdict{true, false}));
}

// Of the raw presses after the last one the main thread handled, only held presses that the
// grabs hold or took have reached no application; a press of a grabbed key is not known to be
// held until the grab's press comes.
TEST(X11HeldKeyGrabsTest, OnlyPressesHeldAndNotReplayedReachedNoApplication)
{
    const KeyEventStamp handled{700, 0};
    const KeyEventStamp tab{700, 1};
    const KeyEventStamp secondTab{702, 0};
    const KeyEventStamp letter{703, 0};
    RawPressFates fates;
    fates.pressed({699, 0}, false);
    fates.pressed(tab, true);
    fates.held(tab);
    fates.pressed(secondTab, true);
    EXPECT_EQ(fates.reachedApplications(handled, 2), std::nullopt) << "the second Tab's grab press not seen yet";
    fates.held(secondTab);
    EXPECT_EQ(fates.reachedApplications(handled, 3), std::nullopt) << "more presses asked about than seen";
    fates.pressed(letter, false);

    struct Case {
        const char* description;
        std::optional<KeyEventStamp> after;
        std::size_t count;
        std::optional<bool> reached;
    };
    const std::vector<Case> cases{
        {"two held presses", handled, 2, false},
        {"and the letter after them", handled, 3, true},
        {"none asked about", handled, 0, false},
        {"from the first press seen, a letter", std::nullopt, 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fates.reachedApplications(c.after, c.count), c.reached) << c.description;
    }

    fates.replayed(secondTab);
    EXPECT_EQ(fates.reachedApplications(handled, 2), true) << "the second Tab replayed";
    EXPECT_EQ(fates.reachedApplications(handled, 1), false) << "the first Tab still held";

    // Only the latest presses are kept: what became of a press dropped is not known.
    for (std::uint32_t time = 800; time < 800 + RawPressFates::kept; ++time) {
        fates.pressed({time, 0}, true);
        fates.held({time, 0});
    }
    EXPECT_EQ(fates.reachedApplications(handled, 1), true);
    EXPECT_EQ(fates.reachedApplications(KeyEventStamp{799, 0}, RawPressFates::kept), false);
}

}  // namespace
}  // namespace quillora::platform
