#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "foundation/Geometry.h"
#include "platform/ClickThroughPanel.h"
#include "platform/Screens.h"

namespace quillora {

// The badge at the edge of the focused text field that says autocomplete works there. The
// caller decides whether it shows; this controller decides where: flush left of the field
// when the screen leaves room, else flush right, vertically centred, and kept a few points
// inside the screen's visible frame.
//
// Main thread only. The panel is made at the indicator level on first use and kept.
class ActivationIndicatorController {
public:
    // Between the field and the badge.
    static constexpr double fieldEdgeGap = 0;
    // Between the badge and the edges of the visible frame.
    static constexpr double screenInset = 2;

    ActivationIndicatorController(platform::ClickThroughPanels& panels, platform::Screens& screens);
    ~ActivationIndicatorController();
    ActivationIndicatorController(const ActivationIndicatorController&) = delete;
    ActivationIndicatorController& operator=(const ActivationIndicatorController&) = delete;

    // Shows the badge by the field (global points, y up), or hides it when `enabled` is false
    // or the caret is empty. A badge already shown at the same frame is left alone.
    void show(bool enabled, std::optional<foundation::Rect> inputFrame, foundation::Rect caretRect);
    void hide();

    bool isVisible() const { return isVisible_; }

    // The badge's bottom-left corner for a badge of `size` by the anchor (the input frame
    // when present and not empty, else the caret) on `screens`.
    static foundation::Point badgeOrigin(foundation::Size size, std::optional<foundation::Rect> inputFrame,
                                         foundation::Rect caretRect, const std::vector<platform::Screen>& screens);

private:
    platform::ClickThroughPanel& panel();

    platform::ClickThroughPanels& panels_;
    platform::Screens& screens_;
    std::unique_ptr<platform::ClickThroughPanel> panel_;
    bool isVisible_ = false;
};

}  // namespace quillora
