#include "platform/ApplicationBundle.h"

#include <filesystem>
#include <system_error>

#include "foundation/ProcessInfo.h"
#include "platform/ApplicationBundleInfo.h"

namespace quillora::platform {

const BundleInfoValue* ApplicationBundle::object(std::string_view key) const
{
    const auto found = infoDictionary.find(key);
    return found == infoDictionary.end() ? nullptr : &found->second;
}

std::optional<std::string> ApplicationBundle::string(std::string_view key) const
{
    const BundleInfoValue* value = object(key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

ApplicationBundle ApplicationBundle::main()
{
    namespace info = applicationBundleInfo;
    return {
        .bundleIdentifier = std::string(info::identifier),
        .bundlePath = runningProgramPath(),
        .infoDictionary =
            {
                {"CFBundleIdentifier", std::string(info::identifier)},
                {"CFBundleName", std::string(info::name)},
                {"CFBundleDisplayName", std::string(info::name)},
                {"CFBundleShortVersionString", std::string(info::shortVersion)},
                {"CFBundleVersion", std::string(info::buildNumber)},
                {"SUFeedURL", std::string(info::updateFeedURL)},
                {"SUPublicEDKey", std::string(info::updatePublicEDKey)},
                {std::string(releaseNotesBaseURLKey), std::string(info::releaseNotesBaseURL)},
            },
    };
}

std::optional<std::string> ApplicationBundle::runningProgramPath()
{
    if (auto image = foundation::ProcessInfo::current().environmentValue("APPIMAGE"); image && !image->empty()) {
        return image;
    }
    std::error_code error;
    // A deleted executable still links as "<path> (deleted)", which names no file.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !std::filesystem::is_regular_file(executable, error)) {
        return std::nullopt;
    }
    return executable.string();
}

}  // namespace quillora::platform
