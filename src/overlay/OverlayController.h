#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/OverlayState.h"
#include "core/SuggestionOverlayControlling.h"
#include "core/SuggestionOverlayGeometry.h"
#include "core/SuggestionOverlayPlacement.h"
#include "core/SuggestionSettingsModel.h"
#include "overlay/GhostFontSizeStabilizer.h"
#include "overlay/GhostSuggestionView.h"
#include "overlay/OverlayGeometryHoldPolicy.h"
#include "platform/ClickThroughPanel.h"
#include "platform/Screens.h"
#include "platform/TextMeasurer.h"

namespace quillora {

// The one click-through panel in which ghost text is drawn next to another application's
// caret, and the state that says what it shows. Turns a text, a geometry and a placement into
// a ghost-text view and a panel frame: holds the previous geometry while the same text stays
// in the same field, sizes the font from the caret (kept from growing within one field),
// lays the text out, refuses wrapped text in single-line fields, and frames the panel inside
// the caret's screen. Publishes the new state after every show and hide.
//
// Main thread only. The panel is created on first use and kept; each show replaces only its
// content.
class OverlayController final : public SuggestionOverlayControlling {
public:
    static constexpr const char* idleReason = "Overlay idle.";
    static constexpr const char* emptyTextReason = "Overlay not shown because the suggestion was empty.";
    static constexpr const char* doesNotFitReason =
        "Overlay hidden: suggestion does not fit a single-line field without wrapping.";
    static constexpr const char* tailExhaustedReason = "Overlay hidden because the suggestion tail was exhausted.";

    // The settings are read at each show; panels are made by `panels` at the ghost level;
    // text is measured with `textMeasurer`. Throws std::invalid_argument without settings.
    OverlayController(std::shared_ptr<SuggestionSettingsModel> suggestionSettings, platform::ClickThroughPanels& panels,
                      platform::Screens& screens, platform::TextMeasurer& textMeasurer);

    // Called before the ghost panel is shown with new content, so that whatever must be in
    // place while a suggestion is on the screen (the accept keys held back) is in place before
    // the user can see it.
    std::function<void()> willShowPanel;

    OverlayState state() const override { return state_; }
    void show(const std::string& text, const SuggestionOverlayGeometry& geometry,
              const SuggestionOverlayPlacement& placement) override;
    void hide(const std::string& reason) override;
    void advanceAfterAcceptance(const std::string& acceptedText, const std::string& remainingText) override;

    // The ghost panel, created at the first call.
    platform::ClickThroughPanel& panel();
    // The visible frame of the first screen whose frame meets `rect`, else of the main
    // screen, else (0, 0, 800, 600).
    foundation::Rect visibleScreenFrame(foundation::Rect rect);

private:
    void publish(OverlayState state);

    std::shared_ptr<SuggestionSettingsModel> suggestionSettings_;
    platform::ClickThroughPanels& panels_;
    platform::Screens& screens_;
    platform::TextMeasurer& textMeasurer_;

    OverlayState state_ = OverlayState::hidden(idleReason);
    GhostFontSizeStabilizer ghostFontStabilizer_;
    std::optional<SuggestionOverlayPlacement> lastInlinePlacement_;
    std::optional<double> lastRenderedFontSize_;
    std::optional<OverlayGeometryHoldPolicy::Context> lastHoldContext_;
    std::optional<SuggestionOverlayGeometry> lastHoldGeometry_;
    std::optional<SuggestionOverlayPlacement> lastHoldPlacement_;
    std::unique_ptr<platform::ClickThroughPanel> panel_;
};

}  // namespace quillora
