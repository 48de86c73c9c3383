#include <gtest/gtest.h>

#include <thread>

#include "profile/BiasPolicy.h"
#include "profile/TokenClassifier.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::utf8Bytes;
using Flags = TokenProfileFlags;

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

TokenizerProbe probeOf(Bytes bytes, TokenAttr attr = {}, std::optional<TokenRole> role = std::nullopt,
                       bool isControl = false, bool isEOG = false)
{
    return {
        .tokenID = 0, .bytes = std::move(bytes), .attr = attr, .role = role, .isControl = isControl, .isEOG = isEOG};
}

TokenizerProbe textProbe(std::string_view text) { return probeOf(utf8Bytes(text), TokenAttr::normal); }

struct ClassifierCase {
    std::string name;
    TokenizerProbe probe;
    Flags flags;
    int64_t displayWidth;
    float staticBias;
};

TEST(TokenClassifier, ClassifiesByAttributesRoleAndText)
{
    const ClassifierCase cases[] = {
        {"end of sequence without bytes", probeOf({}, TokenAttr::control, TokenRole::eos, true, true),
         Flags::special | Flags::stop, 0, 0},
        {"control without role", probeOf({}, TokenAttr::control, std::nullopt, true), Flags::special | Flags::excluded,
         0, negativeInfinity},
        {"newline role", probeOf(utf8Bytes("\n"), TokenAttr::normal, TokenRole::nl),
         Flags::special | Flags::excluded | Flags::whitespace | Flags::newline, 1, negativeInfinity},
        {"end of turn that is a chat marker",
         probeOf(utf8Bytes("<|im_end|>"), TokenAttr::control, TokenRole::eot, true, true),
         Flags::special | Flags::excluded | Flags::stop | Flags::chatMarker, 10, negativeInfinity},
        {"unused attribute", probeOf(utf8Bytes("x"), TokenAttr::unused),
         Flags::special | Flags::excluded | Flags::wordContinuation, 1, negativeInfinity},
        {"user-defined", probeOf(utf8Bytes("abc"), TokenAttr::userDefined),
         Flags::special | Flags::excluded | Flags::wordContinuation, 3, negativeInfinity},
        {"cut UTF-8", probeOf({0xE2, 0x80}), Flags::invalidUTF8 | Flags::excluded, 2, negativeInfinity},
        {"cut UTF-8 that ends generation", probeOf({0xE2, 0x80}, {}, std::nullopt, false, true),
         Flags::invalidUTF8 | Flags::stop, 2, 0},
        {"byte-level space marker", textProbe("\u0120hello"), Flags::whitespace | Flags::wordStart, 6, 0.2f},
        {"sentencepiece space marker", textProbe("\u2581hello"), Flags::whitespace | Flags::wordStart, 6, 0.2f},
        {"leading blank", textProbe(" hello"), Flags::whitespace | Flags::wordStart, 6, 0.2f},
        {"bare word", textProbe("hello"), Flags::wordContinuation, 5, 0},
        {"newline marker", textProbe("\u010A"), Flags::whitespace | Flags::newline, 1, 0},
        {"newline marker before a word", textProbe("\u010Aint"), Flags::whitespace | Flags::newline | Flags::wordStart,
         4, 0.2f},
        {"carriage return inside", textProbe("a\r\nb"), Flags::whitespace | Flags::newline | Flags::wordContinuation, 3,
         0},
        {"four blanks", textProbe("    "), Flags::whitespace, 4, -1.0f},
        {"three blanks", textProbe("   "), Flags::whitespace, 3, 0},
        {"two space markers", textProbe("\u0120\u0120"), Flags::whitespace, 2, -1.0f},
        {"full stop and letters", textProbe(".abc"), Flags::punctuation | Flags::sentenceEnd, 4, 0.1f},
        {"apostrophe inside a word", textProbe("wasn't"), Flags::sentenceEnd | Flags::wordContinuation, 6, 0.1f},
        {"two digits", textProbe("42"), Flags::wordContinuation, 2, 0},
        {"roman numeral letter number", textProbe("\u2167"), Flags::wordContinuation, 1, 0},
        {"emoji with presentation", textProbe("\U0001F600"), Flags::emoji, 1, -3.0f},
        {"space marker before emoji", textProbe("\u0120\U0001F600"), Flags::whitespace | Flags::emoji, 2, -3.0f},
        {"emoji property without presentation", textProbe("#"), Flags::punctuation, 1, 0},
        {"marker not at the start", textProbe("a\u0120b"), Flags::wordContinuation, 3, 0},
        {"ideographic full stop", textProbe("\u3002"), Flags::punctuation | Flags::sentenceEnd, 1, 0.1f},
        {"dash", textProbe("-"), Flags::punctuation, 1, 0},
        {"im_end marker", textProbe("<|im_end|>"), Flags::chatMarker | Flags::special | Flags::excluded, 10,
         negativeInfinity},
        {"response header", textProbe("###Response:"),
         Flags::chatMarker | Flags::special | Flags::excluded | Flags::punctuation, 12, negativeInfinity},
        {"start of turn inside", textProbe("x<start_of_turn>y"),
         Flags::chatMarker | Flags::special | Flags::excluded | Flags::wordContinuation, 17, negativeInfinity},
        {"EOS in brackets", textProbe("[EOS]"),
         Flags::chatMarker | Flags::special | Flags::excluded | Flags::punctuation | Flags::sentenceEnd, 5,
         negativeInfinity},
        {"EOS in brackets after a letter", textProbe("a[EOS]"), Flags::sentenceEnd | Flags::wordContinuation, 6, 0.1f},
        {"eos in guillemets", textProbe("\u2039eos\u203A"),
         Flags::chatMarker | Flags::special | Flags::excluded | Flags::punctuation, 5, negativeInfinity},
        {"long word", textProbe(std::string(33, 'a')), Flags::wordContinuation, 33, -2.0f},
        {"word of 32", textProbe(std::string(32, 'a')), Flags::wordContinuation, 32, 0},
        {"control flag alone", probeOf(utf8Bytes("ok"), {}, std::nullopt, true),
         Flags::special | Flags::excluded | Flags::wordContinuation, 2, negativeInfinity},
    };
    for (const ClassifierCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenProfileClassification classification = TokenClassifier::classify(c.probe);
        EXPECT_EQ(classification.flags.rawValue, c.flags.rawValue);
        EXPECT_EQ(classification.displayWidth, c.displayWidth);
        EXPECT_FALSE(classification.flags.contains(Flags::wordStart | Flags::wordContinuation));
        EXPECT_EQ(BiasPolicy::staticBias(classification.flags, classification.displayWidth, c.probe.bytes),
                  c.staticBias);
    }
}

TEST(TokenClassifier, KeepsTheWholeTextAndTheLowAttributeBits)
{
    const TokenProfileClassification eos =
        TokenClassifier::classify(probeOf({}, TokenAttr::control, TokenRole::eos, true, true));
    EXPECT_EQ(eos.decodedText, std::optional<std::string>(""));
    EXPECT_EQ(eos.tokenType, 8);

    const TokenProfileClassification marked = TokenClassifier::classify(textProbe("\u0120hello"));
    EXPECT_EQ(marked.decodedText, std::optional<std::string>("\u0120hello"));
    EXPECT_EQ(TokenClassifier::classify(probeOf({0xE2, 0x80})).decodedText, std::nullopt);
    // Overlong and surrogate encodings are not text either.
    EXPECT_EQ(TokenClassifier::classify(probeOf({0xC0, 0xAF})).decodedText, std::nullopt);
    EXPECT_EQ(TokenClassifier::classify(probeOf({0xED, 0xA0, 0x80})).decodedText, std::nullopt);

    const TokenAttr all(0x3FF);
    EXPECT_EQ(TokenClassifier::classify(probeOf(utf8Bytes("a"), all)).tokenType, 0x3FF);
}

TEST(TokenClassifier, DisplayWidthCountsCharactersAndIsCapped)
{
    EXPECT_EQ(TokenClassifier::classify(textProbe("e\u0301\U0001F1EB\U0001F1F7")).displayWidth, 2);
    EXPECT_EQ(TokenClassifier::classify(textProbe(std::string(70000, 'a'))).displayWidth, 65535);
    EXPECT_EQ(TokenClassifier::classify(probeOf(Bytes(70000, 0xFF))).displayWidth, 65535);
}

TEST(TokenClassifier, StripsOnlyLeadingMarkers)
{
    const auto stripped = TokenClassifier::stripSpaceMarkers("\u0120\u010A\u2581 x\u0120");
    EXPECT_EQ(stripped.core, " x\u0120");
    EXPECT_TRUE(stripped.leadingSpace);
    EXPECT_TRUE(stripped.leadingNewline);
    EXPECT_TRUE(stripped.firstIsWhitespace);

    // A marker that a combining mark extends is another character.
    const auto extended = TokenClassifier::stripSpaceMarkers("\u0120\u0301a");
    EXPECT_EQ(extended.core, "\u0120\u0301a");
    EXPECT_FALSE(extended.leadingSpace);

    const auto empty = TokenClassifier::stripSpaceMarkers("");
    EXPECT_EQ(empty.core, "");
    EXPECT_FALSE(empty.leadingSpace || empty.leadingNewline || empty.firstIsWhitespace);
}

TEST(TokenClassifier, ChatMarkerPatterns)
{
    EXPECT_EQ(TokenClassifier::chatMarkerPatterns().size(), 12u);
    const std::pair<std::string, bool> cases[] = {
        {"<|user|>", true},
        {"<|user|> ", false},  // pattern 1 spans the whole text
        {"<|a|b|>", false},
        {"<end_of_turn>\n", true},
        {"prefix <|im_start|>", true},
        {"<|endoftext|>", true},
        {"<|fim_middle|>", true},
        {"<|fim_other|>", true},  // pattern 1 still spans it
        {"x<|fim_other|>", false},
        {"### Instruction", true},
        {"##Response:", false},
        {"<eos>", true},
        {"\u2039eos>", true},
        {"<EOS>", false},
        {"</s>", true},
        {"(eos)", true},
        {" (eos)", false},
        {"", false},
        {"hello", false},
    };
    for (const auto& [text, isMarker] : cases) {
        EXPECT_EQ(TokenClassifier::isChatMarker(text), isMarker) << text;
    }
}

TEST(TokenClassifier, SmallPredicates)
{
    EXPECT_TRUE(TokenClassifier::containsSentenceEnd("ab\u201D"));
    EXPECT_TRUE(TokenClassifier::containsSentenceEnd("\uFF61"));
    EXPECT_FALSE(TokenClassifier::containsSentenceEnd("a,b;c:"));
    EXPECT_TRUE(TokenClassifier::containsEmojiPresentation("a\u231A"));
    EXPECT_FALSE(TokenClassifier::containsEmojiPresentation("1#\u00A9"));
    EXPECT_EQ(TokenClassifier::firstNonWhitespaceScalar(" \t\u3000x"), U'x');
    EXPECT_EQ(TokenClassifier::firstNonWhitespaceScalar(" \n"), std::nullopt);
}

TEST(TokenClassifier, ClassifiesTheSameOnManyThreadsAtOnce)
{
    const std::vector<std::string> texts{"<|im_end|>", "hello", "\u0120world", "[EOS]", "###Input:", "..."};
    std::vector<TokenProfileClassification> expected;
    for (const std::string& text : texts) {
        expected.push_back(TokenClassifier::classify(textProbe(text)));
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const size_t i = (t + static_cast<size_t>(round)) % texts.size();
                if (!(TokenClassifier::classify(textProbe(texts[i])) == expected[i])) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace quillora
