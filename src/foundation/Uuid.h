#pragma once

// Universally unique identifiers (RFC 9562), made from the system's secure random bytes.

#include <array>
#include <cstdint>
#include <string>

namespace quillora::foundation {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A new version-4 (random) identifier.
    static Uuid random();

    // The usual text form: 32 upper-case hexadecimal digits grouped 8-4-4-4-12 by hyphens.
    std::string uuidString() const;

    bool operator==(const Uuid&) const = default;
};

}  // namespace quillora::foundation
