// The token count and the cuts to a budget must give exactly what the first, plainer
// implementation gave (kept here as the reference) on random texts of every kind of character.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "foundation/Text.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"

namespace quillora {
namespace reference {

namespace text = foundation::text;

namespace {

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

// Calls visit(begin, end) with the byte range of every character in order, using ICU only
// around non-ASCII text: two ASCII characters always have a boundary between them, except a
// carriage return before a line feed, and no grapheme rule looks back across an ASCII
// character. Prompts are counted many times per request, mostly over ASCII text, so this
// spares most of the segmentation.
template <class Visit>
void forEachCharacter(std::string_view text, Visit&& visit)
{
    size_t chunkStart = 0;
    for (size_t end = 1; end <= text.size(); ++end) {
        const bool certainBoundary = end == text.size() || (isAscii(text[end - 1]) && isAscii(text[end]) &&
                                                            !(text[end - 1] == '\r' && text[end] == '\n'));
        if (!certainBoundary) {
            continue;
        }
        if (end - chunkStart == 1) {
            visit(chunkStart, end);
        } else {
            const std::vector<size_t> inner = text::characterBoundaries(text.substr(chunkStart, end - chunkStart));
            for (size_t index = 1; index < inner.size(); ++index) {
                visit(chunkStart + inner[index - 1], chunkStart + inner[index]);
            }
        }
        chunkStart = end;
    }
}

std::vector<size_t> characterBoundaries(std::string_view text)
{
    std::vector<size_t> boundaries{0};
    forEachCharacter(text, [&](size_t, size_t end) { boundaries.push_back(end); });
    return boundaries;
}

bool isSeparatorScalar(char32_t scalar) { return text::isWhiteSpace(scalar) || text::isPunctuation(scalar); }

// Whitespace and punctuation separate runs, judged by the character's first scalar.
bool isSeparatorCharacter(std::string_view character)
{
    static const std::array<bool, 128> asciiSeparators = [] {
        std::array<bool, 128> table{};
        for (char32_t scalar = 0; scalar < 128; ++scalar) {
            table[scalar] = isSeparatorScalar(scalar);
        }
        return table;
    }();
    if (character.size() == 1 && isAscii(character[0])) {
        return asciiSeparators[static_cast<unsigned char>(character[0])];
    }
    const auto scalar = text::firstScalar(character);
    return scalar && isSeparatorScalar(*scalar);
}

// round(n / 4) with halves away from zero, at least 1 for a run that is there.
int64_t runTokenCount(int64_t characters) { return characters == 0 ? 0 : std::max<int64_t>((characters + 2) / 4, 1); }

// The count of a text as its characters are added one at a time, at either end: adding a
// character never lowers the count, and runs count alike from both ends.
class RunningCount {
public:
    void add(std::string_view character)
    {
        if (isSeparatorCharacter(character)) {
            completed_ += runTokenCount(run_);
            run_ = 0;
        } else {
            ++run_;
        }
    }
    int64_t total() const { return completed_ + runTokenCount(run_); }

private:
    int64_t completed_ = 0;
    int64_t run_ = 0;
};

// The most characters of one end of the text whose count fits the budget.
std::string longestFittingPart(std::string_view text, int64_t tokenBudget, bool keepsStart)
{
    if (tokenBudget < 0) {
        return {};
    }
    const std::vector<size_t> boundaries = characterBoundaries(text);
    const size_t count = boundaries.size() - 1;
    RunningCount running;
    size_t kept = 0;
    for (; kept < count; ++kept) {
        const size_t index = keepsStart ? kept : count - 1 - kept;
        running.add(text.substr(boundaries[index], boundaries[index + 1] - boundaries[index]));
        if (running.total() > tokenBudget) {
            break;
        }
    }
    return std::string(keepsStart ? text.substr(0, boundaries[kept]) : text.substr(boundaries[count - kept]));
}

}  // namespace

int64_t estimatedTokenCount(std::string_view text)
{
    RunningCount running;
    forEachCharacter(text, [&](size_t begin, size_t end) { running.add(text.substr(begin, end - begin)); });
    return running.total();
}

std::string truncatePreservingStart(std::string_view text, int64_t tokenBudget)
{
    return longestFittingPart(text, tokenBudget, true);
}

std::string truncatePreservingEnd(std::string_view text, int64_t tokenBudget)
{
    return longestFittingPart(text, tokenBudget, false);
}

}  // namespace reference

namespace {

// Random text from pieces that exercise every path: ASCII words and separators, line breaks
// with carriage returns, accented letters precomposed and with combining marks, CJK, emoji
// sequences and punctuation outside ASCII.
std::string randomText(std::mt19937& random, size_t pieces)
{
    static const std::array<const char*, 22> parts = {
        "word",
        "a",
        "Budget",
        " ",
        "  ",
        ",",
        ".",
        "!",
        "\n",
        "\r\n",
        "\r",
        "\t",
        "caf\u00e9",
        "cafe\u0301",
        "\u65e5\u672c\u8a9e",
        "\U0001F44D\U0001F3FD",
        "\U0001F1E9\U0001F1EA",
        "\u2014",
        "\u00bf",
        "x\u0308y",
        "#1",
        "\u200d",
    };
    std::uniform_int_distribution<size_t> pick(0, parts.size() - 1);
    std::string result;
    for (size_t index = 0; index < pieces; ++index) {
        result += parts[pick(random)];
    }
    return result;
}

TEST(TokenCountingEquivalence, CountsAndCutsMatchTheReferenceOnRandomTexts)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> length(0, 200);
    std::uniform_int_distribution<int64_t> budget(-2, 60);
    for (int round = 0; round < 3000; ++round) {
        const std::string sample = randomText(random, length(random));
        ASSERT_EQ(estimatedTokenCount(sample), reference::estimatedTokenCount(sample)) << sample;
        const int64_t tokens = budget(random);
        ASSERT_EQ(truncatePreservingStart(sample, tokens), reference::truncatePreservingStart(sample, tokens))
            << sample << " / " << tokens;
        ASSERT_EQ(truncatePreservingEnd(sample, tokens), reference::truncatePreservingEnd(sample, tokens))
            << sample << " / " << tokens;
    }
}

}  // namespace
}  // namespace quillora
