#include "foundation/DebugLog.h"

#include "foundation/ProcessInfo.h"

#include <iostream>

namespace quillora::foundation {

bool isDebugLogEnabled()
{
    const ProcessInfo& process = ProcessInfo::current();
    return process.hasArgument("-quillora-debug") && !process.isRunningTests();
}

void writeDebugLine(std::string_view line)
{
    if (!isDebugLogEnabled()) {
        return;
    }
    std::string text(line);
    text += '\n';
    std::cout << text << std::flush;
}

std::string describeError(const std::exception_ptr& error)
{
    if (!error) {
        return "no error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "an unknown error";
    }
}

}  // namespace quillora::foundation
