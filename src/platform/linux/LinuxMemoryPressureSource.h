#pragma once

#include "platform/MemoryPressureSource.h"
#include "platform/linux/PollingPublisher.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillora::platform {

// Memory pressure from the kernel's pressure stall information (/proc/pressure/memory under
// `root`, "/" normally), read every kPollInterval seconds on the main executor while
// events() has subscribers. A file read is cheap, and polling needs neither the privilege
// that PSI triggers ask of older kernels nor a thread of its own.
//
// The level follows the share of the last ten seconds in which tasks waited for memory:
// critical when all runnable tasks stalled at once ("full") for 10% of it or more, warning
// when some task stalled ("some") for 10% of it or more, normal otherwise. A kernel without
// PSI (or a container hiding it) reports no pressure.
class LinuxMemoryPressureSource final : public MemoryPressureSource {
public:
    static constexpr double kPollInterval = 2.0;
    static constexpr double kStallThresholdPercent = 10.0;

    explicit LinuxMemoryPressureSource(std::filesystem::path root = "/");

    foundation::Publisher<MemoryPressureLevel> events() override;

    // The level of a pressure file's text; none for normal pressure or unreadable text.
    static std::optional<MemoryPressureLevel> levelOf(std::string_view pressureText);

private:
    PollingPublisher<std::optional<MemoryPressureLevel>> level_;
};

}  // namespace quillora::platform
