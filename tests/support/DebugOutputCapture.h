#pragma once

#include "foundation/ProcessInfo.h"

#include <string>
#include <vector>

namespace quillora::testing {

// For its scope the process looks launched with "-quillora-debug" outside the test harness,
// so debug lines are written; they are collected from standard output instead of shown.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // Ends the capture and returns the lines written since it began.
    std::vector<std::string> takeLines();

private:
    foundation::ProcessInfo::Override process_;
    bool capturing_ = true;
};

}  // namespace quillora::testing
