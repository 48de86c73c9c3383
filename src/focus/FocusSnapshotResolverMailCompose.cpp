// Mail's compose body: a web view whose selection and caret are often missing, given a snapshot
// of its own with the caret at the end of its text.

#include "focus/AccessibilityElementAccess.h"
#include "focus/CaretSource.h"
#include "focus/FocusSnapshotResolver.h"
#include "focus/MailAndMessagesFieldGeometry.h"
#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;
using foundation::Rect;

namespace {

bool isComposeBody(platform::Accessibility& accessibility, const AXFocusCandidate& candidate,
                   bool capableCandidateChosen)
{
    const auto description = axStringAttribute(accessibility, "AXDescription", candidate.element);
    if (!description || text::lowercased(text::trim(*description)) != "message body") {
        return false;
    }
    if (const auto url = axURLString(accessibility, candidate.element);
        url && text::lowercased(*url) != "about:blank") {
        return false;
    }
    if (candidate.isSecure) {
        return false;
    }
    // A body whose text the regular path read is left to it.
    const bool hasText = candidate.textContent &&
                         !(candidate.textContent->precedingText.empty() && candidate.textContent->trailingText.empty());
    return !(capableCandidateChosen && hasText);
}

// The end of the text: at most 12000 characters, and no more UTF-16 units than any text before a
// caret may hold.
std::string bodyTextBeforeCaret(const std::string& body)
{
    const std::vector<std::size_t> boundaries = text::characterBoundaries(body);
    std::size_t start = body.size();
    std::size_t units = 0;
    for (std::size_t index = boundaries.size() - 1, characters = 0;
         index > 0 && characters < static_cast<std::size_t>(FocusSnapshotResolver::precedingTextLimit);
         --index, ++characters) {
        const std::size_t from = boundaries[index - 1];
        units += text::utf16Length(std::string_view(body).substr(from, boundaries[index] - from));
        if (units > static_cast<std::size_t>(FocusSnapshotResolver::precedingTextLimit)) {
            break;
        }
        start = from;
    }
    return body.substr(start);
}

}  // namespace

std::optional<FocusSnapshot> FocusSnapshotResolver::mailComposeEstimate(
    const FocusPlatformServices& services, std::span<const AXFocusCandidate> candidates, bool capableCandidateChosen,
    const std::string& applicationName, const std::string& bundleIdentifier,
    platform::ProcessIdentifier processIdentifier, std::uint64_t sequence,
    const FocusInspectionSnapshot& inspection) const
{
    if (bundleIdentifier != "com.apple.mail") {
        return std::nullopt;
    }
    for (const AXFocusCandidate& candidate : candidates) {
        if (!isComposeBody(services.accessibility, candidate, capableCandidateChosen)) {
            continue;
        }
        const std::string body = mailComposeBodyText(services.accessibility, candidate.element);
        std::optional<Rect> frame = AXTextGeometryResolver::elementFrame(services, candidate.element);
        if (!frame) {
            frame = candidate.inputFrameRect;
        }
        Rect caret{0, 0, 2, 18};
        std::string_view source = CaretSource::mailComposeEstimated;
        if (candidate.caretRect) {
            caret = *candidate.caretRect;
            source = CaretSource::mailComposeAX;
        } else if (frame) {
            caret = mailComposeCaretEstimate(body, *frame);
        }
        std::string preceding = bodyTextBeforeCaret(body);
        const CharacterRange selection{static_cast<std::int64_t>(text::utf16Length(preceding)), 0};
        FocusedInputSnapshot field =
            candidateField(services, candidate, applicationName, bundleIdentifier, processIdentifier, sequence,
                           {.caretRect = caret,
                            .inputFrameRect = frame,
                            .caretSource = std::string(source),
                            .caretQuality = candidate.caretQuality.value_or(CaretGeometryQuality::estimated),
                            .observedCharWidth = candidate.observedCharWidth,
                            .precedingText = std::move(preceding),
                            .selection = selection});
        return FocusSnapshot{applicationName, bundleIdentifier, FocusCapability::supported(), std::move(field),
                             inspection};
    }
    return std::nullopt;
}

}  // namespace quillora
