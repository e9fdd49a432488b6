// condemo's sub-command of the console editor:
//   editor [--view] [--create] [--fake-host] FILE
// runs a TKTLConEditor over FILE (viewing with --view, making a missing
// file with --create) and prints "result N" with its result.  --fake-host
// installs a tag extractor that takes the word after "macro " at the start
// of a line of the saved file as a tag, and gives the editor an (empty)
// errors list, so that the compile and run commands are on.
#pragma once

#include <string>
#include <vector>

// Answers false for another command; else sets *status.
bool demoEditorCommand(const std::vector<std::string>& args, int* status);
