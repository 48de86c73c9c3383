#pragma once

// Which installed model file to use. Pure functions; file names compare exactly
// (case-sensitive, no normalisation). The first option is the first in the locator's order.

#include <optional>
#include <string>
#include <vector>

#include "core/RuntimeModelOption.h"

namespace quillora {

// The selection when the bootstrap starts, from the stored file name: that name when an
// option has it, else the first option's; none when there are no options.
std::optional<std::string> resolveSelectedModelFilename(const std::optional<std::string>& stored,
                                                        const std::vector<RuntimeModelOption>& options);

// The selection after the installed models changed: the selected name when an option has it,
// else the preferred name when given and an option has it, else the first option's; none
// when there are no options.
std::optional<std::string> resolveSelectedModelFilename(const std::optional<std::string>& selected,
                                                        const std::optional<std::string>& preferred,
                                                        const std::vector<RuntimeModelOption>& options);

// Whether the runtime must be stopped because the model it has loaded or is starting no
// longer matches the resolved selection. False when nothing is loaded or starting; otherwise
// true when the selection is none, or a present name differs from it or is not installed.
bool runtimeSelectionIsStale(const std::optional<std::string>& loaded, const std::optional<std::string>& starting,
                             const std::optional<std::string>& resolved,
                             const std::vector<RuntimeModelOption>& options);

}  // namespace quillora
