#include "overlay/ActivationIndicatorController.h"

#include <algorithm>

#include "foundation/MainExecutor.h"
#include "overlay/FieldEdgeIconIndicatorView.h"

namespace quillora {

ActivationIndicatorController::ActivationIndicatorController(platform::ClickThroughPanels& panels,
                                                             platform::Screens& screens)
    : panels_(panels), screens_(screens)
{
}

// The panel belongs to the main thread: so does the last reference to its controller.
ActivationIndicatorController::~ActivationIndicatorController() { foundation::assertMainThread(); }

platform::ClickThroughPanel& ActivationIndicatorController::panel()
{
    if (!panel_) {
        panel_ = panels_.makePanel(platform::ClickThroughPanels::indicatorPanelLevel, "Quillora activation indicator");
    }
    return *panel_;
}

foundation::Point ActivationIndicatorController::badgeOrigin(foundation::Size size,
                                                             std::optional<foundation::Rect> inputFrame,
                                                             foundation::Rect caretRect,
                                                             const std::vector<platform::Screen>& screens)
{
    const foundation::Rect anchor = inputFrame && !inputFrame->isEmpty() ? *inputFrame : caretRect;
    const double left = anchor.minX() - fieldEdgeGap - size.width;
    const double right = anchor.maxX() + fieldEdgeGap;
    double y = anchor.midY() - size.height / 2;

    auto screen = std::find_if(screens.begin(), screens.end(), [&](const platform::Screen& candidate) {
        return candidate.visibleFrame.contains(anchor.center());
    });
    if (screen == screens.end()) {
        screen = std::find_if(screens.begin(), screens.end(),
                              [&](const platform::Screen& candidate) { return candidate.frame.intersects(anchor); });
    }
    if (screen == screens.end()) {
        return {left, y};
    }
    const foundation::Rect& visible = screen->visibleFrame;
    double x = visible.minX() + screenInset <= left ? left : right;
    // The right and top clamps come last: on a frame too small for the badge they win.
    x = std::max(x, visible.minX() + screenInset);
    x = std::min(x, visible.maxX() - size.width - screenInset);
    y = std::max(y, visible.minY() + screenInset);
    y = std::min(y, visible.maxY() - size.height - screenInset);
    return {x, y};
}

void ActivationIndicatorController::show(bool enabled, std::optional<foundation::Rect> inputFrame,
                                         foundation::Rect caretRect)
{
    foundation::assertMainThread();
    if (!enabled || caretRect.isEmpty()) {
        hide();
        return;
    }
    platform::ClickThroughPanel& badge = panel();
    badge.setContent(std::make_shared<FieldEdgeIconIndicatorView>());
    const foundation::Size size = badge.fittingSize();
    const foundation::Point origin = badgeOrigin(size, inputFrame, caretRect, screens_.screens());
    const foundation::Rect frame = foundation::Rect{origin.x, origin.y, size.width, size.height}.integral();
    if (isVisible_ && badge.frame() == frame && badge.isVisible()) {
        return;
    }
    badge.setFrame(frame, true);
    badge.orderFrontRegardless();
    isVisible_ = true;
}

void ActivationIndicatorController::hide()
{
    foundation::assertMainThread();
    panel().orderOut();
    isVisible_ = false;
}

}  // namespace quillora
