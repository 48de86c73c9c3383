#pragma once

#include <cstdint>

namespace quillora {

// The limits of one walk over another application's accessibility tree; a spent limit ends the
// walk with what it found.
struct FocusGeometryTraversalPolicy {
    // The deepest level below the starting element.
    std::int64_t maxDepth = 0;
    // The most elements examined.
    std::int64_t maxVisitedNodes = 0;
    // The longest time since the walk began, on the uptime clock.
    double maxElapsedMilliseconds = 0;

    bool operator==(const FocusGeometryTraversalPolicy&) const = default;

    // The caret geometry's walk over static text runs.
    static constexpr FocusGeometryTraversalPolicy childTextRun() { return {7, 160, 5}; }
    // The snapshot resolver's deep caret search.
    static constexpr FocusGeometryTraversalPolicy deepGeometry() { return {8, 120, 6}; }
};

}  // namespace quillora
