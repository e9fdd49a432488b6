// The compiler driver: a compiler session (the lexer's life) and the
// compilation of the lexer's current text into a module.
//
// ktlCompileBegin opens a session on the current state (false when the
// interpreter is not initialised or the lexer is refused): the compiling
// flag, host message 105, the host options (116), then the lexer (7).
// ktlCompileEnd sends 106, frees the lexer and clears the flag.
//
// ktlCompileText (name, fileName) compiles the current text as a module
// body without header (declarations and statements; IMPORT is refused with
// error 7) into a new listed module of that name: 1 when no error was
// recorded and the host's answer to 38 was 0, else 0 with the module
// dropped.  A module of the name already loaded answers 1, unread; a
// compilation already running answers 0.  ktlExecText wraps it for hosts:
// only inside a session, asking 0 first (nonzero refuses) and telling the
// result byte with 1.  ktlCompileExprList compiles a labelled expression
// list the same way (a module of the name is dropped first), with the
// procedures "InMoney" and "InDouble" in the module while it compiles.
#pragma once

#include <cstdint>

inline constexpr int kMsgSessionBegin = 105;
inline constexpr int kMsgSessionEnd = 106;

bool ktlCompileBegin();
void ktlCompileEnd();
int ktlCompileText(const char* name, const char* fileName);
int ktlExecText(const char* name);
int ktlCompileExprList(const char* name);
