#include "platform/SpellChecker.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"

#include <algorithm>

namespace quillora::platform {

namespace text = foundation::text;

bool SpellChecker::admit(const char* function)
{
    const foundation::MainExecutor* executor = foundation::MainExecutor::installed();
    if (executor == nullptr || executor->isMainThread()) {
        return true;
    }
    refusedCalls_.fetch_add(1);
    foundation::assertMainThread(__FILE__, __LINE__, function);
    return false;
}

std::string SpellChecker::effectiveLanguage(std::string_view language)
{
    if (language.empty()) {
        return currentLanguage();
    }
    std::string code(language);
    std::ranges::replace(code, '-', '_');
    return code;
}

std::optional<std::string_view> SpellChecker::wordIn(std::string_view text, Range range)
{
    const std::optional<text::ByteRange> bytes = text::byteRangeFromUtf16(text, range.location, range.length);
    if (!bytes || bytes->size() == 0) {
        return std::nullopt;
    }
    return text.substr(bytes->begin, bytes->size());
}

std::vector<std::string> SpellChecker::availableLanguages()
{
    if (!admit(__func__)) {
        return {};
    }
    return installedLanguages();
}

std::string SpellChecker::language()
{
    if (!admit(__func__)) {
        return {};
    }
    return currentLanguage();
}

SpellChecker::DocumentTag SpellChecker::uniqueSpellDocumentTag()
{
    if (!admit(__func__)) {
        return 0;
    }
    return lastTag_.fetch_add(1) + 1;
}

std::optional<SpellChecker::Range> SpellChecker::checkSpelling(std::string_view text, std::size_t startingAt,
                                                               std::string_view language, DocumentTag /*tag*/)
{
    if (!admit(__func__)) {
        return std::nullopt;
    }
    const std::string resolved = effectiveLanguage(language);
    const std::optional<std::size_t> start = text::byteOffsetFromUtf16(text, startingAt);
    if (resolved.empty() || !start) {
        return std::nullopt;
    }
    for (const text::WordSegment& segment : text::wordSegments(text, resolved)) {
        if (!segment.isWord || segment.range.begin < *start) {
            continue;
        }
        const std::string_view word = text.substr(segment.range.begin, segment.range.size());
        // Numbers and other runs without a letter are not spelled.
        const std::u32string scalars = text::scalars(word);
        if (std::ranges::none_of(scalars, text::isAlphabetic) || isCorrectlySpelled(word, resolved)) {
            continue;
        }
        return Range{*text::utf16OffsetFromByte(text, segment.range.begin), text::utf16Length(word)};
    }
    return std::nullopt;
}

template <class Answer, class Ask>
std::optional<Answer> SpellChecker::askAboutWord(const char* function, Range range, std::string_view text,
                                                 std::string_view language, Ask ask)
{
    if (!admit(function)) {
        return std::nullopt;
    }
    const std::string resolved = effectiveLanguage(language);
    const std::optional<std::string_view> word = wordIn(text, range);
    if (resolved.empty() || !word) {
        return std::nullopt;
    }
    return ask(*word, resolved);
}

std::optional<std::vector<std::string>> SpellChecker::completions(Range partialWordRange, std::string_view text,
                                                                  std::string_view language, DocumentTag /*tag*/)
{
    return askAboutWord<std::vector<std::string>>(
        __func__, partialWordRange, text, language,
        [this](std::string_view word, const std::string& resolved) { return completionsFor(word, resolved); });
}

std::optional<std::vector<std::string>> SpellChecker::guesses(Range wordRange, std::string_view text,
                                                              std::string_view language, DocumentTag /*tag*/)
{
    return askAboutWord<std::vector<std::string>>(
        __func__, wordRange, text, language,
        [this](std::string_view word, const std::string& resolved) { return guessesFor(word, resolved); });
}

std::optional<std::string> SpellChecker::correction(Range wordRange, std::string_view text, std::string_view language,
                                                    DocumentTag /*tag*/)
{
    return askAboutWord<std::string>(
        __func__, wordRange, text, language,
        [this](std::string_view word, const std::string& resolved) { return correctionFor(word, resolved); });
}

}  // namespace quillora::platform
