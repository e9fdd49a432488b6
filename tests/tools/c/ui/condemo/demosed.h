// condemo's sub-commands of the graphical editor binding:
//   sed-create [--run-menu]: binds the editor library (the compile item off
//   with --run-menu) and frees the binding; the library's calls are what it
//   prints; exit 1, saying why, when the library is absent or the binding
//   fails;
//   sed-op OP ARG TEXT [TEXT2]: binds, runs the operation and prints
//   "answer 1" or "answer 0" (and the handle of operation 0, the name of
//   operation 7);
//   sed-encode OP ARG HANDLE TEXT [TEXT2]: prints the request 202 body in
//   hex;
//   sed-edit [--errors] [FILE]: a remote editor over the library in this
//   process (direct-call mode) edits FILE, or shows two errors; prints
//   "result N";
//   designer [--send TEXT]: starts the form designer (and sends it the
//   text), waits for its end and prints "designer EXIT", else "no
//   designer".
// A text in single quotes is UTF-8 made OEM; any other is used as given.
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoSedCommand(const std::vector<std::string>& args, int* status);
