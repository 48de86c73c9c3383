#include "platform/linux/atspi/AtspiGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillora::platform {

std::optional<XPixelRect> AtspiGeometry::caret(const std::optional<XPixelRect>& atOffset,
                                               const std::optional<XPixelRect>& before, bool rightToLeft)
{
    // Qt answers the offset at the end of a multi-line text with a rectangle on its first line:
    // extents above the line of the character before are not the caret's.
    const bool aboveBefore = atOffset && before && before->height > 0 && atOffset->y + atOffset->height <= before->y;
    if (atOffset && atOffset->height > 0 && !aboveBefore) {
        const double x = rightToLeft ? atOffset->x + atOffset->width : atOffset->x;
        return XPixelRect{x, atOffset->y, 0, atOffset->height};
    }
    if (before && before->height > 0) {
        const double x = rightToLeft ? before->x : before->x + before->width;
        return XPixelRect{x, before->y, 0, before->height};
    }
    return std::nullopt;
}

XPixelRect AtspiGeometry::united(const XPixelRect& a, const XPixelRect& b)
{
    const double minX = std::min(a.x, b.x);
    const double minY = std::min(a.y, b.y);
    const double maxX = std::max(a.x + a.width, b.x + b.width);
    const double maxY = std::max(a.y + a.height, b.y + b.height);
    return {minX, minY, maxX - minX, maxY - minY};
}

double AtspiGeometry::fontSizeInPoints(double typographicPoints, double dotsPerInch, double scaleFactor)
{
    return typographicPoints * dotsPerInch / 72.0 / scaleFactor;
}

AtspiCoordinateCorrection AtspiCoordinateCorrection::measure(const XPixelRect& reported, const XPixelRect& actual)
{
    AtspiCoordinateCorrection correction;
    if (reported.width > 0 && reported.height > 0 && actual.width > 0 && actual.height > 0) {
        const double horizontal = actual.width / reported.width;
        const double vertical = actual.height / reported.height;
        const double factor = (horizontal + vertical) / 2;
        if (std::abs(horizontal - vertical) <= 0.02 * factor && std::abs(factor - 1) > 0.02) {
            correction.scale = factor;
        }
    }
    const double dx = actual.x - reported.x * correction.scale;
    const double dy = actual.y - reported.y * correction.scale;
    if (std::abs(dx) > 1 || std::abs(dy) > 1) {
        correction.offsetX = dx;
        correction.offsetY = dy;
    }
    return correction;
}

XPixelRect AtspiCoordinateCorrection::apply(const XPixelRect& reported) const
{
    return {reported.x * scale + offsetX, reported.y * scale + offsetY, reported.width * scale,
            reported.height * scale};
}

void AtspiCoordinateCorrection::reverse(double x, double y, double& reportedX, double& reportedY) const
{
    reportedX = (x - offsetX) / scale;
    reportedY = (y - offsetY) / scale;
}

}  // namespace quillora::platform
