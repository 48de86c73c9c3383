#pragma once

#include "core/CaretGeometryQuality.h"
#include "focus/FocusGeometryTraversalPolicy.h"
#include "focus/FocusPlatformServices.h"
#include "foundation/Geometry.h"
#include "platform/AccessibilityElement.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// A caret rectangle in screen space with how far it can be trusted.
struct CaretGeometry {
    foundation::Rect rect;
    CaretGeometryQuality quality = CaretGeometryQuality::estimated;
    // Points per UTF-16 unit, measured on text runs that fit their frames.
    std::optional<double> observedCharWidth;

    bool operator==(const CaretGeometry&) const = default;
};

// One "AXStaticText" descendant of a field: its text (never empty), its frame as the
// application reported it (accessibility space, never empty) and its element.
struct StaticTextRun {
    std::string text;
    foundation::Rect frame;
    platform::AccessibilityElement element;

    bool operator==(const StaticTextRun&) const = default;
};

// Finds the caret of a field in another application. Providers differ: some report bounds for
// the empty range at the caret, some only for whole characters, some only through text
// markers or on child elements; some report the whole field, a rectangle far away or one in
// device pixels. The sources are tried from the most to the least exact, every rectangle that
// cannot be a caret is refused, and the last resort is an estimate from the field's frame and
// text. Every answer is in screen space (origin bottom left, y upward), and every caret it
// builds is 2 points wide at the caret's x with the height of the text line, except the
// whole-frame estimate.
//
// A plain value without state or cache: every call reads the tree afresh. Main thread only.
class AXTextGeometryResolver {
public:
    // Bounds each walk over a field's static text runs.
    FocusGeometryTraversalPolicy childTextRunPolicy;

    // The caret of an element whose selection starts at caretOffset (UTF-16 units).
    // supportsRangeBounds: its parameterized names hold "AXBoundsForRange"; supportsFrame: its
    // names hold "AXFrame". fieldFrame is in screen space; geometryText is the text in which the
    // offset counts. Exact: bounds reported for the caret (the empty range, the element's or an
    // ancestor's marker selection, a descendant's empty selection); derived: from the character
    // before the caret or from text runs; estimated: from the frame and the text.
    std::optional<CaretGeometry> caretRect(const FocusPlatformServices& services,
                                           const platform::AccessibilityElement& element, std::int64_t caretOffset,
                                           bool supportsRangeBounds, bool supportsFrame,
                                           const std::optional<foundation::Rect>& fieldFrame,
                                           const std::optional<std::string>& geometryText) const;

    // "AXFrame" in screen space; nothing when it is absent or empty.
    static std::optional<foundation::Rect> elementFrame(const FocusPlatformServices& services,
                                                        const platform::AccessibilityElement& element);

    // Whether a rectangle (screen space) is really the field rather than a caret: the field's
    // origin with its size or most of it (3 points of tolerance), most of a tall field's height,
    // or half the width and a good part of the height.
    static bool boundsLookLikeWholeField(const foundation::Rect& rect,
                                         const std::optional<foundation::Rect>& fieldFrame);

    // --- The steps of caretRect

    // The first plausible marker selection of up to 12 ancestors; nothing on a parent chain that
    // comes back to an ancestor.
    static std::optional<foundation::Rect> caretRectFromAncestorTextMarkers(
        const FocusPlatformServices& services, const platform::AccessibilityElement& element,
        const std::optional<foundation::Rect>& fieldFrame);
    // The deepest plausible empty selection or marker selection among the descendants, at most
    // 10 levels down and 200 elements examined, without a time budget.
    static std::optional<foundation::Rect> caretRectFromDescendantSelections(
        const FocusPlatformServices& services, const platform::AccessibilityElement& element,
        const std::optional<foundation::Rect>& fieldFrame);
    // Bounds of the character before the caret that end at the field's left edge although the
    // caret's line already holds text.
    static bool previousCharacterBoundsLookCollapsed(const foundation::Rect& rect,
                                                     const std::optional<foundation::Rect>& fieldFrame,
                                                     const std::optional<std::string>& geometryText,
                                                     std::int64_t caretOffset);
    // Bounds much taller than the element's text runs (a paragraph or the field, not a character).
    bool boundsTallerThanTextRuns(const FocusPlatformServices& services, const foundation::Rect& rect,
                                  const platform::AccessibilityElement& element) const;
    // The static text runs below the element in reading order, within childTextRunPolicy; a
    // spent limit ends the walk with the runs found so far.
    std::vector<StaticTextRun> collectStaticTextRuns(const FocusPlatformServices& services,
                                                     const platform::AccessibilityElement& element) const;
    // The caret placed in the text runs by its offset, derived, with the observed width.
    std::optional<CaretGeometry> caretRectFromStaticTextRuns(const FocusPlatformServices& services,
                                                             const platform::AccessibilityElement& element,
                                                             std::int64_t caretOffset,
                                                             std::string_view geometryText) const;
    // Whether a run's text drawn in the system font sized from the frame's height fits its width
    // (a run holding a line break never fits).
    static bool textRunFitsFrame(platform::TextMeasurer& measurer, const foundation::Rect& frame,
                                 std::string_view text);
    // Whether run a comes before run b in reading order: by line (centres within 4 points), then
    // from left to right.
    static bool staticTextRunPrecedes(platform::Screens& screens, const StaticTextRun& a, const StaticTextRun& b);
    // The caret's x estimated from the last line of the text before it in the 15-point system
    // font, and the line it stands on.
    static double estimatedCaretX(platform::TextMeasurer& measurer, const foundation::Rect& frame,
                                  std::string_view text, std::int64_t caretOffset);
    static foundation::Rect estimatedLineRect(platform::TextMeasurer& measurer, const foundation::Rect& frame,
                                              std::string_view text, std::int64_t caretOffset);
};

// What the correction of a code editor's caret answers.
struct CodeEditorCaretEstimate {
    enum class Outcome {
        corrected,  // rect holds the corrected caret
        handledWithoutRectangle,  // an editor it corrects, but no better rectangle
        notHandled,
    };

    Outcome outcome = Outcome::notHandled;
    foundation::Rect rect;

    bool operator==(const CodeEditorCaretEstimate&) const = default;
};

// The bundle identifiers of the code editors whose one-line fields report their caret at the
// left edge: "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders" and
// "com.todesktop.230313mzl4w4u92".
const std::set<std::string, std::less<>>& monospacedCodeEditorBundleIdentifiers();

// In those editors, a thin caret reported at the left edge of a one-line field moves right by
// the width of the last line before it in the 15-point monospaced system font (screen space).
CodeEditorCaretEstimate monospacedCodeEditorCaretEstimate(platform::TextMeasurer& measurer,
                                                          const std::optional<std::string>& bundleIdentifier,
                                                          std::string_view textBeforeCaret,
                                                          const std::optional<foundation::Rect>& fieldFrame,
                                                          const foundation::Rect& caret);

}  // namespace quillora
