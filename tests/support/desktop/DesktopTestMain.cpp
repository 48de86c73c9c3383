// The main function of the tests that run in the throwaway desktop.
//     test_linux_desktop --list-desktop-suites   prints "SUITE<tab>OPTIONS" for CTest
//     test_linux_desktop [gtest options]        runs the tests; outside a desktop that
//                                               with-test-desktop.sh started, they skip
#include "support/MissingComponent.h"
#include "support/desktop/DesktopSuite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace quillora::testing {

namespace {

std::map<std::string, std::string>& registeredSuites()
{
    static std::map<std::string, std::string> suites;
    return suites;
}

// Never the user's own display or session bus.
class OnlyInsideTheTestDesktop : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("QUILLORA_TEST_DESKTOP") == nullptr) {
            QUILLORA_MISSING_COMPONENT("runs only inside tests/support/with-test-desktop.sh");
        }
    }
};

}  // namespace

bool registerDesktopSuite(const std::string& suite, const std::string& options)
{
    registeredSuites()[suite] = options;
    return true;
}

}  // namespace quillora::testing

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--list-desktop-suites") {
        const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
        for (int index = 0; index < tests.total_test_suite_count(); ++index) {
            const std::string name = tests.GetTestSuite(index)->name();
            // A parameterized suite registers under its own name, without the instance prefix.
            const std::string base = name.substr(name.find('/') + 1);
            const auto found = quillora::testing::registeredSuites().find(base);
            std::cout << name << '\t'
                      << (found != quillora::testing::registeredSuites().end() ? found->second : std::string()) << '\n';
        }
        return 0;
    }
    ::testing::AddGlobalTestEnvironment(new quillora::testing::OnlyInsideTheTestDesktop);
    return RUN_ALL_TESTS();
}
