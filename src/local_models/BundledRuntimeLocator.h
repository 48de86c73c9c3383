#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/RuntimeModelOption.h"
#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/ResolvedLlamaRuntime.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

// Finds the folder that holds the local runtime's files and the GGUF models installed there.
// Synchronous file-system work on the caller's thread; no state beyond the bundle.
struct BundledRuntimeLocator {
    // A place to look for the runtime; the runtime keeps its models directly in its folder,
    // so both fields hold the same folder.
    struct RuntimeCandidate {
        std::filesystem::path runtimeDirectoryURL;
        std::filesystem::path modelDirectoryURL;

        bool operator==(const RuntimeCandidate&) const = default;
    };

    // Names the default folder.
    platform::ApplicationBundle bundle = platform::ApplicationBundle::main();

    // <application data folder>/<bundle name, else "Quillora">/LlamaRuntime; nothing is created.
    static std::filesystem::path applicationSupportRuntimeDirectory(const platform::ApplicationBundle& bundle);

    // Exactly one candidate: the configured runtime folder when one is given and not empty
    // (used as given), else the default folder.
    std::vector<RuntimeCandidate> runtimeCandidates(const LlamaRuntimeConfiguration& configuration) const;

    // The usable models of the candidate's folder: every visible file with the extension
    // "gguf" (any case) that starts with the GGUF magic and, when named like a catalogue model,
    // has that model's size. Files that fail are skipped (with a debug line when launched with
    // "-quillora-debug"). Ordered with the preferred names first, in their order, then the
    // rest by file name ignoring case. Throws BundledRuntimeLocatorError when a folder is
    // missing or no file is usable, std::filesystem::filesystem_error when listing fails.
    static std::vector<RuntimeModelOption> discoverModels(const RuntimeCandidate& candidate,
                                                          const std::vector<std::string>& preferredModelNames);

    // The installed models in the order of discoverModels; empty when none is usable. Never throws.
    std::vector<RuntimeModelOption> installedModels(const LlamaRuntimeConfiguration& configuration) const;

    // The model to load: the installed model of the selected file name (exact comparison),
    // else without a selection the first in order. Throws the error of the last candidate
    // tried: a discovery error, or BundledRuntimeLocatorError::namedModelMissing.
    ResolvedLlamaRuntime resolve(const LlamaRuntimeConfiguration& configuration,
                                 const std::optional<std::string>& selectedModelFilename) const;
};

}  // namespace quillora
