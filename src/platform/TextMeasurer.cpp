#include "platform/TextMeasurer.h"

#include "foundation/MainExecutor.h"

namespace quillora::platform {

std::optional<Font> TextMeasurer::font(std::string_view name, double pointSize)
{
    foundation::assertMainThread();
    return findFont(name, pointSize);
}

FontMetrics TextMeasurer::metrics(const Font& font)
{
    foundation::assertMainThread();
    return measureMetrics(font);
}

double TextMeasurer::width(std::string_view text, const Font& font)
{
    foundation::assertMainThread();
    return text.empty() ? 0.0 : measureWidth(text, font);
}

void TextMeasurer::draw(std::string_view text, const Font& font, const Color& color, foundation::Point origin,
                        RGBABitmap& bitmap)
{
    foundation::assertMainThread();
    if (!text.empty() && !bitmap.isEmpty()) {
        drawText(text, font, color, origin, bitmap);
    }
}

}  // namespace quillora::platform
