#pragma once

#include "core/FocusInspectionSnapshot.h"
#include "core/FocusSnapshot.h"
#include "core/FocusedInputSnapshot.h"
#include "focus/AXFocusCandidate.h"
#include "focus/AXFocusedTextContent.h"
#include "focus/AXTextGeometryResolver.h"
#include "focus/EditableDescendantCandidate.h"
#include "focus/FieldStyleCache.h"
#include "focus/FocusGeometryTraversalPolicy.h"
#include "focus/FocusPlatformServices.h"
#include "focus/FocusSnapshotAXReadCache.h"
#include "foundation/Geometry.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityValue.h"
#include "platform/Workspace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Turns the element that the frontmost application reports as focused into what focus tracking
// knows of the field. Applications rarely focus the element that holds the text and the caret
// (a web page focuses a container, a chat client a wrapper), so the resolver collects candidate
// elements around the focus, reads each one's text around the caret and whether it must never
// be completed, and finds its caret. Held by the focus tracker; main thread only. The only
// state that outlives a resolution is the field style cache.
class FocusSnapshotResolver {
public:
    // The caret geometry of candidates, with the limits of its text-run walks; the limits
    // default to those the focus tracking model builds.
    AXTextGeometryResolver geometryResolver{FocusGeometryTraversalPolicy::childTextRun()};
    // The limits of the deep caret search among a field's descendants.
    FocusGeometryTraversalPolicy deepGeometryPolicy = FocusGeometryTraversalPolicy::deepGeometry();
    // The field's font for the current focus.
    std::shared_ptr<FieldStyleCache> fieldStyleCache = std::make_shared<FieldStyleCache>();

    // --- The resolution

    // What the focused element of the application gives: the candidate that exposes text,
    // selection, caret and an editable target with its text and caret, repaired where the first
    // reading is weak, and whether completion may run there (a blocked or unsupported verdict
    // with its reason otherwise). Never fails. `sequence` is the tracker's focus-change sequence.
    FocusSnapshot resolve(const FocusPlatformServices& services, const platform::AccessibilityElement& focused,
                          const platform::RunningApplication& application, std::uint64_t sequence) const;

    // The best collapsed caret among the element and its descendants (exact over derived, then
    // the deeper), estimates ignored; a breadth-first walk within deepGeometryPolicy.
    std::optional<CaretGeometry> caretGeometry(const FocusPlatformServices& services,
                                               const platform::AccessibilityElement& element,
                                               const std::optional<foundation::Rect>& inputFrame,
                                               FocusSnapshotAXReadCache& cache) const;

    // What a resolution read of the chosen candidate's caret and text (screen space, UTF-16
    // offsets), and how its page was classified.
    struct FieldReading {
        foundation::Rect caretRect;
        std::optional<foundation::Rect> inputFrameRect;
        std::string caretSource;
        CaretGeometryQuality caretQuality = CaretGeometryQuality::estimated;
        std::optional<double> observedCharWidth;
        std::string precedingText;
        std::string trailingText{};
        CharacterRange selection;
        bool isSecure = false;
        std::optional<FocusedWebContext> webContext{};
        bool isWebContent = false;
    };
    // The field of the chosen candidate: the application's identity, the candidate's element,
    // role and subrole, the font size the field reports and the reading.
    FocusedInputSnapshot candidateField(const FocusPlatformServices& services, const AXFocusCandidate& candidate,
                                        const std::string& applicationName, const std::string& bundleIdentifier,
                                        platform::ProcessIdentifier processIdentifier, std::uint64_t sequence,
                                        FieldReading reading) const;

    // --- One candidate

    // The element read in full; its caret corrected for Messages, the code editors and the
    // known fields of Xcode, Mail, Word and Outlook. Never fails.
    AXFocusCandidate makeCandidate(const FocusPlatformServices& services, const platform::AccessibilityElement& element,
                                   const std::string& bundleIdentifier, FocusSnapshotAXReadCache& cache) const;

    // --- Mail's compose body

    // A supported snapshot of Mail's compose body, with its text from the element tree and the
    // caret at its end, when a candidate is that body and the regular path cannot handle it
    // (nothing chosen, or the chosen body's text could not be read).
    std::optional<FocusSnapshot> mailComposeEstimate(const FocusPlatformServices& services,
                                                     std::span<const AXFocusCandidate> candidates,
                                                     bool capableCandidateChosen, const std::string& applicationName,
                                                     const std::string& bundleIdentifier,
                                                     platform::ProcessIdentifier processIdentifier,
                                                     std::uint64_t sequence,
                                                     const FocusInspectionSnapshot& inspection) const;

    // --- The text around the caret

    // At most this many UTF-16 units before the selection start and after its end.
    static constexpr std::int64_t precedingTextLimit = 12000;
    static constexpr std::int64_t trailingTextLimit = 4096;

    // The text around the selection (UTF-16 units), read by range when the element offers
    // "AXStringForRange" and has a selection, else cut from its whole "AXValue" (with the full
    // length and the value for the caret geometry). Without a selection the whole value comes
    // before the caret. Nothing when neither gives text.
    static std::optional<AXFocusedTextContent> focusedTextContent(
        platform::Accessibility& accessibility, const platform::AccessibilityElement& element,
        const std::optional<platform::AccessibilityRange>& selection, const AttributeNameSet& attributeNames,
        const AttributeNameSet& parameterizedAttributeNames);
    // The windows before and after a selection read by range. When the text's length is known
    // the trailing read stays within it: providers refuse ranges that run past the end, and the
    // shorter reads that follow a refusal would cut the text after the caret short.
    static std::optional<AXFocusedTextContent> textContentFromStringForRange(
        platform::Accessibility& accessibility, const platform::AccessibilityElement& element, std::int64_t location,
        std::int64_t length, std::optional<std::int64_t> textLength = std::nullopt);
    // The text of a range, else of the longest of 2048, 1024, ... 1 units from its location that
    // the provider answers; the empty text when none is answered.
    static std::string stringForRangeWithFallback(platform::Accessibility& accessibility,
                                                  const platform::AccessibilityElement& element, std::int64_t location,
                                                  std::int64_t length);

    // --- Fields that must never be completed (passwords, secrets, one-time codes, cards)

    // Role, subrole, description, title, help, identifier and placeholder, in this order; the
    // given role and subrole stand in for reading them; unreadable texts are empty.
    static std::array<std::string, 7> descriptorTexts(platform::Accessibility& accessibility,
                                                      const platform::AccessibilityElement& element,
                                                      const std::optional<std::string>& role,
                                                      const std::optional<std::string>& subrole);
    // The descriptor texts of the parent, then of the grandparent; fewer when a parent cannot
    // be read.
    static std::vector<std::string> ancestorDescriptorTexts(platform::Accessibility& accessibility,
                                                            const platform::AccessibilityElement& element);
    static bool anyLooksSensitive(std::span<const std::string> texts, std::span<const std::string> moreTexts);
    // Whether a label sounds like a password, secret, one-time-code or payment-card field.
    static bool looksSensitive(std::string_view text);

    // --- The candidates around the focus

    // The focused element, its parent and grandparent, their children, and the best editable
    // descendants of those that expose a text-marker selection; each element once, at its first
    // place. The resolver reads them in this order and prefers the earlier one on a tie.
    static std::vector<platform::AccessibilityElement> candidateElements(const FocusPlatformServices& services,
                                                                         const platform::AccessibilityElement& focused,
                                                                         FocusSnapshotAXReadCache& cache);
    // Containers that hold a text-marker selection and are not editable text themselves (web
    // areas) hide their editable fields deeper down.
    static bool shouldSearchEditableDescendants(platform::Accessibility& accessibility,
                                                const platform::AccessibilityElement& element,
                                                FocusSnapshotAXReadCache& cache);
    // At most 8 editable descendants, best first, from a breadth-first walk of at most 600
    // elements that expands nothing below depth 16.
    static std::vector<platform::AccessibilityElement> editableDescendants(const FocusPlatformServices& services,
                                                                           const platform::AccessibilityElement& root,
                                                                           FocusSnapshotAXReadCache& cache);
    // The element with its score when it is editable and holds a selection or lies at the caret
    // reference (the container's marker-range bounds, accessibility space).
    static std::optional<EditableDescendantCandidate> editableDescendantCandidate(
        const FocusPlatformServices& services, const platform::AccessibilityElement& element, std::int64_t depth,
        const std::optional<foundation::Rect>& caretReference, FocusSnapshotAXReadCache& cache);
    // Whether a frame grown by 24 points meets the caret reference, both in accessibility space,
    // compared after conversion to screen space and as read.
    static bool frameIsNearCaret(platform::Screens& screens, const std::optional<foundation::Rect>& caretReference,
                                 const std::optional<foundation::Rect>& frame);
    static std::int64_t editableRoleScore(std::string_view role);
    // A label that sounds like a message box: "send", "message", "reply", "compose", ...
    static bool hasComposeHint(platform::Accessibility& accessibility, const platform::AccessibilityElement& element,
                               const AttributeNameSet& attributeNames);
};

// The runs of letters, marks and numbers of a text, in order, with their case kept.
std::vector<std::string> keywordTokens(std::string_view text);
// The token rules of the sensitive-label test; the tokens are lower case.
bool isCardholderNameField(std::span<const std::string> tokens, std::string_view compactText);
bool isCardSecurityCodeField(std::span<const std::string> tokens);
bool isOneTimeCodeField(std::span<const std::string> tokens);
bool isCardDetailField(std::span<const std::string> tokens);

}  // namespace quillora
