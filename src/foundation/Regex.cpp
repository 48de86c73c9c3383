#include "foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace quillora::foundation {

namespace {

// A UText over UTF-8 text: the matcher's positions are then byte offsets into it.
icu::LocalUTextPointer openUtf8(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer ut(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        throw RegexError(std::string("Cannot read text for matching: ") + u_errorName(status));
    }
    return ut;
}

// One matcher over one text; the text must outlive it.
struct Search {
    icu::LocalUTextPointer input;
    std::unique_ptr<icu::RegexMatcher> matcher;

    Search(const icu::RegexPattern& pattern, std::string_view text) : input(openUtf8(text))
    {
        UErrorCode status = U_ZERO_ERROR;
        matcher.reset(pattern.matcher(status));
        if (U_FAILURE(status)) {
            throw RegexError(std::string("Cannot create a matcher: ") + u_errorName(status));
        }
        matcher->reset(input.getAlias());
    }

    RegexMatch currentMatch(std::string_view text) const
    {
        RegexMatch match;
        for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
            UErrorCode status = U_ZERO_ERROR;
            const int64_t begin = matcher->start64(group, status);
            const int64_t end = matcher->end64(group, status);
            if (U_FAILURE(status) || begin < 0) {
                match.captures.emplace_back(std::nullopt);
                continue;
            }
            const text::ByteRange range{static_cast<size_t>(begin), static_cast<size_t>(end)};
            match.captures.emplace_back(RegexCapture{range, std::string(text.substr(range.begin, range.size()))});
        }
        return match;
    }
};

uint32_t flags(const RegexOptions& options)
{
    uint32_t result = 0;
    if (options.caseInsensitive) {
        result |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.multiline) {
        result |= UREGEX_MULTILINE;
    }
    if (options.dotMatchesAll) {
        result |= UREGEX_DOTALL;
    }
    return result;
}

std::string replace(const icu::RegexPattern& pattern, const std::string& patternText, std::string_view text,
                    std::string_view replacementTemplate, bool all)
{
    Search search(pattern, text);
    icu::LocalUTextPointer replacement = openUtf8(replacementTemplate);
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer dest(utext_openUnicodeString(nullptr, &result, &status));
    if (all) {
        search.matcher->replaceAll(replacement.getAlias(), dest.getAlias(), status);
    } else {
        search.matcher->replaceFirst(replacement.getAlias(), dest.getAlias(), status);
    }
    if (U_FAILURE(status)) {
        throw RegexError("Invalid replacement template \"" + std::string(replacementTemplate) + "\" for pattern \"" +
                         patternText + "\": " + u_errorName(status));
    }
    dest.adoptInstead(nullptr);  // close the UText before reading the string it wrote
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern_(pattern)
{
    if (const auto invalid = text::firstInvalidUtf8Offset(pattern)) {
        throw RegexError("Invalid regular expression \"" + text::decodeUtf8Lossy(pattern) + "\": not UTF-8 at byte " +
                         std::to_string(*invalid));
    }
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        flags(options), parseError, status));
    if (U_FAILURE(status)) {
        throw RegexError("Invalid regular expression \"" + pattern_ + "\": " + u_errorName(status) + " at line " +
                         std::to_string(parseError.line) + ", offset " + std::to_string(parseError.offset));
    }
    compiled_ = std::move(compiled);
    groupCount_ = static_cast<size_t>(Search(*compiled_, {}).matcher->groupCount());
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, size_t from) const
{
    if (from > text.size()) {
        return std::nullopt;
    }
    Search search(*compiled_, text);
    UErrorCode status = U_ZERO_ERROR;
    if (!search.matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return search.currentMatch(text);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const
{
    std::vector<RegexMatch> result;
    Search search(*compiled_, text);
    while (search.matcher->find()) {
        result.push_back(search.currentMatch(text));
    }
    return result;
}

bool Regex::hasMatch(std::string_view text) const
{
    Search search(*compiled_, text);
    return search.matcher->find();
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const
{
    return replace(*compiled_, pattern_, text, replacementTemplate, true);
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacementTemplate) const
{
    return replace(*compiled_, pattern_, text, replacementTemplate, false);
}

std::string Regex::removeFirstMatch(std::string_view text) const { return replaceFirst(text, {}); }

}  // namespace quillora::foundation
