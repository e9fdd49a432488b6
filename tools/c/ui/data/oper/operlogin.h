// Operator login and the password change.
//
// operLoginDialog (number, password or null, open procedure) -> 0 logged
// in, 27 cancelled.  The number panel (25,6)-(55,10) "Введите Ваш номер"
// (a 16-bit number, four wide) and the password panel (32,9)-(49,15)
// "Введите пароль" (eight characters, masked) show " ~Enter~ Ввод  ~Esc~
// Выход".  On Enter, or at once for a preset number (a number given here),
// the operators file is opened read-only through the open procedure (a
// failure: btrvShowError "Регистрация", cancelled; no procedure: the last
// status 3, cancelled) and the operator's record read by number and the
// file closed; no record shows user message 1 and the panel stays.
// An operator with a hash in "operpass" always needs the password; one
// without a hash but with a password in the record's field (a legacy clear
// password) needs that one, and once it was typed right it is moved to a
// hash and the field cleared (open mode 0); one with neither logs in
// without asking.  A password given here is tried first; a wrong one shows
// user message 2 and asks again; Esc in the password panel cancels.  The
// login state takes the number, the attribute byte, the allowed letters
// and the three attribute words; only the fact that a password was typed
// is kept (operPasswordGiven), never the password.
//
// operChangePassword (open procedure) -> 0: with a password given at login
// it asks "Введите старый пароль" and checks it (message 2 and the end when
// it differs), then "Введите новый пароль" (both masked, eight characters;
// anything but Enter ends quietly).  The new password goes to "operpass" as
// a hash; a password still in the operator's record field is cleared (open
// mode 0).  Failures show btrvShowError ("Регистрация").
#pragma once

#include <cstdint>

typedef int32_t (*OperOpenProc)(int32_t mode);

extern int16_t operNumber;
extern int16_t operLetter;
extern char operAllowedLetters[51];
extern uint8_t operAttribute;
extern int16_t operAttrWords[3];
extern int16_t operPresetNumber;
extern bool operPasswordGiven;

inline constexpr int32_t kOperOpenLogin = -2, kOperOpenChange = 0;

int operLoginDialog(int16_t number, const char* password, OperOpenProc open);
int operChangePassword(OperOpenProc open);
