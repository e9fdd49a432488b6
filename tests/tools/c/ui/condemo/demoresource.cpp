/*
 * Loads panels and lists from a resource library and prints them as text, and also answers the
 * picture format and calculator commands. A load goes through loadOrExit, which returns a panel or
 * ends the program. The panel is described into a string first, then, for a plain panel, opened
 * for one key, and the text is printed once the console is closed. The panel is freed before its
 * library is closed.
 */
#include "demoresource.h"

#include <cstdio>
#include <cstdlib>

#include "demoargs.h"
#include "files/fssysname.h"
#include "ui/calc/calcstate.h"
#include "ui/con/conopen.h"
#include "ui/con/keyqueue.h"
#include "ui/engine/panelopen.h"
#include "ui/format/picture.h"
#include "ui/panel/panelext.h"
#include "ui/panelres/panelres.h"
#include "ui/scroll/scrollpanel.h"

namespace {

// An OEM text quoted as UTF-8, or null.
std::string shown(const char* text) {
  return text ? "'" + fsCpToUtf8(text, cpKtOem) + "'" : "null";
}

// The panel as loaded, before opening it gives its attachments back.
std::string describe(const Panel* p) {
  std::string out;
  // Appends one formatted piece to the result; a piece longer than 1023 bytes is cut, not overrun.
  auto line = [&out](const char* format, auto... values) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, values...);
    out += buffer;
  };
  line("panel 0x%x %d %d %d %d style 0x%x help %u initial %d name %s\n", p->flags, p->x1, p->y1,
       p->x2, p->y2, p->style, p->helpId, p->initialField, shown(p->resourceName).c_str());
  line("status %s extra %s title %s\n", shown(p->statusText).c_str(), shown(p->extraText).c_str(),
       shown(p->title).c_str());
  for (int i = 0; i < p->labelCount; ++i) {
    const PanelLabel& l = p->labels[i];
    // Boxes and texts share one array; the marker tells which members of the entry are meaningful,
    // so it is tested before any of them is read.
    if (l.marker == kLabelBoxMarker) {
      line("box 0x%x %d %d %d %d %d\n", l.attr, l.boxX, l.boxY, l.boxWidth, l.boxHeight, l.frame);
    } else {
      line("label 0x%x %d %d %s\n", l.attr, l.x, l.y, shown(l.text).c_str());
    }
  }
  for (int i = 0; i < p->fieldCount; ++i) {
    const PanelField& f = p->fields[i];
    line(
        "field %d kind 0x%x color 0x%x type %d len %d at %d %d %d %d links %d %d %d %d help %u"
        " state 0x%x res %u value %s text %s hint %s picture %s second %s\n",
        i, f.kind, f.color, f.valueType, f.length, f.x, f.y, f.width, f.height, f.linkPrev,
        f.linkNext, f.linkUp, f.linkDown, f.helpId, f.state, f.resourceWord,
        shown(static_cast<const char*>(f.value)).c_str(), shown(f.att->resText).c_str(),
        shown(f.att->hint).c_str(), shown(f.picture).c_str(), shown(f.att->second).c_str());
  }
  return out;
}

// The record of the library, as a panel or a list; exits with 1, after the
// library's report, when it cannot be read.
Panel* loadOrExit(ResLib* lib, const std::string& file, const std::string& name, bool list) {
  // The two names are converted differently: the file name comes from the system's text, the
  // record name from UTF-8 into the OEM layout.
  const std::string libName = fsFromSysText(file.c_str());
  const std::string oemName = fsUtf8ToCp(name, cpKtOem);
  const int rc = resLibOpen(lib, libName.c_str(), kResOpenLoad);
  // Only a failed open is reported here. The panel then stays null, as it does when the loader
  // finds nothing usable, and both cases leave through the exit below.
  if (rc != 0) resLibError(rc, oemName.c_str());
  Panel* panel = rc != 0 ? nullptr
                 : list  ? scrollLoadResource(lib, oemName.c_str())
                         : panelLoadResource(lib, oemName.c_str());
  if (!panel) std::exit(1);
  return panel;
}

// The list geometry of a list panel.
std::string describeList(const Panel* p) {
  // The cast is there because scrollOf takes a non-const panel; the geometry is only read.
  const ScrollExt& g = scrollOf(const_cast<Panel*>(p))->list;
  char line[96];
  std::snprintf(line, sizeof line, "list %d %d %d %d %d\n", g.rows, g.rowX, g.rowY, g.rowWidth,
                g.rowHeight);
  return line + describe(p);
}

void loadList(const std::string& file, const std::string& name) {
  ResLib lib;
  Panel* panel = loadOrExit(&lib, file, name, true);
  std::printf("%s", describeList(panel).c_str());
  panelFree(panel);
  resLibClose(&lib);
}

void loadPanel(const std::string& file, const std::string& name) {
  ResLib lib;
  Panel* panel = loadOrExit(&lib, file, name, false);
  // Must come before panelOpen, which changes the attachments that describe reads.
  const std::string loaded = describe(panel);
  conOpen(-1);
  // Stays -1 when the panel can't be opened; that value is then printed in place of a key code,
  // and the description still follows.
  int key = -1;
  if (panelOpen(panel, 1) == 0) {
    key = keyRead();
    panelClose(panel);
  }
  conClose();
  std::printf("%d\n", key);
  std::printf("%s", loaded.c_str());
  panelFree(panel);
  resLibClose(&lib);
}

}  // namespace

bool demoResourceCommand(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "loadpanel") {
    loadPanel(args[1], args[2]);
  } else if (args.size() == 4 && args[0] == "loadpanel" && args[3] == "--list") {
    loadList(args[1], args[2]);
  } else if (args.size() == 4 && args[0] == "calcop" && args[2].size() == 1 &&
             std::string("+-*/%").find(args[2]) != std::string::npos) {
    // The length test above is needed beside find(), which would find an empty operator at
    // position 0; past both tests args[2][0] is one of the five signs.
    Numeric96_t a, b;
    numericParse(&a, args[1].c_str());
    numericParse(&b, args[3].c_str());
    const Numeric96_t result = calcApply(args[2][0], a, b);
    std::printf("%s\n", numericToString(&result).c_str());
  } else if (args.size() == 5 && args[0] == "fmtname") {
    // The command line has the width before the type, but the function takes the type first, hence
    // args[3] ahead of args[2].
    const std::string name = pictureFieldFormatName(args[1], static_cast<int>(demoNumber(args[3])),
                                                    static_cast<int>(demoNumber(args[2])),
                                                    static_cast<int32_t>(demoNumber(args[4])));
    std::printf("%s\n", name.empty() ? "none" : name.c_str());
  } else {
    return false;
  }
  return true;
}
