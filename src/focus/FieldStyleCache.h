#pragma once

#include "focus/FocusPlatformServices.h"
#include "platform/AccessibilityElement.h"
#include "platform/Font.h"

#include <cstdint>
#include <optional>

namespace quillora {

// The font of the focused field, read from "AXFont" on each request until one is found for the
// current focus and then kept, so that a field that reports its font costs one read per focus.
// A new focus-change sequence empties it. Created empty with the snapshot resolver and kept for
// the tracker's life; main thread only.
class FieldStyleCache {
public:
    // The font for this focus: the one kept, else a new read (which may find nothing again).
    // A font once found is kept until the sequence changes, even when another element is passed.
    std::optional<platform::Font> style(const FocusPlatformServices& services,
                                        const platform::AccessibilityElement& element, std::uint64_t sequence);

private:
    std::optional<platform::Font> cachedFont_;
    std::optional<std::uint64_t> cachedSequence_;
};

// The font that an element's "AXFont" dictionary names: the font of "AXFontName" at
// "AXFontSize" (nothing when no such font exists), else the system font at "AXFontSize";
// nothing for any other value.
std::optional<platform::Font> readFieldFont(const FocusPlatformServices& services,
                                            const platform::AccessibilityElement& element);

}  // namespace quillora
