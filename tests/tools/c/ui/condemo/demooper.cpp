/*
 * Builds and exercises the operator data of a tools folder: passwords, menu items, entries and
 * overrides, and the dialogs that use them. Each command holds a DemoRecordAccess, points the
 * tools folders at its directory with useFolder and only then touches a file. The make commands
 * fill a zeroed record, let ensureMenuFiles create the files if they are missing, then open,
 * insert and close. Current operator, letter and open files are globals shared with the operator
 * code, so they are set before the calls that depend on them.
 */
#include "demooper.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "btrv/btrvfile.h"
#include "demoargs.h"
#include "demohelp.h"
#include "files/fssysname.h"
#include "opermenufix.h"
#include "ui/con/conopen.h"
#include "ui/data/browse/browsepanel.h"
#include "ui/data/oper/operfiles.h"
#include "ui/data/oper/operitem.h"
#include "ui/data/oper/operlogin.h"
#include "ui/data/oper/opermenu.h"
#include "ui/data/oper/operpass.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr BtrvOp kInsert = 2, kGetEqual = 5;

// The folder is the current and the default tools folder.
void useFolder(const std::string& dir) {
  if (toolsSetFolder(ToolsFolder::current, dir.c_str()) != 0 ||
      toolsSetFolder(ToolsFolder::database, dir.c_str()) != 0)
    throw DemoUsage("the folder name is too long");
}

int16_t operatorNumber(const std::string& word) {
  const long n = demoNumber(word);
  // Checked before the cast, so 40000 is refused instead of turning into -25536.
  if (n < -32768 || n > 32767) throw DemoUsage("an operator number is 16-bit");
  return static_cast<int16_t>(n);
}

void makeOperator(const std::vector<std::string>& args) {
  // A fifth word is accepted only if it is exactly "--clear"; the next line refuses others.
  const bool clear = args.size() == 5 && args[4] == "--clear";
  if (args.size() == 5 && !clear) throw DemoUsage("mkoper DIR NUM PASS [--clear]");
  const int16_t number = operatorNumber(args[2]);
  const std::string& password = args[3];
  if (password.size() > 8) throw DemoUsage("a password has at most 8 characters");
  DemoRecordAccess access;
  useFolder(args[1]);
  try {
    // An invalid_argument thrown by the helper is reported as a usage error, like the checks
    // above.
    demoCheck(opermenuFixOperator(number, "ABC", password, clear));
  } catch (const std::invalid_argument& bad) {
    throw DemoUsage(bad.what());
  }
}

int runLogin(const std::vector<std::string>& args) {
  const int16_t number = args.size() >= 3 ? operatorNumber(args[2]) : 0;
  DemoRecordAccess access;
  useFolder(args[1]);
  conOpen(-1);
  // Without a number the dialog starts with 0, and without a fourth word it gets null. The
  // function passed last is its means of opening the operators' file.
  const int answer = operLoginDialog(number, args.size() >= 4 ? args[3].c_str() : nullptr,
                                     opermenuFixOpenOperators);
  conClose();
  return answer;
}

void changePassword(const std::vector<std::string>& args) {
  const int16_t number = operatorNumber(args[2]);
  DemoRecordAccess access;
  useFolder(args[1]);
  operNumber = number;
  OperPassRec stored;
  // A password counts as given if the lookup finds one. Otherwise the operator's own record is
  // tried, and a password there with a first byte other than zero counts too. The flag must be
  // settled before the dialog opens.
  operPasswordGiven = operPassLookup(number, &stored) == 0;
  if (!operPasswordGiven && opermenuFixOpenOperators(-2) == 0) {
    // The key is the bare 16-bit number, copied as bytes into the file's key buffer.
    std::memset(operFile->key, 0, sizeof number);
    std::memcpy(operFile->key, &number, sizeof number);
    operFile->dataLen = kOperRecLen;
    // The record is looked at only after a successful read, so old buffer contents cannot be taken
    // for a password.
    operPasswordGiven = btrvGet(operFile, kGetEqual) == 0 &&
                        static_cast<const OperRec*>(operFile->data)->password[0] != '\0';
    btrvClose(&operFile);
  }
  conOpen(-1);
  operChangePassword(opermenuFixOpenOperators);
  conClose();
}

// The options after the fixed words: "--name VALUE" pairs and flags.
struct Options {
  std::vector<std::string> words;
  std::map<std::string, std::string> values;
  bool has(const char* name) const { return values.count(name) != 0; }
  // Returns a copy, so the result stays valid when the default was used or the options are gone.
  std::string get(const char* name, const char* otherwise = "") const {
    auto it = values.find(name);
    return it == values.end() ? otherwise : it->second;
  }
};

// Splits the words after the command. "mkentry D 5 1 --item 7 --nocopy" gives the words D, 5 and
// 1, with "--item" as 7 and "--nocopy" as 1. Only a double dash starts an option, so -3 remains a
// plain word. A repeated option keeps its last value.
Options options(const std::vector<std::string>& args, std::initializer_list<const char*> flags) {
  Options o;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      o.words.push_back(args[i]);
      continue;
    }
    bool flag = false;
    for (const char* f : flags) flag = flag || args[i] == f;
    if (flag) {
      o.values[args[i]] = "1";
    } else if (i + 1 < args.size()) {
      // The next word is taken as the value even if it begins with dashes itself.
      o.values[args[i]] = args[i + 1];
      ++i;
    } else {
      throw DemoUsage("a value is missing after " + args[i]);
    }
  }
  return o;
}

std::string oem(const std::string& utf8) { return demoOemText("'" + utf8 + "'"); }
std::string utf8(const char* text) { return fsCpToUtf8(text, cpKtOem); }

// N comes from the field's own size. A text must leave one byte free, and no terminator is copied,
// so the record has to be zeroed beforehand. Too long a text is refused, not cut.
template <std::size_t N>
void putText(char (&field)[N], const std::string& text) {
  if (text.size() >= N) throw DemoUsage("a text does not fit its field: " + text);
  std::memcpy(field, text.c_str(), text.size());
}
// One area holds two texts: the file at its start and the parameter at kOperItemParamAt. Neither
// copy writes a terminator, so this too relies on a zeroed record.
void putArea(char* area, const std::string& file, const std::string& param) {
  if (file.size() >= kOperItemFileArea || param.size() >= kOperItemFileArea)
    throw DemoUsage("a file or parameter has at most 80 characters");
  std::memcpy(area, file.c_str(), file.size());
  std::memcpy(area + kOperItemParamAt, param.c_str(), param.size());
}

// Opens a file the menu commands make when it is missing.
void ensureMenuFiles() {
  // The open is a probe: answer 12 means the file is missing and leads to creation. A handle left
  // open is closed again, so that the caller's own open starts afresh.
  if (operParmOpen(-2) == 12) demoCheck(operCreateMenuFiles());
  if (operParmFile) btrvClose(&operParmFile);
}

char letterOf(const Options& o) {
  const std::string letter = o.get("--letter", "A");
  // The size is in bytes, so a letter that takes two bytes in UTF-8 is refused.
  if (letter.size() != 1) throw DemoUsage("a letter is one character");
  return letter[0];
}

// The caller opens and closes the file; its data buffer must hold at least length bytes.
void insertInto(BtrvFile* file, const void* record, uint32_t length) {
  std::memcpy(file->data, record, length);
  file->dataLen = length;
  demoCheck(btrvDoOp(file, kInsert));
}

void makeItem(const Options& o) {
  // at() throws when the word is missing, where plain indexing would read past the end.
  const int16_t number = operatorNumber(o.words.at(1));
  OperItemRec rec{};
  rec.letter = letterOf(o);
  rec.number = number;
  rec.kind = static_cast<int16_t>(demoNumber(o.get("--kind", "0")));
  rec.type = static_cast<int16_t>(demoNumber(o.get("--type", "0")));
  putText(rec.name, oem(o.get("--name", "item")));
  // A report keeps its name, file and page in separate fields; other types use the shared area.
  // The type must therefore be set before this choice.
  if (rec.type == kOperItemReport) {
    putText(rec.reportName, o.get("--report"));
    putText(rec.reportFile, o.get("--file"));
    rec.page = static_cast<int16_t>(demoNumber(o.get("--page", "0")));
  } else {
    putArea(rec.area, o.get("--file"), oem(o.get("--param")));
  }
  ensureMenuFiles();
  // A reference to the global handle, bound before the open: once the open sets the global, file
  // shows the same handle. Numbers from kOperItemSystFirst up go to the system file, lower ones to
  // the user file.
  BtrvFile*& file = number >= kOperItemSystFirst ? operItemSystFile : operItemUserFile;
  demoCheck(number >= kOperItemSystFirst ? operItemSystOpen(0) : operItemUserOpen(0));
  insertInto(file, &rec, sizeof rec);
  demoCheck(btrvClose(&file));
}

void makeOverride(const Options& o) {
  OperParmRec rec{};
  rec.oper = operatorNumber(o.words.at(1));
  rec.letter = letterOf(o);
  rec.number = operatorNumber(o.words.at(2));
  rec.marker = static_cast<uint8_t>(demoNumber(o.get("--marker", "0")));
  // Texts are checked while the record is filled, so a bad one is refused before any file is
  // created or opened.
  putArea(rec.area, o.get("--file"), oem(o.get("--param")));
  ensureMenuFiles();
  demoCheck(operParmOpen(0));
  insertInto(operParmFile, &rec, sizeof rec);
  demoCheck(btrvClose(&operParmFile));
}

void makeEntry(const Options& o) {
  OperMenuRec rec{};
  rec.oper = operatorNumber(o.words.at(1));
  rec.letter = letterOf(o);
  rec.entry = operatorNumber(o.words.at(2));
  rec.item = operatorNumber(o.get("--item", "0"));
  rec.marker = static_cast<uint8_t>(demoNumber(o.get("--marker", "0")));
  rec.notCopied = o.has("--nocopy") ? 1 : 0;
  putText(rec.name, oem(o.get("--name", "entry")));
  ensureMenuFiles();
  demoCheck(operMenuFileOpen(0));
  insertInto(operMenuFile, &rec, sizeof rec);
  operMenuClose();
}

// Every entry of the operator's menu for the letter, then the overrides.
void listMenu(const Options& o) {
  const int16_t oper = operatorNumber(o.words.at(1));
  const char letter = letterOf(o);
  demoCheck(operMenuFileOpen(-2));
  demoCheck(operParmOpen(-2));
  // The filter is set first, then key2 is copied into key as the starting key of the walk. The
  // first read uses one operation and later reads another, until a nonzero status ends the loop.
  operMenuSetFilter(0, oper, letter, 0);
  std::memcpy(operMenuFile->key, operMenuFile->key2, kOperMenuKeyLen);
  for (int32_t st = btrvGetRecord(operMenuFile, 12, nullptr); st == 0;
       st = btrvGetRecord(operMenuFile, 6, nullptr)) {
    const auto* e = static_cast<const OperMenuRec*>(operMenuFile->data);
    std::printf("entry %d item %d marker %d %s\n", e->entry, e->item, e->marker,
                utf8(e->name).c_str());
  }
  // The same walk over the overrides, with their own filter and key length.
  operParmSetFilter(0, oper, letter, 0, 0);
  std::memcpy(operParmFile->key, operParmFile->key2, kOperParmKeyLen);
  for (int32_t st = btrvGetRecord(operParmFile, 12, nullptr); st == 0;
       st = btrvGetRecord(operParmFile, 6, nullptr)) {
    const auto* p = static_cast<const OperParmRec*>(operParmFile->data);
    std::printf("override %d marker %d %s\n", p->number, p->marker,
                utf8(p->area + kOperItemParamAt).c_str());
  }
  operMenuClose();
  btrvClose(&operParmFile);
}

// Sets the globals before an item is loaded; without options they become operator 0 and letter A.
void setOperator(const Options& o) {
  operNumber = operatorNumber(o.get("--oper", "0"));
  operLetter = letterOf(o);
}

void printItem(const OperItem& item) {
  std::printf("name %s\noutput %s\nfile %s\nparam %s\nkind %d type %d page %d built %d\n",
              utf8(item.name).c_str(), item.output, item.file, utf8(item.param).c_str(), item.kind,
              item.type, item.page, item.built);
}

// Handed to operRunItem as its callback: it prints the call instead of doing any work. The flush
// puts the line out at once.
int printProcedure(int32_t number, OperItem* item) {
  std::printf("procedure %d %s\n", number, utf8(item->param).c_str());
  std::fflush(stdout);
  return 0;
}

// Reads the record as a menu entry, which fits because it is installed only for borrow and
// delmenu. Answers 0 after printing.
int hookCalls(int operation, BtrvFile*, const void* record, uint32_t) {
  const auto* e = static_cast<const OperMenuRec*>(record);
  std::printf("hook %d operator %d entry %d\n", operation, e->oper, e->entry);
  return 0;
}

}  // namespace

bool demoOperCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if ((args.size() == 4 || args.size() == 5) && args[0] == "mkoper") {
    makeOperator(args);
  } else if (args.size() >= 2 && args.size() <= 4 && args[0] == "login") {
    *status = runLogin(args);
  } else if (args.size() == 3 && args[0] == "passwd") {
    changePassword(args);
  } else if ((args.size() >= 3 || (args.size() == 2 && args[0] == "choose-macro")) &&
             (args[0] == "mkitem" || args[0] == "mkparm" || args[0] == "mkentry" ||
              args[0] == "menu" || args[0] == "load-item" || args[0] == "run-item" ||
              args[0] == "borrow" || args[0] == "delmenu" || args[0] == "choose-report" ||
              args[0] == "choose-macro")) {
    // Parsed before the console opens, so a missing value is reported on the ordinary screen.
    // "--nocopy" is the only option here that takes no value.
    const Options o = options(args, {"--nocopy"});
    DemoRecordAccess access;
    useFolder(o.words.at(0));
    conOpen(-1);
    const std::string& what = args[0];
    if (what == "mkitem") {
      makeItem(o);
    } else if (what == "mkparm") {
      makeOverride(o);
    } else if (what == "mkentry") {
      makeEntry(o);
    } else if (what == "menu") {
      listMenu(o);
    } else if (what == "load-item" || what == "run-item") {
      setOperator(o);
      // An empty text counts as no parameter and is passed as null. The string is a local here so
      // that its pointer stays valid during the call.
      std::string menuParam = o.has("--menu-param") ? oem(o.get("--menu-param")) : "";
      OperItem item;
      const int32_t number = operatorNumber(o.words.at(1));
      *status = operLoadItemEx(number, &item, menuParam.empty() ? nullptr : menuParam.c_str());
      if (*status == 0 && what == "load-item") printItem(item);
      std::fflush(stdout);
      // The load's own code is printed, then the exit status is reduced to 1. For run-item a
      // nonzero answer likewise becomes 1.
      if (*status != 0) {
        std::printf("status %d\n", *status);
        *status = 1;
      } else if (what == "run-item") {
        *status = operRunItem(number, 0, &item, printProcedure) != 0;
      }
    } else if (what == "choose-report") {
      toolsSetFolder(ToolsFolder::text, o.words.at(1).c_str());
      std::printf("%d\n", operChoosePreparedReport());
    } else if (what == "choose-macro") {
      std::printf("%d\n", operChooseDebugMacro(nullptr));
    } else if (what == "borrow" || what == "delmenu") {
      // Installed before the operation so that its changes are printed as they happen.
      browseSetChangeHook(hookCalls);
      const int16_t first = operatorNumber(o.words.at(1));
      const std::string letter = o.words.at(2);
      if (letter.size() != 1) throw DemoUsage("a letter is one character");
      // Only the chosen branch is evaluated, so the fourth word is required for borrow and not for
      // delmenu.
      const int32_t st = what == "borrow"
                             ? operMenuBorrow(first, letter[0], operatorNumber(o.words.at(3)))
                             : operMenuDelete(first, letter[0]);
      std::printf("status %d\n", st);
    }
    conClose();
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}
