#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ApplicationRegistry.h"

namespace quillora::platform {

// Installed applications that the test sets, counting the scans. Starts with the simulated
// desktop's applications.
class ScriptedApplicationRegistry final : public ApplicationRegistry {
public:
    ScriptedApplicationRegistry() : applications_(standardApplications()) {}
    explicit ScriptedApplicationRegistry(std::vector<InstalledApplication> applications)
        : applications_(std::move(applications))
    {
    }

    // The simulated desktop's applications, in entry-name order: Calendar, Google Chrome,
    // Mail, Notes, Safari, TextEdit and WeChat, with their macOS identifiers.
    static std::vector<InstalledApplication> standardApplications();

    std::vector<std::string> searchRoots() override { return {"/Applications"}; }
    std::vector<InstalledApplication> installedApplications() override;
    std::optional<InstalledApplication> application(std::string_view bundleIdentifier) override;

    void setApplications(std::vector<InstalledApplication> applications) { applications_ = std::move(applications); }
    // The number of calls of installedApplications().
    std::size_t scanCount() const { return scanCount_; }

private:
    std::vector<InstalledApplication> applications_;
    std::size_t scanCount_ = 0;
};

}  // namespace quillora::platform
