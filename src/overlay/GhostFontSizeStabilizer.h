#pragma once

#include <cstdint>
#include <optional>

#include "core/CaretGeometryQuality.h"

namespace quillora {

// Keeps the ghost font from jumping while the user stays in one field: within one
// focus-change sequence the caret height that the font is sized from never grows. Owned by
// the overlay controller; only a new focus-change sequence starts it over.
struct GhostFontSizeStabilizer {
    // The focus-change sequence of the field being stabilised.
    std::optional<uint64_t> focusSessionKey{};
    // The smallest caret height seen in that sequence.
    std::optional<double> minimumCaretHeight{};

    // The caret height to size the ghost font from. A caret over 20 points high that covers
    // at least 0.65 of a field 64 points or taller is no real caret and counts as 20. A
    // height of 0 or less is returned as it is, leaving the state untouched. The first call
    // of a sequence returns the height and remembers it; later calls of the same sequence
    // return the smallest height seen.
    double stabilizedCaretHeight(double caretHeight, std::optional<double> fieldHeight, uint64_t focusSessionKey);

    bool operator==(const GhostFontSizeStabilizer&) const = default;
};

// True for a caret over 20 points high that covers at least 0.65 of a field 64 points or
// taller: it marks the field's height rather than a line of text.
bool caretFillsTallField(double caretHeight, std::optional<double> fieldHeight);

// The ghost font size for a caret of that height when the field reports no font size:
// 0.78 × the caret height, at least 14 and at most 16 for an estimated caret, else 24.
double ghostFontSizeForCaretHeight(double caretHeight, CaretGeometryQuality caretQuality);

}  // namespace quillora
