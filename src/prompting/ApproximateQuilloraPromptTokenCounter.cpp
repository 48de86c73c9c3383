#include "prompting/ApproximateQuilloraPromptTokenCounter.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

bool isSeparatorScalar(char32_t scalar) { return text::isWhiteSpace(scalar) || text::isPunctuation(scalar); }

const std::array<bool, 128> asciiSeparators = [] {
    std::array<bool, 128> table{};
    for (char32_t scalar = 0; scalar < 128; ++scalar) {
        table[scalar] = isSeparatorScalar(scalar);
    }
    return table;
}();

// Whitespace and punctuation separate runs, judged by the character's first scalar.
bool isSeparatorCharacter(std::string_view character)
{
    if (character.size() == 1 && isAscii(character[0])) {
        return asciiSeparators[static_cast<unsigned char>(character[0])];
    }
    const auto scalar = text::firstScalar(character);
    return scalar && isSeparatorScalar(*scalar);
}

// Calls visit(begin, end, separator) for every character in order, until it returns false.
// ICU segments only the stretches around non-ASCII text: an ASCII byte followed by another
// ASCII byte (or the end) is a character of its own, and no grapheme rule looks back across
// an ASCII character. A carriage return before a line feed is then visited apart from it,
// which counts the same, both being separators. Prompts are counted many times per request,
// mostly over ASCII text, so this spares nearly all of the segmentation.
template <class Visit>
void forEachCharacter(std::string_view text, Visit&& visit)
{
    size_t index = 0;
    while (index < text.size()) {
        if (isAscii(text[index]) && (index + 1 == text.size() || isAscii(text[index + 1]))) {
            if (!visit(index, index + 1, asciiSeparators[static_cast<unsigned char>(text[index])])) {
                return;
            }
            ++index;
            continue;
        }
        // The stretch ends where two ASCII bytes meet (a certain boundary) or at the end.
        size_t end = index + 1;
        while (end < text.size() && !(isAscii(text[end - 1]) && isAscii(text[end]))) {
            ++end;
        }
        const std::string_view stretch = text.substr(index, end - index);
        const std::vector<size_t> inner = text::characterBoundaries(stretch);
        for (size_t position = 1; position < inner.size(); ++position) {
            const std::string_view character =
                stretch.substr(inner[position - 1], inner[position] - inner[position - 1]);
            if (!visit(index + inner[position - 1], index + inner[position], isSeparatorCharacter(character))) {
                return;
            }
        }
        index = end;
    }
}

// round(n / 4) with halves away from zero, at least 1 for a run that is there.
int64_t runTokenCount(int64_t characters) { return characters == 0 ? 0 : std::max<int64_t>((characters + 2) / 4, 1); }

// The count of a text as its characters are added one at a time, at either end: adding a
// character never lowers the count, and runs count alike from both ends.
class RunningCount {
public:
    void add(bool separator)
    {
        if (separator) {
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
    RunningCount running;
    if (keepsStart) {
        // Forward, stopping at the first character that does not fit.
        size_t kept = 0;
        forEachCharacter(text, [&](size_t, size_t end, bool separator) {
            running.add(separator);
            if (running.total() > tokenBudget) {
                return false;
            }
            kept = end;
            return true;
        });
        return std::string(text.substr(0, kept));
    }
    struct Character {
        size_t begin;
        bool separator;
    };
    // Kept between calls: the same long texts are cut again and again while a prompt is fitted.
    thread_local std::vector<Character> characters;
    characters.clear();
    forEachCharacter(text, [&](size_t begin, size_t, bool separator) {
        characters.push_back({begin, separator});
        return true;
    });
    size_t start = text.size();
    for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
        running.add(character->separator);
        if (running.total() > tokenBudget) {
            break;
        }
        start = character->begin;
    }
    return std::string(text.substr(start));
}

}  // namespace

int64_t estimatedTokenCount(std::string_view text)
{
    RunningCount running;
    forEachCharacter(text, [&](size_t, size_t, bool separator) {
        running.add(separator);
        return true;
    });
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

std::string truncate(std::string_view text, int64_t tokenBudget, QuilloraPromptTruncationMode mode)
{
    if (mode == QuilloraPromptTruncationMode::none) {
        return std::string(text);
    }
    if (tokenBudget < 1) {
        return {};
    }
    if (estimatedTokenCount(text) <= tokenBudget) {
        return std::string(text);
    }
    return mode == QuilloraPromptTruncationMode::preserveEnd ? truncatePreservingEnd(text, tokenBudget)
                                                             : truncatePreservingStart(text, tokenBudget);
}

}  // namespace quillora
