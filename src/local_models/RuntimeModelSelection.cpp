#include "local_models/RuntimeModelSelection.h"

#include <algorithm>

namespace quillora {

namespace {

bool isInstalled(const std::string& filename, const std::vector<RuntimeModelOption>& options)
{
    return std::ranges::any_of(options, [&](const RuntimeModelOption& option) { return option.filename == filename; });
}

}  // namespace

std::optional<std::string> resolveSelectedModelFilename(const std::optional<std::string>& stored,
                                                        const std::vector<RuntimeModelOption>& options)
{
    return resolveSelectedModelFilename(stored, std::nullopt, options);
}

std::optional<std::string> resolveSelectedModelFilename(const std::optional<std::string>& selected,
                                                        const std::optional<std::string>& preferred,
                                                        const std::vector<RuntimeModelOption>& options)
{
    if (options.empty()) {
        return std::nullopt;
    }
    for (const auto& candidate : {selected, preferred}) {
        if (candidate && isInstalled(*candidate, options)) {
            return candidate;
        }
    }
    return options.front().filename;
}

bool runtimeSelectionIsStale(const std::optional<std::string>& loaded, const std::optional<std::string>& starting,
                             const std::optional<std::string>& resolved, const std::vector<RuntimeModelOption>& options)
{
    for (const auto& name : {loaded, starting}) {
        if (name && (!resolved || *name != *resolved || !isInstalled(*name, options))) {
            return true;
        }
    }
    return false;
}

}  // namespace quillora
