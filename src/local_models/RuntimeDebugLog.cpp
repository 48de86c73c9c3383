#include "local_models/RuntimeDebugLog.h"

#include "foundation/ProcessInfo.h"

#include <iostream>

namespace quillora {

void writeRuntimeDebugLine(std::string_view line)
{
    const foundation::ProcessInfo& process = foundation::ProcessInfo::current();
    if (process.hasArgument("-quillora-debug") && !process.isRunningTests()) {
        std::cout << line << std::endl;
    }
}

}  // namespace quillora
