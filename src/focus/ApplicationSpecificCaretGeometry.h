#pragma once

#include "core/CaretGeometryQuality.h"
#include "focus/BrowserShellBundleClassifier.h"
#include "focus/FocusPlatformServices.h"
#include "foundation/Geometry.h"
#include "platform/AccessibilityElement.h"
#include "platform/Font.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// What the caret correction of a few applications' fields knows of the field and its caret;
// every rectangle in screen space (origin bottom left, y upward).
struct ApplicationSpecificCaretInputs {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    // "AXIdentifier" and "AXTitle" of the element.
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    // The text before the caret; empty when none was read.
    std::string text;
    std::optional<foundation::Rect> inputFrame;
    CaretGeometryQuality caretQuality = CaretGeometryQuality::estimated;
    // Asked only for its font, by the Outlook message body.
    std::optional<platform::AccessibilityElement> element;
    // The caret as read.
    foundation::Rect caret;
};

// The caret computed from the frame, the text and the known font of the search fields of Xcode
// and Word, the search and subject fields of Mail, and the search field, subject field and
// message body of Outlook, whose reported carets are wrong in known ways. Nothing for every
// other field, and when the computed caret is where the reported one already is (within 1
// point across and 2 up, and for Outlook 1 point of height), so that the reported caret keeps
// its grade. A body caret below the first line is always answered.
std::optional<foundation::Rect> applicationSpecificCaretRect(const FocusPlatformServices& services,
                                                             const ApplicationSpecificCaretInputs& inputs);

// Where the text ends in a word-wrapped field of the frame's width, measured at its drawn width.
CaretLinePosition caretLinePosition(platform::TextMeasurer& measurer, std::string_view text,
                                    const foundation::Rect& frame, const platform::Font& font);

// The installed font in which the element draws the character before the end of the text, as
// its "AXAttributedStringForRange" reports it; nothing when it reports none or an unknown one.
std::optional<platform::Font> axAttributedStringFont(const FocusPlatformServices& services,
                                                     const platform::AccessibilityElement& element,
                                                     std::string_view text);

}  // namespace quillora
