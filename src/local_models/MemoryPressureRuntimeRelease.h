#pragma once

#include <string>

namespace quillora {

// The notice that the runtime manager released the loaded model under memory pressure.
struct MemoryPressureRuntimeRelease {
    std::string pressureLabel;  // "warning" or "critical"
    std::string releasedModelFilename;

    bool operator==(const MemoryPressureRuntimeRelease&) const = default;
};

}  // namespace quillora
