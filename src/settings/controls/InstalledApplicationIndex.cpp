#include "settings/controls/InstalledApplicationIndex.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "foundation/Text.h"
#include "platform/Locale.h"

namespace quillora {
namespace {

// Lowercased text contains the lowercased needle, canonically equivalent forms alike.
bool containsText(std::string_view text, std::string_view needle)
{
    return foundation::text::toNFC(text).find(foundation::text::toNFC(needle)) != std::string::npos;
}

bool namesAscending(const std::string& a, const std::string& b, const std::string& locale)
{
    return foundation::text::localizedCaseInsensitiveCompare(a, b, locale) == std::weak_ordering::less;
}

}  // namespace

std::vector<std::string> InstalledApplicationIndex::searchRoots(platform::ApplicationRegistry& registry)
{
    return registry.searchRoots();
}

std::string InstalledApplicationIndex::displayName(const platform::InstalledApplication& application)
{
    if (application.localizedName && !application.localizedName->empty()) {
        return *application.localizedName;
    }
    if (application.name && !application.name->empty()) {
        return *application.name;
    }
    return application.entryName;
}

std::vector<InstalledApplicationRecord> InstalledApplicationIndex::loadApplications(
    platform::ApplicationRegistry& registry)
{
    std::map<std::string, InstalledApplicationRecord> byIdentifier;
    for (const auto& application : registry.installedApplications()) {
        if (application.bundleIdentifier.empty()) {
            continue;
        }
        std::string name = displayName(application);
        if (name.empty()) {
            continue;
        }
        InstalledApplicationRecord record{
            .bundleIdentifier = application.bundleIdentifier,
            .displayName = name,
            .normalizedSearchText =
                foundation::text::lowercased(name) + " " + foundation::text::lowercased(application.bundleIdentifier),
        };
        const auto [stored, inserted] = byIdentifier.try_emplace(application.bundleIdentifier, record);
        if (!inserted && foundation::text::characterCount(record.displayName) >
                             foundation::text::characterCount(stored->second.displayName)) {
            stored->second = std::move(record);
        }
    }
    std::vector<InstalledApplicationRecord> records;
    records.reserve(byIdentifier.size());
    for (auto& [identifier, record] : byIdentifier) {
        records.push_back(std::move(record));
    }
    const std::string locale = platform::Locale::current().identifier();
    std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
        return namesAscending(a.displayName, b.displayName, locale);
    });
    return records;
}

std::vector<InstalledApplicationRecord> InstalledApplicationIndex::search(
    std::string_view query, const std::vector<InstalledApplicationRecord>& records, std::size_t limit)
{
    const std::string needle = foundation::text::lowercased(foundation::text::trim(query));
    if (needle.empty()) {
        return {};
    }
    std::vector<std::pair<int, const InstalledApplicationRecord*>> matches;
    for (const auto& record : records) {
        const std::string name = foundation::text::lowercased(record.displayName);
        std::optional<int> rank;
        if (foundation::text::toNFC(name).starts_with(foundation::text::toNFC(needle))) {
            rank = 0;
        } else if (containsText(name, needle)) {
            rank = 1;
        } else if (containsText(foundation::text::lowercased(record.bundleIdentifier), needle)) {
            rank = 2;
        } else if (containsText(record.normalizedSearchText, needle)) {
            rank = 3;
        }
        if (rank) {
            matches.emplace_back(*rank, &record);
        }
    }
    const std::string locale = platform::Locale::current().identifier();
    std::stable_sort(matches.begin(), matches.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return namesAscending(a.second->displayName, b.second->displayName, locale);
    });
    std::vector<InstalledApplicationRecord> results;
    for (std::size_t i = 0; i < matches.size() && i < limit; ++i) {
        results.push_back(*matches[i].second);
    }
    return results;
}

}  // namespace quillora
