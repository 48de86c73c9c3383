#pragma once

// Which recognised text lines may travel on towards a prompt: lines of low confidence, with
// replacement characters, with letter-digit mixes typical of misreadings, made mostly of
// symbols, or echoing the text the user is typing are dropped; the rest keep their order.
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::OCRTextHygiene {

// One recognised line and its recognition confidence, 0 to 1.
struct Line {
    std::string text;
    float confidence = 0;

    bool operator==(const Line&) const = default;
};

// The texts of the lines that pass every test, in their order. With a field text (even an
// empty one), lines of at least `minimumEchoLength` characters found inside it are dropped.
std::vector<std::string> usableLineTexts(const std::vector<Line>& lines, const std::optional<std::string>& fieldText,
                                         int minimumEchoLength, float minimumConfidence, double maximumJunkShare,
                                         double minimumAlphanumericShare);

// Every whitespace run replaced by one blank, trimmed at both ends.
std::string normalizedWhitespace(std::string_view text);
// A token (a run of letters and numbers) in which some number character has a lowercase
// character before it and a letter after it, as in "rn0m" or "e2e".
bool isJunkToken(std::string_view token);
// Of the non-whitespace scalars, at most `maximumJunkShare` are neither alphanumeric nor
// allowed punctuation, and at least `minimumAlphanumericShare` are alphanumeric.
bool hasTextLikeCharacterMix(std::string_view text, double maximumJunkShare, double minimumAlphanumericShare);
// The lines whose whitespace-normalised, lowercased text of at least `minimumLength`
// characters does not occur in the likewise normalised field text.
std::vector<Line> removingEchoedLines(const std::vector<Line>& lines, std::string_view fieldText, int minimumLength);

}  // namespace quillora::OCRTextHygiene
