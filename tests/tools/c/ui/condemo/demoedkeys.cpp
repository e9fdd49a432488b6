// condemo's editor-keys command (see demoedkeys.h).
#include "demoedkeys.h"

#include <cstdio>
#include <deque>

#include "con/coninput.h"
#include "con/conopen.h"
#include "con/constate.h"
#include "demoargs.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docsearch.h"
#include "edit/win/editwin.h"
#include "edit/win/edwedit.h"
#include "edit/win/edwkeys.h"

namespace {

// Filled from the --answer options before the window opens, then used up from the front by the
// prompts.
std::deque<std::string> answers;

// Answers false and leaves *text alone when no answer is left, which the callers turn into Esc or
// a default.
bool nextAnswer(std::string* text) {
  if (answers.empty()) return false;
  *text = answers.front();
  answers.pop_front();
  return true;
}

// Cuts the text to 126 bytes, and snprintf cuts it further if the field is smaller, always leaving
// a terminator.
void copyTyped(char* to, size_t size, const std::string& text) {
  std::snprintf(to, size, "%s", text.substr(0, 126).c_str());
}

int prompts(EditWindow*, int code, const void* arg) {
  // Position notes are neither printed nor answered from the queue.
  if (code == kEdwNotePos) return 0;
  // Only for these two codes is arg read, as a pointer to an int.
  if (code == kEdwNoteAskLineRO || code == kEdwNoteAskSearchRO)
    std::fprintf(stderr, "note %d %d\n", code, *static_cast<const int*>(arg));
  else
    std::fprintf(stderr, "note %d\n", code);
  std::string text, second;
  DocSearch* s = docLastSearch();
  switch (code) {
    case kEdwNoteAskLineRO:
    case kEdwNoteHexGoto:
    case kEdwNoteAskLine:
    case kEdwNoteHexFind:
      // Answers are 1-based and the result 0-based: "12" gives 11. -1 means Esc, so an answer of
      // "0" acts like Esc too.
      return nextAnswer(&text) ? static_cast<int>(demoNumber(text)) - 1 : -1;
    case kEdwNoteAskSearch:
    case kEdwNoteAskSearchRO:
      if (!nextAnswer(&text)) return -1;
      copyTyped(s->entered, sizeof s->entered, text);
      return 0;
    case kEdwNoteAskReplace:
      // Both texts are needed. If only one is left it is still used up, the prompt ends as Esc,
      // and neither field is changed.
      if (!nextAnswer(&text) || !nextAnswer(&second)) return -1;
      copyTyped(s->entered, sizeof s->entered, text);
      copyTyped(s->replacementEntered, sizeof s->replacementEntered, second);
      return 0;
    case kDocAskReplace:
    case kEdwNoteAskOverwriteFile:
      return nextAnswer(&text) ? static_cast<int>(demoNumber(text)) : 1;
    default:
      // Other codes from 4 to 41 are answered 0 and the rest -1, without using up an answer.
      return code >= 4 && code <= 41 ? 0 : -1;
  }
}

}  // namespace

bool demoEdKeysCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "edkeys") return false;
  bool readOnly = false, over = false, indent = false, lf = false;
  size_t i = 1;
  answers.clear();
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--ro") {
      readOnly = true;
    } else if (args[i] == "--over") {
      over = true;
    } else if (args[i] == "--indent") {
      indent = true;
    } else if (args[i] == "--lf") {
      lf = true;
    } else if (args[i] == "--answer" && i + 1 < args.size()) {
      // Takes the next word whatever it looks like, even one starting with "--". As the last word,
      // --answer has nothing to take and is reported as unknown.
      answers.push_back(args[++i]);
    } else {
      throw DemoUsage("unknown edkeys option: " + args[i]);
    }
  }
  if (i + 1 != args.size()) throw DemoUsage("edkeys needs one file");
  conOpen(-1);
  // The console must be open by now, since the window is sized from its columns and rows.
  EditWindow* w = edwCreate(0, 0, conState().cols, conState().rows, args[i].c_str(),
                            readOnly ? 0 : kEdwCreateEditable);
  if (!w) {
    conClose();
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    return true;
  }
  // Installed before the first key, so that prompts raised by keys find their answers.
  edwSetNotify(w, prompts);
  edwSetInsertMode(w, over);
  edwSetAutoIndent(w, indent);
  edwSetLfOnly(w, lf);
  edwActivate(w, true);
  // Every key the input holds; a key-up or other event gives no code.
  for (;;) {
    // Polls without waiting and only when nothing is pending; a second empty check then means the
    // input is used up and ends the loop.
    if (!conBackend().pending()) conBackend().poll(0);
    if (!conBackend().pending()) break;
    const int code = conReadInput(3, 0);
    if (!code) continue;
    const int modifiers = conGetModFlags();
    edwHandleKey(w, edwMapKey(code, modifiers), modifiers);
  }
  // Must come before edwFree, as it reads the window's document.
  std::printf("cursor %d %d\n", edwLine(w->document), edwColumn(w->document));
  std::fflush(stdout);
  // Brings the screen up to date for the dump before the window goes.
  edwRedraw(w);
  edwFree(w);
  docScrapFree();
  conClose();
  *status = 0;
  return true;
}
