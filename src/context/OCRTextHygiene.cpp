#include "context/OCRTextHygiene.h"

#include "foundation/Text.h"
#include "text/TextHygiene.h"

#include <algorithm>
#include <iterator>

namespace quillora::OCRTextHygiene {

namespace text = foundation::text;

namespace {

bool isAllowedPunctuation(char32_t scalar)
{
    static constexpr std::u32string_view allowed =
        U".,!?;:'\"()[]{}-/&%$#@*+=<>`~_|\\^\u2026\u2014\u2013\u2022\u00B7\u00B0";
    return allowed.find(scalar) != std::u32string_view::npos;
}

char32_t firstScalarOf(std::string_view character) { return text::firstScalar(character).value_or(0); }

bool isNumberCharacter(std::string_view character) { return text::hasNumericType(firstScalarOf(character)); }
bool isLetterCharacter(std::string_view character) { return text::isAlphabetic(firstScalarOf(character)); }
bool isLowercaseCharacter(std::string_view character)
{
    return text::lowercased(character) == character && text::uppercased(character) != character;
}

bool containsJunkToken(std::string_view line)
{
    const std::vector<std::string> tokens = text::split(
        line, [](std::string_view c) { return !isLetterCharacter(c) && !isNumberCharacter(c); }, true);
    return std::any_of(tokens.begin(), tokens.end(), [](const std::string& token) { return isJunkToken(token); });
}

std::string echoForm(std::string_view text) { return text::lowercased(normalizedWhitespace(text)); }

}  // namespace

std::string normalizedWhitespace(std::string_view text) { return collapseWhitespace(text); }

bool isJunkToken(std::string_view token)
{
    const std::vector<std::string_view> characters = text::characters(token);
    bool lowercaseBefore = false;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (isNumberCharacter(characters[i]) && lowercaseBefore &&
            std::any_of(characters.begin() + static_cast<std::ptrdiff_t>(i) + 1, characters.end(), isLetterCharacter)) {
            return true;
        }
        lowercaseBefore = lowercaseBefore || isLowercaseCharacter(characters[i]);
    }
    return false;
}

bool hasTextLikeCharacterMix(std::string_view line, double maximumJunkShare, double minimumAlphanumericShare)
{
    const std::string trimmed = text::trim(line);
    int total = 0;
    int alphanumeric = 0;
    int junk = 0;
    for (char32_t scalar : text::scalars(trimmed)) {
        if (text::isWhitespaceOrNewline(scalar)) {
            continue;
        }
        ++total;
        if (text::isAlphanumeric(scalar)) {
            ++alphanumeric;
        } else if (!isAllowedPunctuation(scalar)) {
            ++junk;
        }
    }
    return total > 0 && static_cast<double>(junk) / total <= maximumJunkShare &&
           static_cast<double>(alphanumeric) / total >= minimumAlphanumericShare;
}

std::vector<Line> removingEchoedLines(const std::vector<Line>& lines, std::string_view fieldText, int minimumLength)
{
    const std::string reference = echoForm(fieldText);
    if (reference.empty()) {
        return lines;
    }
    std::vector<Line> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept), [&](const Line& line) {
        const std::string candidate = echoForm(line.text);
        return static_cast<int>(text::characterCount(candidate)) < minimumLength ||
               reference.find(candidate) == std::string::npos;
    });
    return kept;
}

std::vector<std::string> usableLineTexts(const std::vector<Line>& lines, const std::optional<std::string>& fieldText,
                                         int minimumEchoLength, float minimumConfidence, double maximumJunkShare,
                                         double minimumAlphanumericShare)
{
    std::vector<Line> passing;
    for (const Line& line : lines) {
        Line normalized{normalizedWhitespace(line.text), line.confidence};
        if (!normalized.text.empty() && normalized.confidence >= minimumConfidence &&
            normalized.text.find("\uFFFD") == std::string::npos && !containsJunkToken(normalized.text) &&
            hasTextLikeCharacterMix(normalized.text, maximumJunkShare, minimumAlphanumericShare)) {
            passing.push_back(std::move(normalized));
        }
    }
    if (fieldText) {
        passing = removingEchoedLines(passing, *fieldText, minimumEchoLength);
    }
    std::vector<std::string> texts;
    for (Line& line : passing) {
        texts.push_back(std::move(line.text));
    }
    return texts;
}

}  // namespace quillora::OCRTextHygiene
