#include "demoopertree.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "btrv/btrvfile.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "ui/con/conopen.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operlogin.h"
#include "ui/data/oper/operpick.h"
#include "ui/data/oper/opertree.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/browse/browserun.h"
#include "ui/scroll/scrollpanel.h"
#include "ui/hostseam.h"
#include "ui/menu/menuitem.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr BtrvOp kInsert = 2;

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

int16_t number(const std::vector<std::string>& f, std::size_t i) {
  return i < f.size() && !f[i].empty() ? static_cast<int16_t>(demoNumber(f[i])) : 0;
}

void put16(unsigned char* rec, std::size_t at, int16_t v) { std::memcpy(rec + at, &v, sizeof v); }

// A text in the OEM code page into a field of the record; too long is an error.
void putText(unsigned char* rec, std::size_t at, std::size_t room, const std::string& utf8) {
  const std::string text = demoOemText("'" + utf8 + "'");
  if (text.size() >= room) throw DemoUsage("a text does not fit its field: " + utf8);
  std::memcpy(rec + at, text.data(), text.size());
}

void insert(BtrvFile* file, const void* rec, uint32_t length) {
  std::memcpy(file->data, rec, length);
  file->dataLen = length;
  demoCheck(btrvDoOp(file, kInsert));
}

void addLine(const std::vector<std::string>& f) {
  if (f.empty()) return;
  if (f[0] == "E" && f.size() >= 7) {
    unsigned char rec[sizeof(OperMenuRec)] = {};
    put16(rec, 0, number(f, 1));
    rec[2] = f[2].empty() ? 0 : static_cast<unsigned char>(f[2][0]);
    put16(rec, 6, number(f, 3));
    put16(rec, 4, number(f, 4));
    put16(rec, 10, number(f, 5));
    putText(rec, 13, 81, f[6]);
    if (f.size() > 7) putText(rec, 94, 81, f[7]);
    put16(rec, 175, number(f, 8));
    rec[12] = static_cast<unsigned char>(number(f, 9));
    put16(rec, 209, number(f, 10));
    if (f.size() > 11) putText(rec, 177, 32, f[11]);
    insert(operMenuFile, rec, sizeof rec);
  } else if (f[0] == "P" && f.size() >= 6) {
    OperParmRec rec{};
    rec.oper = number(f, 1);
    rec.letter = f[2].empty() ? 0 : f[2][0];
    rec.number = number(f, 3);
    rec.marker = static_cast<uint8_t>(number(f, 4));
    putText(reinterpret_cast<unsigned char*>(&rec), offsetof(OperParmRec, area), sizeof rec.area,
            f[5]);
    insert(operParmFile, &rec, sizeof rec);
  } else if (f[0] == "I" && f.size() >= 4) {
    unsigned char rec[sizeof(OperItemRec)] = {};
    rec[0] = f[1].empty() ? 0 : static_cast<unsigned char>(f[1][0]);
    put16(rec, 1, number(f, 2));
    put16(rec, 5, number(f, 3));
    put16(rec, 7, number(f, 4));
    put16(rec, 245, number(f, 5));
    put16(rec, 443, number(f, 6));
    insert(operItemSystFile, rec, sizeof rec);
  } else {
    throw DemoUsage("a line is E, P or I with its fields");
  }
}

void makeMenu(const std::string& file) {
  if (operParmOpen(-2) == 12) demoCheck(operCreateMenuFiles());
  if (operParmFile) btrvClose(&operParmFile);
  demoCheck(operMenuFileOpen(0));
  demoCheck(operParmOpen(0));
  demoCheck(operItemSystOpen(0));
  std::ifstream in(file);
  if (!in) throw DemoUsage("cannot read " + file);
  for (std::string line; std::getline(in, line);) addLine(fieldsOf(line));
  btrvClose(&operMenuFile);
  btrvClose(&operParmFile);
  btrvClose(&operItemSystFile);
}

void dump(const MenuItem* items, int count, int depth) {
  for (int i = 0; i < count; ++i) {
    const MenuItem& m = items[i];
    std::printf("%*s[%s] %d %u", depth * 2, "", fsCpToUtf8(m.text ? m.text : "", cpKtOem).c_str(),
                m.command, m.wordA);
    if (m.helpId) std::printf(" help %d", m.helpId);
    if (const auto* d = static_cast<const OperMenuItemData*>(m.data))
      std::printf(" letter %d arg '%s'", d->systemLetter, fsCpToUtf8(d->argument, cpKtOem).c_str());
    std::printf("\n");
    if (m.subCount > 0) dump(m.subItems, m.subCount, depth + 1);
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

std::string macroPath;
const char* demoMacroPath() { return macroPath.c_str(); }

}  // namespace

bool demoOperTreeCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if (args.size() == 3 && args[0] == "macro-path") {
    macroPath = args[1];
    hostMacroPath = demoMacroPath;
    char text[260];
    std::snprintf(text, sizeof text, "%s", args[2].c_str());
    const int found = operMacroPathCb(10, text, sizeof text);
    std::printf("%d %s\n", found, found == 0 ? text : "");
    return true;
  }
  const bool make = args.size() == 3 && args[0] == "mkmenu";
  const bool show = args.size() == 4 && args[0] == "dump-menu";
  const bool pick = (args.size() == 3 || (args.size() == 4 && args[3] == "--user")) &&
                    args[0] == "pick-item";
  const bool dict = args.size() == 4 && args[0] == "menu-dict";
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
    operLetter = static_cast<unsigned char>(args[2][0]);
    OperItemRec item{};
    const int32_t st = args.size() == 4 ? operPickUserModule(-1, -1, 0, &item)
                                        : operPickModule(-1, -1, 0, &item);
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
  MenuItem* tree = nullptr;
  int count = 0;
  const int32_t st = operBuildMenu(&tree, &count, static_cast<int16_t>(demoNumber(args[2])),
                                   static_cast<int16_t>(static_cast<unsigned char>(args[3][0])));
  dump(tree, count, 0);
  std::printf("status %d\n", st);
  operMenuFree(tree, count);
  *status = st == 0 ? 0 : 1;
  return true;
}
