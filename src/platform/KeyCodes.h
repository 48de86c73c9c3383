#pragma once

#include <cstdint>

namespace quillora {

// Virtual key codes of the original desktop platform (the position of a key on a US ANSI
// keyboard, whatever the layout types with it), which the Linux input layer translates to at
// its edge. Only the keys with a fixed meaning are named here.
namespace keyCode {
inline constexpr uint16_t a = 0;
inline constexpr uint16_t z = 6;
inline constexpr uint16_t x = 7;
inline constexpr uint16_t c = 8;
inline constexpr uint16_t v = 9;
inline constexpr uint16_t three = 20;
inline constexpr uint16_t four = 21;
inline constexpr uint16_t five = 23;
inline constexpr uint16_t returnKey = 36;
inline constexpr uint16_t tab = 48;
inline constexpr uint16_t space = 49;
inline constexpr uint16_t deleteBackward = 51;
inline constexpr uint16_t escape = 53;
inline constexpr uint16_t keypadEnter = 76;
inline constexpr uint16_t deleteForward = 117;
inline constexpr uint16_t leftArrow = 123;
inline constexpr uint16_t rightArrow = 124;
inline constexpr uint16_t downArrow = 125;
inline constexpr uint16_t upArrow = 126;
}  // namespace keyCode

}  // namespace quillora
