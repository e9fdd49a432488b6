/*
 * Builds a list of N generated records with an edit panel and a new-record panel, runs it on the
 * console and reports how many rows are left. The records live in a local vector: scrollArrayLoad
 * hands them to the list, the user works on the list, and scrollArrayStore brings them back with
 * the new count. Options are checked before anything is built, so a usage error leaves nothing to
 * free.
 */
#include "demoarraylist.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fieldtype.h"
#include "demoargs.h"
#include "money/cp866lit.h"
#include "ui/con/conopen.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/records/arrayrun.h"
#include "ui/records/scrollarray.h"
#include "ui/records/scrollmarks.h"

namespace {

constexpr int kTextWidth = 20;
constexpr int32_t kRoom = 100;
constexpr auto kEditTitle = cp866Lit(" Запись ");
constexpr auto kNewTitle = cp866Lit(" Новая запись ");

struct DemoRec {
  char text[kTextWidth + 1];
};

Panel* recordPanel(DemoRec* layout, const char* title) {
  Panel* panel = panelNew(kFrameDouble << 8, 1, 0, 30, 8, 30 + kTextWidth + 3, 10, 0, kNoField, 0);
  // Only the pointer is stored, so the title must outlive the panel; the callers pass constants of
  // static lifetime.
  panel->title = title;
  panelAddField(panel, kFieldInput, 0, FT_STRING, layout->text, sizeof layout->text, 1, 1,
                kTextWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  return panel;
}

}  // namespace

bool demoArrayListCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "arraylist") return false;
  if (args.size() < 2) throw DemoUsage("arraylist needs N");
  const long n = demoNumber(args[1]);
  // The bound also keeps n + kRoom well inside int32_t for the casts below.
  if (n < 0 || n > 100000) throw DemoUsage("N outside 0..100000");
  bool marks = false, keepEmpty = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--marks") {
      marks = true;
    } else if (args[i] == "--keep-empty") {
      keepEmpty = true;
    } else {
      throw DemoUsage("unknown arraylist option: " + args[i]);
    }
  }
  // Sized to the capacity given to scrollArrayNew, so records added in the list fit when stored
  // back: N = 5 makes 105 slots. The spare ones start zeroed, as empty texts.
  std::vector<DemoRec> recs(static_cast<std::size_t>(n + kRoom));
  for (long i = 0; i < n; ++i)
    std::snprintf(recs[static_cast<std::size_t>(i)].text, sizeof recs[0].text, "rec%ld", i);
  ScrollArray* list =
      scrollArrayNew(kFrameSingle << 8, 1, 0, 10, 1, 10 + kTextWidth + 4, 10, nullptr, 8, 1, 3,
                     kTextWidth + 2, 1, sizeof(DemoRec), static_cast<int32_t>(n + kRoom));
  Panel& panel = list->scroll.panel;
  panel.style |= kStyleListFullHeight | kStyleListHeader;
  panelAddField(&panel, kFieldItem, 0, FT_STRING, recs[0].text, sizeof recs[0].text, 0, 0,
                kTextWidth, 1, kNoField, kNoField, kNoField, kNoField, 0);
  list->array.editPanel = recordPanel(&recs[0], kEditTitle.data());
  list->array.newPanel = recordPanel(&recs[0], kNewTitle.data());
  if (marks) scrollMarksCreate(list);
  auto count = static_cast<int32_t>(n);
  conOpen(-1);
  std::string answer;
  // If loading fails, the list is not run and answer stays empty, but the cleanup below still
  // happens.
  if (scrollArrayLoad(list, recs.data(), &count) == 0) {
    if (keepEmpty) {
      scrollArrayRunEmpty(list);
    } else {
      scrollArrayRun(list);
    }
    // Counted before the records are stored back and the list is freed.
    const int32_t marked = scrollMarkCount(list);
    scrollArrayStore(list, recs.data(), &count);
    answer = "rows " + std::to_string(count) + "\n";
    if (marks) answer += "marked " + std::to_string(marked) + "\n";
  }
  // The panel pointers are kept in the list, so they are freed while it can still be read.
  panelFree(list->array.editPanel);
  panelFree(list->array.newPanel);
  scrollArrayFree(list);
  conClose();
  // Printed on the terminal's own screen, once the console is closed.
  std::printf("%s", answer.c_str());
  return true;
}
