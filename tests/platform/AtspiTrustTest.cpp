#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "platform/linux/atspi/AtspiTrust.h"
#include "support/linux/SessionBusConnection.h"

namespace quillora::platform {
namespace {

// The accessibility bus's status service of the test's own on the private session bus: its
// IsEnabled answers as told, or not at all, as a launcher too busy to answer in time. It answers
// from the connection's own worker thread, so that the calls of the test's thread reach it.
class StandInAccessibilityBus {
public:
    enum class Answer { enabled, disabled, silent };

    explicit StandInAccessibilityBus(Answer answer) : answer_(answer)
    {
        connection_ = testing::newSessionBusConnection();
        if (connection_ == nullptr) {
            return;
        }
        g_dbus_connection_add_filter(connection_, &StandInAccessibilityBus::filter, this, nullptr);
        serving_ = testing::ownBusName(connection_, "org.a11y.Bus");
    }
    ~StandInAccessibilityBus()
    {
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }
    StandInAccessibilityBus(const StandInAccessibilityBus&) = delete;
    StandInAccessibilityBus& operator=(const StandInAccessibilityBus&) = delete;

    bool isServing() const { return serving_; }
    void answer(Answer answer) { answer_ = answer; }

private:
    static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer self)
    {
        const char* member = g_dbus_message_get_member(message);
        const char* path = g_dbus_message_get_path(message);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            member == nullptr || path == nullptr || std::string_view(member) != "Get" ||
            std::string_view(path) != "/org/a11y/bus") {
            return message;
        }
        const Answer answer = static_cast<StandInAccessibilityBus*>(self)->answer_;
        if (answer != Answer::silent) {
            GDBusMessage* reply = g_dbus_message_new_method_reply(message);
            g_dbus_message_set_body(reply, g_variant_new("(v)", g_variant_new_boolean(answer == Answer::enabled)));
            g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
            g_object_unref(reply);
        }
        g_object_unref(message);
        return nullptr;
    }

    std::atomic<Answer> answer_;
    GDBusConnection* connection_ = nullptr;
    bool serving_ = false;
};

// Runs only on the private bus of tests/support/with-test-session-bus.sh.
class AtspiTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("QUILLORA_TEST_SESSION_BUS") == nullptr) {
            GTEST_SKIP() << "needs the private session bus of with-test-session-bus.sh";
        }
    }
};

TEST_F(AtspiTrustTest, ABusTooBusyToAnswerLeavesTheLastAnswerStanding)
{
    using Answer = StandInAccessibilityBus::Answer;
    StandInAccessibilityBus bus(Answer::enabled);
    ASSERT_TRUE(bus.isServing());
    AtspiTrust trust;
    int changes = 0;
    const auto subscription = trust.subscribe([&] { ++changes; });
    EXPECT_TRUE(trust.check(false));

    // Taken for "off", a late answer would stop the reading of every field for a moment.
    bus.answer(Answer::silent);
    EXPECT_TRUE(trust.check(false));
    EXPECT_TRUE(trust.lastKnown());
    EXPECT_EQ(changes, 0);

    bus.answer(Answer::disabled);
    EXPECT_FALSE(trust.check(false));
    EXPECT_EQ(changes, 1);
    bus.answer(Answer::silent);
    EXPECT_FALSE(trust.check(false));
    EXPECT_EQ(changes, 1);
}

TEST_F(AtspiTrustTest, WithoutAnAccessibilityBusNothingIsTrusted)
{
    AtspiTrust trust;
    EXPECT_FALSE(trust.lastKnown());
    EXPECT_FALSE(trust.check(false));
}

}  // namespace
}  // namespace quillora::platform
