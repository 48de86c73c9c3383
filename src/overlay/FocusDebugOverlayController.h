#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/FocusPollingEvent.h"
#include "core/FocusSnapshot.h"
#include "core/FocusedInputSnapshot.h"
#include "core/VisualContextStatus.h"
#include "foundation/Geometry.h"
#include "foundation/MainExecutor.h"
#include "platform/ClickThroughPanel.h"
#include "platform/Screens.h"

namespace quillora {

// What focus tracking and the screen context see, drawn over the desktop in three
// click-through panels when the program runs with "-quillora-debug": a marker at the caret
// with its source and the element's role, an outline around the focused field, and a status
// card at the bottom of the screen with the screen context's stages and the latest focus poll.
//
// Main thread only. Each panel is made at the ghost level on first use and kept.
class FocusDebugOverlayController {
public:
    FocusDebugOverlayController(platform::ClickThroughPanels& panels, platform::Screens& screens);
    FocusDebugOverlayController(const FocusDebugOverlayController&) = delete;
    FocusDebugOverlayController& operator=(const FocusDebugOverlayController&) = delete;

    // Marks the caret and outlines the field of a snapshot with a focused input; hides both
    // without one. The status card stays as it is.
    void showFocus(const FocusSnapshot& snapshot);
    void recordPollEvent(const FocusPollingEvent& event);
    // The status and the length in characters of the excerpt, if any.
    void recordVisualContextStatus(const VisualContextStatus& status, const std::optional<std::string>& excerpt);
    // Forgets everything recorded and hides every panel.
    void hideAll();

    void showCaret(const FocusedInputSnapshot& input);
    void showFrame(const FocusedInputSnapshot& input);
    // Shows the card while the status is not idle or once a poll came; hides it otherwise.
    void showBottomStatus();
    // Redraws the card for what was recorded at most once per `seconds` (0, the default: at
    // every record), so that drawing it stays out of the work of each poll and keystroke.
    void setCardRedrawInterval(double seconds) { cardRedrawInterval_ = seconds; }

    const std::optional<foundation::Rect>& latestCaretRect() const { return latestCaretRect_; }
    const VisualContextStatus& latestVisualContextStatus() const { return latestVisualContextStatus_; }
    const std::optional<int64_t>& latestVisualContextExcerptCharacterCount() const
    {
        return latestVisualContextExcerptCharacterCount_;
    }
    const std::optional<FocusPollingEvent>& latestPollEvent() const { return latestPollEvent_; }

    ~FocusDebugOverlayController();

private:
    platform::ClickThroughPanel& panel(std::unique_ptr<platform::ClickThroughPanel>& slot);
    void requestBottomStatus();
    static void orderOut(const std::unique_ptr<platform::ClickThroughPanel>& panel);

    platform::ClickThroughPanels& panels_;
    platform::Screens& screens_;

    std::unique_ptr<platform::ClickThroughPanel> caretPanel_;
    std::unique_ptr<platform::ClickThroughPanel> framePanel_;
    std::unique_ptr<platform::ClickThroughPanel> bottomStatusPanel_;
    std::optional<foundation::Rect> latestCaretRect_;
    VisualContextStatus latestVisualContextStatus_ = VisualContextStatus::idle();
    std::optional<int64_t> latestVisualContextExcerptCharacterCount_;
    std::optional<FocusPollingEvent> latestPollEvent_;
    double cardRedrawInterval_ = 0;
    std::optional<foundation::TimerHandle> cardRedraw_;
};

}  // namespace quillora
