/*
 * Runs one scroll list over generated rows and prints where its cursor ended. parse checks the
 * words before the console opens, so most usage errors come before any drawing. The list and its
 * only field share one DemoRows: fillRow writes the current row's text into the buffer the field
 * was built on, so the rows must outlive the list. The view is set between scrollPrepare and
 * scrollLoop, and the result is printed after everything is closed.
 */
#include "demolist.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/fieldtype.h"
#include "demoargs.h"
#include "ui/con/conopen.h"
#include "ui/panel/panelnew.h"
#include "ui/scroll/scrolldraw.h"
#include "ui/scroll/scrollrun.h"

namespace {

constexpr int kColumnWidth = 20;

struct DemoRows {
  std::map<long, std::string> values;
  char buffer[kColumnWidth + 1] = {};
  long calls = 0;
};

int fillRow(ScrollPanel* list) {
  auto* rows = static_cast<DemoRows*>(list->list.rowData);
  ++rows->calls;
  const long index = list->list.current;
  const auto given = rows->values.find(index);
  const std::string text =
      given != rows->values.end() ? given->second : "row" + std::to_string(index);
  // Longer texts are cut to 20 characters; the buffer's last byte holds the terminating zero.
  std::snprintf(rows->buffer, sizeof rows->buffer, "%s", text.c_str());
  return 0;
}

struct ListArgs {
  // A count of -1 means not given, so "--count 0" passes while a missing count is refused.
  long count = -1, rows = 0, top = 0, cur = 0;
  bool view = false, pageWise = false, countCalls = false;
  std::map<long, std::string> values;
};

ListArgs parse(const std::vector<std::string>& args) {
  ListArgs a;
  // Moves the caller's index onto the value, so the loop's own step goes past it: with "--count"
  // at 1 it returns word 2 and the loop resumes at 3.
  auto value = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw DemoUsage("missing value of " + args[i]);
    return args[++i];
  };
  bool top = false, cur = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--count") {
      a.count = demoNumber(value(i));
    } else if (word == "--rows") {
      a.rows = demoNumber(value(i));
    } else if (word == "--top") {
      a.top = demoNumber(value(i));
      top = true;
    } else if (word == "--cur") {
      a.cur = demoNumber(value(i));
      cur = true;
    } else if (word == "--pagewise") {
      a.pageWise = true;
    } else if (word == "--count-callbacks") {
      a.countCalls = true;
    } else if (word == "--value") {
      const std::string& pair = value(i);
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) throw DemoUsage("not I=TEXT: " + pair);
      // Split at the first "=", so "3=a=b" gives row 3 the text "a=b"; a repeated row keeps the
      // last text.
      a.values[demoNumber(pair.substr(0, eq))] = demoOemText("'" + pair.substr(eq + 1) + "'");
    } else {
      throw DemoUsage("unknown list option: " + word);
    }
  }
  if (a.count < 0) throw DemoUsage("list needs --count N");
  if (a.rows < 0 || a.rows > 20) throw DemoUsage("rows outside 1..20");
  if (top != cur) throw DemoUsage("--top and --cur go together");
  a.view = top;
  return a;
}

}  // namespace

bool demoListCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "list") return false;
  const ListArgs a = parse(args);
  DemoRows rows;
  rows.values = a.values;
  const int shown = a.rows > 0 ? static_cast<int>(a.rows) : 1;
  ScrollPanel* list = scrollNew(kFrameSingle << 8, 1, 0, 10, 2, 10 + kColumnWidth + 3, 3 + shown,
                                nullptr, 0, 0, 0, nullptr, nullptr, shown, 1, 1, kColumnWidth + 2,
                                1, fillRow, &rows, static_cast<int>(a.count));
  panelAddField(&list->panel, kFieldItem, 0, FT_STRING, rows.buffer, sizeof rows.buffer, 1, 0,
                kColumnWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  if (a.rows == 0) list->panel.style |= kStyleListFullHeight;
  if (a.pageWise) list->panel.style |= kStylePageWise;
  conOpen(-1);
  if (scrollPrepare(list, 1) != 0) {
    scrollFree(list);
    return true;
  }
  ScrollExt& s = list->list;
  if (a.view) {
    // s.rows is read only after scrollPrepare. With 100 rows, a view of 10 and top 5, the cursor
    // may be 5 to 14.
    if (a.top < 0 || a.cur < a.top || a.cur >= a.count || a.cur - a.top >= s.rows) {
      scrollClose(list);
      scrollFree(list);
      throw DemoUsage("--top and --cur outside the list or the view");
    }
    s.top = static_cast<int>(a.top);
    s.current = static_cast<int>(a.cur);
    // cursorRow must stay current minus top.
    s.cursorRow = static_cast<int>(a.cur - a.top);
    scrollDrawRows(list);
  }
  scrollLoop(list);
  // s refers into the list, so the results are copied out before scrollFree.
  const int current = s.current, top = s.top, cursorRow = s.cursorRow;
  scrollClose(list);
  scrollFree(list);
  conClose();
  // Printed on the terminal's own screen, once the console is closed.
  std::printf("%d %d %d\n", current, top, cursorRow);
  if (a.countCalls) std::printf("callbacks %ld\n", rows.calls);
  return true;
}
