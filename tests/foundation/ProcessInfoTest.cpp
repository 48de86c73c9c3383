#include "foundation/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace quillora::foundation {
namespace {

TEST(ProcessInfoTest, TestHarnessCheck)
{
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{}, {"/usr/bin/quillora"}, false},
        {{{"QUILLORA_TEST_HARNESS", ""}}, {"/usr/bin/quillora"}, true},
        {{{"QUILLORA_TEST_HARNESS", "1"}}, {}, true},
        {{}, {"/usr/bin/xctest", "/build/QuilloraTests.xctest/Contents/MacOS/QuilloraTests"}, true},
        {{}, {"/usr/bin/quillora", "-quillora-debug"}, false},
        {{{"QUILLORA_TEST", "x"}}, {"xctest"}, false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(isRunningTests(testCase.environment, testCase.arguments), testCase.expected);
        EXPECT_EQ(ProcessInfo(testCase.environment, testCase.arguments).isRunningTests(), testCase.expected);
    }
}

TEST(ProcessInfoTest, RealProcessUnderCTestIsRecognisedAsATest)
{
    if (std::getenv("QUILLORA_TEST_HARNESS") == nullptr) {
        GTEST_SKIP() << "run through CTest, which sets the test-harness variable";
    }
    EXPECT_TRUE(ProcessInfo::current().isRunningTests());
    EXPECT_TRUE(ProcessInfo::current().environmentValue("QUILLORA_TEST_HARNESS").has_value());
}

TEST(ProcessInfoTest, RealProcessArgumentsStartWithTheProgram)
{
    const std::vector<std::string>& arguments = ProcessInfo::current().arguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments[0], program_invocation_name);  // glibc's copy of argv[0]
}

TEST(ProcessInfoTest, OverridesNestAndRestore)
{
    const ProcessInfo* real = &ProcessInfo::current();
    {
        ProcessInfo::Override outer(ProcessInfo({{"NO_COLOR", "1"}}, {"app", "-quillora-debug"}));
        EXPECT_EQ(ProcessInfo::current().environmentValue("NO_COLOR"), "1");
        EXPECT_TRUE(ProcessInfo::current().hasArgument("-quillora-debug"));
        EXPECT_FALSE(ProcessInfo::current().hasArgument("-quillora"));
        EXPECT_FALSE(ProcessInfo::current().isRunningTests());
        {
            ProcessInfo::Override inner(ProcessInfo({}, {"app"}));
            EXPECT_FALSE(ProcessInfo::current().environmentValue("NO_COLOR").has_value());
        }
        EXPECT_TRUE(ProcessInfo::current().hasArgument("-quillora-debug"));
    }
    EXPECT_EQ(&ProcessInfo::current(), real);
}

}  // namespace
}  // namespace quillora::foundation
