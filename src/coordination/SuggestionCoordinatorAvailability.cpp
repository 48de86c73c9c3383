// The availability gate, the screen-context eligibility test, the frozen side context and the
// held anchor.

#include <cmath>

#include "coordination/LatencyBudgetPolicy.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/TerminalApplicationBundleIdentifiers.h"
#include "foundation/Text.h"
#include "output/SuggestionSuppressionEvaluation.h"
#include "text/ContextTextSanitizer.h"
#include "text/TextDirection.h"
#include "text/TextPredicates.h"

namespace quillora {

namespace {

constexpr char schedulingKeySeparator = '\x01';

bool isTerminal(const std::string& bundleIdentifier)
{
    return terminalApplicationBundleIdentifiers().contains(bundleIdentifier);
}

}  // namespace

std::string SuggestionCoordinator::schedulingKey(std::string_view precedingText, std::string_view trailingText,
                                                 std::string_view bundleIdentifier)
{
    std::string key(precedingText);
    key += schedulingKeySeparator;
    key += trailingText;
    key += schedulingKeySeparator;
    key += bundleIdentifier;
    return key;
}

std::optional<std::string> SuggestionCoordinator::availabilityBlockReason(const FocusSnapshot& snapshot) const
{
    if (!settingsSnapshot.isGloballyEnabled) {
        return "Quillora is turned off.";
    }
    if (const auto& bundleIdentifier = snapshot.bundleIdentifier) {
        if (isBundleIdentifierDisabled(*bundleIdentifier, settingsSnapshot.disabledAppBundleIdentifiers,
                                       settingsSnapshot.enabledAppBundleIdentifiers)) {
            return "Quillora is disabled in " + snapshot.applicationName + ".";
        }
        if (isTerminal(*bundleIdentifier)) {
            return "Quillora is not available in terminal apps.";
        }
    }
    if (!permissionManager_->inputMonitoringGranted()) {
        return "Keyboard access is required before Quillora can react to typing.";
    }
    if (!snapshot.capability.isSupported()) {
        return snapshot.capability.reason();
    }
    return std::nullopt;
}

bool SuggestionCoordinator::blocksOnlyAsUnreadField(const FocusSnapshot& snapshot, const std::string& reason)
{
    return snapshot.capability.kind() == FocusCapability::Kind::unsupported && reason == snapshot.capability.reason();
}

bool SuggestionCoordinator::isScreenContextEligible(const FocusSnapshot& snapshot) const
{
    if (!settingsSnapshot.isScreenContextEnabled || settingsSnapshot.isUltraLightModeEnabled ||
        !permissionManager_->screenRecordingGranted()) {
        return false;
    }
    if (snapshot.context && snapshot.context->isSecure) {
        return false;
    }
    if (!settingsSnapshot.isGloballyEnabled) {
        return false;
    }
    if (const auto& bundleIdentifier = snapshot.bundleIdentifier) {
        if (isBundleIdentifierDisabled(*bundleIdentifier, settingsSnapshot.disabledAppBundleIdentifiers,
                                       settingsSnapshot.enabledAppBundleIdentifiers) ||
            isTerminal(*bundleIdentifier)) {
            return false;
        }
    }
    return permissionManager_->inputMonitoringGranted();
}

FrozenPromptSideContext::SideTexts SuggestionCoordinator::frozenSideContextTexts(const FocusedInputContext& context,
                                                                                 foundation::WallTime now)
{
    const bool historyEnabled = writingHistoryProvider_ && writingHistoryProvider_->isEnabled();
    const auto gatherClipboard = [&]() -> std::optional<std::string> {
        const std::optional<std::string> current = clipboardContextProvider_->currentContext();
        const int64_t changeCount = clipboardContextProvider_->changeCount();
        const std::optional<std::string> relevant =
            clipboardRelevanceFilter_->relevantContext(current, changeCount, context.precedingText);
        if (!relevant) {
            return std::nullopt;
        }
        const std::string trimmed = foundation::text::trim(*relevant);
        if (trimmed.empty()) {
            return std::nullopt;
        }
        std::string sanitized = sanitizedContextText(trimmed);
        if (sanitized.empty() || !containsAlphanumeric(sanitized)) {
            return std::nullopt;
        }
        return sanitized;
    };
    const auto gatherScreen = [&]() { return visualContextCoordinator_->visualContextExcerpt(context); };
    return FrozenPromptSideContext::resolve(frozenSideContext_, context, settingsSnapshot, historyEnabled, now,
                                            gatherClipboard, gatherScreen);
}

bool SuggestionCoordinator::holdAnchorFor(const FocusedInputContext& context)
{
    if (!holdAnchor || !interactionState.activeSession || interactionState.activeSession->isExhausted()) {
        return false;
    }
    const std::string key = schedulingKey(context.precedingText, context.trailingText, context.bundleIdentifier);
    if (lastScheduledContextKey != key) {
        holdAnchor = false;
        return false;
    }

    // The field is exactly where the acceptance left it: show the rest again.
    const ActiveSuggestionSession session = *interactionState.activeSession;
    publishSessionPreviews(session, "Held anchor without regenerating.");
    const size_t consumed = static_cast<size_t>(std::max<int64_t>(session.consumedCharacterCount, 0));
    const std::string remaining = foundation::text::dropFirst(session.fullText, consumed);
    state.set(SuggestionDebugState::ready(remaining, session.latency));

    const std::string typed = foundation::text::prefix(session.fullText, consumed);
    const bool rightToLeft = trailingTextDirection(session.expectedPrecedingText({})) == TextDirection::rightToLeft;
    const double width = estimatedInsertedTextWidth(typed, session.baseContext);

    const std::optional<FocusedInputContext> live = currentFocusedContext();
    if (!live) {
        return true;
    }
    foundation::Rect caret = session.baseContext.caretRect;
    caret.x += rightToLeft ? -width : width;
    const SuggestionOverlayGeometry geometry = hintedGeometry(caret, context, rightToLeft, live->axFontPointSize);
    const double elapsedMilliseconds = presentKeepingOwnership(remaining, geometry, *live);
    update(latestPipelineDiagnostics, [&](SuggestionPipelineDiagnostics& diagnostics) {
        LatencyBudgetPolicy::recordDuration(diagnostics, LatencyBudgetPolicy::Stage::overlayUpdate,
                                            std::max<int64_t>(std::llround(elapsedMilliseconds), 0));
        diagnostics.lastUpdatedAt = executor_.now();
    });
    return true;
}

}  // namespace quillora
