// MsgBoxEx, the script built-in message box, over its list of arguments as
// the interpreter hands them on: each tagged with its value type (1 integer,
// 6 string).
//
// Arguments: text (an integer is shown as its number), flags (integer,
// default MB_OK), default button code (integer), title (string) and
// status-line text (string); one to five of them.  A missing text, an
// argument of another type or more than five arguments answer IND_ERROR
// without showing anything.  Buttons, in this order, each by its flag,
// eight characters wide: MB_OK "   OK   " (IND_OK), MB_YES "   Да   "
// (IND_YES), MB_NO "   Нет  " (IND_NO), MB_CANCEL " Отмена " (IND_CANCEL).
// The first button whose code equals the default starts selected, else the
// first button; MB_ERROR selects the error style.  The console message
// window (cwinMsgText) shows the text with the title and status-line text;
// the answer is the code of the chosen button, IND_ERROR when the window
// was closed without one.
#pragma once

#include <cstdint>

inline constexpr int32_t MB_OK = 1;
inline constexpr int32_t MB_YES = 2;
inline constexpr int32_t MB_NO = 4;
inline constexpr int32_t MB_CANCEL = 8;
inline constexpr int32_t MB_ERROR = 16;
inline constexpr int32_t IND_OK = 0;
inline constexpr int32_t IND_YES = 1;
inline constexpr int32_t IND_NO = 2;
inline constexpr int32_t IND_CANCEL = 3;
inline constexpr int32_t IND_ERROR = 4;

inline constexpr uint8_t kMsgArgInteger = 1;
inline constexpr uint8_t kMsgArgString = 6;

struct MsgBoxArg {
  uint8_t type;
  int32_t integer;   // type 1
  const char* text;  // type 6, OEM; null reads as empty
};

int32_t MsgBoxEx(const MsgBoxArg* args, int count);
