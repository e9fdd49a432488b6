// condemo's commands of the tools settings, user messages, versions and
// the terminal-side answers:
//   toolsini      runs the start step that reads "kttools.ini" and prints
//                 "MAXPICTURESIZE MAXPICTURECOUNT RESDIR"
//   ver TEXT      parses a version and prints it formatted ("false" when it
//                 does not parse)
//   vercmp A B    prints verCompare of the two
//   msgdefault STYLE
//                 prints the default result of a message-box style
//   mkusermsg FILE N:HELP:TEXT ...
//                 makes a user-message file with those records (texts in
//                 UTF-8, stored in the OEM layout)
//   usertext FILE N [FILE N ...]
//                 prints "HELP TEXT" of each message, or "null"
//   usermsg FILE N
//                 shows the message on the console (userMsgShow) and prints
//                 its answer
//   usermsgbrowse FILE
//                 picks a message of the file in the browser L_BNKMSG and
//                 prints its number (0 none, -1 the file cannot be opened)
//   editopen [--graphical] [--view] FILE
//                 opens the file with editorOpenEx (editorViewFileMode with
//                 --view) and prints "result N"; --graphical sets the
//                 graphical-editor flag in server mode first, then leaves
//                 server mode
//   fmtcheck FORMAT ARG...
//                 formats with typed arguments (i:N an integer, s:TEXT a
//                 text) and prints the result
#pragma once

#include <string>
#include <vector>

bool demoMsgCommand(const std::vector<std::string>& args, int* status);
