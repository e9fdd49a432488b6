// Editor commands: the key codes from 2001 up that the editor's keys map to
// (edwMapKey), and the key entries of the window kinds.  A key entry takes
// a key or a command with the console's modifier flags and answers 1 when
// it handled it, 0 when the caller should.
#pragma once

#include "edit/win/editwin.h"

inline constexpr int kEdwUp = 2001, kEdwDown = 2002, kEdwLeft = 2003, kEdwRight = 2004,
                     kEdwPgUp = 2005, kEdwPgDn = 2006, kEdwTop = 2007, kEdwBottom = 2008,
                     kEdwHome = 2009, kEdwEnd = 2010, kEdwUnmark = 2011, kEdwGotoLine = 2013,
                     kEdwSearch = 2014, kEdwSearchAgain = 2015, kEdwHexSwap = 2016, kEdwSave = 2017,
                     kEdwDeleteLine = 2018, kEdwOverwrite = 2019, kEdwMarkStream = 2020,
                     kEdwMarkLines = 2021, kEdwMarkColumns = 2022, kEdwCopy = 2023,
                     kEdwPaste = 2024, kEdwCut = 2025, kEdwReplace = 2026, kEdwUndo = 2027,
                     kEdwScrollUp = 2028, kEdwScrollDown = 2029, kEdwScrollLeft = 2030,
                     kEdwScrollRight = 2031, kEdwDeleteToEnd = 2032, kEdwViewTop = 2033,
                     kEdwViewBottom = 2034, kEdwViewLeft = 2035, kEdwViewRight = 2036,
                     kEdwWordLeft = 2037, kEdwWordRight = 2038, kEdwDeleteWordLeft = 2039,
                     kEdwDeleteWordRight = 2040, kEdwLineToTop = 2041, kEdwLineToBottom = 2042,
                     kEdwLineToMiddle = 2043, kEdwWheelUp = 2044, kEdwWheelDown = 2045,
                     kEdwFirstNonBlank = 2049;

// Keys the entries name.
inline constexpr int kEdwKeyBackspace = 8, kEdwKeyCtrlEnter = 10, kEdwKeyDel = 339, kEdwKeyUp = 328,
                     kEdwKeyDown = 336, kEdwKeyLeft = 331, kEdwKeyRight = 333, kEdwKeyPgUp = 329,
                     kEdwKeyPgDn = 337, kEdwKeyCtrlPgUp = 388, kEdwKeyCtrlPgDn = 374,
                     kEdwKeyF3 = 317, kEdwKeyF5 = 319, kEdwKeyWheelForward = 521,
                     kEdwKeyWheelBack = 511;

// The command of a key with its modifiers, else the key itself; the second
// form takes the console's current modifiers.
int edwMapKey(int key, int modifiers);
int edwMapKeyNow(int key);
// The text window's key entry (text and memory-text windows).
int edwTextKey(EditWindow* w, int key, int modifiers);
