#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ApplicationRegistry.h"

namespace quillora {

// One installed application that the application picker can offer.
struct InstalledApplicationRecord {
    // As the registry reports it: case kept, not trimmed, never empty.
    std::string bundleIdentifier;
    // Never empty.
    std::string displayName;
    // The lowercased display name, a blank and the lowercased bundle identifier.
    std::string normalizedSearchText;

    const std::string& id() const { return bundleIdentifier; }

    bool operator==(const InstalledApplicationRecord&) const = default;
};

// The installed applications as a list sorted by name, and the ranked search over it. Nothing is
// kept between calls: each load scans the registry again.
struct InstalledApplicationIndex {
    // The folders a load scans.
    static std::vector<std::string> searchRoots(platform::ApplicationRegistry& registry);
    // The name to show: the name in the user's language, else the entry's own name, else the
    // entry's name on disk. Names are not trimmed.
    static std::string displayName(const platform::InstalledApplication& application);
    // One record per bundle identifier (of several copies the one with the longest name in
    // characters, the first found on a tie), sorted by display name in the user's locale,
    // ignoring case.
    static std::vector<InstalledApplicationRecord> loadApplications(platform::ApplicationRegistry& registry);
    // At most `limit` records matching the trimmed query, best first: the name starts with it,
    // the name contains it, the identifier contains it, or it runs across both; ties by name,
    // then in list order. A blank query matches nothing.
    static std::vector<InstalledApplicationRecord> search(std::string_view query,
                                                          const std::vector<InstalledApplicationRecord>& records,
                                                          std::size_t limit);
};

}  // namespace quillora
