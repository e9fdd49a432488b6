// condemo's editor-window commands (see demowin.h).
#include "demowin.h"

#include <cstdio>
#include <deque>

#include "con/conopen.h"
#include "con/constate.h"
#include "demoargs.h"
#include "edit/doc/docedit.h"
#include "edit/doc/docsearch.h"
#include "edit/doc/doclines.h"
#include "edit/win/editwin.h"
#include "edit/win/posstore.h"

namespace {

std::deque<int> answers;

int nextAnswer() {
  if (answers.empty()) return 0;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

int printNote(EditWindow*, int code, const void*) {
  if (code == kEdwNotePos) return -1;  // every move sends it
  std::printf("note %d\n", code);
  return -1;
}

int askCommand(DocWindow*, int command, const char*, void*) {
  std::printf("ask %d\n", command);
  return nextAnswer();
}

int32_t number(const std::string& word) { return static_cast<int32_t>(demoNumber(word)); }

// A tag jump: one place pushes the window's and opens it; several or none
// are told to the window.
bool jumpToTag(EditWindow* w, const std::string& name, const std::string& file) {
  TextDoc* tags = docFindOpen(file.c_str()) ? nullptr : docCreate(file.c_str(), 16384, 12, kDocReadOnly, 0);
  if (!tags) {
    w->notify(w, 50, file.c_str());
    return true;
  }
  std::vector<DocTag> found;
  docTagLines(tags, name.c_str(), false, &found);
  docFree(tags);
  if (found.empty()) {
    w->notify(w, 44, name.c_str());
  } else if (found.size() > 1) {
    w->notify(w, 42, name.c_str());
  } else {
    posPush(w);
    PositionRec* place = posNew(nullptr, name.c_str(), found[0].file.c_str(),
                                found[0].search.c_str(), -1, 0, -1, 0, 0);
    if (!place) return false;
    const int answer = edwOpenPosition(w, 1, place);
    posFree(place);
    if (answer != 0) std::printf("tag line not found\n");
  }
  return true;
}

bool runOne(EditWindow* w, const std::vector<std::string>& c) {
  const std::string& op = c[0];
  TextDoc* d = w->document;
  if (op == "open" && c.size() == 2) {
    PositionRec* place = posNew(nullptr, nullptr, c[1].c_str(), nullptr, 0, 0, 0, 0, 0);
    const int answer = place ? edwOpenPosition(w, 1, place) : -1;
    posFree(place);
    return answer == 0;
  }
  if (op == "goto" && c.size() == 3) {
    edwGotoPos(w, number(c[1]), number(c[2]), 0, 3);
    return true;
  }
  if (op == "scroll" && c.size() == 3) {
    edwScrollTo(w, number(c[1]), number(c[2]));
    return true;
  }
  if (op == "find" && c.size() == 2 && d) {
    if (docFindText(d, c[1].c_str(), 0, 0, w->inputCodePage) == 1)
      edwGotoPos(w, d->line, d->column, 0, 3);
    else
      std::printf("not found\n");
    return true;
  }
  if (op == "replace" && c.size() == 3 && d) {
    DocSearch* s = docLastSearch();
    docPatternInit(s, d->codePage);
    int32_t count = 0;
    if (c[1].size() >= sizeof s->pattern || c[2].size() >= sizeof s->replacement) return false;
    std::snprintf(s->pattern, sizeof s->pattern, "%s", c[1].c_str());
    std::snprintf(s->replacement, sizeof s->replacement, "%s", c[2].c_str());
    docReplace(d, s, kWalkBlock | kWalkFromStart, &w->base, &count);
    std::printf("replaced %d\n", count);
    edwRedraw(w);
    return true;
  }
  if (op == "tag" && c.size() == 3) return jumpToTag(w, c[1], c[2]);
  if (op == "template" && c.size() == 3 && d) {
    if (docInsertTemplate(d, c[1].c_str(), c[2].c_str()) < 0) return false;
    edwRedraw(w);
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
  throw DemoUsage("no such win command: " + op);
}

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
  if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace

bool demoWinCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty() || args[0] != "win") return false;
  uint32_t flags = kEdwCreateEditable;
  int width = -1;
  size_t i = 1;
  answers.clear();
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--hex") {
      flags = kEdwCreateHex;
    } else if (args[i] == "--list") {
      flags = kEdwCreateViewer;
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
  if (width < 0 || width > cols) width = cols;
  EditWindow* w = edwCreate(0, 0, width, rows, args[i].c_str(), flags);
  if (!w) {
    conClose();
    std::fprintf(stderr, "condemo: cannot open %s\n", args[i].c_str());
    *status = 1;
    return true;
  }
  edwSetNotify(w, printNote);
  w->base.command = askCommand;
  edwActivate(w, true);
  *status = 0;
  for (++i; i < args.size(); ++i) {
    const std::vector<std::string> c = words(args[i]);
    if (c.empty() || !runOne(w, c)) {
      std::fflush(stdout);
      std::fprintf(stderr, "condemo: failed: %s\n", args[i].c_str());
      *status = 1;
      break;
    }
  }
  edwRedraw(w);
  std::fflush(stdout);
  edwFree(w);
  conClose();
  return true;
}
