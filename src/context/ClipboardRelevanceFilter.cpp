#include "context/ClipboardRelevanceFilter.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "text/SharedTextPredicates.h"

#include <utility>
#include <vector>

namespace quillora {

namespace text = foundation::text;

namespace {

void addWord(const std::u32string& word, ClipboardRelevanceFilter::WordSet& words)
{
    if (word.empty()) {
        return;
    }
    const std::string lowered = text::lowercased(text::fromScalars(word));
    const std::u32string loweredScalars = text::scalars(lowered);
    bool hasCJK = false;
    for (char32_t scalar : loweredScalars) {
        if (isCJKScalar(scalar)) {
            hasCJK = true;
            std::string single;
            text::appendScalar(single, scalar);
            words.insert(std::move(single));
        }
    }
    if (text::characterCount(lowered) >= (hasCJK ? 1u : 3u)) {
        words.insert(lowered);
    }
}

bool overlaps(const ClipboardRelevanceFilter::WordSet& a, const ClipboardRelevanceFilter::WordSet& b)
{
    for (const std::string& word : a) {
        if (b.contains(word)) {
            return true;
        }
    }
    return false;
}

// Every line-break scalar separates two lines, so a carriage return and line feed leave an
// empty line between them.
std::vector<std::string> linesAtEveryBreak(std::string_view content)
{
    std::vector<std::string> lines(1);
    for (char32_t scalar : text::scalars(content)) {
        if (text::isLineBreak(scalar)) {
            lines.emplace_back();
        } else {
            text::appendScalar(lines.back(), scalar);
        }
    }
    return lines;
}

std::string excerpt(const std::string& content, const ClipboardRelevanceFilter::WordSet& precedingWords)
{
    const std::vector<std::string> lines = linesAtEveryBreak(content);
    if (lines.size() < 5) {
        return content;
    }
    std::string kept;
    for (const std::string& line : lines) {
        if (overlaps(ClipboardRelevanceFilter::wordSet(line), precedingWords)) {
            kept += kept.empty() ? line : "\n" + line;
        }
    }
    return kept;
}

}  // namespace

ClipboardRelevanceFilter::ClipboardRelevanceFilter(DateProvider dateProvider) : dateProvider_(std::move(dateProvider))
{
}

ClipboardRelevanceFilter::WordSet ClipboardRelevanceFilter::wordSet(std::string_view content)
{
    WordSet words;
    std::u32string word;
    for (char32_t scalar : text::scalars(content)) {
        if (text::isAlphanumeric(scalar)) {
            word += scalar;
        } else {
            addWord(word, words);
            word.clear();
        }
    }
    addWord(word, words);
    return words;
}

std::optional<std::string> ClipboardRelevanceFilter::relevantContext(const std::optional<std::string>& clipboardContext,
                                                                     int64_t changeCount,
                                                                     const std::string& precedingText)
{
    foundation::assertMainThread();
    if (!clipboardContext) {
        return std::nullopt;
    }
    const std::string trimmed = text::trim(*clipboardContext);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Whatever is on the clipboard when the filter first sees text was copied before the user
    // started writing here.
    if (!baselineChangeCount_) {
        baselineChangeCount_ = changeCount;
        return std::nullopt;
    }
    if (changeCount != *baselineChangeCount_) {
        baselineChangeCount_ = changeCount;
        lastObservedChangeDate_ = dateProvider_();
    }
    if (!lastObservedChangeDate_ || dateProvider_() - *lastObservedChangeDate_ > freshnessWindowSeconds) {
        return std::nullopt;
    }
    const WordSet precedingWords = wordSet(precedingText);
    if (!overlaps(wordSet(trimmed), precedingWords)) {
        return std::nullopt;
    }
    return excerpt(trimmed, precedingWords);
}

}  // namespace quillora
