/*
 * Runs the operator menu commands: it writes menu records, shows a built tree, and drives the pick
 * list, the menu dictionary and the macro search. The macro search is answered first and needs no
 * data folder. The other commands point both the current and the database folder at DIR before
 * they touch a record, and the ones that show something open the console after that. Choices reach
 * the called code partly through shared globals (operNumber, operLetter, the hooks), so these are
 * set before the call that depends on them.
 */
#include "demoopertree.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "btrv/btrvfile.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "opermenufix.h"
#include "ui/con/conopen.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operlogin.h"
#include "ui/data/oper/operpick.h"
#include "ui/data/oper/opertree.h"
#include "ui/hostseam.h"
#include "ui/menu/menuitem.h"
#include "ui/scroll/scrollpanel.h"
#include "ui/tools/toolsdirs.h"

namespace {

void makeMenu(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw DemoUsage("cannot read " + file);
  // A malformed line surfaces as std::invalid_argument and is turned into a usage error, the same
  // kind an unreadable file gives; a failing status goes through demoCheck instead.
  try {
    demoCheck(opermenuFixLines(in));
  } catch (const std::invalid_argument& bad) {
    throw DemoUsage(bad.what());
  }
}

// The dictionary's procedure: Enter prints the current entry and ends it.
int entryKeys(Panel* rowPanel, int key) {
  if (key != 13) return browseKeyProc(rowPanel, key);
  BrowsePanel* browser = browseOf(&scrollOfRow(rowPanel)->panel);
  const auto* e = static_cast<const OperMenuRec*>(browser->browse.file->data);
  std::printf("entry %d %s\n", e->entry, fsCpToUtf8(e->name, cpKtOem).c_str());
  return -13;
}

// Kept at file level because the hook is a plain function without context and hands out a pointer
// into this string, which must stay valid after the hook returns.
std::string macroPath;
const char* demoMacroPath() { return macroPath.c_str(); }

}  // namespace

bool demoOperTreeCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if (args.size() == 3 && args[0] == "macro-path") {
    macroPath = args[1];
    hostMacroPath = demoMacroPath;
    char text[260];
    // The buffer carries the name in and the full name out; a name over 259 bytes is cut here.
    std::snprintf(text, sizeof text, "%s", args[2].c_str());
    const int found = operMacroPathCb(10, text, sizeof text);
    std::printf("%d %s\n", found, found == 0 ? text : "");
    return true;
  }
  const bool make = args.size() == 3 && args[0] == "mkmenu";
  const bool show = args.size() == 4 && args[0] == "dump-menu";
  const bool pick =
      (args.size() == 3 || (args.size() == 4 && args[3] == "--user")) && args[0] == "pick-item";
  const bool dict = args.size() == 4 && args[0] == "menu-dict";
  // Tested before the record access and the folders are set up, so another module's command passes
  // through without side effects.
  if (!make && !show && !pick && !dict) return false;
  DemoRecordAccess access;
  if (toolsSetFolder(ToolsFolder::current, args[1].c_str()) != 0 ||
      toolsSetFolder(ToolsFolder::database, args[1].c_str()) != 0)
    throw DemoUsage("the folder name is too long");
  if (make) {
    makeMenu(args[2]);
    return true;
  }
  conOpen(-1);
  if (pick) {
    // The cast through unsigned char keeps a letter above 127 from turning negative; an empty
    // argument gives 0.
    operLetter = static_cast<unsigned char>(args[2][0]);
    OperItemRec item{};
    const int32_t st =
        args.size() == 4 ? operPickUserModule(-1, -1, 0, &item) : operPickModule(-1, -1, 0, &item);
    if (st == 0)
      std::printf("%d %s\n", item.number, fsCpToUtf8(item.name, cpKtOem).c_str());
    else
      std::printf("status %d\n", st);
    *status = st == 0 ? 0 : 1;
    return true;
  }
  if (dict) {
    operNumber = static_cast<int16_t>(demoNumber(args[2]));
    operLetter = static_cast<unsigned char>(args[3][0]);
    std::printf("answer %d\n", operMenuOpDict(entryKeys));
    return true;
  }
  operMenuBuildTree = operMenuBuildLevel;
  // A null tree and a zero count let the dump below run before the status is looked at: a build
  // that fails without setting them prints no items.
  MenuItem* tree = nullptr;
  int count = 0;
  const int32_t st = operBuildMenu(&tree, &count, static_cast<int16_t>(demoNumber(args[2])),
                                   static_cast<int16_t>(static_cast<unsigned char>(args[3][0])));
  opermenuFixDump(tree, count, 0);
  std::printf("status %d\n", st);
  operMenuFree(tree, count);
  *status = st == 0 ? 0 : 1;
  return true;
}
