#include "platform/sim/ScriptedTextMeasurer.h"

#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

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

double ScriptedTextMeasurer::advance(const Font& font) const
{
    // Each design and weight has an advance of its own, so that a test sees which font was
    // measured.
    double perPoint = 0.5;
    switch (font.design) {
    case Font::Design::defaultDesign: perPoint = 0.5; break;
    case Font::Design::monospaced: perPoint = 0.6; break;
    case Font::Design::rounded: perPoint = 0.55; break;
    }
    switch (font.weight) {
    case Font::Weight::regular: break;
    case Font::Weight::medium: perPoint += 0.01; break;
    case Font::Weight::semibold: perPoint += 0.02; break;
    case Font::Weight::bold: perPoint += 0.03; break;
    }
    return setFor(advances_, font).value_or(perPoint * font.pointSize);
}

double ScriptedTextMeasurer::measureWidth(std::string_view text, const Font& font)
{
    return static_cast<double>(foundation::text::characterCount(text)) * advance(font);
}

void ScriptedTextMeasurer::drawText(std::string_view text, const Font& font, const Color& color,
                                    foundation::Point origin, RGBABitmap& bitmap)
{
    const double characterAdvance = advance(font);
    const double alpha = std::clamp(color.alpha, 0.0, 1.0);
    const double source[4] = {255 * std::clamp(color.red, 0.0, 1.0) * alpha,
                              255 * std::clamp(color.green, 0.0, 1.0) * alpha,
                              255 * std::clamp(color.blue, 0.0, 1.0) * alpha, 255 * alpha};
    // The pixels whose centres lie in [from, to): from ceil(from - 0.5) to ceil(to - 0.5) - 1,
    // within [0, limit).
    const auto pixelRange = [](double from, double to, int64_t limit) {
        const auto first = static_cast<int64_t>(std::max(std::ceil(from - 0.5), 0.0));
        const auto end = static_cast<int64_t>(std::clamp(std::ceil(to - 0.5), 0.0, static_cast<double>(limit)));
        return std::pair{first, end};
    };
    const auto [firstRow, endRow] = pixelRange(origin.y, origin.y + metrics(font).ascender, bitmap.height);
    double pen = origin.x;
    for (const std::string_view character : foundation::text::characters(text)) {
        if (!foundation::text::isWhitespaceCharacter(character)) {
            const auto [firstColumn, endColumn] =
                pixelRange(pen + characterAdvance / 4, pen + 3 * characterAdvance / 4, bitmap.width);
            for (int64_t y = firstRow; y < endRow; ++y) {
                for (int64_t x = firstColumn; x < endColumn; ++x) {
                    uint8_t* samples = bitmap.pixel(x, y);
                    for (int sample = 0; sample < 4; ++sample) {
                        samples[sample] =
                            static_cast<uint8_t>(std::lround(source[sample] + samples[sample] * (1 - alpha)));
                    }
                }
            }
        }
        pen += characterAdvance;
    }
}

}  // namespace quillora::platform
