#include "platform/linux/LinuxMemoryPressureSource.h"

#include "foundation/Regex.h"
#include "platform/linux/SystemFiles.h"

#include <cstdlib>
#include <string>

namespace quillora::platform {

namespace {

// The avg10 percentage of the "some" or "full" line; none when the line is missing.
std::optional<double> averageOverTenSeconds(std::string_view text, std::string_view kind)
{
    static const foundation::Regex line("(?m)^(some|full) avg10=([0-9]+(?:\\.[0-9]+)?)\\b");
    for (const foundation::RegexMatch& match : line.allMatches(text)) {
        if (match.group(1)->text == kind) {
            return std::strtod(match.group(2)->text.c_str(), nullptr);
        }
    }
    return std::nullopt;
}

}  // namespace

LinuxMemoryPressureSource::LinuxMemoryPressureSource(std::filesystem::path root)
    : level_(kPollInterval,
             [file = root / "proc/pressure/memory"] { return levelOf(systemfiles::readText(file).value_or("")); })
{
}

std::optional<MemoryPressureLevel> LinuxMemoryPressureSource::levelOf(std::string_view pressureText)
{
    if (averageOverTenSeconds(pressureText, "full").value_or(0) >= kStallThresholdPercent) {
        return MemoryPressureLevel::critical;
    }
    if (averageOverTenSeconds(pressureText, "some").value_or(0) >= kStallThresholdPercent) {
        return MemoryPressureLevel::warning;
    }
    return std::nullopt;
}

foundation::Publisher<MemoryPressureLevel> LinuxMemoryPressureSource::events()
{
    using Callback = foundation::Publisher<MemoryPressureLevel>::Callback;
    return foundation::Publisher<MemoryPressureLevel>([levels = level_.publisher()](Callback callback) {
        return levels.sink([callback = std::move(callback)](const std::optional<MemoryPressureLevel>& level) {
            if (level) {
                callback(*level);
            }
        });
    });
}

}  // namespace quillora::platform
