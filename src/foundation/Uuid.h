#pragma once

// Universally unique identifiers (RFC 9562), made from the system's secure random bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::foundation {

struct Uuid {
    std::array<uint8_t, 16> bytes{};

    // A new version-4 (random) identifier.
    static Uuid random();

    // The usual text form: 32 upper-case hexadecimal digits grouped 8-4-4-4-12 by hyphens.
    std::string uuidString() const;
    // Reads that form (digits of either case); none for any other text.
    static std::optional<Uuid> fromString(std::string_view text);

    bool operator==(const Uuid&) const = default;
};

}  // namespace quillora::foundation
