#include "platform/HardwareInfo.h"

#include "platform/linux/LinuxHardwareInfo.h"
#include "platform/sim/ScriptedHardwareInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quillora::platform {
namespace {

TEST(HardwareInfoTest, ReadsThisMachine)
{
    const LinuxHardwareInfo hardware;
    EXPECT_GE(hardware.physicalMemory(), 64ull << 20);
    EXPECT_GE(hardware.activeProcessorCount(), 1);
    EXPECT_LE(hardware.activeProcessorCount(), std::max<unsigned>(std::thread::hardware_concurrency(), 1u));
#if defined(__x86_64__)
    EXPECT_EQ(hardware.chipFamily(), ChipFamily::intel);
#elif defined(__aarch64__)
    EXPECT_EQ(hardware.chipFamily(), ChipFamily::appleSilicon);
#endif
}

TEST(HardwareInfoTest, ScriptedFactsReplaceTheMachine)
{
    ScriptedHardwareInfo hardware({8ull << 30, 4, ChipFamily::intel});
    HardwareInfo::Install install(hardware);
    EXPECT_EQ(HardwareInfo::shared().physicalMemory(), 8ull << 30);
    EXPECT_EQ(HardwareInfo::shared().activeProcessorCount(), 4);
    EXPECT_EQ(HardwareInfo::shared().chipFamily(), ChipFamily::intel);
}

}  // namespace
}  // namespace quillora::platform
