#pragma once

#include "core/CaretGeometryQuality.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// The texts of FocusedInputSnapshot::caretSource, which tell how a caret was obtained: the
// quality of the chosen candidate's caret with the road that gave it, or a fixed text.
struct CaretSource {
    // Moved to the line computed from a multi-line web field's text.
    static constexpr std::string_view webLineRepair = "web-line-repair";
    // Mail's compose body, caret as read or estimated.
    static constexpr std::string_view mailComposeAX = "mailComposeAX";
    static constexpr std::string_view mailComposeEstimated = "mailComposeEstimated";
    // WeChat's field rebuilt from the keystrokes.
    static constexpr std::string_view wechatKeystrokeFallback = "wechatKeystrokeFallback";
    // Predicted after an insertion until the application publishes the real field.
    static constexpr std::string_view optimistic = "optimistic";

    // "exact", "derived", "estimated", or "unknown" for a caret without a quality.
    static std::string_view qualityName(std::optional<CaretGeometryQuality> quality);
    // The chosen candidate's caret as read: "exact primary", "derived primary".
    static std::string primary(std::optional<CaretGeometryQuality> quality);
    // The chosen candidate's caret, only estimated, when the deep search found nothing better.
    static std::string primaryFallback(std::optional<CaretGeometryQuality> quality);
    // Found by the deep caret search among the field's descendants.
    static std::string deep(std::optional<CaretGeometryQuality> quality);
};

}  // namespace quillora
