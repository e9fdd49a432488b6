/*
 * Shows panels, the status line, the wait window and progress bars from command-line words. A
 * panel is built in steps: its items are checked and counted, the panel is allocated for those
 * counts, and each item is added with its text or value held in a local store that outlives the
 * panel. It is then either run, with a procedure that records the codes it gets, or only opened.
 * Without a run, a command leaves its display up until one key is read and prints that key's code.
 */
#include "demoengine.h"

#include <cstdio>
#include <deque>
#include <sstream>

#include "demoargs.h"
#include "demofield.h"
#include "ui/con/conopen.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/captions.h"
#include "ui/engine/panelopen.h"
#include "ui/engine/progress.h"
#include "ui/engine/statline.h"
#include "ui/engine/waitwin.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelfocus.h"
#include "ui/run/panelrun.h"

namespace {

// The colon-separated words of an item, the last running to its end.
std::vector<std::string> parts(const std::string& item, std::size_t count) {
  // Only the first count - 1 colons split, so the last part may hold colons itself: "1:2:0:a:b"
  // with count 4 gives "1", "2", "0" and "a:b".
  std::vector<std::string> out;
  std::size_t at = 0;
  while (out.size() + 1 < count) {
    const std::size_t colon = item.find(':', at);
    if (colon == std::string::npos) throw DemoUsage("too few parts in " + item);
    out.push_back(item.substr(at, colon - at));
    at = colon + 1;
  }
  out.push_back(item.substr(at));
  return out;
}

int number(const std::string& word) { return static_cast<int>(demoNumber(word)); }

std::string oem(const std::string& utf8) { return demoOemText("'" + utf8 + "'"); }

// Filled by loggingProc during panelRun and printed afterwards with --log; it is not cleared
// between runs.
std::vector<int> codesSeen;

// The procedure of a panel run from the command line: every code is kept;
// 530 allows leaving edit state, Esc ends the run.
int loggingProc(Panel*, int code) {
  // Recorded before any decision, so the log also holds the codes that end the run. Code 27 is
  // answered with -27, and others pass through unchanged.
  codesSeen.push_back(code);
  if (code == kProcLeaveEdit) return kProcLeaveEdit;
  return code == 27 ? -27 : code;
}

void runPanel(std::vector<std::string> args) {
  // The options are taken off the end in any order until another word is met, so they must follow
  // all the items.
  bool run = false, log = false, values = false;
  while (args.size() > 2 &&
         (args.back() == "--run" || args.back() == "--log" || args.back() == "--values")) {
    (args.back() == "--run" ? run : args.back() == "--log" ? log : values) = true;
    args.pop_back();
  }
  if ((log || values) && !run) throw DemoUsage("--log and --values go with --run");
  // The geometry is one argument holding 5 or 6 words separated by blanks.
  std::istringstream head(args[1]);
  std::vector<std::string> words;
  for (std::string w; head >> w;) words.push_back(w);
  if (words.size() != 5 && words.size() != 6)
    throw DemoUsage("panel wants X1 Y1 X2 Y2 FLAGS [STYLE]");
  // panelNew needs the numbers of fields and labels up front, so the items are walked twice. A 'B'
  // box counts as a label; captions, title and status text count as neither.
  int fields = 0, labels = 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // An empty item gets kind 0, which is not in the letter list below, so it is rejected without
    // reading item[1].
    const char kind = args[i].empty() ? 0 : args[i][0];
    if (kind == 'F') ++fields;
    if (kind == 'L' || kind == 'B') ++labels;
    if (std::string("LBFKTS").find(kind) == std::string::npos || args[i].size() < 2 ||
        args[i][1] != ':')
      throw DemoUsage("unknown item: " + args[i]);
  }
  Panel* panel =
      panelNew(static_cast<uint32_t>(demoNumber(words[4])), fields, labels, number(words[0]),
               number(words[1]), number(words[2]), number(words[3]), 0, kNoField, 0);
  if (words.size() == 6) panel->style = static_cast<uint32_t>(demoNumber(words[5]));
  // A deque, because push_back on it never moves the strings already stored; a vector could move
  // them and leave the panel with dangling pointers.
  std::deque<std::string> texts;  // the panel borrows them
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& item = args[i];
    if (item[0] == 'L') {
      const auto p = parts(item.substr(2), 4);
      texts.push_back(oem(p[3]));
      panelAddLabel(panel, static_cast<uint32_t>(demoNumber(p[2])), texts.back().c_str(),
                    number(p[0]), number(p[1]));
    } else if (item[0] == 'B') {
      const auto p = parts(item.substr(2), 5);
      panelAddLabelBox(panel, 0, number(p[0]), number(p[1]), number(p[2]), number(p[3]),
                       number(p[4]));
    } else if (item[0] == 'F') {
      const auto p = parts(item.substr(2), 8);
      const int type = number(p[5]), length = number(p[6]);
      if (demoStringType(type)) {
        texts.push_back(oem(p[7]));
        // The length includes the terminator, so "abc" needs at least 4.
        if (length <= static_cast<int>(texts.back().size()))
          throw DemoUsage("len must hold the text");
        // Pads with zeros to the full length before the pointer is handed over; resizing later
        // could move the bytes.
        texts.back().resize(static_cast<std::size_t>(length), '\0');
      } else {
        // Other types get a zeroed buffer of fixed size, into which the value is stored in binary
        // form.
        texts.emplace_back(kDemoValueSize, '\0');
        demoStoreValue(texts.back().data(), type, length, p[7]);
      }
      panelAddField(panel, static_cast<uint8_t>(number(p[0])), 0,
                    static_cast<uint8_t>(number(p[5])), texts.back().data(), length, number(p[1]),
                    number(p[2]), number(p[3]), number(p[4]), kNoField, kNoField, kNoField,
                    kNoField, 0);
    } else if (item[0] == 'K') {
      const auto p = parts(item.substr(2), 4);
      const int key = number(p[0]);
      if (panelAddCaption(panel, key, number(p[1]), number(p[2]) != 0, true) != 0)
        throw DemoUsage("a caption key twice: " + p[0]);
      panelSetCaptionText(panel, key, oem(p[3]).c_str());
    } else {
      texts.push_back(oem(item.substr(2)));
      (item[0] == 'T' ? panel->title : panel->statusText) = texts.back().c_str();
    }
  }
  // All items are parsed by now, so a usage error can't leave the console open.
  conOpen(-1);
  if (run) {
    panel->proc = loggingProc;
    const int result = panelRun(panel);
    if (log) {
      std::string line;
      for (const int code : codesSeen) line += (line.empty() ? "" : " ") + std::to_string(code);
      std::printf("%s\n", line.c_str());
    }
    std::printf("%d\n", result);
    // The values are read back from the field buffers after the run, so they show what was edited;
    // this has to happen before panelFree.
    for (int i = 0; values && i < panel->fieldCount; ++i) {
      const PanelField& f = panel->fields[i];
      std::printf("%s\n", demoWrittenValue(f.value, f.valueType, f.length).c_str());
    }
  } else if (panelOpen(panel, 1) == 0) {
    // Reached only if the panel opened; otherwise nothing is printed.
    std::printf("%d\n", keyRead());
    panelClose(panel);
  }
  // Freed while texts still exists, since the panel points into it.
  panelFree(panel);
}

}  // namespace

// A known name with the wrong number of words answers false, just like an unknown command.
bool demoEngineCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[0] == "panel") {
    runPanel(args);
  } else if (args.size() == 2 && args[0] == "status") {
    // Converted before the console opens, so text that can't be converted throws first.
    const std::string text = oem(args[1]);
    conOpen(-1);
    statLineSetText(text.c_str());
    std::printf("%d\n", keyRead());
  } else if (args.size() == 2 && args[0] == "waitwin") {
    const std::string text = oem(args[1]);
    conOpen(-1);
    Panel* panel = waitWinOpen(text.c_str(), "");
    std::printf("%d\n", keyRead());
    waitWinClose(panel);
  } else if (args.size() >= 3 && args[0] == "progress") {
    conOpen(-1);
    // Every number but the last starts a nested level, and the last is the step: "progress 100 50
    // 10" starts 100, then 50, and steps by 10.
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
      progressStart(static_cast<int32_t>(demoNumber(args[i])), 0, "");
    progressStep(static_cast<int32_t>(demoNumber(args.back())));
    // The key is read while the levels are still open; they are ended only afterwards, until the
    // depth is 0.
    std::printf("%d\n", keyRead());
    while (progressDepth() > 0) progressEnd();
  } else {
    return false;
  }
  return true;
}
