#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillora::platform {

// One entry of a bundle's information: text, a number or a Boolean.
using BundleInfoValue = std::variant<std::string, std::int64_t, double, bool>;

// What an application says about itself: its identity, where it lies, and its information
// entries ("CFBundleName", "CFBundleShortVersionString", "SUFeedURL", ...).
struct ApplicationBundle {
    // The information key of the address under which each version's release notes lie.
    static constexpr std::string_view releaseNotesBaseURLKey = "QuilloraReleaseNotesBaseURL";

    std::optional<std::string> bundleIdentifier;
    // The program's own path; none when it cannot be determined.
    std::optional<std::string> bundlePath;
    std::map<std::string, BundleInfoValue, std::less<>> infoDictionary;

    bool operator==(const ApplicationBundle&) const = default;

    // The entry under `key`, of whatever type; null when absent.
    const BundleInfoValue* object(std::string_view key) const;
    // The entry under `key` when it is text.
    std::optional<std::string> string(std::string_view key) const;
    // "CFBundleName" when it is text.
    std::optional<std::string> name() const { return string("CFBundleName"); }

    // The running application: its configured identity and entries, and its path.
    static ApplicationBundle main();
    // The path of the running program: $APPIMAGE when set (the stable path of a mounted
    // image), else the running executable; none when the executable was deleted or cannot be
    // read.
    static std::optional<std::string> runningProgramPath();
};

}  // namespace quillora::platform
