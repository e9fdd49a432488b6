// The test host of ktlrun and the interpreter's tests: a ScriptHostProc
// that records every message and answers as a plain console would.
//
//   111  the settings (1 the dictionary, 2 the data directories, 4 to 6
//        as given; 3 the macro path: the option's, else "<script
//        dir>;<program dir>", made absolute; 7 the ".ktm" directory); 1
//   151  money mode and the money-to-double flag
//   156  1, or 0 with breakCheck (16 then comes before each statement)
//   116  the option bytes 0, 1, 1, 1; 0
//   162  the stack cells; 72 the compiled-module mode
//   8    its print routine (to stdout); 82 the text to stdout
//   36   the print output to a file (by its name, appending with the flag;
//        the error number when it does not open; 0), or back to stdout
//   4 14 an error line on stderr, "MODULE(LINE,COLUMN): ERROR CODE: TEXT
//        DETAIL" or "error CODE: TEXT DETAIL"; 1
//   44   msgBoxf; 15 uiOutOfMemory
//   73 26 185 101  "NOTE:", "STATUS:", "STATUS2:", "ERRPRINT:" lines on stderr
//   155  one line of stdin converted to the requested type, the handled
//        marker set; 0, or 1 at the end of the input (cancelled)
//   20   the program run from its argument vector (extAppRunLocal on this
//        terminal, waited for); its exit code stored; 1
//   189  image requests of the blob procedures, answered from the picture
//        classes (imageHostAnswer, ktl/media/ktimghost.h)
//   66-69, 127, 166, 167  with lbrList, the structure libraries of the
//        list ktlLbrListLoad read (ktllbrlist.h)
// and 0 to everything else.  With traceMsgs each message first writes
// "MSG <code>" to stderr.  A hook, when set, sees each message first; a
// nonzero answer of it is final.
#pragma once

#include <string>
#include <vector>

struct KtlTestHostOptions {
  std::string macroPath;
  std::string ktmDir;
  // Settings 1, 2, 4, 5 and 6 of message 111 (index 0 for setting 1); an
  // empty text gives none.
  std::string settings[7];
  int moneyMode = 1;
  bool moneyDouble = false;
  bool breakCheck = false;
  int stackCells = 0;
  int pcodeMode = 1000;
  bool traceMsgs = false;
  bool raw = false;  // texts as they are, else CP866 to UTF-8
  bool lbrList = false;
  int (*hook)(int code, void* data) = nullptr;
};

// Takes the options and the script's path for the settings, and forgets
// the recorded messages.
void ktlTestHostSetup(const KtlTestHostOptions& options, const std::string& scriptPath);
int ktlTestHost(int code, void* data, void* hostHandle);
const std::vector<int>& ktlTestHostMessages();
