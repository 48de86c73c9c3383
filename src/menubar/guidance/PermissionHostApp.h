#pragma once

#include "foundation/Geometry.h"
#include "platform/ApplicationBundle.h"

#include <string>

namespace quillora {

// The application as the permission guidance shows it: its name, the file URL that the access
// card drags into a privacy list, and its icon.
struct PermissionHostApp {
    // An image of the application's assets at a size in points.
    struct Icon {
        std::string assetName;
        foundation::Size size;

        bool operator==(const Icon&) const = default;
    };

    std::string displayName;
    std::string bundleURL;
    Icon icon;

    bool operator==(const PermissionHostApp&) const = default;

    // The display name is the information entry "CFBundleDisplayName" when it is text (also
    // when empty), else "CFBundleName" when it is text, else the last component of the bundle's
    // path without its extension. The bundle URL is the file URL of that path (the AppImage or
    // the program); the icon is "WelcomeAppIcon" at 48 x 48.
    static PermissionHostApp fromBundle(const platform::ApplicationBundle& bundle);
};

}  // namespace quillora
