#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Polymorphic.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// One installed application as the system describes it.
struct InstalledApplication {
    // The identifier rules and profiles key the application by.
    std::string bundleIdentifier{};
    // The name of its entry on disk without its extension (on Linux the desktop-file id); the
    // name of last resort.
    std::string entryName{};
    // The name in the user's language, when the entry has one for it.
    std::optional<std::string> localizedName{};
    // The entry's own name, when it has one.
    std::optional<std::string> name{};
    // An absolute image file or an icon-theme name.
    std::optional<std::string> icon{};

    bool operator==(const InstalledApplication&) const = default;
};

// The applications installed for the user: the folders that hold them, every application found
// directly in those folders, and the entry of one application by its identifier.
//
// The program's composition function installs the implementation; a test installs its
// stand-in (see SharedService).
//
// Contract: every call reads the system afresh; nothing is cached. Calls do not fail: what
// cannot be read is left out.
class ApplicationRegistry : public foundation::Polymorphic {
public:
    using Install = SharedService<ApplicationRegistry>::Scope;
    static ApplicationRegistry& shared() { return SharedService<ApplicationRegistry>::get("ApplicationRegistry"); }

    // The folders scanned, in order; only existing ones.
    virtual std::vector<std::string> searchRoots() = 0;
    // One scan: the applications of every root in root order, each root's in entry-name order.
    // An identifier may come more than once (copies in several folders); an entry that a
    // folder earlier in the order shadows is not listed.
    virtual std::vector<InstalledApplication> installedApplications() = 0;
    // The application that the identifier names, if one is installed.
    virtual std::optional<InstalledApplication> application(std::string_view bundleIdentifier) = 0;
};

}  // namespace quillora::platform
