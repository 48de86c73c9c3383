#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/InMemoryLocalKeyDownMonitors.h"
#include "settings/controls/KeyRecorderView.h"

namespace quillora {
namespace {

using platform::KeyEventDisposition;
using platform::LocalKeyDown;

struct Recorded {
    uint16_t keyCode = 0;
    ModifierFlags modifiers = 0;
    std::string label;

    bool operator==(const Recorded&) const = default;
};

class KeyRecorderViewTest : public ::testing::Test {
protected:
    KeyRecorderView makeRecorder(bool withCancel = true)
    {
        KeyRecorderView::OnCancelled onCancelled;
        if (withCancel) {
            onCancelled = [this] {
                monitorsAtCallback.push_back(monitors.monitorCount());
                ++cancellations;
            };
        }
        return KeyRecorderView(
            monitors,
            [this](uint16_t keyCode, ModifierFlags modifiers, const std::string& label) {
                monitorsAtCallback.push_back(monitors.monitorCount());
                recorded.push_back({keyCode, modifiers, label});
            },
            onCancelled);
    }

    platform::InMemoryLocalKeyDownMonitors monitors;
    std::vector<Recorded> recorded;
    std::vector<size_t> monitorsAtCallback;
    int cancellations = 0;
};

TEST_F(KeyRecorderViewTest, RecordsTheFirstKeyWithItsShortcutModifiersAndLabel)
{
    struct Case {
        LocalKeyDown keyDown;
        Recorded expected;
    };
    const std::vector<Case> cases{
        {{48, 0x80000, "\t"}, {48, 0x80000, "Alt+Tab"}},
        {{48, 0, "\t"}, {48, 0, "Tab"}},
        {{40, 0x140000, "k"}, {40, 0x140000, "Super+Ctrl+K"}},
        {{96, 0x800000, std::nullopt}, {96, 0, "F5"}},
        {{96, 0x100000 | 0x800000, std::nullopt}, {96, 0x100000, "Ctrl+F5"}},
        {{49, 0, " "}, {49, 0, "Space"}},
        {{105, 0, std::nullopt}, {105, 0, "Key 105"}},
        // Caps Lock and the keypad bit are dropped from the flags and the label.
        {{0, 0x10000 | 0x20000, "A"}, {0, 0x20000, "Shift+A"}},
        {{82, 0x200000, "0"}, {82, 0, "0"}},
    };
    for (const Case& c : cases) {
        recorded.clear();
        monitorsAtCallback.clear();
        KeyRecorderView recorder = makeRecorder();
        recorder.startMonitoring();
        EXPECT_EQ(monitors.deliver(c.keyDown), KeyEventDisposition::swallow) << c.expected.label;
        EXPECT_EQ(recorded, std::vector<Recorded>{c.expected});
        EXPECT_EQ(monitorsAtCallback, std::vector<size_t>{0}) << "the monitor is removed before the callback";
        EXPECT_FALSE(recorder.isMonitoring());
        // Nothing more is recorded once a key was.
        EXPECT_EQ(monitors.deliver(c.keyDown), KeyEventDisposition::pass);
        EXPECT_EQ(recorded.size(), 1U);
    }
}

TEST_F(KeyRecorderViewTest, EscapeAloneCancelsAndIsSwallowedWithOrWithoutACancelCallback)
{
    {
        KeyRecorderView recorder = makeRecorder();
        recorder.startMonitoring();
        EXPECT_EQ(monitors.deliver({53, 0x10000, "\x1b"}), KeyEventDisposition::swallow);
        EXPECT_EQ(cancellations, 1);
        EXPECT_EQ(monitorsAtCallback, std::vector<size_t>{0});
    }
    KeyRecorderView recorder = makeRecorder(false);
    recorder.startMonitoring();
    EXPECT_EQ(monitors.deliver({53, 0, "\x1b"}), KeyEventDisposition::swallow);
    EXPECT_FALSE(recorder.isMonitoring());
    EXPECT_TRUE(recorded.empty());
}

TEST_F(KeyRecorderViewTest, NavigationAndEditingKeysPassAndKeepTheRecorderListening)
{
    KeyRecorderView recorder = makeRecorder();
    recorder.startMonitoring();
    const std::vector<LocalKeyDown> passing{
        {53, 0x20000, "\x1b"},         {36, 0, "\r"},
        {76, 0x200000, "\x03"},        {51, 0, "\x7f"},
        {117, 0x800000, std::nullopt}, {123, 0x800000, std::nullopt},
        {124, 0, std::nullopt},        {125, 0, std::nullopt},
        {126, 0x100000, std::nullopt},
    };
    for (const LocalKeyDown& keyDown : passing) {
        EXPECT_EQ(monitors.deliver(keyDown), KeyEventDisposition::pass) << keyDown.keyCode;
    }
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(cancellations, 0);
    EXPECT_TRUE(recorder.isMonitoring());
}

TEST_F(KeyRecorderViewTest, InstallsOneMonitorAtMostAndRemovesItWhenStoppedOrDestroyed)
{
    {
        KeyRecorderView recorder = makeRecorder();
        recorder.startMonitoring();
        recorder.startMonitoring();
        EXPECT_EQ(monitors.installCount(), 1U);
        recorder.stopMonitoring();
        EXPECT_EQ(monitors.monitorCount(), 0U);
        recorder.startMonitoring();
        EXPECT_EQ(monitors.monitorCount(), 1U);
    }
    EXPECT_EQ(monitors.monitorCount(), 0U);
    EXPECT_TRUE(recorded.empty()) << "leaving the screen reports nothing";

    monitors.setInstallFails(true);
    KeyRecorderView recorder = makeRecorder();
    recorder.startMonitoring();
    EXPECT_FALSE(recorder.isMonitoring());
    EXPECT_EQ(monitors.deliver({48, 0, "\t"}), KeyEventDisposition::pass);
}

TEST_F(KeyRecorderViewTest, ACallbackMayDestroyTheRecorder)
{
    std::optional<KeyRecorderView> recorder;
    recorder.emplace(monitors, [&](uint16_t, ModifierFlags, const std::string& label) {
        recorded.push_back({0, 0, label});
        recorder.reset();
    });
    recorder->startMonitoring();
    EXPECT_EQ(monitors.deliver({48, 0, "\t"}), KeyEventDisposition::swallow);
    EXPECT_FALSE(recorder.has_value());
    EXPECT_EQ(recorded.size(), 1U);
}

}  // namespace
}  // namespace quillora
