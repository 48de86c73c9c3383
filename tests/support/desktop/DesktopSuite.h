#pragma once

#include <string>

namespace quillora::testing {

// The options of with-test-desktop.sh for the desktop a suite of tests/linux_desktop runs in.
// CTest starts one desktop per suite and runs that suite's cases in it, so cases that need
// another arrangement (monitors, a window manager) form a suite of their own:
//
//     QUILLORA_DESKTOP_SUITE(ScreensLeftOfPrimary, "--no-a11y --monitors 1920x1080+0+0,...");
//
// A suite that registers nothing runs in the default desktop. "--timeout SECONDS" is not the
// desktop's but CTest's, for a suite that runs longer than the usual 300 s.
bool registerDesktopSuite(const std::string& suite, const std::string& options);

#define QUILLORA_DESKTOP_SUITE(suite, options)                                                                         \
    [[maybe_unused]] static const bool suite##DesktopRegistered =                                                      \
        ::quillora::testing::registerDesktopSuite(#suite, options)

}  // namespace quillora::testing
