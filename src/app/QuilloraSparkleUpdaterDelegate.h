#pragma once

#include <functional>
#include <string_view>

#include "platform/SoftwareUpdater.h"

namespace quillora {

// The updater's delegate: writes one diagnostic line before the updater relaunches the
// program into an installed update.
class QuilloraSparkleUpdaterDelegate final : public platform::SoftwareUpdaterDelegate {
public:
    // Receives each line without its line break.
    using Output = std::function<void(std::string_view line)>;

    explicit QuilloraSparkleUpdaterDelegate(Output output) : output_(std::move(output)) {}

    // Writes "[QuilloraSparkleUpdaterDelegate] Preparing for the relaunch after the update." with
    // "-quillora-debug" and not under the test harness.
    void updaterWillRelaunchApplication() override;

private:
    Output output_;
};

}  // namespace quillora
