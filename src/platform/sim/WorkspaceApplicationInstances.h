#pragma once

#include "platform/ApplicationInstances.h"
#include "platform/Workspace.h"

namespace quillora::platform {

// The running applications of a workspace (the simulated one in tests and the simulated
// desktop) as application copies. The workspace must outlive it.
class WorkspaceApplicationInstances final : public ApplicationInstances {
public:
    explicit WorkspaceApplicationInstances(Workspace& workspace) : workspace_(workspace) {}

    std::vector<ApplicationInstance> runningInstances() override;
    bool terminate(const ApplicationInstance& instance) override;
    bool forceTerminate(const ApplicationInstance& instance) override;

private:
    Workspace& workspace_;
};

}  // namespace quillora::platform
