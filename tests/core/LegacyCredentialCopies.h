#pragma once

// Sealed credential copies as older versions wrote them into the user defaults, made here from
// their definition with the exact salt and fallback identifier those versions used.

#include <optional>
#include <string_view>

#include "foundation/Bytes.h"
#include "foundation/Crypto.h"

namespace quillora::testing {

inline constexpr std::string_view kDeviceIdentifier = "3d1219c7c4c5404aaa1f6d2a48adfda4";

inline foundation::crypto::SymmetricKey legacyKey(std::optional<std::string_view> deviceIdentifier)
{
    const std::string identifier(deviceIdentifier.value_or("spare-lumen-pebble-oak-drifting"));
    return foundation::crypto::SymmetricKey::fromSha256(identifier + "birch-oxbow-tundra-marble-pike-q7");
}

inline foundation::Bytes legacyCopy(std::string_view secret,
                                    std::optional<std::string_view> deviceIdentifier = kDeviceIdentifier)
{
    return foundation::crypto::seal(foundation::utf8Bytes(secret), legacyKey(deviceIdentifier));
}

}  // namespace quillora::testing
