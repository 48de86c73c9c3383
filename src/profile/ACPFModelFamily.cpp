#include "profile/ACPFModelFamily.h"

#include <array>
#include <filesystem>
#include <utility>

#include "foundation/Text.h"

namespace quillora::ACPFModelFamily {

std::optional<std::string> family(std::string_view modelFileName, int64_t vocabSize)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> known{{
        {"qwen", "qwen-v"},
        {"gemma", "gemma-v"},
        {"phi", "phi-v"},
    }};
    const std::string name = foundation::text::lowercased(modelFileName);
    for (const auto& [needle, prefix] : known) {
        if (name.find(needle) != std::string::npos) {
            return std::string(prefix) + std::to_string(vocabSize);
        }
    }
    return std::nullopt;
}

std::string fallbackFamily(std::string_view modelFileName, int64_t vocabSize)
{
    const std::string stem = foundation::text::lowercased(std::filesystem::path(modelFileName).stem().string());
    std::string family;
    for (std::string_view character : foundation::text::characters(stem)) {
        const char32_t first = *foundation::text::firstScalar(character);
        if (foundation::text::isAlphabetic(first) || foundation::text::isNumber(first)) {
            family += character;
        } else if (!family.empty() && family.back() != '-') {
            family += '-';  // runs collapse, and nothing leads
        }
    }
    if (!family.empty() && family.back() == '-') {
        family.pop_back();
    }
    if (family.empty()) {
        family = "model";
    }
    return family + "-v" + std::to_string(vocabSize);
}

std::string resolvedFamily(std::string_view modelFileName, int64_t vocabSize)
{
    return family(modelFileName, vocabSize).value_or(fallbackFamily(modelFileName, vocabSize));
}

}  // namespace quillora::ACPFModelFamily
