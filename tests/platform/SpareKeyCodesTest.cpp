#include "platform/linux/SpareKeyCodes.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace quillora::platform {
namespace {

using Keysyms = SpareKeyCodes::Keysyms;
using Place = SpareKeyCodes::Place;

Keysyms character(char32_t scalar) { return {0x01000000UL | scalar, 0x01000000UL | scalar}; }

// A server's key map of codes 8 to 20 of which 16, 19 and 20 have no keysyms, and the places
// lent on it.
struct Fixture {
    Fixture()
    {
        for (std::uint32_t code = 8; code <= 20; ++code) {
            server[code] = code == 16 || code >= 19 ? 0 : 0x61 + code;
        }
    }

    // Lends and maps what it must on the server, as the poster does.
    SpareKeyCodes::Lending lend(const std::vector<Keysyms>& wanted, double now)
    {
        SpareKeyCodes::Lending lending = codes.lend(wanted, map, now);
        for (const auto& [code, keysyms] : lending.toMap) {
            server[code] = keysyms[0];
        }
        return lending;
    }

    std::map<std::uint32_t, unsigned long> server;
    SpareKeyCodes::KeyMap map{8, 20, [this](std::uint32_t code) { return server.at(code) == 0; },
                              [this](std::uint32_t code) { return server.at(code); }};
    SpareKeyCodes codes;
};

TEST(SpareKeyCodesTest, ACharacterKeepsItsPlaceUntilItsLastKeyIsOldAndTheOldestPlaceGoesFirst)
{
    Fixture fixture;
    const Keysyms alpha = character(U'α');
    const Keysyms beta = character(U'β');
    const Keysyms gamma = character(U'γ');
    const Keysyms delta = character(U'δ');
    const Keysyms upperEta = character(U'Η');
    const Keysyms ellipsis = character(U'…');

    // Blank codes first, from the top, unshifted; a character once however often it comes.
    SpareKeyCodes::Lending first = fixture.lend({alpha, beta, alpha, gamma}, 0);
    EXPECT_EQ(first.places, (std::vector<Place>{{20, false}, {19, false}, {20, false}, {16, false}}));
    EXPECT_EQ(first.toMap, (std::map<std::uint32_t, Keysyms>{{16, gamma}, {19, beta}, {20, alpha}}));
    EXPECT_EQ(first.retryAt, std::nullopt);

    // Then the shifted levels, mapped with the character that keeps the unshifted one; never
    // for an upper-case letter, which waits for an unshifted place to be old enough.
    SpareKeyCodes::Lending shifted = fixture.lend({delta, ellipsis, upperEta}, 0.5);
    EXPECT_EQ(shifted.places, (std::vector<Place>{{16, true}, {19, true}}));
    EXPECT_EQ(shifted.toMap,
              (std::map<std::uint32_t, Keysyms>{{16, {gamma[0], delta[0]}}, {19, {beta[0], ellipsis[0]}}}));
    EXPECT_EQ(shifted.retryAt, 0 + SpareKeyCodes::reuseSeconds);

    // The same characters later: nothing to map.
    SpareKeyCodes::Lending again = fixture.lend({gamma, delta, alpha}, 1.0);
    EXPECT_EQ(again.places, (std::vector<Place>{{16, false}, {16, true}, {20, false}}));
    EXPECT_TRUE(again.toMap.empty());

    // Once old enough, the place whose last key is the oldest (beta's, not alpha's, used at 1.0);
    // a lower-case letter takes the last free shifted level, and the next one waits for the
    // next oldest place.
    const Keysyms zeta = character(U'ζ');
    SpareKeyCodes::Lending reused = fixture.lend({upperEta, zeta, character(U'θ')}, SpareKeyCodes::reuseSeconds + 0.1);
    EXPECT_EQ(reused.places, (std::vector<Place>{{19, false}, {20, true}}));
    EXPECT_EQ(reused.toMap,
              (std::map<std::uint32_t, Keysyms>{{19, {upperEta[0], ellipsis[0]}}, {20, {alpha[0], zeta[0]}}}));
    EXPECT_EQ(reused.retryAt, 0.5 + SpareKeyCodes::reuseSeconds) << "the ellipsis's place, last used at 0.5";
    EXPECT_TRUE(fixture.codes.wasLent(19));
    EXPECT_FALSE(fixture.codes.wasLent(18));
}

// The poster asks the client that got the keys whether it read them: a place waits for the
// answer however long its last key is past (unansweredSeconds at most), and is free at once
// after it, while a place whose newer key was not asked about keeps its character.
TEST(SpareKeyCodesTest, APlaceIsFreeOnceItsClientReadItsKeysAndWaitsForTheAnswer)
{
    Fixture fixture;
    const Keysyms gamma = character(U'γ');
    const Keysyms delta = character(U'δ');
    const Keysyms eta = character(U'η');
    // Every level of the three codes.
    SpareKeyCodes::Lending full =
        fixture.lend({character(U'α'), character(U'β'), gamma, delta, character(U'ε'), character(U'ζ')}, 0);
    ASSERT_EQ(full.places.size(), 6U);
    EXPECT_EQ(full.places[3], (Place{16, true}));
    const std::uint64_t asked = fixture.codes.lastKey();
    fixture.codes.asked(asked);
    // Gamma again, not asked about yet.
    fixture.lend({gamma}, 1.0);

    // Past the shorter time, no answer yet: the places asked about wait, gamma's not.
    SpareKeyCodes::Lending waiting = fixture.lend({eta}, 2.5);
    EXPECT_TRUE(waiting.places.empty());
    EXPECT_EQ(waiting.retryAt, 1.0 + SpareKeyCodes::reuseSeconds) << "gamma's place, not asked about";
    fixture.codes.asked(fixture.codes.lastKey());
    EXPECT_EQ(fixture.lend({eta}, 3.5).retryAt, 0 + SpareKeyCodes::unansweredSeconds);

    // The answer about the first six keys frees their places at once, the oldest first; gamma's,
    // whose newer key has no answer, keeps its character.
    fixture.codes.read(asked);
    SpareKeyCodes::Lending read = fixture.lend({eta}, 3.6);
    EXPECT_EQ(read.places, (std::vector<Place>{{16, true}}));
    EXPECT_EQ(read.toMap, (std::map<std::uint32_t, Keysyms>{{16, {gamma[0], eta[0]}}}));
    EXPECT_EQ(read.retryAt, std::nullopt);
}

TEST(SpareKeyCodesTest, AHeldKeyTakesAWholeCodeAndANewLayoutTakesItsCodesBack)
{
    Fixture fixture;
    const Keysyms tab{0xff09, 0xfe20};
    const Keysyms alpha = character(U'α');
    SpareKeyCodes::Lending held = fixture.lend({tab, alpha}, 0);
    EXPECT_EQ(held.places, (std::vector<Place>{{20, false}, {19, false}}));
    EXPECT_EQ(held.toMap.at(20), tab);
    SpareKeyCodes::Lending again = fixture.lend({character(U'β'), tab}, 0.1);
    EXPECT_EQ(again.places, (std::vector<Place>{{16, false}, {20, false}})) << "a held key's code has no free level";

    // A new layout gives alpha's code a key of its own and leaves the held key's blank.
    fixture.server[19] = 0x7a;
    fixture.server[20] = 0;
    SpareKeyCodes::Lending after = fixture.lend({tab, alpha}, 1.0);
    EXPECT_EQ(after.places, (std::vector<Place>{{20, false}, {16, true}}));
    EXPECT_EQ(after.toMap.at(20), tab);
    EXPECT_FALSE(fixture.codes.isLent(19));

    // Idle codes go back, the oldest first.
    fixture.lend({alpha}, 5.0);
    EXPECT_EQ(fixture.codes.nextTakeBack(), 1.0 + SpareKeyCodes::giveBackSeconds);
    EXPECT_TRUE(fixture.codes.takeBack(1.0 + SpareKeyCodes::giveBackSeconds - 0.1).empty());
    EXPECT_EQ(fixture.codes.takeBack(1.0 + SpareKeyCodes::giveBackSeconds), std::vector<std::uint32_t>{20});
    EXPECT_EQ(fixture.codes.nextTakeBack(), 5.0 + SpareKeyCodes::giveBackSeconds);
    EXPECT_EQ(fixture.codes.takeBack(100), std::vector<std::uint32_t>{16});
    EXPECT_EQ(fixture.codes.nextTakeBack(), std::nullopt);
    EXPECT_TRUE(fixture.codes.lentCodes().empty());
    EXPECT_EQ(SpareKeyCodes::runs({20, 18, 19, 16, 15, 16}),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{15, 2}, {18, 3}}));
}

}  // namespace
}  // namespace quillora::platform
