// Reading one candidate element: its text, selection, frame, corrected caret and secure state.

#include "focus/AccessibilityElementAccess.h"
#include "focus/ApplicationSpecificCaretGeometry.h"
#include "focus/FocusSnapshotResolver.h"
#include "focus/MailAndMessagesFieldGeometry.h"

#include <algorithm>

namespace quillora {

using foundation::Rect;
using platform::AccessibilityElement;

namespace {

// Fields narrower than this are measured as if this wide: the caret estimates and the overlay
// need room for the text after the caret.
constexpr double kMinimumInputFrameWidth = 500;

// The field's frame, widened to its parent's when that is wider, and to at least 500 points.
std::optional<Rect> inputFrameOf(const FocusPlatformServices& services, const AccessibilityElement& element)
{
    const auto frame = AXTextGeometryResolver::elementFrame(services, element);
    if (!frame) {
        return std::nullopt;
    }
    double left = frame->minX();
    double width = frame->width;
    if (const auto parent = axParent(services.accessibility, element)) {
        if (const auto parentFrame = axRectAttribute(services.accessibility, "AXFrame", *parent)) {
            const Rect converted = accessibilityRectToScreenRect(services.screens, *parentFrame);
            if (converted.width > width) {
                width = converted.width;
                left = converted.minX();
            }
        }
    }
    return Rect{left, frame->minY(), std::max(width, kMinimumInputFrameWidth), frame->height};
}

// Messages reports the caret of a compose field that holds attachments above one line of text
// in the upper half of the field; the line is at the bottom, below the attachments' views.
// Answers the moved caret, or nothing when the caret stands.
std::optional<Rect> messagesCorrectedCaret(const FocusPlatformServices& services, const AccessibilityElement& element,
                                           const Rect& caret, const Rect& frame, const std::string& precedingText)
{
    if (isNullOrEmptyRect(frame) || isNullOrEmptyRect(caret) || frame.width <= 120) {
        return std::nullopt;
    }
    const double line = std::max(std::min(caret.height, 48.0), 12.0);
    if (frame.height < std::max(96.0, 4 * line) || caret.width > 8 || caret.height > std::max(36.0, 1.5 * line) ||
        caret.minY() <= frame.midY() ||
        !messagesAttachmentLineFits(services.textMeasurer, precedingText, frame.width)) {
        return std::nullopt;
    }
    Rect moved = caret;
    const auto covered = messagesTextContentHeight(services, element, frame, line);
    if (covered && *covered >= std::max(48.0, 2 * line) && *covered <= frame.height - std::max(34.0, 1.5 * line)) {
        const double bottom = caret.minY() - *covered;
        if (bottom >= frame.minY() && bottom <= frame.maxY() - caret.height) {
            moved.y = bottom;
            return moved;
        }
    }
    if (caret.minY() - frame.minY() > std::max(24.0, 1.5 * line)) {
        moved.y = frame.minY();
        return moved;
    }
    return std::nullopt;
}

}  // namespace

AXFocusCandidate FocusSnapshotResolver::makeCandidate(const FocusPlatformServices& services,
                                                      const AccessibilityElement& element,
                                                      const std::string& bundleIdentifier,
                                                      FocusSnapshotAXReadCache& cache) const
{
    platform::Accessibility& accessibility = services.accessibility;
    const auto readRole = axStringAttribute(accessibility, "AXRole", element);
    const auto subrole = axStringAttribute(accessibility, "AXSubrole", element);
    const std::string role = readRole.value_or("Unknown");
    const AttributeNameSet& names = cache.attributeNames(element);
    const AttributeNameSet& parameterizedNames = cache.parameterizedAttributeNames(element);

    const bool editable = names.contains("AXEditable") && axBoolAttribute(accessibility, "AXEditable", element) == true;
    std::optional<platform::AccessibilityRange> selection;
    if (names.contains("AXSelectedTextRange")) {
        selection = axRangeAttribute(accessibility, "AXSelectedTextRange", element);
    }
    auto textContent = focusedTextContent(accessibility, element, selection, names, parameterizedNames);
    std::optional<Rect> inputFrame;
    if (names.contains("AXFrame")) {
        inputFrame = inputFrameOf(services, element);
    }

    std::optional<CaretGeometry> caret;
    if (selection) {
        caret = geometryResolver.caretRect(services, element, selection->location,
                                           parameterizedNames.contains("AXBoundsForRange"), names.contains("AXFrame"),
                                           inputFrame, textContent ? textContent->geometryTextValue : std::nullopt);
    }
    if (caret) {
        const std::string precedingText = textContent ? textContent->precedingText : std::string();
        const bool nothingAfterCaret = !textContent || textContent->trailingText.empty();
        if (bundleIdentifier == "com.apple.MobileSMS" && nothingAfterCaret && inputFrame) {
            if (const auto moved = messagesCorrectedCaret(services, element, caret->rect, *inputFrame, precedingText)) {
                caret->rect = *moved;
                caret->quality = CaretGeometryQuality::estimated;
            }
        }
        const CodeEditorCaretEstimate codeEditor = monospacedCodeEditorCaretEstimate(
            services.textMeasurer, bundleIdentifier, precedingText, inputFrame, caret->rect);
        if (codeEditor.outcome == CodeEditorCaretEstimate::Outcome::corrected) {
            caret->rect = codeEditor.rect;
        }
        if (codeEditor.outcome != CodeEditorCaretEstimate::Outcome::notHandled) {
            caret->quality = CaretGeometryQuality::estimated;
        }
        const ApplicationSpecificCaretInputs inputs{
            .bundleIdentifier = bundleIdentifier,
            .role = role,
            .subrole = subrole,
            .identifier = axStringAttribute(accessibility, "AXIdentifier", element),
            .title = axStringAttribute(accessibility, "AXTitle", element),
            .text = precedingText,
            .inputFrame = inputFrame,
            .caretQuality = caret->quality,
            .element = element,
            .caret = caret->rect,
        };
        if (const auto corrected = applicationSpecificCaretRect(services, inputs)) {
            caret->rect = *corrected;
            caret->quality = CaretGeometryQuality::estimated;
        }
    }

    const auto ownTexts = descriptorTexts(accessibility, element, readRole, subrole);
    const bool isSecure = anyLooksSensitive(ownTexts, ancestorDescriptorTexts(accessibility, element));
    const bool editableRole = editableTextRoles().contains(role);
    std::string identifier = bundleIdentifier + "-" + axElementIdentifier(accessibility, element);

    FocusCapabilityCandidate record{
        .elementIdentifier = identifier,
        .role = role,
        .subrole = subrole,
        .editableHintScore = (editable ? 10 : 0) + (editableRole ? 1 : 0),
        .hasStrongEditabilitySignal = editable || editableRole,
        .isKnownReadOnlyRole = nonEditableRoles().contains(role),
        .hasTextValue = textContent.has_value(),
        .hasSelectionRange = selection.has_value(),
        .hasCaretBounds = caret.has_value(),
        .isSecure = isSecure,
    };
    return AXFocusCandidate{
        .element = element,
        .elementIdentifier = std::move(identifier),
        .role = role,
        .subrole = subrole,
        .textContent = std::move(textContent),
        .selection = selection,
        .caretRect = caret ? std::optional(caret->rect) : std::nullopt,
        .caretQuality = caret ? std::optional(caret->quality) : std::nullopt,
        .observedCharWidth = caret ? caret->observedCharWidth : std::nullopt,
        .inputFrameRect = inputFrame,
        .isSecure = isSecure,
        .resolverCandidate = std::move(record),
    };
}

}  // namespace quillora
