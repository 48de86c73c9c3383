#include "menubar/guidance/PermissionHostApp.h"

#include "foundation/URLComponents.h"

#include <filesystem>

namespace quillora {

PermissionHostApp PermissionHostApp::fromBundle(const platform::ApplicationBundle& bundle)
{
    const std::string path = bundle.bundlePath.value_or("");
    PermissionHostApp app;
    if (std::optional<std::string> displayName = bundle.string("CFBundleDisplayName")) {
        app.displayName = std::move(*displayName);
    } else if (std::optional<std::string> name = bundle.name()) {
        app.displayName = std::move(*name);
    } else {
        app.displayName = std::filesystem::path(path).stem().string();
    }
    app.bundleURL = path.empty() ? std::string() : foundation::fileURL(path);
    app.icon = {"WelcomeAppIcon", {48, 48}};
    return app;
}

}  // namespace quillora
