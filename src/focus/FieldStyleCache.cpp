#include "focus/FieldStyleCache.h"

namespace quillora {

std::optional<platform::Font> FieldStyleCache::style(const FocusPlatformServices& services,
                                                     const platform::AccessibilityElement& element,
                                                     std::uint64_t sequence)
{
    if (cachedSequence_ != sequence) {
        cachedFont_.reset();
        cachedSequence_ = sequence;
    }
    if (!cachedFont_) {
        cachedFont_ = readFieldFont(services, element);
    }
    return cachedFont_;
}

std::optional<platform::Font> readFieldFont(const FocusPlatformServices& services,
                                            const platform::AccessibilityElement& element)
{
    const auto value = services.accessibility.attributeValue(element, "AXFont");
    const auto* dictionary = value ? value->as<platform::AccessibilityDictionary>() : nullptr;
    if (!dictionary) {
        return std::nullopt;
    }
    const auto entry = [dictionary](std::string_view key) -> const platform::AccessibilityValue* {
        const auto found = dictionary->find(key);
        return found == dictionary->end() ? nullptr : &found->second;
    };
    const auto* size = entry("AXFontSize") ? entry("AXFontSize")->as<platform::AccessibilityNumber>() : nullptr;
    const auto* name = entry("AXFontName") ? entry("AXFontName")->as<std::string>() : nullptr;
    if (!size) {
        return std::nullopt;
    }
    if (name) {
        return services.textMeasurer.font(*name, size->doubleValue());
    }
    return platform::Font::system(size->doubleValue());
}

}  // namespace quillora
