#include "overlay/OverlayController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "output/CaretWordHelpers.h"
#include "overlay/GhostSuggestionLayout.h"
#include "overlay/VisibleScreenFrame.h"

namespace quillora {

OverlayController::OverlayController(std::shared_ptr<SuggestionSettingsModel> suggestionSettings,
                                     platform::ClickThroughPanels& panels, platform::Screens& screens,
                                     platform::TextMeasurer& textMeasurer)
    : suggestionSettings_(std::move(suggestionSettings)), panels_(panels), screens_(screens),
      textMeasurer_(textMeasurer)
{
    if (!suggestionSettings_) {
        throw std::invalid_argument("OverlayController needs the settings store.");
    }
}

platform::ClickThroughPanel& OverlayController::panel()
{
    if (!panel_) {
        panel_ = panels_.makePanel(platform::ClickThroughPanels::ghostPanelLevel, "Quillora ghost text");
    }
    return *panel_;
}

foundation::Rect OverlayController::visibleScreenFrame(foundation::Rect rect)
{
    return quillora::visibleScreenFrame(screens_, rect);
}

void OverlayController::publish(OverlayState state)
{
    state_ = std::move(state);
    if (onStateChange) {
        onStateChange(state_);
    }
}

void OverlayController::show(const std::string& text, const SuggestionOverlayGeometry& geometry,
                             const SuggestionOverlayPlacement& placement)
{
    if (text.empty()) {
        hide(emptyTextReason);
        return;
    }

    const OverlayGeometryHoldPolicy::Decision hold = OverlayGeometryHoldPolicy::decide(
        lastHoldContext_, lastHoldGeometry_, lastHoldPlacement_, text, geometry, placement);
    if (!hold.holdsPrevious) {
        lastHoldContext_ = hold.context;
        lastHoldGeometry_ = hold.geometry;
        lastHoldPlacement_ = hold.placement;
    }
    const SuggestionOverlayGeometry& g = hold.geometry;
    const SuggestionOverlayPlacement& p = hold.placement;

    foundation::Rect caret = p.caretRect;
    if (p.mode == SuggestionOverlayMode::textMirror) {
        caret = caretRectAtFieldLeadingEdge(p.inputFrameRect, p.isRightToLeft, caret);
    }

    const std::optional<double> fieldHeight =
        p.inputFrameRect ? std::optional(p.inputFrameRect->maxY() - p.inputFrameRect->minY()) : std::nullopt;
    const double stabilizedHeight =
        ghostFontStabilizer_.stabilizedCaretHeight(caret.maxY() - caret.minY(), fieldHeight, g.focusChangeSequence);
    const double baseSize = g.axFontPointSize && *g.axFontPointSize > 0
                                ? *g.axFontPointSize
                                : ghostFontSizeForCaretHeight(stabilizedHeight, g.caretQuality);
    const double fontSize = p.fontSizeAdjustmentFactor * baseSize;

    const SuggestionSettingsModel& settings = *suggestionSettings_;
    const bool reservesHint = settings.showSuggestionHint.value();
    const bool showsHint = g.showsAcceptanceHint && reservesHint;

    const SuggestionOverlayGeometry layoutGeometry{
        .caretRect = caret,
        .inputFrameRect = p.inputFrameRect,
        .caretQuality = g.caretQuality,
        .observedCharWidth = g.observedCharWidth,
        .isRightToLeft = p.isRightToLeft,
        .showsAcceptanceHint = g.showsAcceptanceHint,
        .focusChangeSequence = g.focusChangeSequence,
        .axFontPointSize = g.axFontPointSize,
    };
    const GhostSuggestionLayout layout = GhostSuggestionLayout::make(text, fontSize, visibleScreenFrame(caret),
                                                                     layoutGeometry, reservesHint, textMeasurer_);

    if (p.mode == SuggestionOverlayMode::inline_ &&
        (layout.topLineCenterOffsetFromCaret < 0 || layout.lines.size() >= 2) && p.inputFrameRect &&
        !p.inputFrameRect->isEmpty()) {
        const double height = p.inputFrameRect->maxY() - p.inputFrameRect->minY();
        if (height < std::max(2.5 * layout.lineHeight, 80.0)) {
            hide(doesNotFitReason);
            return;
        }
    }

    if (const std::function<void()> prepare = willShowPanel) {
        prepare();
    }
    auto view = std::make_shared<GhostSuggestionView>();
    view->text = text;
    view->layout = layout;
    view->fontSize = fontSize;
    view->customColor = sRGBColor(settings.customSuggestionTextColorHex.value());
    view->showsSuggestionHint = showsHint;
    view->acceptanceKeyLabel = settings.acceptanceKeyLabel.value();
    view->fontDesign = p.usesMonospacedGhostFont ? GhostFontDesign::monospaced : GhostFontDesign::system;
    platform::ClickThroughPanel& ghostPanel = panel();
    ghostPanel.setContent(std::move(view));

    const foundation::Size size = ghostPanel.fittingSize();
    const double x = layout.isRightToLeft ? layout.panelOriginX - size.width : layout.panelOriginX;
    const double y = caret.midY() + layout.topLineCenterOffsetFromCaret - size.height + layout.lineHeight / 2;
    foundation::Rect frame = clampedPanelFrame({x, y, size.width, size.height}, visibleScreenFrame(caret));
    if (const std::optional<double> nudge = p.verticalAlignmentOffset.amount(layout.lineHeight); nudge && *nudge != 0) {
        frame.y -= *nudge;
    }
    ghostPanel.setFrame(frame.integral(), true);
    ghostPanel.orderFrontRegardless();

    if (p.mode == SuggestionOverlayMode::inline_) {
        lastInlinePlacement_ = p;
        lastRenderedFontSize_ = fontSize;
    } else {
        lastInlinePlacement_.reset();
        lastRenderedFontSize_.reset();
    }
    publish(OverlayState::visible(text, g));
}

void OverlayController::hide(const std::string& reason)
{
    panel().orderOut();
    lastInlinePlacement_.reset();
    lastRenderedFontSize_.reset();
    lastHoldContext_.reset();
    lastHoldGeometry_.reset();
    lastHoldPlacement_.reset();
    publish(OverlayState::hidden(reason));
}

void OverlayController::advanceAfterAcceptance(const std::string& acceptedText, const std::string& remainingText)
{
    if (!lastInlinePlacement_) {
        return;
    }
    if (remainingText.empty()) {
        hide(tailExhaustedReason);
        return;
    }
    SuggestionOverlayPlacement placement = *lastInlinePlacement_;
    const double caretHeight = placement.caretRect.maxY() - placement.caretRect.minY();
    const double fontSize = lastRenderedFontSize_.value_or(std::min(std::max(0.78 * caretHeight, 14.0), 24.0));
    const platform::Font font = placement.usesMonospacedGhostFont ? platform::Font::monospacedSystem(fontSize)
                                                                  : platform::Font::system(fontSize);
    const double advance = textMeasurer_.width(acceptedText, font);
    placement.caretRect.x += placement.isRightToLeft ? -advance : advance;
    if (!state_.isVisible()) {
        return;
    }
    const SuggestionOverlayGeometry geometry = state_.geometry();
    show(remainingText, geometry, placement);
}

}  // namespace quillora
