#include "foundation/ProcessInfo.h"

#include "foundation/MainExecutor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace quillora::foundation {

namespace {

std::atomic<const ProcessInfo*> overrideInfo{nullptr};

std::map<std::string, std::string> readEnvironment()
{
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
        }
    }
    return environment;
}

std::vector<std::string> readArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        arguments.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return arguments;
}

}  // namespace

ProcessInfo::ProcessInfo(std::map<std::string, std::string> environment, std::vector<std::string> arguments)
    : environment_(std::move(environment)), arguments_(std::move(arguments))
{
}

const ProcessInfo& ProcessInfo::current()
{
    if (const ProcessInfo* info = overrideInfo.load(std::memory_order_acquire)) {
        return *info;
    }
    static const ProcessInfo launched(readEnvironment(), readArguments());
    return launched;
}

std::optional<std::string> ProcessInfo::environmentValue(std::string_view name) const
{
    const auto found = environment_.find(std::string(name));
    if (found == environment_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool ProcessInfo::hasArgument(std::string_view argument) const
{
    return std::ranges::find(arguments_, argument) != arguments_.end();
}

bool ProcessInfo::isRunningTests() const { return foundation::isRunningTests(environment_, arguments_); }

std::string ProcessInfo::hostName()
{
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return std::string(name.data());
}

double ProcessInfo::systemUptime()
{
    if (const MainExecutor* executor = MainExecutor::installed()) {
        return executor->uptime();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool isRunningTests(const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments)
{
    if (environment.contains(std::string(testHarnessVariable))) {
        return true;
    }
    for (const std::string& argument : arguments) {
        if (argument.find(".xctest") != std::string::npos) {
            return true;
        }
    }
    return false;
}

ProcessInfo::Override::Override(ProcessInfo info)
    : info_(std::move(info)), previous_(overrideInfo.exchange(&info_, std::memory_order_acq_rel))
{
}

ProcessInfo::Override::~Override() { overrideInfo.store(previous_, std::memory_order_release); }

}  // namespace quillora::foundation
