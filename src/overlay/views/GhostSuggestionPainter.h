#pragma once

#include <QPainter>

#include "overlay/ColorScheme.h"
#include "overlay/GhostSuggestionView.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// Paints the ghost text of `view` in `scheme` from the painter's origin, at the rows and pieces
// the view value lays out with `measurer`, so the painting fills exactly the view's ideal size.
void paintGhostSuggestion(QPainter& painter, const GhostSuggestionView& view, ColorScheme scheme,
                          platform::TextMeasurer& measurer);

}  // namespace quillora
