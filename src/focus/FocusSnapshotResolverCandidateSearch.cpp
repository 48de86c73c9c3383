// The elements around the focus that the resolver reads as candidates for the focused field.

#include "focus/AccessibilityElementAccess.h"
#include "focus/FocusSnapshotResolver.h"
#include "foundation/Text.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_set>

namespace quillora {

namespace text = foundation::text;
using foundation::Rect;
using platform::AccessibilityElement;

namespace {

constexpr int kMaxAncestors = 2;
// The breadth-first walk below a container: elements deeper than this are not expanded, and
// the walk ends after this many elements.
constexpr std::int64_t kDescendantExpansionDepth = 15;
constexpr std::int64_t kDescendantWalkLimit = 600;
constexpr std::size_t kMaxEditableDescendants = 8;
constexpr double kNearCaretMargin = 24;

constexpr std::array<std::string_view, 8> kComposeHintWords = {"send",   "message", "follow-up", "follow up",
                                                               "prompt", "reply",   "compose",   "comment"};

bool readsTrue(platform::Accessibility& accessibility, const AttributeNameSet& names, std::string_view attribute,
               const AccessibilityElement& element)
{
    return names.contains(attribute) && axBoolAttribute(accessibility, attribute, element) == true;
}

std::string roleOf(platform::Accessibility& accessibility, const AccessibilityElement& element)
{
    return axStringAttribute(accessibility, "AXRole", element).value_or("Unknown");
}

}  // namespace

std::vector<AccessibilityElement> FocusSnapshotResolver::candidateElements(const FocusPlatformServices& services,
                                                                           const AccessibilityElement& focused,
                                                                           FocusSnapshotAXReadCache& cache)
{
    platform::Accessibility& accessibility = services.accessibility;
    std::vector<AccessibilityElement> candidates;
    std::unordered_set<std::string> seen;
    const auto add = [&](const AccessibilityElement& element) {
        if (seen.insert(axElementIdentifier(accessibility, element)).second) {
            candidates.push_back(element);
        }
    };

    add(focused);
    std::vector<AccessibilityElement> roots = {focused};
    for (int level = 0; level < kMaxAncestors; ++level) {
        const auto parent = axParent(accessibility, roots.back());
        if (!parent) {
            break;
        }
        roots.push_back(*parent);
        add(*parent);
    }
    for (const AccessibilityElement& root : roots) {
        for (const AccessibilityElement& child : axChildren(accessibility, root)) {
            add(child);
        }
    }
    for (const AccessibilityElement& root : roots) {
        if (shouldSearchEditableDescendants(accessibility, root, cache)) {
            for (const AccessibilityElement& descendant : editableDescendants(services, root, cache)) {
                add(descendant);
            }
        }
    }
    return candidates;
}

bool FocusSnapshotResolver::shouldSearchEditableDescendants(platform::Accessibility& accessibility,
                                                            const AccessibilityElement& element,
                                                            FocusSnapshotAXReadCache& cache)
{
    const AttributeNameSet& names = cache.attributeNames(element);
    if (readsTrue(accessibility, names, "AXEditable", element)) {
        return false;
    }
    if (editableTextRoles().contains(roleOf(accessibility, element))) {
        return false;
    }
    return names.contains("AXSelectedTextMarkerRange");
}

std::vector<AccessibilityElement> FocusSnapshotResolver::editableDescendants(const FocusPlatformServices& services,
                                                                             const AccessibilityElement& root,
                                                                             FocusSnapshotAXReadCache& cache)
{
    platform::Accessibility& accessibility = services.accessibility;
    const std::optional<Rect> caretReference = axSelectedTextMarkerBounds(accessibility, root);
    std::deque<std::pair<AccessibilityElement, std::int64_t>> queue;
    for (const AccessibilityElement& child : axChildren(accessibility, root)) {
        queue.emplace_back(child, 1);
    }
    std::unordered_set<std::string> visited;
    std::int64_t counted = 0;
    std::vector<EditableDescendantCandidate> kept;
    while (!queue.empty()) {
        const auto [element, depth] = std::move(queue.front());
        queue.pop_front();
        if (!visited.insert(axElementIdentifier(accessibility, element)).second) {
            continue;
        }
        if (auto candidate = editableDescendantCandidate(services, element, depth, caretReference, cache)) {
            kept.push_back(std::move(*candidate));
        }
        if (++counted >= kDescendantWalkLimit) {
            break;
        }
        if (depth <= kDescendantExpansionDepth) {
            for (const AccessibilityElement& child : axChildren(accessibility, element)) {
                queue.emplace_back(child, depth + 1);
            }
        }
    }

    std::ranges::stable_sort(kept, [](const EditableDescendantCandidate& a, const EditableDescendantCandidate& b) {
        return a.score != b.score ? a.score > b.score : a.depth < b.depth;
    });
    std::vector<AccessibilityElement> best;
    for (std::size_t index = 0; index < kept.size() && index < kMaxEditableDescendants; ++index) {
        best.push_back(kept[index].element);
    }
    return best;
}

std::optional<EditableDescendantCandidate> FocusSnapshotResolver::editableDescendantCandidate(
    const FocusPlatformServices& services, const AccessibilityElement& element, std::int64_t depth,
    const std::optional<Rect>& caretReference, FocusSnapshotAXReadCache& cache)
{
    platform::Accessibility& accessibility = services.accessibility;
    const std::string role = roleOf(accessibility, element);
    const AttributeNameSet& names = cache.attributeNames(element);
    const bool editable = readsTrue(accessibility, names, "AXEditable", element);
    std::optional<platform::AccessibilityRange> selection;
    if (names.contains("AXSelectedTextRange")) {
        selection = axRangeAttribute(accessibility, "AXSelectedTextRange", element);
    }
    std::optional<Rect> frame;
    if (names.contains("AXFrame")) {
        frame = axRectAttribute(accessibility, "AXFrame", element);
    }
    const bool near = frameIsNearCaret(services.screens, caretReference, frame);
    const bool isTextRole = editableTextRoles().contains(role);
    const bool documentSignal = role == "AXDocument" &&
                                (near || selection || names.contains("AXSelectedTextMarkerRange"));
    if ((!editable && !isTextRole && !documentSignal) || nonEditableRoles().contains(role)) {
        return std::nullopt;
    }
    // Without a selection only an element at the caret can hold it; decided before the score's
    // reads, which cannot change it.
    if (!selection && !near) {
        return std::nullopt;
    }
    std::int64_t score = (editable ? 10 : 0) + (isTextRole ? 1 : 0) + editableRoleScore(role);
    score += readsTrue(accessibility, names, "AXFocused", element) ? 1000 : 0;
    score += near ? 50 : 0;
    score += selection ? 300 + (selection->length == 0 ? 8 : 0) : 0;
    score += names.contains("AXValue") ? 120 : 0;
    score += hasComposeHint(accessibility, element, names) ? 60 : 0;
    return EditableDescendantCandidate{element, score, depth};
}

bool FocusSnapshotResolver::frameIsNearCaret(platform::Screens& screens, const std::optional<Rect>& caretReference,
                                             const std::optional<Rect>& frame)
{
    if (!caretReference || !frame || isNullOrEmptyRect(*caretReference) || isNullOrEmptyRect(*frame)) {
        return false;
    }
    const Rect convertedFrame = accessibilityRectToScreenRect(screens, *frame);
    const Rect convertedReference = accessibilityRectToScreenRect(screens, *caretReference, convertedFrame);
    const Rect zone = convertedFrame.insetBy(-kNearCaretMargin, -kNearCaretMargin);
    if (zone.intersects(convertedReference) || zone.contains(convertedReference.center())) {
        return true;
    }
    // Compared as read too, for providers whose frames and marker bounds share one space that the
    // conversion does not know.
    const Rect readZone = frame->insetBy(-kNearCaretMargin, -kNearCaretMargin);
    return readZone.intersects(*caretReference) || readZone.contains(caretReference->center());
}

std::int64_t FocusSnapshotResolver::editableRoleScore(std::string_view role)
{
    if (role == "AXTextArea") {
        return 120;
    }
    if (role == "AXTextField" || role == "AXSearchField" || role == "AXComboBox") {
        return 100;
    }
    if (role == "AXEditableText") {
        return 80;
    }
    return role == "AXDocument" ? 40 : 0;
}

bool FocusSnapshotResolver::hasComposeHint(platform::Accessibility& accessibility, const AccessibilityElement& element,
                                           const AttributeNameSet& attributeNames)
{
    std::string labels;
    bool first = true;
    for (const std::string_view attribute : {"AXTitle", "AXDescription", "AXHelp", "AXPlaceholderValue"}) {
        if (!attributeNames.contains(attribute)) {
            continue;
        }
        if (const auto label = axStringAttribute(accessibility, attribute, element)) {
            labels += first ? *label : " " + *label;
            first = false;
        }
    }
    const std::string lowered = text::lowercased(labels);
    return !lowered.empty() && std::ranges::any_of(kComposeHintWords, [&lowered](std::string_view word) {
        return lowered.find(word) != std::string::npos;
    });
}

}  // namespace quillora
