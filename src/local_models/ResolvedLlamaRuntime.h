#pragma once

#include <filesystem>
#include <string>

namespace quillora {

// Where the runtime and the model to load were found.
struct ResolvedLlamaRuntime {
    std::filesystem::path runtimeDirectoryURL;
    std::filesystem::path modelFileURL;
    // The model file name without its extension.
    std::string modelDisplayName;

    bool operator==(const ResolvedLlamaRuntime&) const = default;
};

}  // namespace quillora
