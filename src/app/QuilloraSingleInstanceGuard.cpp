#include "app/QuilloraSingleInstanceGuard.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/SuggestionDebugLogger.h"

namespace quillora::QuilloraSingleInstanceGuard {

namespace {

std::vector<platform::ApplicationInstance> duplicates(platform::ApplicationInstances& instances,
                                                      const std::string& bundleIdentifier,
                                                      std::int32_t processIdentifier)
{
    std::vector<platform::ApplicationInstance> found;
    for (platform::ApplicationInstance& instance : instances.runningInstances()) {
        if (instance.bundleIdentifier == bundleIdentifier && instance.processIdentifier != processIdentifier) {
            found.push_back(std::move(instance));
        }
    }
    return found;
}

void debugLine(const Environment& environment, const std::string& line)
{
    if (!SuggestionDebugLogger::isDebugOutputEnabled()) {
        return;
    }
    if (environment.output) {
        environment.output(line);
    } else {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace

void enforce(const std::optional<std::string>& bundleIdentifier, std::int32_t processIdentifier, bool isRunningTests,
             const Environment& environment)
{
    if (isRunningTests || !bundleIdentifier || bundleIdentifier->empty()) {
        return;
    }
    const std::vector<platform::ApplicationInstance> first =
        duplicates(environment.instances, *bundleIdentifier, processIdentifier);
    if (first.empty()) {
        return;
    }
    for (const platform::ApplicationInstance& duplicate : first) {
        debugLine(environment, "[QuilloraSingleInstanceGuard] Terminating duplicate Quillora process " +
                                   std::to_string(duplicate.processIdentifier) + ".");
        (void)environment.instances.terminate(duplicate);
    }
    if (environment.sleep) {
        environment.sleep(gracePeriod);
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(gracePeriod));
    }
    for (const platform::ApplicationInstance& duplicate :
         duplicates(environment.instances, *bundleIdentifier, processIdentifier)) {
        if (duplicate.isTerminated) {
            continue;
        }
        debugLine(environment, "[QuilloraSingleInstanceGuard] Force-terminating stubborn duplicate " +
                                   std::to_string(duplicate.processIdentifier) + ".");
        (void)environment.instances.forceTerminate(duplicate);
    }
}

}  // namespace quillora::QuilloraSingleInstanceGuard
