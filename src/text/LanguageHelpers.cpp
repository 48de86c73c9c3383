#include "text/LanguageHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "foundation/Text.h"

namespace quillora {

namespace {

namespace text = foundation::text;

// Tokens per word by language; English (1.3) is the reference.
constexpr struct {
    std::string_view code;
    double tokensPerWord;
} kLanguageTokenFactors[] = {
    {"en", 1.3}, {"de", 1.7}, {"fr", 1.5}, {"es", 1.4}, {"it", 1.4}, {"pt", 1.4}, {"ru", 2.0}, {"ja", 2.5}, {"zh", 2.5},
    {"ko", 2.5}, {"ar", 1.8}, {"he", 1.6}, {"hi", 2.2}, {"tr", 1.6}, {"nl", 1.5}, {"pl", 1.7}, {"sv", 1.4}, {"vi", 2.0},
};
constexpr double kEnglishTokensPerWord = 1.3;

constexpr struct {
    std::string_view region;
    std::string_view name;
} kEnglishVariants[] = {
    {"US", "American English"},   {"GB", "British English"},       {"IE", "British English"},
    {"AU", "Australian English"}, {"NZ", "New Zealand English"},   {"CA", "Canadian English"},
    {"IN", "Indian English"},     {"ZA", "South African English"},
};

constexpr size_t kMinimumRecognizableCharacters = 8;

}  // namespace

std::optional<std::string> englishVariantDisplayName(const platform::Locale& locale)
{
    return englishVariantDisplayName(locale.languageCode(), locale.regionCode());
}

std::optional<std::string> englishVariantDisplayName(const std::optional<std::string>& languageCode,
                                                     const std::optional<std::string>& regionCode)
{
    if (!languageCode || !text::lowercased(*languageCode).starts_with("en") || !regionCode) {
        return std::nullopt;
    }
    const std::string region = text::uppercased(*regionCode);
    for (const auto& variant : kEnglishVariants) {
        if (variant.region == region) {
            return std::string(variant.name);
        }
    }
    return std::nullopt;
}

int64_t languageScaledTokenBudget(int64_t budget, const std::optional<std::string>& languageCode)
{
    // No factor lowers a budget, so one of zero or less stays as it is.
    if (budget <= 0) {
        return budget;
    }
    double tokensPerWord = kEnglishTokensPerWord;
    if (languageCode) {
        const std::string code = text::lowercased(*languageCode);
        for (const auto& language : kLanguageTokenFactors) {
            if (language.code == code) {
                tokensPerWord = language.tokensPerWord;
                break;
            }
        }
    }
    const double scaled = std::round(static_cast<double>(budget) * tokensPerWord / kEnglishTokensPerWord);
    // A budget near the integer limit cannot grow further.
    if (scaled >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    return std::max(budget, static_cast<int64_t>(scaled));
}

std::optional<std::string> dominantLanguageCode(std::string_view text, double minimumConfidence,
                                                const platform::LanguageRecognizer& recognizer)
{
    const std::string trimmed = text::trim(text);
    if (text::characterCount(trimmed) < kMinimumRecognizableCharacters) {
        return std::nullopt;
    }
    const std::optional<platform::LanguageHypothesis> dominant = recognizer.dominantLanguage(trimmed);
    if (!dominant || dominant->confidence < minimumConfidence) {
        return std::nullopt;
    }
    return dominant->languageCode;
}

}  // namespace quillora
