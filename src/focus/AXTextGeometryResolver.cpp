#include "focus/AXTextGeometryResolver.h"

#include "focus/AccessibilityElementAccess.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace quillora {

namespace text = foundation::text;
using foundation::Rect;
using platform::AccessibilityElement;

namespace {

// The fixed limits of the walk over descendants' selections.
constexpr std::int64_t kDescendantSelectionMaxDepth = 10;
constexpr std::int64_t kDescendantSelectionMaxVisited = 200;
constexpr int kMaxAncestors = 12;
// How far outside the field a caret's centre may lie.
constexpr double kFieldSlack = 80;
constexpr double kCaretWidth = 2;
constexpr double kEstimateFontSize = 15;

double widthOf(const Rect& rect) { return rect.maxX() - rect.minX(); }
double heightOf(const Rect& rect) { return rect.maxY() - rect.minY(); }

bool isUsableFrame(const std::optional<Rect>& frame) { return frame && !isNullOrEmptyRect(*frame); }

Rect caretAt(double x, const Rect& line) { return {x, line.minY(), kCaretWidth, heightOf(line)}; }

std::int64_t utf16Length(std::string_view value) { return static_cast<std::int64_t>(text::utf16Length(value)); }

// The lines of a text, cut at the line-break characters.
std::vector<std::string> linesOf(std::string_view value)
{
    std::vector<std::string> lines = text::splitLines(value);
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

double uptimeMilliseconds() { return foundation::ProcessInfo::systemUptime() * 1000; }

// A rectangle read for a caret, as a 2-point caret in screen space, when it can be one: not
// empty before or after conversion (with the field as reference), its centre within 80 points
// of the field, and not the field itself.
std::optional<Rect> plausibleCaret(const FocusPlatformServices& services, const std::optional<Rect>& read,
                                   const std::optional<Rect>& fieldFrame)
{
    if (!read || isNullOrEmptyRect(*read)) {
        return std::nullopt;
    }
    const Rect converted = accessibilityRectToScreenRect(services.screens, *read, fieldFrame);
    if (isNullOrEmptyRect(converted)) {
        return std::nullopt;
    }
    if (isUsableFrame(fieldFrame) && !fieldFrame->insetBy(-kFieldSlack, -kFieldSlack).contains(converted.center())) {
        return std::nullopt;
    }
    if (AXTextGeometryResolver::boundsLookLikeWholeField(converted, fieldFrame)) {
        return std::nullopt;
    }
    return caretAt(converted.minX(), converted);
}

}  // namespace

// --- The caret query ------------------------------------------------------------------------

std::optional<CaretGeometry> AXTextGeometryResolver::caretRect(const FocusPlatformServices& services,
                                                               const AccessibilityElement& element,
                                                               std::int64_t caretOffset, bool supportsRangeBounds,
                                                               bool supportsFrame,
                                                               const std::optional<Rect>& fieldFrame,
                                                               const std::optional<std::string>& geometryText) const
{
    platform::Accessibility& accessibility = services.accessibility;
    const auto exact = [](const Rect& rect) { return CaretGeometry{rect, CaretGeometryQuality::exact, std::nullopt}; };

    if (supportsRangeBounds) {
        const auto bounds = axParameterizedRect(accessibility, "AXBoundsForRange", caretOffset, 0, element);
        if (const auto caret = plausibleCaret(services, bounds, fieldFrame)) {
            return exact(*caret);
        }
    }
    if (const auto caret = plausibleCaret(services, axSelectedTextMarkerBounds(accessibility, element), fieldFrame)) {
        return exact(*caret);
    }
    if (const auto caret = caretRectFromAncestorTextMarkers(services, element, fieldFrame)) {
        return exact(*caret);
    }
    if (const auto caret = caretRectFromDescendantSelections(services, element, fieldFrame)) {
        return exact(*caret);
    }

    // The character before the caret: its right edge is the caret. Whole-field bounds are
    // caught by the width limit here.
    if (supportsRangeBounds && caretOffset >= 1) {
        const auto read = axParameterizedRect(accessibility, "AXBoundsForRange", caretOffset - 1, 1, element);
        if (read && !isNullOrEmptyRect(*read)) {
            const Rect bounds = accessibilityRectToScreenRect(services.screens, *read, fieldFrame);
            bool fits = false;
            if (isUsableFrame(fieldFrame)) {
                fits = fieldFrame->insetBy(-kFieldSlack, -kFieldSlack).contains(bounds.center()) &&
                       widthOf(bounds) <= std::min(0.35 * widthOf(*fieldFrame), 80.0);
            } else {
                fits = widthOf(bounds) <= 80;
            }
            if (!isNullOrEmptyRect(bounds) && fits &&
                !previousCharacterBoundsLookCollapsed(bounds, fieldFrame, geometryText, caretOffset) &&
                !boundsTallerThanTextRuns(services, bounds, element)) {
                return CaretGeometry{caretAt(bounds.maxX(), bounds), CaretGeometryQuality::derived, std::nullopt};
            }
        }
    }

    if (geometryText && !geometryText->empty()) {
        if (auto caret = caretRectFromStaticTextRuns(services, element, caretOffset, *geometryText)) {
            return caret;
        }
    }

    if (supportsFrame) {
        const auto read = axRectAttribute(accessibility, "AXFrame", element);
        if (read && !isNullOrEmptyRect(*read)) {
            const Rect frame = accessibilityRectToScreenRect(services.screens, *read);
            if (!geometryText || widthOf(frame) <= 10) {
                return CaretGeometry{frame, CaretGeometryQuality::estimated, std::nullopt};
            }
            const double x =
                std::min(estimatedCaretX(services.textMeasurer, frame, *geometryText, caretOffset), frame.maxX());
            const Rect line = estimatedLineRect(services.textMeasurer, frame, *geometryText, caretOffset);
            return CaretGeometry{caretAt(x, line), CaretGeometryQuality::estimated, std::nullopt};
        }
    }
    return std::nullopt;
}

std::optional<Rect> AXTextGeometryResolver::elementFrame(const FocusPlatformServices& services,
                                                         const AccessibilityElement& element)
{
    const auto frame = axRectAttribute(services.accessibility, "AXFrame", element);
    if (!frame || isNullOrEmptyRect(*frame)) {
        return std::nullopt;
    }
    return accessibilityRectToScreenRect(services.screens, *frame);
}

bool AXTextGeometryResolver::boundsLookLikeWholeField(const Rect& rect, const std::optional<Rect>& fieldFrame)
{
    if (!isUsableFrame(fieldFrame) || isNullOrEmptyRect(rect)) {
        return false;
    }
    constexpr double tolerance = 3;
    const Rect& field = *fieldFrame;
    const double width = widthOf(rect);
    const double height = heightOf(rect);
    const double fieldWidth = widthOf(field);
    const double fieldHeight = heightOf(field);
    const bool sameOrigin = std::abs(rect.minX() - field.minX()) <= tolerance &&
                            std::abs(rect.minY() - field.minY()) <= tolerance;
    const bool sameSize = std::abs(width - fieldWidth) <= tolerance && std::abs(height - fieldHeight) <= tolerance;
    const bool coversMost = width >= 0.85 * fieldWidth && height >= 0.75 * fieldHeight;
    const bool tallInTallField = fieldHeight >= 40 && height >= 0.65 * fieldHeight;
    const bool wideAndTall = fieldWidth >= 80 && width >= 0.5 * fieldWidth &&
                             height >= std::min(0.4 * fieldHeight, 40.0);
    return (sameOrigin && (sameSize || coversMost)) || tallInTallField || wideAndTall;
}

// --- Walks up and down the tree -------------------------------------------------------------

std::optional<Rect> AXTextGeometryResolver::caretRectFromAncestorTextMarkers(const FocusPlatformServices& services,
                                                                             const AccessibilityElement& element,
                                                                             const std::optional<Rect>& fieldFrame)
{
    platform::Accessibility& accessibility = services.accessibility;
    std::unordered_set<std::string> seen;
    AccessibilityElement current = element;
    for (int level = 0; level < kMaxAncestors; ++level) {
        const auto parent = axParent(accessibility, current);
        if (!parent || !seen.insert(axElementIdentifier(accessibility, *parent)).second) {
            return std::nullopt;
        }
        if (const auto caret =
                plausibleCaret(services, axSelectedTextMarkerBounds(accessibility, *parent), fieldFrame)) {
            return caret;
        }
        current = *parent;
    }
    return std::nullopt;
}

std::optional<Rect> AXTextGeometryResolver::caretRectFromDescendantSelections(const FocusPlatformServices& services,
                                                                              const AccessibilityElement& element,
                                                                              const std::optional<Rect>& fieldFrame)
{
    platform::Accessibility& accessibility = services.accessibility;
    std::unordered_set<std::string> seen;
    std::int64_t examined = 0;
    std::optional<Rect> best;
    std::int64_t bestDepth = 0;
    const auto consider = [&](const std::optional<Rect>& caret, std::int64_t depth) {
        if (caret && (!best || depth > bestDepth)) {
            best = caret;
            bestDepth = depth;
        }
    };
    const auto withinLimits = [&](std::int64_t depth) {
        return depth <= kDescendantSelectionMaxDepth && examined < kDescendantSelectionMaxVisited;
    };
    std::function<void(const AccessibilityElement&, std::int64_t)> enter = [&](const AccessibilityElement& current,
                                                                               std::int64_t depth) {
        if (!withinLimits(depth) || !seen.insert(axElementIdentifier(accessibility, current)).second) {
            return;
        }
        ++examined;
        if (const auto range = axRangeAttribute(accessibility, "AXSelectedTextRange", current);
            range && range->length == 0) {
            consider(plausibleCaret(services,
                                    axParameterizedRect(accessibility, "AXBoundsForRange", range->location, 0, current),
                                    fieldFrame),
                     depth);
        }
        consider(plausibleCaret(services, axSelectedTextMarkerBounds(accessibility, current), fieldFrame), depth);
        // Children that the limits would skip are not even listed.
        if (!withinLimits(depth + 1)) {
            return;
        }
        for (const AccessibilityElement& child : axChildren(accessibility, current)) {
            enter(child, depth + 1);
        }
    };
    for (const AccessibilityElement& child : axChildren(accessibility, element)) {
        enter(child, 1);
    }
    return best;
}

bool AXTextGeometryResolver::previousCharacterBoundsLookCollapsed(const Rect& rect,
                                                                  const std::optional<Rect>& fieldFrame,
                                                                  const std::optional<std::string>& geometryText,
                                                                  std::int64_t caretOffset)
{
    if (!isUsableFrame(fieldFrame) || !geometryText || geometryText->empty() || isNullOrEmptyRect(rect)) {
        return false;
    }
    if (caretOffset < 2 || caretOffset > utf16Length(*geometryText)) {
        return false;
    }
    const std::string lastLine = linesOf(text::utf16Prefix(*geometryText, caretOffset)).back();
    return utf16Length(lastLine) >= 2 && std::abs(rect.maxX() - fieldFrame->minX()) <= 4;
}

bool AXTextGeometryResolver::boundsTallerThanTextRuns(const FocusPlatformServices& services, const Rect& rect,
                                                      const AccessibilityElement& element) const
{
    const double height = heightOf(rect);
    if (height <= 32) {
        return false;
    }
    std::optional<double> tallest;
    for (const StaticTextRun& run : collectStaticTextRuns(services, element)) {
        const double runHeight = heightOf(accessibilityRectToScreenRect(services.screens, run.frame));
        if (runHeight >= 8) {
            tallest = std::max(tallest.value_or(0), runHeight);
        }
    }
    return tallest && height > std::max(*tallest + 24, 1.8 * *tallest);
}

std::vector<StaticTextRun> AXTextGeometryResolver::collectStaticTextRuns(const FocusPlatformServices& services,
                                                                         const AccessibilityElement& element) const
{
    platform::Accessibility& accessibility = services.accessibility;
    const FocusGeometryTraversalPolicy policy = childTextRunPolicy;
    const double start = uptimeMilliseconds();
    std::unordered_set<std::string> seen;
    std::int64_t examined = 0;
    std::vector<StaticTextRun> runs;
    const auto budgetSpent = [&] { return uptimeMilliseconds() - start > policy.maxElapsedMilliseconds; };

    std::function<void(const AccessibilityElement&, std::int64_t)> enter = [&](const AccessibilityElement& current,
                                                                               std::int64_t depth) {
        if (depth > policy.maxDepth || examined >= policy.maxVisitedNodes || budgetSpent()) {
            return;
        }
        if (!seen.insert(axElementIdentifier(accessibility, current)).second) {
            return;
        }
        ++examined;
        if (axStringAttribute(accessibility, "AXRole", current) == "AXStaticText") {
            auto value = axStringAttribute(accessibility, "AXValue", current);
            if (value && !value->empty()) {
                const auto frame = axRectAttribute(accessibility, "AXFrame", current);
                if (frame && !isNullOrEmptyRect(*frame)) {
                    runs.push_back({std::move(*value), *frame, current});
                }
            }
        }
        if (depth >= policy.maxDepth || examined >= policy.maxVisitedNodes || budgetSpent()) {
            return;
        }
        for (const AccessibilityElement& child : axChildren(accessibility, current)) {
            enter(child, depth + 1);
        }
    };
    for (const AccessibilityElement& child : axChildren(accessibility, element)) {
        enter(child, 1);
    }

    // A stable insertion sort: reading order groups lines by a tolerance, which is not a strict
    // weak order, and this sort stays well-defined under any comparison.
    for (std::size_t index = 1; index < runs.size(); ++index) {
        for (std::size_t at = index; at > 0 && staticTextRunPrecedes(services.screens, runs[at], runs[at - 1]); --at) {
            std::swap(runs[at], runs[at - 1]);
        }
    }
    return runs;
}

bool AXTextGeometryResolver::staticTextRunPrecedes(platform::Screens& screens, const StaticTextRun& a,
                                                   const StaticTextRun& b)
{
    const Rect first = accessibilityRectToScreenRect(screens, a.frame);
    const Rect second = accessibilityRectToScreenRect(screens, b.frame);
    if (std::abs(first.midY() - second.midY()) <= 4) {
        return first.minX() < second.minX();
    }
    return first.midY() > second.midY();
}

// --- Text runs and estimates ----------------------------------------------------------------

std::optional<CaretGeometry> AXTextGeometryResolver::caretRectFromStaticTextRuns(const FocusPlatformServices& services,
                                                                                 const AccessibilityElement& element,
                                                                                 std::int64_t caretOffset,
                                                                                 std::string_view geometryText) const
{
    // A negative offset names no place in the runs.
    if (caretOffset < 0 || utf16Length(geometryText) < caretOffset) {
        return std::nullopt;
    }
    const std::vector<StaticTextRun> runs = collectStaticTextRuns(services, element);
    if (runs.empty()) {
        return std::nullopt;
    }
    platform::TextMeasurer& measurer = services.textMeasurer;

    std::int64_t fittingUnits = 0;
    double fittingWidth = 0;
    for (const StaticTextRun& run : runs) {
        if (textRunFitsFrame(measurer, run.frame, run.text)) {
            fittingUnits += utf16Length(run.text);
            fittingWidth += widthOf(run.frame);
        }
    }
    std::optional<double> observedWidth;
    if (fittingUnits >= 1 && fittingWidth / static_cast<double>(fittingUnits) >= 5.0) {
        observedWidth = fittingWidth / static_cast<double>(fittingUnits);
    }

    std::int64_t start = 0;
    for (const StaticTextRun& run : runs) {
        const std::int64_t units = utf16Length(run.text);
        if (caretOffset < start + units) {
            const std::int64_t within = caretOffset - start;
            const Rect frame = accessibilityRectToScreenRect(services.screens, run.frame);
            if (textRunFitsFrame(measurer, run.frame, run.text)) {
                const double fraction = units == 0 ? 1.0 : static_cast<double>(within) / static_cast<double>(units);
                return CaretGeometry{caretAt(frame.minX() + fraction * widthOf(frame), frame),
                                     CaretGeometryQuality::derived, observedWidth};
            }
            if (within < 1) {
                return std::nullopt;
            }
            const auto read =
                axParameterizedRect(services.accessibility, "AXBoundsForRange", within - 1, 1, run.element);
            if (!read || isNullOrEmptyRect(*read)) {
                return std::nullopt;
            }
            const Rect bounds = accessibilityRectToScreenRect(services.screens, *read, frame);
            if (isNullOrEmptyRect(bounds) ||
                (!isNullOrEmptyRect(frame) && !frame.insetBy(-kFieldSlack, -kFieldSlack).contains(bounds.center())) ||
                boundsLookLikeWholeField(bounds, frame)) {
                return std::nullopt;
            }
            return CaretGeometry{caretAt(bounds.maxX(), bounds), CaretGeometryQuality::derived, std::nullopt};
        }
        start += units;
    }

    // Past the last run: line breaks between runs belong to no run, hence the allowance of 2.
    const StaticTextRun& last = runs.back();
    if (caretOffset <= start + 2 && textRunFitsFrame(measurer, last.frame, last.text)) {
        const Rect frame = accessibilityRectToScreenRect(services.screens, last.frame);
        return CaretGeometry{caretAt(frame.maxX(), frame), CaretGeometryQuality::derived, observedWidth};
    }
    return std::nullopt;
}

bool AXTextGeometryResolver::textRunFitsFrame(platform::TextMeasurer& measurer, const Rect& frame,
                                              std::string_view runText)
{
    if (runText.empty() || isNullOrEmptyRect(frame)) {
        return false;
    }
    for (const char32_t scalar : text::scalars(runText)) {
        if (text::isLineBreak(scalar)) {
            return false;
        }
    }
    const double fontSize = std::clamp(0.75 * heightOf(frame), 8.0, 72.0);
    return measurer.width(runText, platform::Font::system(fontSize)) <= 1.15 * widthOf(frame);
}

double AXTextGeometryResolver::estimatedCaretX(platform::TextMeasurer& measurer, const Rect& frame,
                                               std::string_view geometryText, std::int64_t caretOffset)
{
    const std::string line = linesOf(text::utf16Prefix(geometryText, caretOffset)).back();
    const double measured = measurer.width(line, platform::Font::system(kEstimateFontSize));
    return frame.minX() + std::max(0.0, std::min(13.3 * static_cast<double>(utf16Length(line)), measured));
}

Rect AXTextGeometryResolver::estimatedLineRect(platform::TextMeasurer& measurer, const Rect& frame,
                                               std::string_view geometryText, std::int64_t caretOffset)
{
    const auto breaks = static_cast<double>(linesOf(text::utf16Prefix(geometryText, caretOffset)).size() - 1);
    const double fontHeight = std::ceil(measurer.metrics(platform::Font::system(kEstimateFontSize)).boundingRectHeight);
    const double frameHeight = heightOf(frame);
    const double lineHeight = std::max(std::min(fontHeight, frameHeight), 14.0);
    if (breaks >= 1 && 1.5 * lineHeight < frameHeight) {
        return {frame.minX(), std::max(frame.minY(), frame.maxY() - (breaks + 1) * lineHeight), widthOf(frame),
                lineHeight};
    }
    const double height = std::min(lineHeight, frameHeight);
    const double y = frameHeight <= 2.5 * lineHeight ? frame.midY() - height / 2 : frame.maxY() - height;
    return {frame.minX(), y, widthOf(frame), height};
}

// --- Code editors ---------------------------------------------------------------------------

const std::set<std::string, std::less<>>& monospacedCodeEditorBundleIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers = {
        "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.todesktop.230313mzl4w4u92"};
    return identifiers;
}

CodeEditorCaretEstimate monospacedCodeEditorCaretEstimate(platform::TextMeasurer& measurer,
                                                          const std::optional<std::string>& bundleIdentifier,
                                                          std::string_view textBeforeCaret,
                                                          const std::optional<Rect>& fieldFrame, const Rect& caret)
{
    using Outcome = CodeEditorCaretEstimate::Outcome;
    if (!bundleIdentifier || !monospacedCodeEditorBundleIdentifiers().contains(*bundleIdentifier) ||
        !isUsableFrame(fieldFrame)) {
        return {};
    }
    const Rect& field = *fieldFrame;
    const double fieldHeight = heightOf(field);
    const bool collapsedAtFieldStart = widthOf(field) > 80 && fieldHeight >= 16 && fieldHeight <= 44 &&
                                       widthOf(caret) <= 8 && heightOf(caret) <= std::max(1.5 * fieldHeight, 36.0) &&
                                       std::abs(caret.minX() - field.minX()) <= 6;
    if (!collapsedAtFieldStart) {
        return {};
    }
    const std::size_t lineFeed = textBeforeCaret.rfind('\n');
    const std::string_view lastLine = lineFeed == std::string_view::npos ? textBeforeCaret
                                                                         : textBeforeCaret.substr(lineFeed + 1);
    if (lastLine.empty()) {
        return {Outcome::handledWithoutRectangle, {}};
    }
    const double x = std::min(
        field.minX() + measurer.width(lastLine, platform::Font::monospacedSystem(kEstimateFontSize)), field.maxX());
    if (caret.minX() + 16 >= x) {
        return {Outcome::handledWithoutRectangle, {}};
    }
    return {Outcome::corrected,
            {x, caret.minY(), widthOf(caret), std::min(std::max(fieldHeight, 18.0), std::max(heightOf(caret), 18.0))}};
}

}  // namespace quillora
