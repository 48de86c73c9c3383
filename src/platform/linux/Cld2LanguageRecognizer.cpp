#include "platform/linux/Cld2LanguageRecognizer.h"

#include "foundation/Utf8.h"

// The CLD2 header uses FILE without including its declaration.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <array>
#include <climits>
#include <map>

namespace quillora::platform {

namespace {

// CLD2's names that BCP 47 spells differently.
const std::map<std::string_view, std::string_view>& bcp47Names()
{
    static const std::map<std::string_view, std::string_view> names{
        {"iw", "he"}, {"jw", "jv"}, {"no", "nb"}, {"zh", "zh-Hans"}};
    return names;
}

}  // namespace

std::optional<LanguageHypothesis> Cld2LanguageRecognizer::dominantLanguage(std::string_view text) const
{
    const std::string valid = foundation::text::decodeUtf8Lossy(text);
    if (valid.empty() || valid.size() > INT_MAX) {
        return std::nullopt;
    }
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    std::array<CLD2::Language, 3> languages{};
    std::array<int, 3> percents{};
    std::array<double, 3> scores{};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    const CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        valid.data(), static_cast<int>(valid.size()), true, &hints, 0, languages.data(), percents.data(), scores.data(),
        nullptr, &textBytes, &isReliable, &validPrefixBytes);
    const std::string_view code = CLD2::LanguageCode(language);
    if (language == CLD2::UNKNOWN_LANGUAGE || code.empty() || code == "un" || code.starts_with("xx")) {
        return std::nullopt;
    }
    const auto renamed = bcp47Names().find(code);
    const double share = languages[0] == language ? percents[0] / 100.0 : 0.0;
    return LanguageHypothesis{std::string(renamed == bcp47Names().end() ? code : renamed->second),
                              isReliable ? share : share / 2};
}

}  // namespace quillora::platform
