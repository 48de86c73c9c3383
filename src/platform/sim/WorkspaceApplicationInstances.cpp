#include "platform/sim/WorkspaceApplicationInstances.h"

namespace quillora::platform {

std::vector<ApplicationInstance> WorkspaceApplicationInstances::runningInstances()
{
    std::vector<ApplicationInstance> instances;
    for (const RunningApplication& application : workspace_.runningApplications()) {
        instances.push_back({application.bundleIdentifier, application.processIdentifier, false});
    }
    return instances;
}

bool WorkspaceApplicationInstances::terminate(const ApplicationInstance& instance)
{
    return workspace_.terminate(instance.processIdentifier);
}

bool WorkspaceApplicationInstances::forceTerminate(const ApplicationInstance& instance)
{
    return workspace_.forceTerminate(instance.processIdentifier);
}

}  // namespace quillora::platform
