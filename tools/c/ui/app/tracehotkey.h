// The hot keys for tracing, seen by every key a panel receives.
//
// Ctrl+Alt+T (276 with Ctrl held) calls the custom trace switch when one is
// set and answers its result; otherwise it switches tracing on and shows
// the outcome ("Трассировка включена", "... Не все log-файлы открыты",
// "Трассировка не включена. Log-файлы не открыты", or without the trace
// library "Трассировка не доступна"), or "Трассировка уже включена".
// Ctrl+Alt+Y (277 with Ctrl held) switches it off ("Трассировка
// выключена") or shows "Трассировка уже выключена"; with a custom switch it
// does nothing.  Either key sets the consumed flag, which the panels read
// and clear with hotKeyConsumed.  With the key-command flag set, Alt+[ and
// Alt+] (282, 283) become the script host's commands -10101/-10102 with
// Ctrl held, else -10103/-10104.  Answers 0 unless the custom switch said
// otherwise.
#pragma once

#include <cstdint>

typedef int (*TraceSwitchFn)(int key);

int traceHotKey(int key);
// traceHotKey in the notification registry's callback form.
void traceHotKeyNotify(intptr_t key, intptr_t value, intptr_t data);
bool hotKeyConsumed();
void hotKeySetConsumed();
void traceSetSwitchProc(TraceSwitchFn proc);
TraceSwitchFn traceGetSwitchProc();
void keyCommandsEnable(bool on);
bool keyCommandsEnabled();
