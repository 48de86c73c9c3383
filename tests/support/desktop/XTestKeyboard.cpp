#include "support/desktop/XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

namespace quillora::testing {

XTestKeyboard::XTestKeyboard()
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        throw std::runtime_error("XTestKeyboard: no X display");
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display_);
        throw std::runtime_error("XTestKeyboard: the X server has no XTEST extension");
    }
}

XTestKeyboard::~XTestKeyboard() { XCloseDisplay(display_); }

void XTestKeyboard::send(unsigned long keysym, bool down)
{
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) {
        throw std::runtime_error("XTestKeyboard: no key for keysym " + std::to_string(keysym));
    }
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XFlush(display_);
}

void XTestKeyboard::type(const std::string& text)
{
    for (const char character : text) {
        KeySym keysym = NoSymbol;
        if (character == '\n') {
            keysym = XK_Return;
        } else if (character == '\t') {
            keysym = XK_Tab;
        } else if (character >= 0x20 && character < 0x7F) {
            keysym = static_cast<KeySym>(character);  // Latin-1 keysyms are their characters
        } else {
            throw std::runtime_error("XTestKeyboard: cannot type this character");
        }
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        if (code == 0) {
            throw std::runtime_error("XTestKeyboard: no key for a character");
        }
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym &&
                             XkbKeycodeToKeysym(display_, code, 0, 1) == keysym;
        if (shifted) {
            send(XK_Shift_L, true);
        }
        send(keysym, true);
        send(keysym, false);
        if (shifted) {
            send(XK_Shift_L, false);
        }
    }
    XSync(display_, False);
}

void XTestKeyboard::press(const std::string& keysymName) { sendNamed(keysymName, true); }

void XTestKeyboard::release(const std::string& keysymName) { sendNamed(keysymName, false); }

void XTestKeyboard::sendNamed(const std::string& keysymName, bool down)
{
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    if (keysym == NoSymbol) {
        throw std::runtime_error("XTestKeyboard: unknown key " + keysymName);
    }
    send(keysym, down);
    XSync(display_, False);
}

}  // namespace quillora::testing
