#include <gtest/gtest.h>

#include <limits>

#include "foundation/Bytes.h"
#include "profile/BiasPolicy.h"

namespace quillora {
namespace {

using foundation::Bytes;
using Flags = TokenProfileFlags;

constexpr float ban = -std::numeric_limits<float>::infinity();

struct Case {
    std::string name;
    Flags flags;
    Bytes bytes;
    // prose, code, terminal, emoji, correction, singleLine; prose sums are single-precision sums
    std::array<float, 6> modes;
};

TEST(BiasPolicy, ModeBiasesByKind)
{
    const Bytes word{'a', 'b'};
    const Case cases[] = {
        {"plain word", Flags::wordContinuation, word, {0, 0, 0, 0, 0, 0}},
        {"spaced word", Flags::whitespace | Flags::wordStart, word, {0.1f, 0, 0, 0, 0, 0}},
        {"newline marker", Flags::whitespace | Flags::newline, {0xC4, 0x8A}, {-2.0f, 0, 0, 0, 0, ban}},
        {"newline before a word",
         Flags::whitespace | Flags::newline | Flags::wordStart,
         {'\n', 'a'},
         {-2.0f + 0.1f, 0, 0, 0, 0, ban}},
        {"comma", Flags::punctuation, {','}, {0.1f, 0, 0, 0, 0, 0}},
        {"full stop", Flags::punctuation | Flags::sentenceEnd, {'.'}, {0.2f, 0, 0, 0, 0, 0}},
        {"spaced word with a full stop",
         Flags::whitespace | Flags::wordStart | Flags::sentenceEnd,
         {' ', 'a', '.'},
         {0.1f + 0.2f, 0, 0, 0, 0, 0}},
        {"newline and full stop",
         Flags::whitespace | Flags::newline | Flags::punctuation | Flags::sentenceEnd,
         {'.', '\n'},
         {-2.0f + 0.2f, 0, 0, 0, 0, ban}},
        {"newline, spaced word, full stop",
         Flags::whitespace | Flags::newline | Flags::wordStart | Flags::sentenceEnd,
         {'\n', 'a', '.'},
         {-2.0f + 0.1f + 0.2f, 0, 0, 0, 0, ban}},
        {"four blanks", Flags::whitespace, {' ', ' ', ' ', ' '}, {0, 0.5f, 0.5f, 0, 0, 0}},
        {"three blanks", Flags::whitespace, {' ', ' ', ' '}, {0, 0, 0, 0, 0, 0}},
        {"blank lines", Flags::whitespace | Flags::newline, {'\n', '\r', '\n', '\t'}, {-2.0f, 0.5f, 0.5f, 0, 0, ban}},
        {"blanks before a word",
         Flags::whitespace | Flags::wordStart,
         {' ', ' ', ' ', ' ', 'a'},
         {0.1f, 0, 0, 0, 0, 0}},
        {"emoji", Flags::emoji, {0xF0, 0x9F, 0x98, 0x80}, {0, 0, 0, 3.0f, 0, 0}},
        {"excluded newline", Flags::excluded | Flags::newline, {'\n'}, {0, 0, 0, 0, 0, 0}},
        {"chat marker", Flags::chatMarker | Flags::emoji, {'<'}, {0, 0, 0, 0, 0, 0}},
        {"invalid", Flags::invalidUTF8, {0xE2, 0x80}, {0, 0, 0, 0, 0, 0}},
        {"invalid stop", Flags::invalidUTF8 | Flags::stop | Flags::punctuation, {0xE2, 0x80}, {0.1f, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (BiasMode mode : allBiasModes) {
            EXPECT_EQ(BiasPolicy::modeBias(c.flags, mode, c.bytes), c.modes[static_cast<size_t>(mode)])
                << c.name << " in " << caseName(mode);
        }
    }
}

TEST(BiasPolicy, StaticBiasAddsInOrderAndStopsWinOverPenalties)
{
    const Bytes blanks{' ', ' ', ' ', ' '};
    EXPECT_EQ(BiasPolicy::staticBias(Flags::emoji | Flags::sentenceEnd, 40, {}), -3.0f + 0.1f - 2.0f);
    EXPECT_EQ(BiasPolicy::staticBias(Flags::whitespace, 4, blanks), -1.0f);
    EXPECT_EQ(BiasPolicy::staticBias(Flags::stop | Flags::emoji, 40, blanks), 0.0f);
    EXPECT_EQ(BiasPolicy::staticBias(Flags::stop | Flags::excluded, 0, {}), ban);
    EXPECT_EQ(BiasPolicy::staticBias(Flags::invalidUTF8 | Flags::stop, 2, {}), 0.0f);
    EXPECT_EQ(BiasPolicy::staticBias({}, 33, {}), -2.0f);
    EXPECT_EQ(BiasPolicy::staticBias({}, 32, {}), 0.0f);
}

TEST(BiasPolicy, WhitespaceRunTestsBytes)
{
    EXPECT_TRUE(BiasPolicy::isWhitespaceRun(Flags::whitespace, Bytes{0xC4, 0xA0, 0xC4, 0xA0}));
    EXPECT_TRUE(BiasPolicy::isWhitespaceRun(Flags::whitespace | Flags::newline, Bytes{0xC4, 0x8A, '\t', '\r'}));
    EXPECT_FALSE(BiasPolicy::isWhitespaceRun(Flags::whitespace, Bytes{0xC4, 0xA0, 0xC4}));
    EXPECT_FALSE(BiasPolicy::isWhitespaceRun({}, Bytes{' ', ' ', ' ', ' '}));
    EXPECT_FALSE(BiasPolicy::isWhitespaceRun(Flags::whitespace | Flags::wordStart, Bytes{' ', ' ', ' ', ' '}));
    // U+3000 is a blank, but its bytes are not in the set.
    EXPECT_FALSE(BiasPolicy::isWhitespaceRun(Flags::whitespace, Bytes{0xE3, 0x80, 0x80, ' '}));
}

}  // namespace
}  // namespace quillora
