#include "overlay/FocusDebugOverlayController.h"

#include <algorithm>

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "overlay/BottomDebugStatusView.h"
#include "overlay/CaretDebugView.h"
#include "overlay/FieldOutlineDebugView.h"
#include "overlay/VisibleScreenFrame.h"

namespace quillora {

namespace {

// The card stands this far above the bottom of the visible frame and keeps this much of the
// frame's width free, up to a width of its own.
constexpr double bottomStatusLift = 14;
constexpr double bottomStatusMargin = 32;
constexpr double bottomStatusWidestCard = 620;
// The outline lies this far outside the field.
constexpr double fieldOutlineOutset = 2;

}  // namespace

FocusDebugOverlayController::FocusDebugOverlayController(platform::ClickThroughPanels& panels,
                                                         platform::Screens& screens)
    : panels_(panels), screens_(screens)
{
}

FocusDebugOverlayController::~FocusDebugOverlayController()
{
    if (cardRedraw_) {
        cardRedraw_->cancel();
    }
}

void FocusDebugOverlayController::requestBottomStatus()
{
    if (cardRedrawInterval_ <= 0) {
        showBottomStatus();
        return;
    }
    if (!cardRedraw_) {
        cardRedraw_ = foundation::MainExecutor::current().runAfter(cardRedrawInterval_, [this] {
            cardRedraw_.reset();
            showBottomStatus();
        });
    }
}

platform::ClickThroughPanel& FocusDebugOverlayController::panel(std::unique_ptr<platform::ClickThroughPanel>& slot)
{
    if (!slot) {
        slot = panels_.makePanel(platform::ClickThroughPanels::ghostPanelLevel, "Quillora focus debug");
    }
    return *slot;
}

void FocusDebugOverlayController::orderOut(const std::unique_ptr<platform::ClickThroughPanel>& panel)
{
    // A panel never made has nothing on screen.
    if (panel) {
        panel->orderOut();
    }
}

void FocusDebugOverlayController::showFocus(const FocusSnapshot& snapshot)
{
    foundation::assertMainThread();
    if (!snapshot.context) {
        latestCaretRect_.reset();
        orderOut(caretPanel_);
        orderOut(framePanel_);
        return;
    }
    latestCaretRect_ = snapshot.context->caretRect;
    showCaret(*snapshot.context);
    showFrame(*snapshot.context);
}

void FocusDebugOverlayController::recordPollEvent(const FocusPollingEvent& event)
{
    foundation::assertMainThread();
    latestPollEvent_ = event;
    requestBottomStatus();
}

void FocusDebugOverlayController::recordVisualContextStatus(const VisualContextStatus& status,
                                                            const std::optional<std::string>& excerpt)
{
    foundation::assertMainThread();
    latestVisualContextStatus_ = status;
    latestVisualContextExcerptCharacterCount_ =
        excerpt ? std::optional(static_cast<int64_t>(foundation::text::characterCount(*excerpt))) : std::nullopt;
    requestBottomStatus();
}

void FocusDebugOverlayController::hideAll()
{
    foundation::assertMainThread();
    latestCaretRect_.reset();
    latestPollEvent_.reset();
    latestVisualContextExcerptCharacterCount_.reset();
    latestVisualContextStatus_ = VisualContextStatus::idle();
    if (cardRedraw_) {
        cardRedraw_->cancel();
        cardRedraw_.reset();
    }
    orderOut(caretPanel_);
    orderOut(framePanel_);
    orderOut(bottomStatusPanel_);
}

void FocusDebugOverlayController::showCaret(const FocusedInputSnapshot& input)
{
    auto view = std::make_shared<CaretDebugView>();
    view->source = input.caretSource;
    view->role = input.role;
    view->caretHeight = input.caretRect.maxY() - input.caretRect.minY();
    view->color = caretSourceColor(input.caretSource);
    platform::ClickThroughPanel& caret = panel(caretPanel_);
    caret.setContent(std::move(view));
    const foundation::Size size = caret.fittingSize();
    caret.setFrame(
        foundation::Rect{input.caretRect.minX() - 1, input.caretRect.minY(), size.width, size.height}.integral(), true);
    caret.orderFrontRegardless();
}

void FocusDebugOverlayController::showFrame(const FocusedInputSnapshot& input)
{
    if (!input.inputFrameRect || input.inputFrameRect->isEmpty()) {
        orderOut(framePanel_);
        return;
    }
    const foundation::Rect frame = input.inputFrameRect->insetBy(-fieldOutlineOutset, -fieldOutlineOutset).integral();
    auto view = std::make_shared<FieldOutlineDebugView>();
    view->size = {frame.width, frame.height};
    platform::ClickThroughPanel& outline = panel(framePanel_);
    outline.setContent(std::move(view));
    outline.setFrame(frame, true);
    outline.orderFrontRegardless();
}

void FocusDebugOverlayController::showBottomStatus()
{
    if (latestVisualContextStatus_.kind() == VisualContextStatus::Kind::idle && !latestPollEvent_) {
        orderOut(bottomStatusPanel_);
        return;
    }
    const foundation::Rect visible = visibleScreenFrame(screens_, latestCaretRect_);
    auto view = std::make_shared<BottomDebugStatusView>();
    view->visualContextStatus = latestVisualContextStatus_;
    view->excerptCharacterCount = latestVisualContextExcerptCharacterCount_;
    view->pollEvent = latestPollEvent_;
    view->maxWidth = std::min(visible.maxX() - visible.minX() - bottomStatusMargin, bottomStatusWidestCard);
    platform::ClickThroughPanel& card = panel(bottomStatusPanel_);
    card.setContent(std::move(view));
    const foundation::Size size = card.fittingSize();
    card.setFrame(
        foundation::Rect{visible.midX() - size.width / 2, visible.minY() + bottomStatusLift, size.width, size.height}
            .integral(),
        true);
    card.orderFrontRegardless();
}

}  // namespace quillora
