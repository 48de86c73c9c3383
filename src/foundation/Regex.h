#pragma once

// Regular expressions in ICU syntax (lookbehind, \p{...} classes, inline flags such as (?i)),
// matched against UTF-8 text. Positions in results are byte offsets into that text.
//
// A Regex is compiled once and may then be used from several threads at once: the compiled
// pattern is immutable and every call makes its own matcher. Copies share the pattern.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Utf8.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace quillora::foundation {

// A pattern that does not compile, or a replacement template that refers to a missing group.
class RegexError : public std::runtime_error {
public:
    explicit RegexError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// One participating capture group (or the whole match).
struct RegexCapture {
    text::ByteRange range;
    std::string text;

    bool operator==(const RegexCapture&) const = default;
};

struct RegexMatch {
    // Entry 0 is the whole match; entry i is capture group i, none when it took no part.
    std::vector<std::optional<RegexCapture>> captures;

    const RegexCapture& whole() const { return *captures.front(); }
    const text::ByteRange& range() const { return whole().range; }
    const std::string& text() const { return whole().text; }
    const std::optional<RegexCapture>& group(size_t index) const { return captures.at(index); }
};

struct RegexOptions {
    bool caseInsensitive = false;
    bool multiline = false;  // ^ and $ match at line boundaries
    bool dotMatchesAll = false;  // . matches line terminators too
};

class Regex {
public:
    // Throws RegexError naming the pattern and the position of the fault.
    explicit Regex(std::string_view pattern, RegexOptions options = {});

    const std::string& pattern() const { return pattern_; }
    size_t groupCount() const { return groupCount_; }

    // The first match that starts at or after byte offset `from`.
    std::optional<RegexMatch> firstMatch(std::string_view text, size_t from = 0) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    bool hasMatch(std::string_view text) const;  // a match anywhere in the text

    // Replacement templates use ICU's syntax: $1 or ${name} insert a group, \$ a dollar sign.
    // Throws RegexError when the template refers to a group that does not exist.
    std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;
    std::string replaceFirst(std::string_view text, std::string_view replacementTemplate) const;
    std::string removeFirstMatch(std::string_view text) const;

private:
    std::string pattern_;
    std::shared_ptr<const icu::RegexPattern> compiled_;
    size_t groupCount_ = 0;
};

}  // namespace quillora::foundation
