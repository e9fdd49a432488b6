#include "demomenu.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "demoargs.h"
#include "files/fssysname.h"
#include "ui/menu/keyname.h"
#include "ui/menu/menubody.h"
#include "ui/menu/menuexport.h"
#include "ui/menu/menuhotkeys.h"
#include "ui/res/reslib.h"

namespace {

std::string oem(const std::string& utf8) { return demoOemText("'" + utf8 + "'"); }

int exportBody(const std::vector<std::string>& args) {
  std::ifstream file(args[1], std::ios::binary);
  if (!file) throw DemoUsage("cannot read " + args[1]);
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
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

void hotKeys(const std::vector<std::string>& args) {
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < args.size(); ++i) texts.push_back(oem(args[i]));
  std::vector<MenuItem> items(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) items[i].text = texts[i].c_str();
  menuAssignHotKeys(nullptr, items.data(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) std::printf("%s%d", i ? " " : "", items[i].hotKey);
  std::printf("\n");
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
    std::printf("[%s]\n", fsCpToUtf8(buffer, cpKtOem).c_str());
  } else if (args.size() >= 2 && args[0] == "hotkeys") {
    hotKeys(args);
  } else {
    return false;
  }
  return true;
}
