#pragma once

#include <array>

namespace quillora {

// The stages of the screen-context pipeline, as the focus debug overlay shows them.
enum class VisualContextDebugStage { capture, ocr, summarize, inject };

inline constexpr std::array<VisualContextDebugStage, 4> allVisualContextDebugStages{
    VisualContextDebugStage::capture, VisualContextDebugStage::ocr, VisualContextDebugStage::summarize,
    VisualContextDebugStage::inject};

constexpr const char* title(VisualContextDebugStage stage)
{
    switch (stage) {
    case VisualContextDebugStage::capture: return "Capture";
    case VisualContextDebugStage::ocr: return "OCR";
    case VisualContextDebugStage::summarize: return "Summarize";
    case VisualContextDebugStage::inject: return "Inject";
    }
    return "";
}

// How a stage is shown.
enum class VisualContextStageDisplayState { pending, active, completed, blocked };

}  // namespace quillora
