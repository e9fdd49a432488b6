// condemo's sub-command of the console editor:
//   editor [--view] [--create] [--fake-host] [--sign] [--designer] FILE
// runs a TKTLConEditor over FILE (viewing with --view, making a missing
// file with --create) and prints "result N" with its result.  --fake-host
// installs a tag extractor that takes the word after "macro " at the start
// of a line of the saved file as a tag, gives the editor an errors list,
// P-code mode 2, a compile that takes every line holding "ERR" as an
// error, and a run that without errors writes "ran MODULE with FLAG" to
// the output file.  --sign installs a signing procedure that appends the
// line "signed" (Ctrl+W) or "verified" (Alt+W) to the file.  --designer
// waits, after the run, for a form designer the editor started and prints
// "designer EXIT".
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoEditorCommand(const std::vector<std::string>& args, int* status);
