#pragma once

// The test-harness check: true when the environment holds "XCTestConfigurationFilePath" (any
// value) or a launch argument contains ".xctest". Components that behave differently under
// the test harness (debug output, model loading, persistence) pass the running process's
// environment and arguments, usually through foundation::ProcessInfo::current().
#include "foundation/ProcessInfo.h"

namespace quillora {

using foundation::isRunningTests;

}  // namespace quillora
