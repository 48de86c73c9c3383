#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ApplicationInstances.h"

namespace quillora::platform {

// The running copies of applications as a registry of lock files: each copy, when it starts,
// creates `<pid>.lock` (mode 0600) in a folder named after its bundle identifier and holds a
// write lock on it for its life. The registry lives in `$XDG_RUNTIME_DIR/quillora-instances`,
// else in `quillora-instances-<uid>` of the temporary folder; it is created private (0700) and
// refused when another user owns it, so only the user's own copies are ever listed.
//
// A lock only a live copy holds is its identity: listing removes a file whose lock is free
// (its copy is gone) and skips one whose lock holder is not the process its name gives. Ending
// a copy opens a pidfd first, checks the lock holder again and signals through the pidfd, so a
// process identifier reused meanwhile is never signalled. A copy that has exited is listed no
// more: its lock is free.
//
// Contract: main thread only.
class InstanceRegistry final : public ApplicationInstances {
public:
    InstanceRegistry();
    ~InstanceRegistry() override;
    InstanceRegistry(const InstanceRegistry&) = delete;
    InstanceRegistry& operator=(const InstanceRegistry&) = delete;

    // Registers this process as a running copy of `bundleIdentifier` until this object goes;
    // throws std::runtime_error when the registry cannot be used. Call once, at start-up.
    void registerRunningCopy(const std::string& bundleIdentifier);

    std::vector<ApplicationInstance> runningInstances() override;
    bool terminate(const ApplicationInstance& instance) override;
    bool forceTerminate(const ApplicationInstance& instance) override;

    // The registry's folder, created when missing; throws std::runtime_error when it is not
    // the user's own private folder.
    static std::filesystem::path registryFolder();

private:
    bool signal(const ApplicationInstance& instance, int signalNumber);

    int registrationFd_ = -1;
    std::filesystem::path registrationPath_;
};

}  // namespace quillora::platform
