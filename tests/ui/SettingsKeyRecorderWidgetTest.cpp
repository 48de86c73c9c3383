#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/views/KeyRecorderKeyEvents.h"
#include "settings/views/KeyRecorderWidget.h"
#include "ui/QtWidgetsApplicationForTests.h"

namespace quillora::testing {
namespace {

// A field that counts the key presses it receives.
class CountingField final : public QLineEdit {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

struct Recorded {
    uint16_t keyCode = 0;
    ModifierFlags modifiers = 0;
    std::string label;

    bool operator==(const Recorded&) const = default;
};

// A key press as the window system reports it; a scan code of 0 is a synthetic event's.
struct Press {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0;
    quint32 keysym = 0;
    QString text;
};

Press keyPress(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0, quint32 keysym = 0,
               const QString& text = {})
{
    return {key, modifiers, scanCode, keysym, text};
}

class KeyRecorderWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtWidgetsApplication();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        field = new CountingField;
        layout->addWidget(field);
        recorder = new KeyRecorderWidget(
            [this](uint16_t keyCode, ModifierFlags modifiers, const std::string& label) {
                recorded.push_back({keyCode, modifiers, label});
            },
            [this] { ++cancellations; });
        layout->addWidget(recorder);
        window->show();
        field->setFocus();
        settleQtEvents();
    }

    // Sends the press to the focused field, as the window system would.
    void press(const Press& press)
    {
        QKeyEvent event(QEvent::KeyPress, press.key, press.modifiers, press.scanCode, press.keysym, 0, press.text);
        QApplication::sendEvent(field, &event);
    }

    std::unique_ptr<QWidget> window;
    CountingField* field = nullptr;
    KeyRecorderWidget* recorder = nullptr;
    std::vector<Recorded> recorded;
    int cancellations = 0;
};

TEST(RecorderKeyDown, GivesTheChordTheKeyTapsReportForTheSameKeys)
{
    // Key events made without the application make Qt a keyboard device it never frees.
    ensureQtWidgetsApplication();
    struct Case {
        std::string name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        quint32 keysym;
        std::optional<uint16_t> keyCode;
        ModifierFlags flags;
    };
    const Qt::KeyboardModifiers none;
    const std::vector<Case> cases{
        {"Ctrl+Super+K", Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier, 45, 0x6b, 40, 0x140000},
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, 45, 0x6b, 40, 0x100000},
        {"Super+K", Qt::Key_K, Qt::MetaModifier, 45, 0x6b, 40, 0x40000},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, 23, 0xff09, 48, 0x80000},
        {"Backtab without scan code", Qt::Key_Backtab, Qt::ShiftModifier, 0, 0, 48, 0x20000},
        {"F13", Qt::Key_F13, none, 191, 0xffca, 105, 0},
        {"keypad 5 without scan code", Qt::Key_5, Qt::KeypadModifier, 0, 0, 87, 0x200000},
        {"F20 without scan code", Qt::Key_F20, none, 0, 0, 90, 0},
        {"Page Down without scan code", Qt::Key_PageDown, none, 0, 0, 121, 0},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, 50, 0xffe1, std::nullopt, 0},
        {"Super alone", Qt::Key_Super_L, none, 133, 0xffeb, std::nullopt, 0},
        {"AltGr alone", Qt::Key_AltGr, none, 108, 0xfe03, std::nullopt, 0},
        {"volume without table entry", Qt::Key_VolumeUp, none, 0, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, c.keysym, 0);
        const auto keyDown = recorderKeyDown(event);
        ASSERT_EQ(keyDown.has_value(), c.keyCode.has_value()) << c.name;
        if (keyDown) {
            EXPECT_EQ(keyDown->keyCode, *c.keyCode) << c.name;
            EXPECT_EQ(keyDown->modifierFlags & 0xFF0000, c.flags) << c.name;
        }
    }
}

TEST_F(KeyRecorderWidgetTest, RecordsChordsWithTheirLabelsAndSwallowsThem)
{
    struct Case {
        Press event;
        Recorded expected;
    };
    std::vector<Case> cases;
    cases.push_back(
        {keyPress(Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier, 45, 0x6b), {40, 0x140000, "Super+Ctrl+K"}});
    cases.push_back({keyPress(Qt::Key_K, Qt::ControlModifier, 45, 0x6b), {40, 0x100000, "Ctrl+K"}});
    cases.push_back({keyPress(Qt::Key_K, Qt::MetaModifier, 45, 0x6b), {40, 0x40000, "Super+K"}});
    cases.push_back({keyPress(Qt::Key_Tab, Qt::AltModifier, 23, 0xff09), {48, 0x80000, "Alt+Tab"}});
    cases.push_back({keyPress(Qt::Key_Backtab, Qt::ShiftModifier), {48, 0x20000, "Shift+Tab"}});
    cases.push_back({keyPress(Qt::Key_Tab, {}, 23, 0xff09), {48, 0, "Tab"}});
    cases.push_back({keyPress(Qt::Key_F13, {}, 191, 0xffca), {105, 0, "Key 105"}});
    for (const Case& c : cases) {
        recorded.clear();
        recorder->hide();
        recorder->show();
        ASSERT_TRUE(recorder->isListening());
        press(c.event);
        EXPECT_EQ(recorded, std::vector<Recorded>{c.expected}) << c.expected.label;
        EXPECT_FALSE(recorder->isListening());
    }
    EXPECT_TRUE(field->keys.empty()) << "a recorded key never reaches the field";
    EXPECT_TRUE(field->hasFocus()) << "Tab and Shift-Tab moved no focus";
}

TEST_F(KeyRecorderWidgetTest, EscapeCancelsUnseenWhileEditingKeysAndModifiersReachTheField)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                          Qt::Key_Down, Qt::Key_Shift, Qt::Key_VolumeUp}) {
        press(keyPress(key, key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier));
    }
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(field->keys.size(), 9U);
    EXPECT_TRUE(recorder->isListening());

    press(keyPress(Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b));
    EXPECT_EQ(cancellations, 1);
    EXPECT_FALSE(recorder->isListening());
    EXPECT_EQ(field->keys.size(), 9U) << "the field never sees the Escape";
}

TEST_F(KeyRecorderWidgetTest, ListensOnlyWhileShown)
{
    recorder->hide();
    EXPECT_FALSE(recorder->isListening());
    press(keyPress(Qt::Key_A, Qt::NoModifier, 38, 0x61, "a"));
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(field->text(), "a");

    recorder->show();
    EXPECT_TRUE(recorder->isListening());
    delete recorder;
    press(keyPress(Qt::Key_B, Qt::NoModifier, 56, 0x62, "b"));
    EXPECT_EQ(field->text(), "ab") << "a destroyed recorder removed its filter";
}

}  // namespace
}  // namespace quillora::testing
