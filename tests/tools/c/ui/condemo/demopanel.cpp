/*
 * Prints what the panel data model computes, without opening a console. The field commands build a
 * throwaway panel with panelNew, fill it through panelAddItem, let the library work on it, print
 * the fields' links or kinds and free it. The colour commands only look up values and print them
 * in hex. Numbers are parsed by demoNumber, and unusable ones end in DemoUsage.
 */
#include "demopanel.h"

#include <cstdio>

#include "demoargs.h"
#include "ui/panel/colorset.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panellinks.h"
#include "ui/panel/panelmode.h"
#include "ui/panel/panelnew.h"

namespace {

void printLinks(int cols, int rows) {
  if (cols <= 0 || rows <= 0 || cols * rows > 255) throw DemoUsage("1 to 255 fields");
  Panel* panel = panelNew(0, cols * rows, 0, 0, 0, 79, 24, 0, kNoField, 0);
  // Rows are the outer loop, so field number is j * cols + i: with 3 columns, field 4 is column 1
  // of row 1 and stands at x 10, y 2.
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i)
      panelAddItem(panel, kFieldInput, 0, 0, 5, 10 * i, 2 * j, 5, 1, 0);
  // Runs once all the fields are in place; the links printed below are read after it.
  panelFirstField(panel->fields, panel->fieldCount);
  for (int i = 0; i < panel->fieldCount; ++i) {
    const PanelField& f = panel->fields[i];
    std::printf("%d %d %d %d %d\n", i, f.linkPrev, f.linkNext, f.linkUp, f.linkDown);
  }
  panelFree(panel);
}

void printKinds(Panel* panel) {
  // Empty before the first kind and a space afterwards, so the line has no leading or trailing
  // blank.
  const char* blank = "";
  for (int i = 0; i < panel->fieldCount; ++i) {
    std::printf("%s0x%02x", blank, panel->fields[i].kind);
    blank = " ";
  }
  std::printf("\n");
}

void applyModes(uint32_t first, uint32_t second) {
  const uint8_t kinds[] = {1, 2, 7, 4, 5, 8, 3, 0x11, 0x14};
  const int n = sizeof kinds;
  Panel* panel = panelNew(0, n, 0, 0, 0, 79, 24, 0, kNoField, 0);
  for (int i = 0; i < n; ++i) panelAddItem(panel, kinds[i], 0, 0, 5, 0, i, 5, 1, 0);
  // The second mode works on the kinds the first one left, so "restored" means that the pair
  // together brought back the starting kinds, as when the second mode undoes the first.
  panelSetMode(panel, first);
  panelSetMode(panel, second);
  bool restored = true;
  // One differing kind clears the flag for good; the whole list is then printed.
  for (int i = 0; i < n; ++i) restored = restored && panel->fields[i].kind == kinds[i];
  if (restored) {
    std::printf("restored\n");
  } else {
    printKinds(panel);
  }
  panelFree(panel);
}

}  // namespace

bool demoPanelCommand(const std::vector<std::string>& args) {
  if (args.size() == 4 && args[0] == "links" && args[1] == "grid") {
    printLinks(static_cast<int>(demoNumber(args[2])), static_cast<int>(demoNumber(args[3])));
  } else if (args.size() == 3 && args[0] == "links" && args[1] == "row") {
    printLinks(static_cast<int>(demoNumber(args[2])), 1);
  } else if (args.size() == 4 && args[0] == "uicolor") {
    std::printf("0x%02x\n", uiColor(static_cast<uint32_t>(demoNumber(args[1])),
                                    static_cast<int>(demoNumber(args[2])),
                                    static_cast<uint32_t>(demoNumber(args[3]))));
  } else if (args.size() == 3 && args[0] == "colorset") {
    const long table = demoNumber(args[1]), set = demoNumber(args[2]);
    // Both numbers are checked before they select a table and index it, since the lookup below has
    // no bounds check of its own.
    if (table < 0 || table > 2 || set < 0 || set >= kColorSets) throw DemoUsage("no such set");
    const ColorSet& colors = uiColorTable(static_cast<int>(table))[set];
    for (int i = 0; i < kColorSetBytes; ++i) std::printf(i ? " %02x" : "%02x", colors.bytes[i]);
    std::printf("\n");
  } else if (args.size() == 3 && args[0] == "panelmode") {
    applyModes(static_cast<uint32_t>(demoNumber(args[1])),
               static_cast<uint32_t>(demoNumber(args[2])));
  } else {
    return false;
  }
  return true;
}
