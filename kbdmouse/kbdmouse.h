#pragma once
// The keyboard and mouse activity library. It watches XInput 2 raw events on a connection and
// thread of its own and writes 12-byte records {message, wParam, lParam} (three native 32-bit
// integers) into the pipe whose write end the program passes as the "window":
//   1124 a key went down, 1125 a mouse button went down, 1126 other input (touch),
//   1127 the pointer moved, wParam and lParam its position on the screen.
// No record says which key or button it was. Writes never block: when the pipe is full, motion
// is coalesced into the next record that fits and other records are dropped.
#include <cstdint>

#define KBDMOUSE_API __attribute__((visibility("default")))

extern "C" {
KBDMOUSE_API bool Kbdmouse_SetKeyboardHook(std::intptr_t window, unsigned message);
KBDMOUSE_API bool Kbdmouse_SetMouseHook(std::intptr_t window, unsigned message);
KBDMOUSE_API bool Kbdmouse_RemoveKeyboardHook();
KBDMOUSE_API bool Kbdmouse_RemoveMouseHook();
}
