#include "context/WindowScreenshotService.h"

#include <optional>

namespace quillora {

foundation::Rect WindowScreenshotService::flipRectToTopLeftScreenSpace(platform::Screens& screens,
                                                                       const foundation::Rect& rect)
{
    return flipRectToTopLeftScreenSpace(screens.screens(), rect);
}

foundation::Rect WindowScreenshotService::flipRectToTopLeftScreenSpace(const std::vector<platform::Screen>& screens,
                                                                       const foundation::Rect& rect)
{
    std::optional<foundation::Rect> all;
    for (const platform::Screen& screen : screens) {
        all = all ? all->united(screen.frame) : screen.frame;
    }
    if (!all) {
        return rect;
    }
    return {rect.x, all->maxY() - rect.y - rect.height, rect.width, rect.height};
}

}  // namespace quillora
