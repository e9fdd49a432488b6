/*
 * Drives the menu code from the command line: a raw body exported as text, a key name formatted,
 * hot-key positions listed, or a panel run with a menu. demoMenuCommand chooses by both the
 * command word and the number of words, so a wrong count is answered like an unknown command. Menu
 * items hold bare pointers, so the converted strings must live as long as the items are in use.
 * menuDemo learns the chosen command from commandProc through commandSeen.
 */
#include "demomenu.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "demoargs.h"
#include "files/fssysname.h"
#include "ui/con/conopen.h"
#include "ui/con/keycodes.h"
#include "ui/menu/keyname.h"
#include "ui/menu/menubody.h"
#include "ui/menu/menubuild.h"
#include "ui/menu/menuexport.h"
#include "ui/menu/menuhotkeys.h"
#include "ui/menu/menuload.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/res/reslib.h"
#include "ui/run/panelrun.h"

namespace {

std::string oem(const std::string& utf8) { return demoOemText("'" + utf8 + "'"); }

int exportBody(const std::vector<std::string>& args) {
  // Only a regular file: a folder or a FIFO would fail or block the read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(args[1], error)) throw DemoUsage("not a file: " + args[1]);
  std::ifstream file(args[1], std::ios::binary);
  if (!file) throw DemoUsage("cannot read " + args[1]);
  // The whole file is read as bytes, zeros included, so its length has to be passed on separately.
  const std::string body{std::istreambuf_iterator<char>(file), {}};
  const int version = args.size() > 3 ? static_cast<int>(demoNumber(args[3])) : 2;
  LoadedMenu* loaded = nullptr;
  const int code = menuBodyRead(reinterpret_cast<const uint8_t*>(body.data()), body.size(), version,
                                args[2].c_str(), &loaded);
  if (code != 0) {
    resLibError(code, args[2].c_str());
    return 1;
  }
  const std::string text = menuExportText(loaded, version);
  menuFree(loaded);
  // Written by length and without conversion, so the text keeps its OEM bytes.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

void hotKeys(const std::vector<std::string>& args) {
  std::vector<std::string> texts;
  // All texts are collected before any item takes a pointer: a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::size_t i = 1; i < args.size(); ++i) texts.push_back(oem(args[i]));
  std::vector<MenuItem> items(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) items[i].text = texts[i].c_str();
  menuAssignHotKeys(nullptr, items.data(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) std::printf("%s%d", i ? " " : "", items[i].hotKey);
  std::printf("\n");
}

constexpr uint32_t kSingleFrame = 0x200;
constexpr int kFirstCommand = 1000;

int commandSeen = 0;

// Ends the loop on the first command, as a form would act on it.
int commandProc(Panel*, int code) {
  // The zero test keeps the first command: 1001 is stored and answered with -1, and a later 1002
  // would pass through unchanged. Codes below 1000 also go back as they came, except Esc, which is
  // negated.
  if (code >= kFirstCommand && commandSeen == 0) {
    commandSeen = code;
    return -1;
  }
  return code == kKeyEsc ? -kKeyEsc : code;
}

// A panel with the menu line "Файл" (Открыть 1001, Сохранить 1002) and
// "Правка" (Копировать 2001), or the menu record of a library; prints the
// first command its procedure got.
int menuDemo(const std::vector<std::string>& args) {
  // The items below point into these strings, so the array must stay alive until panelRun has
  // returned.
  const std::string texts[] = {oem("~Ф~айл"), oem(" ~О~ткрыть "), oem(" ~С~охранить "),
                               oem("~П~равка"), oem(" ~К~опировать ")};
  MenuItem file[2] = {}, edit[1] = {}, top[2] = {};
  file[0].text = texts[1].c_str(), file[0].command = 1001;
  file[1].text = texts[2].c_str(), file[1].command = 1002;
  edit[0].text = texts[4].c_str(), edit[0].command = 2001;
  top[0].text = texts[0].c_str(), top[0].subItems = file, top[0].subCount = 2;
  top[1].text = texts[3].c_str(), top[1].subItems = edit, top[1].subCount = 1;
  menuNumberColumns(top, 2);
  conOpen(-1);
  Panel* panel = panelNewProc(kSingleFrame, 0, 0, 10, 5, 60, 15, commandProc, 0, 0, kNoField,
                              nullptr, nullptr);
  if (!panel) throw DemoUsage("no memory for the panel");
  ResLib lib;
  if (args.size() == 3) {
    const std::string file = fsFromSysText(args[1].c_str()), name = oem(args[2]);
    const int rc = resLibOpen(&lib, file.c_str(), kResOpenLoad);
    if (rc != 0) resLibError(rc, name.c_str());
    // The record is looked up only if the library opened; either failure gives status 1 before the
    // panel runs.
    if (rc != 0 || panelLoadMenu(panel, &lib, name.c_str()) != 0) {
      panelFree(panel);
      conClose();
      return 1;
    }
  } else {
    panelSetMenu(panel, top, 2);
  }
  panelRun(panel);
  panelFree(panel);
  resLibClose(&lib);
  conClose();
  // Printed after conClose, so the number lands on the ordinary screen.
  std::printf("%d\n", commandSeen);
  return 0;
}

}  // namespace

bool demoMenuCommand(const std::vector<std::string>& args, int* status) {
  *status = 0;
  if ((args.size() == 3 || args.size() == 4) && args[0] == "menuexport") {
    *status = exportBody(args);
  } else if (args.size() == 4 && args[0] == "keyname") {
    char buffer[512];
    keyNameText(static_cast<int>(demoNumber(args[1])), buffer, sizeof buffer,
                static_cast<int>(demoNumber(args[2])), oem(args[3]).c_str());
    // The brackets make padding at either end of the text visible.
    std::printf("[%s]\n", fsCpToUtf8(buffer, cpKtOem).c_str());
  } else if (args.size() >= 2 && args[0] == "hotkeys") {
    hotKeys(args);
  } else if ((args.size() == 1 || args.size() == 3) && args[0] == "menudemo") {
    *status = menuDemo(args);
  } else {
    return false;
  }
  return true;
}
