// The record layer's standard error message, built from the calling
// thread's last failure (btrvthread.h): "%s|Файл: %s|(%d) %s|Операция %d"
// with the caller's text, the failure's file name, the status, its text
// and the operation.
//
// btrvShowError (text) -> 0: nothing when the last status is 0; otherwise
// the message goes to the hook when one is set and takes it, else to a
// message window shown until Esc (or 517).  A message that would pass 255
// characters shows a file name over 16 characters as "..." and its last 13
// characters, and then a caller's text over 116 characters as its first
// 113 and "...".  Status 95 (the record manager no longer serves this
// client) ends the program with exit code 1 after the window.
// btrvErrorToText (text, out, size): the same message into out, cut to
// size; past 150 characters only the file name is shortened.  An empty
// text when the last status is 0.
// btrvShowStatus (text, status) -> the window's answer: the text over
// "(%d) %s" with the status and its text; 95 ends the program as above.
// btrvSetShowErrorHook (hook) -> the hook before; a hook answering
// non-zero has handled the message.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int (*BtrvShowErrorHook)(int32_t status, const char* message);

int btrvShowError(const char* text);
void btrvErrorToText(const char* text, char* out, std::size_t size);
int btrvShowStatus(const char* text, int32_t status);
BtrvShowErrorHook btrvSetShowErrorHook(BtrvShowErrorHook hook);
