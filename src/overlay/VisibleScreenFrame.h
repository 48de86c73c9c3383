#pragma once

#include <optional>

#include "foundation/Geometry.h"
#include "platform/Screens.h"

namespace quillora {

// Where the overlay's panels may go near `rect`: the visible frame of the first screen whose
// frame meets it (a caret without width or height meets the screen that holds it), else of
// the main screen, else (0, 0, 800, 600). Without a rectangle, the main screen's.
foundation::Rect visibleScreenFrame(platform::Screens& screens, std::optional<foundation::Rect> rect);

}  // namespace quillora
