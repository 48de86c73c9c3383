#include "platform/sim/ScriptedTextMeasurer.h"

#include "foundation/Text.h"

#include <algorithm>

namespace quillora::platform {

namespace {

// The value set for a font, or none.
template <class Value>
std::optional<Value> setFor(const std::vector<std::pair<Font, Value>>& values, const Font& font)
{
    const auto found = std::ranges::find(values, font, &std::pair<Font, Value>::first);
    return found == values.end() ? std::nullopt : std::optional<Value>(found->second);
}

template <class Value>
void set(std::vector<std::pair<Font, Value>>& values, const Font& font, Value value)
{
    std::erase_if(values, [&](const auto& entry) { return entry.first == font; });
    values.emplace_back(font, value);
}

}  // namespace

void ScriptedTextMeasurer::addFont(const std::string& family) { families_.insert(family); }

void ScriptedTextMeasurer::setCharacterAdvance(const Font& font, double advance) { set(advances_, font, advance); }

void ScriptedTextMeasurer::setMetrics(const Font& font, FontMetrics metrics) { set(metrics_, font, metrics); }

std::optional<Font> ScriptedTextMeasurer::findFont(std::string_view name, double pointSize)
{
    if (!families_.contains(name)) {
        return std::nullopt;
    }
    return Font::named(std::string(name), pointSize);
}

FontMetrics ScriptedTextMeasurer::measureMetrics(const Font& font)
{
    const double size = font.pointSize;
    return setFor(metrics_, font).value_or(FontMetrics{0.8 * size, -0.2 * size, 0.0, 1.2 * size});
}

double ScriptedTextMeasurer::measureWidth(std::string_view text, const Font& font)
{
    const double defaultAdvance = (font.kind == Font::Kind::monospacedSystem ? 0.6 : 0.5) * font.pointSize;
    return static_cast<double>(foundation::text::characterCount(text)) *
           setFor(advances_, font).value_or(defaultAdvance);
}

}  // namespace quillora::platform
