// The console host's resource services: panel libraries for the script
// structure libraries and the menu of strings.
//
// hostResourceAnswer (code, data, answer): true when the code is one of
// these services, with the answer set.
//   66  {name, handle, status}: the library opened read-only (resLibOpen);
//       the handle, or status with resLibOpen's code and handle 0.
//   67  {name, handle}: the library closed and freed.
//   68, 166  {name, library, status, fields}: the fields of the panel
//       resource of that name (kind 8), each with its value type, its
//       byte length (valueTypeSize; 4 for value type 27), its offset (the
//       running sum of the lengths) and its name: the field's resource text
//       when it is one word, else "F" and its position from 1.  166 adds
//       the declared length, for value type 25 its low byte (the
//       decimals), and answers 1: the list carries them.  status is the
//       library's code (kResNotOpen without a library).
//   69, 167  the list freed.
//   28  (KtlMenuReq) the strings of the array in a list at the given or
//       centred place, at most min(screen width - 2, 128) wide and
//       screen height - 4 high, status " ~Enter~ Выбор  ~ESC~ Выход ",
//       title "Меню" unless given; Enter on a STRING element gives its
//       index, Esc -2, an array without elements -1.
#pragma once

bool hostResourceAnswer(int code, void* data, int* answer);
