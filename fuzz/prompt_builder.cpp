// Counts, cuts and builds prompts from arbitrary text before and after the caret and on the
// clipboard: the count matches a plain walk over ICU's characters, cuts are the longest
// fitting parts on character boundaries, and a build reports the count of its own prompt,
// stays within the budget unless the caret texts alone exceed it, and ends with the text
// kept before the caret.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Text.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"
#include "prompting/QuilloraPromptBuilder.h"

namespace {

namespace text = quillora::foundation::text;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

int64_t referenceCount(std::string_view sample)
{
    int64_t total = 0;
    int64_t run = 0;
    const auto endRun = [&] {
        total += run == 0 ? 0 : std::max<int64_t>((run + 2) / 4, 1);
        run = 0;
    };
    for (const std::string_view character : text::characters(sample)) {
        const auto first = text::firstScalar(character);
        if (first && (text::isWhiteSpace(*first) || text::isPunctuation(*first))) {
            endRun();
        } else {
            ++run;
        }
    }
    endRun();
    return total;
}

void checkCuts(std::string_view sample, int64_t budget)
{
    const std::vector<size_t> boundaries = text::characterBoundaries(sample);
    const auto isBoundary = [&](size_t offset) {
        return std::binary_search(boundaries.begin(), boundaries.end(), offset);
    };
    const std::string start = quillora::truncatePreservingStart(sample, budget);
    const std::string end = quillora::truncatePreservingEnd(sample, budget);
    require(sample.starts_with(start) && isBoundary(start.size()));
    require(sample.ends_with(end) && isBoundary(sample.size() - end.size()));
    if (budget >= 0) {
        require(quillora::estimatedTokenCount(start) <= budget);
        require(quillora::estimatedTokenCount(end) <= budget);
    }
    // One more character would not fit.
    if (start.size() < sample.size()) {
        const size_t next = *std::upper_bound(boundaries.begin(), boundaries.end(), start.size());
        require(quillora::estimatedTokenCount(sample.substr(0, next)) > budget);
    }
    if (end.size() < sample.size()) {
        const size_t previous =
            *(std::lower_bound(boundaries.begin(), boundaries.end(), sample.size() - end.size()) - 1);
        require(quillora::estimatedTokenCount(sample.substr(previous)) > budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int64_t budget = static_cast<int64_t>(data[0]) - 8;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    require(quillora::estimatedTokenCount(input) == referenceCount(input));
    checkCuts(input, budget);

    // The input in three parts: before the caret, after it, and the clipboard.
    const size_t first = input.size() / 3;
    const size_t second = 2 * input.size() / 3;
    quillora::QuilloraPromptInputs inputs;
    inputs.prefixText = std::string(input.substr(0, first));
    inputs.suffixText = std::string(input.substr(first, second - first));
    inputs.clipboardContext = std::string(input.substr(second));
    inputs.applicationName = "Notes";
    inputs.completionLengthInstruction = "Return only the next 3 to 7 words.";
    inputs.maxPromptTokens = budget * 4;
    const auto result = quillora::QuilloraPromptBuilder(4096).build(inputs);
    require(result.tokenCount == quillora::estimatedTokenCount(result.prompt));
    std::string caretTexts;
    for (const auto& section : result.sections) {
        if (section.name == "beforeCursor" || section.name == "afterCursor") {
            caretTexts += section.content + " After the caret: ";
        } else {
            require(section.content.empty() || result.tokenCount <= std::max<int64_t>(inputs.maxPromptTokens, 0));
        }
    }
    require(result.tokenCount <= std::max<int64_t>(inputs.maxPromptTokens, 0) ||
            result.tokenCount <= quillora::estimatedTokenCount(caretTexts));
    require(result.prompt.ends_with(result.sections.back().content));
    return 0;
}
