#pragma once

// Small language helpers shared by prompt building, generation and the writing history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/LanguageRecognizer.h"
#include "platform/Locale.h"

namespace quillora {

// The name of the English regional variant a locale asks for ("British English" for en_GB
// and en_IE, "American English" for en_US ...); none for another language, a locale without
// a region, or a region without a variant of its own.
std::optional<std::string> englishVariantDisplayName(const platform::Locale& locale);
std::optional<std::string> englishVariantDisplayName(const std::optional<std::string>& languageCode,
                                                     const std::optional<std::string>& regionCode);

// A token budget scaled for a language whose words take more tokens than English words
// ("ja" about twice as many); never below the budget itself. An absent or unknown code
// (regional forms such as "en-US" included) keeps the budget.
int64_t languageScaledTokenBudget(int64_t budget, const std::optional<std::string>& languageCode);

// The language most of the text is written in ("en"), when the text has at least 8
// characters after trimming and the recogniser is at least `minimumConfidence` sure of it;
// none otherwise. Any thread.
std::optional<std::string> dominantLanguageCode(
    std::string_view text, double minimumConfidence,
    const platform::LanguageRecognizer& recognizer = platform::LanguageRecognizer::shared());

}  // namespace quillora
