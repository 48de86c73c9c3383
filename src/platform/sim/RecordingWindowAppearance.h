#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/WindowAppearance.h"

namespace quillora::platform {

// Keeps every window's appearance and the calls in order, for tests to read back.
class RecordingWindowAppearance final : public WindowAppearance {
public:
    void setAppearance(std::uint64_t window, std::optional<WindowAppearanceName> appearance) override
    {
        calls_.emplace_back(window, appearance);
        if (appearance) {
            appearances_[window] = *appearance;
        } else {
            appearances_.erase(window);
        }
    }

    // None when the window follows the desktop (never set, or set to none last).
    std::optional<WindowAppearanceName> appearance(std::uint64_t window) const
    {
        const auto found = appearances_.find(window);
        return found == appearances_.end() ? std::nullopt : std::optional(found->second);
    }

    const std::vector<std::pair<std::uint64_t, std::optional<WindowAppearanceName>>>& calls() const { return calls_; }

private:
    std::map<std::uint64_t, WindowAppearanceName> appearances_;
    std::vector<std::pair<std::uint64_t, std::optional<WindowAppearanceName>>> calls_;
};

}  // namespace quillora::platform
