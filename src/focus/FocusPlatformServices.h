#pragma once

#include "platform/Accessibility.h"
#include "platform/Screens.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// The services through which focus tracking reads other applications' fields: their
// accessibility elements, the screens that place their rectangles, and the fonts that estimate
// a caret from text. The composition root owns them; they outlive every reader. Main thread
// only.
struct FocusPlatformServices {
    platform::Accessibility& accessibility;
    platform::Screens& screens;
    platform::TextMeasurer& textMeasurer;
};

}  // namespace quillora
