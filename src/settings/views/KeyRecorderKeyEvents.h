#pragma once

#include <QtCore/qnamespace.h>
#include <cstdint>
#include <optional>

#include "platform/LocalKeyDownMonitors.h"

class QKeyEvent;

namespace quillora {

// The key-down the key recorder sees for a Qt key press, through the same key table that the
// X11 key taps use, so that a recorded chord is the one the accept tap later reports for the
// same keys: the X key code from the native scan code, its keysym from the native virtual key,
// and the modifiers from Qt's (Control, Meta, Alt and Shift give the X state's bits). A press
// without a native scan code (synthetic events) takes its keysym from the Qt key. None for a
// press the recorder must let through untouched: a modifier key alone, or a key the table has
// no code for.
std::optional<platform::LocalKeyDown> recorderKeyDown(const QKeyEvent& event);

// The keysym of a Qt key: letters, digits, punctuation, Tab and Backtab, Space, Return, Enter,
// Backspace, Delete, Escape, the arrows, Home, End, Page Up, Page Down, F1 to F20 and the keypad
// (a digit or operator with the keypad modifier). None for any other key.
std::optional<std::uint32_t> keysymForQtKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace quillora
