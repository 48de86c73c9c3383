#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillora::testing {

DebugOutputCapture::DebugOutputCapture() : process_(foundation::ProcessInfo({}, {"quillora", "-quillora-debug"}))
{
    ::testing::internal::CaptureStdout();
}

DebugOutputCapture::~DebugOutputCapture()
{
    if (capturing_) {
        (void)::testing::internal::GetCapturedStdout();
    }
}

std::vector<std::string> DebugOutputCapture::takeLines()
{
    if (!capturing_) {
        return {};
    }
    capturing_ = false;
    std::istringstream output(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace quillora::testing
