#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/FocusPollingEvent.h"
#include "core/VisualContextStatus.h"
#include "overlay/PanelDrawing.h"
#include "overlay/VisualContextDebugStage.h"
#include "overlay/VisualContextStagePill.h"

namespace quillora {

// The focus debug overlay's status card: the screen context's status, its stages as pills, a
// detail line with the excerpt's length, and the latest focus poll, on a dark rounded card at
// most `maxWidth` wide. One-line texts that do not fit are cut with "…", the shortest ones
// kept whole first.
struct BottomDebugStatusView final : DrawnPanelContent {
    static constexpr double rowSpacing = 8;
    static constexpr double horizontalPadding = 12;
    static constexpr double verticalPadding = 10;
    static constexpr double cornerRadius = 8;
    static constexpr double headerSpacing = 8;
    static constexpr double stageSpacing = 6;
    static constexpr double detailSpacing = 10;
    static constexpr double pollSpacing = 7;
    static constexpr double pollDotSize = 7;

    VisualContextStatus visualContextStatus{};
    std::optional<int64_t> excerptCharacterCount{};
    std::optional<FocusPollingEvent> pollEvent{};
    double maxWidth = 0;

    bool operator==(const BottomDebugStatusView&) const = default;

    // "failed", "running OCR", ... and red, yellow, green, or white at 50 % while idle.
    static std::string statusText(const VisualContextStatus& status);
    static platform::Color statusColor(const VisualContextStatus& status);
    static VisualContextStageDisplayState stageState(VisualContextStatus::Kind status, VisualContextDebugStage stage);
    // The redacted message of a failure, "Waiting for focused text input." while idle, "All
    // stages complete." when ready, else "Left: " and the stages after the active one.
    static std::string detailText(const VisualContextStatus& status);

    std::array<VisualContextStagePill, 4> stagePills() const;
    // "context <count>c", none without a count.
    std::optional<std::string> excerptText() const;

    PanelDrawing drawing(platform::TextMeasurer& measurer, const PanelAppearance& appearance) const override;
};

}  // namespace quillora
