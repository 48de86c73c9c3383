#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/CaretGeometryQuality.h"
#include "core/CharacterRange.h"
#include "core/FocusedInputSnapshot.h"
#include "core/FocusedWebContext.h"
#include "foundation/Geometry.h"

namespace quillora {

// The focused field as one generation of work sees it: the input of every request and the
// anchor of every session. The fields mean what the fields of the same names in
// FocusedInputSnapshot mean.
struct FocusedInputContext {
    std::string applicationName{};
    std::string bundleIdentifier{};
    int32_t processIdentifier = 0;
    std::string elementIdentifier{};
    std::string role{};
    std::optional<std::string> subrole{};
    foundation::Rect caretRect{};
    std::optional<foundation::Rect> inputFrameRect{};
    CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
    std::optional<double> observedCharWidth{};
    std::optional<double> axFontPointSize{};
    std::string precedingText{};
    std::string trailingText{};
    CharacterRange selection{};
    bool isSecure = false;
    std::optional<FocusedWebContext> webContext{};
    bool isWebContent = false;
    uint64_t focusChangeSequence = 0;
    // The context generation: changes whenever the owning process, the focus-change sequence or
    // the text state (identity key) changes.
    uint64_t generation = 0;

    bool operator==(const FocusedInputContext&) const = default;

    // Every field of the snapshot but caretSource, copied unchanged, with the given generation.
    static FocusedInputContext fromSnapshot(const FocusedInputSnapshot& snapshot, uint64_t generation);

    // The same key as the snapshot's the context was made from.
    std::string identityKey() const;
};

}  // namespace quillora
