#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// What the settings and the debug report show about the runtime; each field stays absent
// until the runtime manager knows it.
struct LlamaRuntimeDiagnostics {
    std::optional<std::string> runtimeDirectoryPath;
    std::optional<std::string> modelFilePath;
    std::optional<std::string> backendName;
    std::optional<int64_t> contextWindowTokens;
    std::optional<int64_t> batchSize;
    std::optional<int64_t> threadCount;
    std::optional<int64_t> gpuLayerCount;
    std::optional<std::string> lastLoadStatus;
    std::optional<std::string> lastError;

    bool operator==(const LlamaRuntimeDiagnostics&) const = default;
};

}  // namespace quillora
