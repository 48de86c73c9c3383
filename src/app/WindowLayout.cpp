#include "app/WindowLayout.h"

#include <algorithm>

namespace quillora::WindowLayout {

foundation::Size fittedWindowContentSize(foundation::Size requested, foundation::Rect screenArea,
                                         foundation::Size chrome)
{
    const foundation::Rect bounds = screenArea.insetBy(screenMargin, screenMargin);
    const double availableWidth = std::max(1.0, bounds.width - chrome.width);
    const double availableHeight = std::max(1.0, bounds.height - chrome.height);
    return {std::min(std::max(requested.width, minimumWelcomeContentSize.width), availableWidth),
            std::min(std::max(requested.height, minimumWelcomeContentSize.height), availableHeight)};
}

namespace {

// One axis: the start and length of the frame within the bounds' start and length.
void clampAxis(double& start, double& length, double boundsStart, double boundsLength)
{
    if (length > boundsLength) {
        start = boundsStart;
        length = boundsLength;
    } else if (start < boundsStart) {
        start = boundsStart;
    } else if (start + length > boundsStart + boundsLength) {
        start = boundsStart + boundsLength - length;
    }
}

}  // namespace

foundation::Rect clampedWindowFrame(foundation::Rect frame, foundation::Rect screenArea)
{
    foundation::Rect result = frame.integral();
    const foundation::Rect bounds = screenArea.insetBy(screenMargin, screenMargin);
    clampAxis(result.x, result.width, bounds.minX(), bounds.maxX() - bounds.minX());
    clampAxis(result.y, result.height, bounds.minY(), bounds.maxY() - bounds.minY());
    return result.integral();
}

}  // namespace quillora::WindowLayout
