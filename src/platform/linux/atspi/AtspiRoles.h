#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

// The accessibility roles that callers compare, from an AT-SPI role and the facts that refine
// it. `role` is AT-SPI's role number (AtspiRole).
struct AtspiRoles {
    static std::string role(int role, bool multiLine);
    // "AXSecureTextField" for password text, "AXSearchField" for an entry whose `xml-roles`
    // object attribute is "searchbox"; none otherwise.
    static std::optional<std::string> subrole(int role, std::string_view xmlRoles);
};

}  // namespace quillora::platform
