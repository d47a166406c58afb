/*
 * Numbers the messages that TMessageWindow posts and sends, each as a fixed offset from WM_USER.
 * Its parameter and result types are pointer-sized integers, so a message can carry an address,
 * but nothing here keeps the object behind it alive.
 */
#pragma once
// Window messages between the program's parts, with their fixed numbers.
#include <cstdint>

namespace lumivex {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Windows leaves numbers from 1024 up to window classes for their own messages.
constexpr unsigned WM_USER = 1024;

// Offsets 0 to 14 run without a gap; inserting a message in between would renumber those after it.
constexpr unsigned WM_DETECTOR_CHANGE = WM_USER + 0;    // 1024 screen activity
constexpr unsigned WM_DETECTOR_MAP = WM_USER + 1;       // 1025 exposure map
constexpr unsigned WM_DETECTOR_RECOVERY = WM_USER + 2;  // 1026 recovery
constexpr unsigned WM_METHOD_SWITCHED = WM_USER + 3;    // 1027
constexpr unsigned WM_START_AUTO_REMOVAL = WM_USER + 4; // 1028
constexpr unsigned WM_RUN_ENDED = WM_USER + 5;          // 1029
constexpr unsigned WM_SHOW_CHANGE_MAP = WM_USER + 6;    // 1030
constexpr unsigned WM_MAIN_STARTED = WM_USER + 7;       // 1031
constexpr unsigned WM_MAIN_STOPPED = WM_USER + 8;       // 1032
constexpr unsigned WM_MAIN_PAUSED = WM_USER + 9;        // 1033
constexpr unsigned WM_MAIN_RESUMED = WM_USER + 10;      // 1034
constexpr unsigned WM_MAIN_REFRESH = WM_USER + 11;      // 1035
constexpr unsigned WM_REMOVAL_RELAX = WM_USER + 12;     // 1036
constexpr unsigned WM_REMOVAL_MATRIX = WM_USER + 13;    // 1037
constexpr unsigned WM_REMOVAL_BOUNDARY = WM_USER + 14;  // 1038
// The input messages start afresh at offset 100, which leaves 1039 to 1123 unassigned in this
// list.
constexpr unsigned WM_INPUT_KEYBOARD = WM_USER + 100;   // 1124
constexpr unsigned WM_INPUT_MOUSE = WM_USER + 101;      // 1125
constexpr unsigned WM_INPUT_ACTIVITY = WM_USER + 102;   // 1126
constexpr unsigned WM_INPUT_MOUSEPOS = WM_USER + 103;   // 1127

} // namespace lumivex
