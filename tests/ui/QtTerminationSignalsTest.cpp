#include "app/views/QtTerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <vector>

#include "ui/QtWidgetsApplicationForTests.h"

namespace quillora {
namespace {

class QtTerminationSignalsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }
};

TEST_F(QtTerminationSignalsTest, EachSignalReachesTheMainThreadThroughTheEventLoopOnly)
{
    std::vector<int> received;
    QtTerminationSignals watch([&](int signalNumber) { received.push_back(signalNumber); });
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGTERM}) {
        ASSERT_EQ(std::raise(signalNumber), 0);
    }
    // The handler only wrote into the pipe; nothing ran yet.
    EXPECT_TRUE(received.empty());
    testing::settleQtEvents();
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM}));
}

TEST_F(QtTerminationSignalsTest, TheHandlersBeforeComeBackAndOnlyOneMayExist)
{
    struct sigaction before {};
    ::sigaction(SIGHUP, nullptr, &before);
    {
        QtTerminationSignals first([](int) {});
        EXPECT_THROW(QtTerminationSignals([](int) {}), std::logic_error);
        struct sigaction during {};
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // A new one can be made once the first is gone.
    std::vector<int> received;
    QtTerminationSignals second([&](int signalNumber) { received.push_back(signalNumber); });
    std::raise(SIGINT);
    testing::settleQtEvents();
    EXPECT_EQ(received, std::vector<int>{SIGINT});
}

}  // namespace
}  // namespace quillora
