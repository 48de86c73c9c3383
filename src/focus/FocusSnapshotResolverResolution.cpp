// The resolution of the focused element into a snapshot, and the deep caret search below it.

#include "core/FocusedWebContext.h"
#include "focus/AccessibilityElementAccess.h"
#include "focus/BrowserShellBundleClassifier.h"
#include "focus/CaretSource.h"
#include "focus/FocusCapabilityCandidateEvaluation.h"
#include "focus/FocusCapabilityResolution.h"
#include "focus/FocusSnapshotResolver.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>

namespace quillora {

namespace text = foundation::text;
using foundation::Rect;
using platform::AccessibilityElement;

namespace {

// The element and its ancestors searched for the page that holds the field.
constexpr std::int64_t kWebAreaDepthLimit = 14;

double uptimeMilliseconds() { return foundation::ProcessInfo::systemUptime() * 1000; }

FocusSnapshot unsupported(const std::string& applicationName, const std::string& bundleIdentifier, std::string reason,
                          const FocusInspectionSnapshot& inspection)
{
    return {applicationName, bundleIdentifier, FocusCapability::unsupported(std::move(reason)), std::nullopt,
            inspection};
}

// A web field's caret moved to the line its text ends on, when the reported caret is more than
// a line away from it and the text wraps or holds blank lines; web providers often report the
// caret on the first line or before an empty line.
std::optional<Rect> webLineRepairedCaret(platform::TextMeasurer& measurer, const Rect& frame,
                                         const std::string& precedingText, const Rect& caret)
{
    static const platform::Font kWebFont = platform::Font::system(15);
    const double lineHeight =
        std::max(std::min(frame.height, std::ceil(measurer.metrics(kWebFont).boundingRectHeight)), 14.0);
    if (frame.height <= 1.5 * lineHeight) {
        return std::nullopt;
    }
    const auto location = static_cast<std::int64_t>(text::utf16Length(precedingText));
    const std::int64_t wraps = wrappedCaretLinePosition(measurer, precedingText, frame.width, kWebFont, 0.98).lineIndex;
    if (wraps <= 0 && blankLineCount(precedingText, location) < 1) {
        return std::nullopt;
    }
    const Rect estimate = webCaretLineEstimate(measurer, frame, precedingText, location, kWebFont);
    if (std::abs(estimate.midY() - caret.midY()) <= lineHeight) {
        return std::nullopt;
    }
    return estimate;
}

}  // namespace

FocusSnapshot FocusSnapshotResolver::resolve(const FocusPlatformServices& services, const AccessibilityElement& focused,
                                             const platform::RunningApplication& application,
                                             std::uint64_t sequence) const
{
    platform::Accessibility& accessibility = services.accessibility;
    FocusSnapshotAXReadCache cache(accessibility);
    const std::string applicationName = application.localizedName.value_or("Unknown");
    const std::string bundleIdentifier = application.bundleIdentifier.value_or("unknown.bundle");
    const platform::ProcessIdentifier processIdentifier = application.processIdentifier;

    FocusInspectionSnapshot inspection;
    inspection.focusedElementIdentifier = bundleIdentifier + "-" + axElementIdentifier(accessibility, focused);
    inspection.focusedRole = axStringAttribute(accessibility, "AXRole", focused).value_or("Unknown");
    inspection.focusedSubrole = axStringAttribute(accessibility, "AXSubrole", focused);

    std::vector<AXFocusCandidate> candidates;
    std::vector<FocusCapabilityCandidate> records;
    // Reads a candidate; true when it has every capability. The resolution takes the first such
    // candidate, and the focused element comes first: once one is found, the elements after it
    // cannot change the choice, so they are not read (every poll would otherwise read the text,
    // selection and geometry of the fields around the focused one). Mail's compose body looks at
    // every candidate, so there all are read.
    const bool readsEveryCandidate = bundleIdentifier == "com.apple.mail";
    const auto read = [&](const AccessibilityElement& element) {
        candidates.push_back(makeCandidate(services, element, bundleIdentifier, cache));
        records.push_back(candidates.back().resolverCandidate);
        return !readsEveryCandidate &&
               FocusCapabilityCandidateEvaluation::evaluate(records.back()).missingCapabilities.empty();
    };
    if (!read(focused)) {
        const std::vector<AccessibilityElement> around = candidateElements(services, focused, cache);
        // The focused element leads the list.
        for (std::size_t index = 1; index < around.size() && !read(around[index]); ++index) {}
    }
    const FocusCapabilityResolution resolution = FocusCapabilityResolution::resolve(records);
    const auto& selected = resolution.selectedEvaluation;
    const AXFocusCandidate* chosen = nullptr;
    if (selected) {
        const auto found = std::find_if(candidates.begin(), candidates.end(), [&](const AXFocusCandidate& candidate) {
            return candidate.elementIdentifier == selected->candidate.elementIdentifier;
        });
        chosen = found == candidates.end() ? nullptr : &*found;
    }
    if (chosen) {
        inspection.resolvedElementIdentifier = chosen->elementIdentifier;
        inspection.resolvedRole = chosen->role;
        inspection.resolvedSubrole = chosen->subrole;
    }
    if (selected) {
        inspection.missingCapabilities = selected->missingCapabilities;
    } else {
        const auto& all = allCases<FocusCapabilityRequirement>;
        inspection.missingCapabilities.assign(all.begin(), all.end());
    }

    const bool capableChosen = chosen && selected->missingCapabilities.empty();
    if (auto mail = mailComposeEstimate(services, candidates, capableChosen, applicationName, bundleIdentifier,
                                        processIdentifier, sequence, inspection)) {
        return std::move(*mail);
    }

    if (!capableChosen) {
        // Kept although unreachable from the resolution: the focused element is always a
        // candidate, so something is always selected.
        std::string reason = !selected || selected->missingCapabilities.empty()
                                 ? "No nearby text target exposed the required Accessibility capabilities."
                                 : missingMessage(selected->missingCapabilities.front());
        return unsupported(applicationName, bundleIdentifier, std::move(reason), inspection);
    }
    const AXFocusCandidate& candidate = *chosen;
    // The capability resolution refuses candidates without a selection, text or caret; these
    // checks keep the snapshot sound whatever it lets through.
    if (!candidate.selection) {
        return unsupported(applicationName, bundleIdentifier, "Selection range is unavailable.", inspection);
    }
    const platform::AccessibilityRange selection = *candidate.selection;
    if (selection.location < 0 || selection.length < 0) {
        return unsupported(applicationName, bundleIdentifier, "Selection range is invalid.", inspection);
    }
    if (!candidate.textContent) {
        return unsupported(applicationName, bundleIdentifier, "Text value is unavailable.", inspection);
    }
    const AXFocusedTextContent& content = *candidate.textContent;
    if (content.fullTextUTF16Length && *content.fullTextUTF16Length < selection.location) {
        return unsupported(applicationName, bundleIdentifier, "Selection range exceeds the current field value.",
                           inspection);
    }

    std::optional<FocusedWebContext> webContext;
    bool isWebContent = false;
    const auto domain =
        normalizedWebDomain(axEnclosingWebAreaDomain(accessibility, candidate.element, kWebAreaDepthLimit));
    if (domain) {
        webContext = FocusedWebContext{*domain, FocusedWebContext::classifySurface(*domain)};
        isWebContent = true;
    } else {
        const std::vector<std::string> names = axAttributeNames(accessibility, candidate.element);
        isWebContent = std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return name == "AXDOMIdentifier" || name == "AXDOMClassList";
        });
    }

    std::optional<Rect> caret = candidate.caretRect;
    CaretGeometryQuality quality = candidate.caretQuality.value_or(CaretGeometryQuality::estimated);
    std::optional<double> observedCharWidth = candidate.observedCharWidth;
    std::string source;
    if (candidate.caretQuality == CaretGeometryQuality::exact ||
        candidate.caretQuality == CaretGeometryQuality::derived) {
        source = CaretSource::primary(candidate.caretQuality);
    } else {
        std::optional<CaretGeometry> deep;
        if (isWebContent || candidate.role == "AXTextArea" || candidate.role == "AXDocument") {
            deep = caretGeometry(services, candidate.element, candidate.inputFrameRect, cache);
            if (!deep &&
                axElementIdentifier(accessibility, focused) != axElementIdentifier(accessibility, candidate.element)) {
                deep = caretGeometry(services, focused, candidate.inputFrameRect, cache);
            }
        }
        if (deep) {
            caret = deep->rect;
            quality = deep->quality;
            observedCharWidth = deep->observedCharWidth;
            source = CaretSource::deep(quality);
        } else if (!caret) {
            return unsupported(applicationName, bundleIdentifier, "Caret bounds are unavailable.", inspection);
        } else {
            quality = CaretGeometryQuality::estimated;
            source = CaretSource::primaryFallback(candidate.caretQuality);
        }
    }
    if (isWebContent && candidate.inputFrameRect &&
        static_cast<std::int64_t>(text::utf16Length(content.precedingText)) == selection.location) {
        if (const auto repaired =
                webLineRepairedCaret(services.textMeasurer, *candidate.inputFrameRect, content.precedingText, *caret)) {
            caret = *repaired;
            quality = CaretGeometryQuality::estimated;
            source = std::string(CaretSource::webLineRepair);
        }
    }
    const auto font = fieldStyleCache->style(services, candidate.element, sequence);

    FocusedInputSnapshot field;
    field.applicationName = applicationName;
    field.bundleIdentifier = bundleIdentifier;
    field.processIdentifier = processIdentifier;
    field.elementIdentifier = candidate.elementIdentifier;
    field.role = candidate.role;
    field.subrole = candidate.subrole;
    field.caretRect = *caret;
    field.inputFrameRect = candidate.inputFrameRect;
    field.caretSource = std::move(source);
    field.caretQuality = quality;
    field.observedCharWidth = observedCharWidth;
    field.axFontPointSize = font ? std::optional(font->pointSize) : std::nullopt;
    field.precedingText = content.precedingText;
    field.trailingText = content.trailingText;
    field.selection = {selection.location, selection.length};
    field.isSecure = candidate.isSecure;
    field.webContext = std::move(webContext);
    field.isWebContent = isWebContent;
    field.focusChangeSequence = sequence;

    FocusCapability capability = FocusCapability::supported();
    if (candidate.isSecure) {
        capability = FocusCapability::blocked("Secure text input is active.");
    } else if (selection.length >= 1) {
        capability = FocusCapability::blocked("Text is currently selected.");
    }
    return {applicationName, bundleIdentifier, std::move(capability), std::move(field), std::move(inspection)};
}

std::optional<CaretGeometry> FocusSnapshotResolver::caretGeometry(const FocusPlatformServices& services,
                                                                  const AccessibilityElement& element,
                                                                  const std::optional<Rect>& inputFrame,
                                                                  FocusSnapshotAXReadCache& cache) const
{
    platform::Accessibility& accessibility = services.accessibility;
    const FocusGeometryTraversalPolicy& policy = deepGeometryPolicy;
    const double start = uptimeMilliseconds();
    const auto timeSpent = [&] { return uptimeMilliseconds() - start > policy.maxElapsedMilliseconds; };
    std::deque<std::pair<AccessibilityElement, std::int64_t>> queue = {{element, 0}};
    std::unordered_set<std::string> visited;
    std::int64_t visitedCount = 0;
    std::optional<std::pair<CaretGeometry, std::int64_t>> best;

    while (!queue.empty()) {
        const auto [current, depth] = queue.front();
        queue.pop_front();
        if (depth > policy.maxDepth || visitedCount >= policy.maxVisitedNodes || timeSpent()) {
            break;
        }
        if (!visited.insert(axElementIdentifier(accessibility, current)).second) {
            continue;
        }
        const auto range = axRangeAttribute(accessibility, "AXSelectedTextRange", current);
        if (range && range->length == 0) {
            const AttributeNameSet& names = cache.attributeNames(current);
            const AttributeNameSet& parameterizedNames = cache.parameterizedAttributeNames(current);
            std::optional<std::string> value;
            if (names.contains("AXValue")) {
                value = axStringAttribute(accessibility, "AXValue", current);
            }
            const auto found = geometryResolver.caretRect(services, current, range->location,
                                                          parameterizedNames.contains("AXBoundsForRange"),
                                                          names.contains("AXFrame"), inputFrame, value);
            if (found && found->quality != CaretGeometryQuality::estimated) {
                const bool better = !best ||
                                    (found->quality == CaretGeometryQuality::exact &&
                                     best->first.quality == CaretGeometryQuality::derived) ||
                                    (found->quality == best->first.quality && depth > best->second);
                if (better) {
                    best.emplace(*found, depth);
                }
            }
        }
        ++visitedCount;
        if (depth < policy.maxDepth && visitedCount < policy.maxVisitedNodes && !timeSpent()) {
            for (const AccessibilityElement& child : axChildren(accessibility, current)) {
                queue.emplace_back(child, depth + 1);
            }
        }
    }
    return best ? std::optional(best->first) : std::nullopt;
}

}  // namespace quillora
