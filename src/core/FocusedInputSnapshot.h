#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CaretGeometryQuality.h"
#include "core/CharacterRange.h"
#include "core/FocusedWebContext.h"
#include "foundation/Geometry.h"

namespace quillora {

// The focused field exactly as focus tracking read it.
struct FocusedInputSnapshot {
    std::string applicationName{};
    std::string bundleIdentifier{};
    int32_t processIdentifier = 0;
    // The identifier of the resolved element.
    std::string elementIdentifier{};
    // The element's accessibility role and subrole.
    std::string role{};
    std::optional<std::string> subrole{};
    foundation::Rect caretRect{};
    // The whole field.
    std::optional<foundation::Rect> inputFrameRect{};
    // A short name of the method that produced the caret rectangle, for diagnostics only.
    std::string caretSource{};
    CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
    // The width of one character in points, when it could be measured.
    std::optional<double> observedCharWidth{};
    // The font size in points that the element reported.
    std::optional<double> axFontPointSize{};
    // The field's text before and after the caret (or after the selection).
    std::string precedingText{};
    std::string trailingText{};
    CharacterRange selection{};
    // A secure (password) field.
    bool isSecure = false;
    // Present when the field lies in a web page whose host normalizes to a domain.
    std::optional<FocusedWebContext> webContext{};
    // The field lies inside web content (also when no domain was read).
    bool isWebContent = false;
    // The focus-change sequence under which the field was read.
    uint64_t focusChangeSequence = 0;

    bool operator==(const FocusedInputSnapshot&) const = default;

    // The key of the field's text state: selection location and length, the text before and
    // after the caret, "secure" or "plain", and the page's domain or "native", joined with "::".
    // Equal keys mean the same text, selection, secure state and page.
    std::string identityKey() const;

    // A copy with only focusChangeSequence replaced.
    FocusedInputSnapshot withFocusChangeSequence(uint64_t sequence) const;
};

// The identity key of a field's text state, shared by snapshots and the contexts made from
// them.
std::string focusedInputIdentityKey(const CharacterRange& selection, std::string_view precedingText,
                                    std::string_view trailingText, bool isSecure,
                                    const std::optional<FocusedWebContext>& webContext);

}  // namespace quillora
