/*
 * Runs a script of console operations in two passes. The first looks each operation up in a table,
 * whose handler takes typed arguments from Args and returns a closure holding copies of them; the
 * second calls the closures in script order. An unknown name, a malformed word or a wrong argument
 * count therefore throws before anything is drawn. The console must already be open when the
 * second pass starts.
 */
#include "demodraw.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "demoargs.h"
#include "ui/con/concursor.h"
#include "ui/con/conframe.h"
#include "ui/con/conopen.h"
#include "ui/con/conoutput.h"
#include "ui/con/conrender.h"

namespace {

// The words of one operation after its name, taken in order.
class Args {
 public:
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}
  // Each getter uses up one word, so the calls must come in the script's argument order. The
  // handlers read into declarations, which are evaluated left to right; getters placed directly in
  // a call's argument list would have no fixed order.
  int num() { return static_cast<int>(demoNumber(next())); }
  uint8_t byte() { return static_cast<uint8_t>(demoByte(next())); }
  std::string text() { return demoOemText(next()); }
  std::string hex() { return demoHexBytes(next()); }
  // Reads a count and then that many span words. A count of 0 uses up just the count and gives an
  // empty list.
  std::vector<ConSpan> spans() {
    const int count = num();
    if (count < 0) throw DemoUsage("negative span count");
    std::vector<ConSpan> spans;
    for (int i = 0; i < count; ++i) spans.push_back(demoSpan(next()));
    return spans;
  }
  // Every handler calls this after its last getter, so a surplus word is an error instead of being
  // ignored.
  void done() const {
    if (at_ != words_.size()) throw DemoUsage("too many arguments: " + words_[at_]);
  }

 private:
  // The reference points into words_, which is not changed after construction, so it stays valid
  // while this object lives.
  const std::string& next() {
    if (at_ >= words_.size()) throw DemoUsage("too few arguments");
    return words_[at_++];
  }
  std::vector<std::string> words_;
  std::size_t at_ = 0;
};

// Prints the attribute before the character, both as two hex digits: 'A' in attribute 07 gives
// "0741". No cells give an empty line.
void printCells(const std::vector<ConCell>& cells) {
  const char* blank = "";
  for (const ConCell& cell : cells) {
    std::printf("%s%02x%02x", blank, cell.attr, cell.ch);
    blank = " ";
  }
  std::printf("\n");
}

using Action = std::function<void()>;
using Op = std::function<Action(Args&)>;

// Calling run only parses; the screen is touched when the Action it returns is called.
struct Named {
  const char* name;
  Op run;
};

// To add an operation, read all its arguments, call done, and return a closure that captures by
// value. Capturing the Args by reference would dangle, as it is gone before the closures run.
const Named kOperations[] = {
    {"conFillScreen",
     [](Args& a) -> Action {
       const uint8_t ch = a.byte(), attr = a.byte();
       a.done();
       return [=] { conFillScreen(ch, attr); };
     }},
    {"conSetTextAttr",
     [](Args& a) -> Action {
       const uint8_t attr = a.byte();
       a.done();
       return [=] { conSetTextAttr(attr); };
     }},
    {"conWriteText",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num();
       const std::string text = a.text();
       a.done();
       // The text is captured as a std::string, so the pointer from c_str is taken when the step
       // runs and belongs to the closure's own copy.
       return [=] { std::printf("%d\n", conWriteText(x, y, text.c_str())); };
     }},
    {"conWritePadded",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num();
       std::string text = a.text();
       const int width = a.num();
       a.done();
       return [=] {
         // conWritePadded gets a writable buffer, so each run makes a fresh one from the captured
         // text.
         std::vector<char> buffer(text.begin(), text.end());
         // Room for the longer of text and width plus one byte, the added bytes being zero: "AB"
         // with width 5 gives 6 bytes. A negative width counts as 0 here, which also keeps it from
         // becoming a huge size_t.
         buffer.resize(std::max<std::size_t>(text.size(), std::max(width, 0)) + 1);
         std::printf("%d\n", conWritePadded(x, y, buffer.data(), buffer.size(), width));
       };
     }},
    {"conFillRun",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num(), count = a.num(), word = a.num();
       a.done();
       // Only the low 16 bits of the word are used: 0x10741 is passed as 0x0741.
       return [=] { conFillRun(x, y, count, static_cast<uint16_t>(word)); };
     }},
    {"conFillAttr",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num(), count = a.num();
       const uint8_t attr = a.byte();
       a.done();
       return [=] { conFillAttr(x, y, count, attr); };
     }},
    {"conFillRect",
     [](Args& a) -> Action {
       const int x1 = a.num(), y1 = a.num(), x2 = a.num(), y2 = a.num();
       const uint8_t ch = a.byte(), attr = a.byte();
       a.done();
       return [=] { conFillRect(x1, y1, x2, y2, ch, attr); };
     }},
    {"conReadRun",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num(), count = a.num();
       a.done();
       return [=] {
         // A negative count gives an empty vector, though the call still gets the count as
         // written. The cells start as zero, so any that the read leaves unset print as "0000".
         std::vector<ConCell> cells(std::max(count, 0), ConCell{0, 0});
         conReadRun(x, y, count, cells.data());
         printCells(cells);
       };
     }},
    {"conMoveRect",
     [](Args& a) -> Action {
       const int x1 = a.num(), y1 = a.num(), x2 = a.num(), y2 = a.num();
       const int nx = a.num(), ny = a.num();
       a.done();
       return [=] { conMoveRect(x1, y1, x2, y2, nx, ny); };
     }},
    {"conDrawFrame",
     [](Args& a) -> Action {
       const int set = a.num();
       const uint8_t attr = a.byte();
       const int x1 = a.num(), y1 = a.num(), x2 = a.num(), y2 = a.num();
       a.done();
       return [=] { conDrawFrame(set, attr, x1, y1, x2, y2); };
     }},
    {"conWriteHotText",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num();
       const std::string text = a.text();
       const int width = a.num();
       const uint8_t hot = a.byte();
       a.done();
       return [=] { conWriteHotText(x, y, text.c_str(), width, hot); };
     }},
    {"conStatusText",
     [](Args& a) -> Action {
       const std::string text = a.text();
       const uint8_t attr = a.byte(), hot = a.byte();
       a.done();
       return [=] { conStatusText(text.c_str(), attr, hot); };
     }},
    {"conWriteSpans",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num();
       const std::string text = a.text();
       const int width = a.num();
       const std::vector<ConSpan> spans = a.spans();
       a.done();
       return [=] {
         // The span count comes from the captured vector, so it always agrees with the array
         // passed beside it.
         conWriteSpans(x, y, text.c_str(), width, static_cast<int>(spans.size()), spans.data());
       };
     }},
    {"conWriteSpansAttr",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num();
       const std::string text = a.text();
       const int width = a.num();
       const std::vector<ConSpan> spans = a.spans();
       // The attributes are one word of hex after the spans, decoded while parsing, so bad hex
       // also stops the script before it draws.
       const std::string attrs = a.hex();
       a.done();
       return [=] {
         conWriteSpansAttr(x, y, text.c_str(), width, static_cast<int>(spans.size()), spans.data(),
                           attrs.c_str());
       };
     }},
    {"conSetCursorPos",
     [](Args& a) -> Action {
       const int x = a.num(), y = a.num();
       a.done();
       return [=] { conSetCursorPos(x, y); };
     }},
    {"conSetCursorShape",
     [](Args& a) -> Action {
       const int shape = a.num();
       a.done();
       return [=] { conSetCursorShape(shape); };
     }},
    {"conSetCursorSize",
     [](Args& a) -> Action {
       const int percent = a.num();
       a.done();
       return [=] { conSetCursorSize(percent); };
     }},
    {"conGetCursor",
     [](Args& a) -> Action {
       a.done();
       return [=] {
         int x = 0, y = 0;
         const int shape = conGetCursor(&x, &y);
         // The shape is printed first, then x and y.
         std::printf("%d %d %d\n", shape, x, y);
       };
     }},
    {"conSetScreenSize",
     [](Args& a) -> Action {
       const int cols = a.num(), rows = a.num();
       a.done();
       return [=] { conSetScreenSize(cols, rows); };
     }},
    {"conSetScreenMode",
     [](Args& a) -> Action {
       const int mode = a.num();
       a.done();
       return [=] { conSetScreenMode(mode); };
     }},
    {"conGetScreenMode",
     [](Args& a) -> Action {
       a.done();
       return [=] { std::printf("%d\n", conGetScreenMode()); };
     }},
    {"conBeep",
     [](Args& a) -> Action {
       a.done();
       return [=] { conBeep(); };
     }},
};

}  // namespace

void demoDraw(const std::string& script) {
  std::vector<Action> steps;
  for (const std::string& operation : demoOperations(script)) {
    std::vector<std::string> words = demoWords(operation);
    // An operation without words is skipped, not reported.
    if (words.empty()) continue;
    const Named* found = nullptr;
    // The search doesn't stop at a match, so with two entries of one name the last would win; the
    // names in the table are all different.
    for (const Named& named : kOperations)
      if (words[0] == named.name) found = &named;
    if (!found) throw DemoUsage("unknown operation: " + words[0]);
    // Drops the operation's name; words is known not to be empty here.
    Args args({words.begin() + 1, words.end()});
    steps.push_back(found->run(args));
  }
  // Reached only when the whole script has parsed.
  for (Action& step : steps) step();
}
