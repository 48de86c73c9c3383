#include "focus/DisplayGeometry.h"

namespace quillora {

std::optional<DisplayGeometry> displayForRect(const foundation::Rect& rect, std::span<const DisplayGeometry> displays,
                                              DisplayFrameSelector selector)
{
    const foundation::Point center = rect.center();
    for (const DisplayGeometry& display : displays) {
        if ((display.*selector).contains(center)) {
            return display;
        }
    }
    std::optional<DisplayGeometry> best;
    double bestOverlap = 0;
    for (const DisplayGeometry& display : displays) {
        const auto overlap = (display.*selector).intersection(rect);
        if (!overlap) {
            continue;
        }
        const double area = overlap->width * overlap->height;
        if (!best || area > bestOverlap) {
            best = display;
            bestOverlap = area;
        }
    }
    return best;
}

std::optional<foundation::Rect> displayRectToScreenRect(const foundation::Rect& rect,
                                                        std::span<const DisplayGeometry> displays)
{
    const auto display = displayForRect(rect, displays);
    if (!display) {
        return std::nullopt;
    }
    const double dx = rect.minX() - display->coreGraphicsBounds.minX();
    const double dy = rect.minY() - display->coreGraphicsBounds.minY();
    return foundation::Rect{display->appKitFrame.minX() + dx, display->appKitFrame.maxY() - dy - rect.height,
                            rect.width, rect.height};
}

std::vector<foundation::Rect> backingPixelRectCandidates(const foundation::Rect& rect,
                                                         std::span<const DisplayGeometry> displays)
{
    std::vector<foundation::Rect> candidates;
    for (const DisplayGeometry& display : displays) {
        const double scale = display.backingScaleFactor;
        if (!(scale > 0)) {
            continue;
        }
        const foundation::Rect& bounds = display.coreGraphicsBounds;
        const foundation::Rect pixels{bounds.x * scale, bounds.y * scale, bounds.width * scale, bounds.height * scale};
        if (!pixels.intersects(rect) && !pixels.contains(rect.center())) {
            continue;
        }
        const double width = rect.width / scale;
        const double height = rect.height / scale;
        candidates.push_back({display.appKitFrame.minX() + (rect.minX() - pixels.minX()) / scale,
                              display.appKitFrame.maxY() - (rect.minY() - pixels.minY()) / scale - height, width,
                              height});
    }
    return candidates;
}

}  // namespace quillora
