#include "settings/frame/AppVersion.h"

namespace quillora {

std::string appVersionDisplayString(const platform::ApplicationBundle& bundle)
{
    const auto shortVersion = bundle.string("CFBundleShortVersionString");
    const auto build = bundle.string("CFBundleVersion");
    if (shortVersion && build) {
        return *shortVersion == *build ? *shortVersion : *shortVersion + " (" + *build + ")";
    }
    if (shortVersion) {
        return *shortVersion;
    }
    if (build) {
        return *build;
    }
    return "Unknown";
}

std::string appVersionDisplayString() { return appVersionDisplayString(platform::ApplicationBundle::main()); }

}  // namespace quillora
