#include "overlay/VisibleScreenFrame.h"

#include <algorithm>

namespace quillora {

namespace {

bool meets(foundation::Rect rect, foundation::Rect frame)
{
    if (!rect.isEmpty()) {
        return rect.intersects(frame);
    }
    return std::max(rect.minX(), frame.minX()) <= std::min(rect.maxX(), frame.maxX()) &&
           std::max(rect.minY(), frame.minY()) <= std::min(rect.maxY(), frame.maxY()) && !frame.isEmpty();
}

}  // namespace

foundation::Rect visibleScreenFrame(platform::Screens& screens, std::optional<foundation::Rect> rect)
{
    if (rect) {
        for (const platform::Screen& screen : screens.screens()) {
            if (meets(*rect, screen.frame)) {
                return screen.visibleFrame;
            }
        }
    }
    if (const std::optional<platform::Screen> main = screens.mainScreen()) {
        return main->visibleFrame;
    }
    return {0, 0, 800, 600};
}

}  // namespace quillora
