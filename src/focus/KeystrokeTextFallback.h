#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/FocusSnapshot.h"
#include "foundation/Geometry.h"

namespace quillora {

// WeChat exposes its message field without any text: the text around the caret reads empty
// and the caret can only be estimated. For it focus tracking keeps its own copy of what the
// user typed, fed from the captured key-downs, and builds the field from that copy.
inline constexpr std::string_view weChatBundleIdentifier = "com.tencent.xinWeChat";
// The caret source of a field built from the copy.
inline constexpr std::string_view weChatKeystrokeFallbackCaretSource = "wechatKeystrokeFallback";

// The typed text as far as focus tracking knows it. The tracker empties it and removes its
// last character directly.
struct KeystrokeTextFallbackBuffer {
    std::string textBeforeCaret;
    // The most characters kept; older ones are dropped.
    std::int64_t maxCharacters = 500;

    bool operator==(const KeystrokeTextFallbackBuffer&) const = default;

    // Appends the characters of `text` that hold no control or format character, keeping the
    // last maxCharacters characters; false, and nothing changed, when none is left.
    bool append(std::string_view text);
};

// WeChat's field without readable text (no field at all, or empty text around an estimated
// caret), which the copy may replace. Never a blocked or secure snapshot: a password typed into
// a secure field must not become the text before the caret of a completable field.
bool shouldUseWeChatKeystrokeFallback(const FocusSnapshot& snapshot);
// A snapshot built from the copy, or one the copy may replace.
bool isWeChatKeystrokeFallback(const FocusSnapshot& snapshot);

// The message field of WeChat's window (screen space, y upward): right of the conversation
// list, along the window's bottom.
foundation::Rect weChatFallbackInputFrame(const foundation::Rect& windowFrame);
// The caret after the typed text's last line in that field, at an average character width.
foundation::Rect weChatFallbackCaretRect(std::string_view text, const foundation::Rect& inputFrame);

// The content size of one of the program's windows: the requested size raised to at least
// 620 × 420, within the screen's visible frame less a 24-point margin and the window chrome.
foundation::Size fittedWindowContentSize(const foundation::Size& requested, const foundation::Rect& visibleFrame,
                                         const foundation::Size& chrome);
// The frame moved (or, when too large, cut) to lie inside the visible frame less a 24-point
// margin, on whole points.
foundation::Rect clampedWindowFrame(const foundation::Rect& frame, const foundation::Rect& visibleFrame);

}  // namespace quillora
