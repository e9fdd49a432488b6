// condemo's editor-window commands (see demowin.h).
#include "demowin.h"

#include <cstdio>
#include <deque>

#include "con/coninput.h"
#include "con/conopen.h"
#include "con/constate.h"
#include "demoargs.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/doc/docsearch.h"
#include "edit/win/editwin.h"
#include "edit/win/edwsearch.h"
#include "edit/win/posstore.h"

namespace {

// Replies from --answer, in the order given. The queue is cleared at the start of each win command
// and used up by nextAnswer.
std::deque<int> answers;
// Syntax colours by token class: keywords yellow, numbers cyan, operators
// red, strings green, braces magenta, comments grey.
const uint8_t kColours[8] = {14, 11, 10, 11, 12, 10, 13, 8};

int nextAnswer() {
  if (answers.empty()) return 0;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

// The window's notification callback. Its return value is the reply: a queued answer for the codes
// that ask something, -1 for plain notes. Output goes to stdout in the order the notes arrive,
// mixed with what the commands print.
int printNote(EditWindow*, int code, const void* arg) {
  if (code == kEdwNotePos) return -1;  // every move sends it
  if (code == kEdwNoteReplaced) {
    // For this code arg points to a 32-bit number, which is printed after the code.
    std::printf("note %d %d\n", code, *static_cast<const int32_t*>(arg));
    return -1;
  }
  if (code == kDocAskReplace) {
    std::printf("ask %d\n", code);
    return nextAnswer();
  }
  std::printf("note %d\n", code);
  const bool asks = code == kEdwNoteTagChoice || code == kEdwNoteHexGoto || code == kEdwNoteHexFind;
  return asks ? nextAnswer() : -1;
}

int32_t number(const std::string& word) { return static_cast<int32_t>(demoNumber(word)); }

// Runs one split command. False means the command failed and makes demoWinCommand stop with status
// 1; a name or word count that matches no branch reaches the throw at the end.
bool runOne(EditWindow* w, const std::vector<std::string>& c) {
  const std::string& op = c[0];
  TextDoc* d = w->document;
  if (op == "open" && c.size() == 2) return edwOpenAt(w, c[1].c_str(), 0, 0, 1) != nullptr;
  if (op == "goto" && c.size() == 3) {
    edwGotoPos(w, number(c[1]), number(c[2]), 0, 3);
    return true;
  }
  if (op == "scroll" && c.size() == 3) {
    edwScrollTo(w, number(c[1]), number(c[2]));
    return true;
  }
  if (op == "find" && c.size() == 2 && d) {
    DocSearch* s = docLastSearch();
    // The comparison with >= keeps a byte for the closing zero, so a pattern is refused rather
    // than cut short.
    if (c[1].size() >= sizeof s->pattern) return false;
    std::snprintf(s->pattern, sizeof s->pattern, "%s", c[1].c_str());
    docPatternInit(s, d->codePage);
    // A text that is not found prints nothing, and the command still counts as done.
    if (edwFindNext(w, s) == 1) std::printf("found %d %d\n", d->line, d->column);
    return true;
  }
  if (op == "replace" && c.size() == 3 && d) {
    DocSearch* s = docLastSearch();
    // Both lengths are checked before either text is copied, so a refusal leaves the last search
    // as it was.
    if (c[1].size() >= sizeof s->pattern || c[2].size() >= sizeof s->replacement) return false;
    std::snprintf(s->pattern, sizeof s->pattern, "%s", c[1].c_str());
    std::snprintf(s->replacement, sizeof s->replacement, "%s", c[2].c_str());
    docPatternInit(s, d->codePage);
    return edwReplace(w, s) == 0;
  }
  if (op == "tag" && c.size() == 3) {
    edwFindTag(w, 1, c[1].c_str(), c[2].c_str(), false);
    return true;
  }
  if (op == "template" && c.size() == 3) {
    edwInsertTemplate(w, c[1].c_str(), c[2].c_str());
    return true;
  }
  if (op == "histadd" && c.size() == 1) return posHistoryAdd(w) != nullptr;
  if (op == "histsave" && c.size() == 2) return posHistorySave(c[1].c_str()) == 0;
  if (op == "histload" && c.size() == 2) {
    std::printf("loaded %d\n", posHistoryLoad(c[1].c_str()));
    return posHistoryRestore(w) == 0 || true;
  }
  if (op == "push" && c.size() == 1) return posPush(w) != nullptr;
  if (op == "pop" && c.size() == 1) return posPop(w, 1) == 0;
  if (op == "bookmark" && c.size() == 2) return posBookmarkSet(w, c[1].c_str()) != nullptr;
  if (op == "bmsave" && c.size() == 2) return posBookmarksSave(c[1].c_str()) == 0;
  if (op == "bmload" && c.size() == 2) {
    std::printf("loaded %d\n", posBookmarksLoad(c[1].c_str()));
    return true;
  }
  if (op == "bmgo" && c.size() == 2) return posBookmarkGo(w, 1, c[1].c_str()) == 1;
  if ((op == "histnext" || op == "histprev") && c.size() == 1) {
    // A non-zero answer from the step is reported as "stays"; it does not fail the command.
    if (op == "histnext" ? posHistoryNext(w, 1) : posHistoryPrev(w, 1)) std::printf("stays\n");
    return true;
  }
  if (op == "key" && c.size() >= 2) {
    for (size_t k = 1; k < c.size(); ++k) {
      const int handled = edwHandleKey(w, number(c[k]), 0);
      // Compared as the word was typed, so only the spellings 13 and 520 print the line buffer.
      if (handled && (c[k] == "13" || c[k] == "520")) std::printf("line %s\n", docLineBuf);
      if (!handled) std::printf("not handled %s\n", c[k].c_str());
    }
    return true;
  }
  if (op == "input" && c.size() == 2) {
    // Counts down, so "input 3" reads three codes and zero or a negative number reads none.
    for (int32_t k = number(c[1]); k > 0; --k) {
      const int key = conGetKey();
      const int handled = edwHandleKey(w, key, 0);
      std::printf("%d %s %d\n", key, handled ? "handled" : "not handled", d ? d->line : -1);
    }
    return true;
  }
  if (op == "wait" && c.size() == 1) {
    // The redraw comes first so that the screen shows the present state while the key is awaited.
    edwRedraw(w);
    conGetKey();
    return true;
  }
  throw DemoUsage("no such win command: " + op);
}

// Splits at blanks, and a run of blanks makes no empty words: "goto  3 0" gives goto, 3 and 0.
// There is no quoting, so an argument cannot contain a blank.
std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> out;
  std::string word;
  for (char ch : command) {
    if (ch == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  // The last word has no blank after it to push it out.
  if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace

// Parses the options, opens the window, runs the commands up to the first failure, then redraws
// and frees everything. The option errors are thrown before the console is opened.
bool demoWinCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "win") return false;
  uint32_t flags = kEdwCreateEditable;
  bool list = false, colours = false;
  int width = -1;
  size_t i = 1;
  answers.clear();
  // Stops at the first word without "--", leaving i on the file name. For win --width 40 a.txt the
  // option takes 40 by its own ++i, and i ends at 3.
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--hex") {
      flags = kEdwCreateHex;
    } else if (args[i] == "--colours") {
      colours = true;
    } else if (args[i] == "--list") {
      list = true;
    } else if (args[i] == "--width" && i + 1 < args.size()) {
      width = number(args[++i]);
      if (width < 1) throw DemoUsage("--width below 1");
    } else if (args[i] == "--answer" && i + 1 < args.size()) {
      answers.push_back(number(args[++i]));
    } else {
      throw DemoUsage("unknown win option: " + args[i]);
    }
  }
  if (i >= args.size()) throw DemoUsage("win needs a file");
  conOpen(-1);
  const int cols = conState().cols, rows = conState().rows;
  // Without --width, or with one wider than the screen, the window takes the full width.
  if (width < 0 || width > cols) width = cols;
  EditWindow* w = nullptr;
  if (list) {
    // A document that cannot be created leaves w null, so both kinds of window share the error
    // exit below.
    if (TextDoc* doc = docCreate(args[i].c_str(), 16384, 12, kDocReadOnly, 0))
      w = edwCreateList(0, 0, width, rows, doc);
  } else {
    w = edwCreate(0, 0, width, rows, args[i].c_str(), flags);
  }
  if (!w) {
    // Closed before the message is written, so that the error does not go to an open console
    // screen.
    conClose();
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    return true;
  }
  // Set after the window is made, so notes sent while the file was being opened are not printed.
  edwSetNotify(w, printNote);
  if (colours) edwSetSyntaxColours(w, kColours);
  edwActivate(w, true);
  *status = 0;
  // The first ++i steps from the file name to the first command. A command of blanks alone splits
  // into no words and counts as a failure.
  for (++i; i < args.size(); ++i) {
    const std::vector<std::string> c = words(args[i]);
    if (c.empty() || !runOne(w, c)) {
      // Flushing here keeps the output of earlier commands ahead of the error when both streams go
      // to one place.
      std::fflush(stdout);
      std::fprintf(stderr, "condemo: failed: %s\n", args[i].c_str());
      *status = 1;
      break;
    }
  }
  // Also reached after a failed command, so the screen dumped at the close shows the window's
  // final state.
  edwRedraw(w);
  std::fflush(stdout);
  docTagsFree();
  edwFree(w);
  conClose();
  return true;
}
