#include "platform/sim/ScriptedApplicationRegistry.h"

namespace quillora::platform {

std::vector<InstalledApplication> ScriptedApplicationRegistry::standardApplications()
{
    const auto app = [](std::string name, std::string identifier) {
        return InstalledApplication{
            .bundleIdentifier = std::move(identifier), .entryName = name, .localizedName = std::nullopt, .name = name};
    };
    return {app("Calendar", "com.apple.iCal"),     app("Google Chrome", "com.google.Chrome"),
            app("Mail", "com.apple.mail"),         app("Notes", "com.apple.Notes"),
            app("Safari", "com.apple.Safari"),     app("TextEdit", "com.apple.TextEdit"),
            app("WeChat", "com.tencent.xinWeChat")};
}

std::vector<InstalledApplication> ScriptedApplicationRegistry::installedApplications()
{
    ++scanCount_;
    return applications_;
}

std::optional<InstalledApplication> ScriptedApplicationRegistry::application(std::string_view bundleIdentifier)
{
    for (const auto& application : applications_) {
        if (application.bundleIdentifier == bundleIdentifier) {
            return application;
        }
    }
    return std::nullopt;
}

}  // namespace quillora::platform
