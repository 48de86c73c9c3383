// Accepted-text presentation and follow-up: session previews, the width and caret of inserted
// text, the optimistic focus update, the post-insertion checks, the end of a suggestion and the
// focused context of the latest generation.

#include <algorithm>
#include <cmath>

#include "coordination/SuggestionCoordinator.h"
#include "focus/FocusTrackingModel.h"
#include "foundation/Text.h"
#include "overlay/GhostFontSizeStabilizer.h"
#include "text/TextDirection.h"

namespace quillora {

namespace {

// How long an optimistic focus prediction counts.
constexpr double optimisticFocusLifetime = 0.5;
// When the field is checked again after an accepted chunk or a typed-through character.
constexpr double firstPostInsertionCheckDelay = 0.03;
constexpr double secondPostInsertionCheckDelay = 0.1;

}  // namespace

void SuggestionCoordinator::publishSessionPreviews(const ActiveSuggestionSession& session,
                                                   const std::optional<std::string>& action)
{
    const size_t consumed = static_cast<size_t>(std::max<int64_t>(session.consumedCharacterCount, 0));
    const std::string remaining = foundation::text::dropFirst(session.fullText, consumed);
    latestSuggestionPreview.set(remaining);
    latestFullSuggestionPreview.set(session.fullText);
    latestRemainingSuggestionPreview.set(remaining);
    latestAcceptedCharacterCount.set(session.consumedCharacterCount);
    latestRemainingCharacterCount.set(static_cast<int64_t>(foundation::text::characterCount(remaining)));
    if (action) {
        latestAcceptanceAction.set(*action);
    }
}

double SuggestionCoordinator::estimatedInsertedTextWidth(std::string_view text,
                                                         const FocusedInputContext& context) const
{
    const double characters = static_cast<double>(foundation::text::characterCount(text));
    const bool estimated = context.caretQuality == CaretGeometryQuality::estimated;
    double width = 0;
    if (context.observedCharWidth && *context.observedCharWidth > 0) {
        width = *context.observedCharWidth * characters;
    } else {
        const double caretHeight = context.caretRect.height;
        const std::optional<double> frameHeight = context.inputFrameRect ? std::optional(context.inputFrameRect->height)
                                                                         : std::nullopt;
        // A caret that spans most of a tall field says little about the font.
        double fontSize = caretFillsTallField(caretHeight, frameHeight) ? 15.6 : std::max(0.78 * caretHeight, 14.0);
        fontSize = std::min(fontSize, estimated ? 16.0 : 24.0);
        width = textMeasurer_.width(text, platform::Font::system(fontSize));
    }
    if (estimated) {
        width = std::min(std::max(19.5 * characters, 51.0), std::max(1.365 * width, 21.0));
    }
    return width;
}

foundation::Rect SuggestionCoordinator::predictedCaretRect(std::string_view text,
                                                           const FocusedInputContext& context) const
{
    TextDirection direction = trailingTextDirection(text);
    if (direction == TextDirection::none) {
        direction = trailingTextDirection(context.precedingText);
    }
    const double width = estimatedInsertedTextWidth(text, context);
    foundation::Rect caret = context.caretRect;
    caret.x += direction == TextDirection::rightToLeft ? -width : width;
    return caret;
}

void SuggestionCoordinator::applyOptimisticFocus(const std::string& precedingText, const foundation::Rect& caretRect,
                                                 const FocusedInputContext& context)
{
    const auto model = std::dynamic_pointer_cast<FocusTrackingModel>(focusModel_);
    if (!model) {
        return;
    }
    model->optimisticPrecedingText = precedingText;
    model->optimisticCaretRect = caretRect;
    model->optimisticProcessIdentifier = context.processIdentifier;
    model->optimisticElementIdentifier = context.elementIdentifier;
    model->optimisticExpiration = executor_.now() + optimisticFocusLifetime;
    model->setSnapshot(model->effectiveSnapshot());
}

void SuggestionCoordinator::schedulePostInsertionChecks()
{
    for (const double delay : {firstPostInsertionCheckDelay, secondPostInsertionCheckDelay}) {
        executor_.runAfter(delay, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->runPostInsertionCheck();
            }
        });
    }
}

void SuggestionCoordinator::runPostInsertionCheck()
{
    if (!interactionState.pendingInsertionConsumedCount && !interactionState.activeSession) {
        return;
    }
    focusModel_->refreshSnapshot();
    refreshActiveSession(focusModel_->snapshot());
}

void SuggestionCoordinator::endActiveSuggestion(const std::string& overlayMessage, bool reschedule,
                                                std::string_view stage, std::string_view stageMessage,
                                                const std::optional<std::string>& action)
{
    clearActiveSession(false);
    latestAcceptanceAction.set(action);
    hideOverlay(overlayMessage);
    state.set(SuggestionDebugState::idle());
    reportStage(stage, stageMessage);
    if (reschedule) {
        scheduleGeneration(0);
    }
}

std::optional<FocusedInputContext> SuggestionCoordinator::currentFocusedContext() const
{
    const FocusSnapshot snapshot = focusModel_->snapshot();
    if (!snapshot.context) {
        return std::nullopt;
    }
    return FocusedInputContext::fromSnapshot(*snapshot.context, latestGenerationNumber.value().value_or(0));
}

SuggestionOverlayGeometry SuggestionCoordinator::hintedGeometry(const foundation::Rect& caret,
                                                                const FocusedInputContext& field, bool rightToLeft,
                                                                std::optional<double> axFontPointSize)
{
    return SuggestionOverlayGeometry{
        .caretRect = caret,
        .inputFrameRect = field.inputFrameRect,
        .caretQuality = field.caretQuality,
        .observedCharWidth = field.observedCharWidth,
        .isRightToLeft = rightToLeft,
        .showsAcceptanceHint = true,
        .focusChangeSequence = field.focusChangeSequence,
        .axFontPointSize = axFontPointSize,
    };
}

double SuggestionCoordinator::presentKeepingOwnership(const std::string& remaining,
                                                      const SuggestionOverlayGeometry& geometry,
                                                      const FocusedInputContext& live)
{
    extendAcceptKeyOwnership(acceptKeyOwnershipSeconds);
    const foundation::WallTime start = executor_.now();
    if (const std::optional<std::string> message =
            overlayPresenter_.present(remaining, geometry, live, overlayState.value())) {
        latestOverlayMessage.set(*message);
    }
    return (executor_.now() - start) * 1000.0;
}

}  // namespace quillora
