// The KTCOM error box.
//
// comErrorText (environment, code, title, flags, mode): nothing and 0 for
// code 0.  Otherwise the error list of the environment's current context
// (application slot 71 lock, enter, context slot 13) gives one line per
// error, "TEXT (code = %d, level = %d)"; with no list or no error one line
// "KTCom exception (code = %d)".  The lines go to the message box under
// the title, '|' between them; the answer is the box's.  The lock is left
// and the list released on every path.  comErrorBox is comErrorText with
// the title "KTCOM errors", flags 16 and mode 0.
#pragma once

#include <cstdint>

struct KtComEnv;

int comErrorText(KtComEnv* env, int32_t code, const char* title, int flags, int mode);
int comErrorBox(KtComEnv* env, int32_t code);
