#pragma once

#include <string>

struct _XDisplay;

namespace quillora::testing {

// The user's keyboard on the test desktop: key events sent through XTest on a connection of
// its own, as the X server delivers a real keyboard's to the focused window. US key codes;
// Shift is held for the characters that need it.
class XTestKeyboard {
public:
    // Throws std::runtime_error without a display or without the XTEST extension.
    XTestKeyboard();
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    // Types printable ASCII, "\n" as Return and "\t" as Tab; throws for other characters.
    void type(const std::string& text);
    // Holds and releases a key named by its X keysym name ("Tab", "Escape", "Shift_L").
    void press(const std::string& keysymName);
    void release(const std::string& keysymName);

private:
    void send(unsigned long keysym, bool down);
    void sendNamed(const std::string& keysymName, bool down);

    _XDisplay* display_ = nullptr;
};

}  // namespace quillora::testing
