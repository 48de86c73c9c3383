#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::foundation {

// The environment variable that marks a process run by the test harness. Code that behaves
// differently under tests asks ProcessInfo::isRunningTests(), never the variable itself.
inline constexpr std::string_view testHarnessVariable = "QUILLORA_TEST_HARNESS";

// The process's environment variables and launch arguments (arguments()[0] is the program),
// and its monotonic uptime. Code reads ProcessInfo::current(); tests replace it for a scope
// with ProcessInfo::Override.
class ProcessInfo {
public:
    class Override;

    ProcessInfo(std::map<std::string, std::string> environment, std::vector<std::string> arguments);

    // The running process as launched (read once), or the innermost override.
    static const ProcessInfo& current();

    const std::map<std::string, std::string>& environment() const { return environment_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    std::optional<std::string> environmentValue(std::string_view name) const;
    bool hasArgument(std::string_view argument) const;

    // True under a test harness: the environment holds testHarnessVariable (any value; CTest
    // sets it for every test) or a launch argument contains ".xctest".
    bool isRunningTests() const;

    // The name of this machine on the network (gethostname); empty when the system gives none.
    static std::string hostName();

    // Seconds of monotonic uptime: the installed main executor's (virtual in tests), else
    // the system's monotonic clock.
    static double systemUptime();

private:
    std::map<std::string, std::string> environment_;
    std::vector<std::string> arguments_;
};

// The test-harness check on explicit values.
bool isRunningTests(const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments);

// Makes `info` the current ProcessInfo for its scope (tests). Scopes nest; end them in
// reverse order.
class ProcessInfo::Override {
public:
    explicit Override(ProcessInfo info);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    ProcessInfo info_;
    const ProcessInfo* previous_;
};

}  // namespace quillora::foundation
