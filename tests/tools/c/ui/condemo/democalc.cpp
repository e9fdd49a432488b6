/*
 * Runs a panel of one field with the calculator hook installed and prints what the calculator's
 * display holds afterwards. demoCalcCommand only recognises the word; runCalc prepares the value,
 * runs the panel on it and prints after the console is closed.
 */
#include "democalc.h"

#include <cstdio>
#include <string>

#include "demoargs.h"
#include "demofield.h"
#include "ui/calc/calcpanel.h"
#include "ui/calc/calcstate.h"
#include "ui/con/conopen.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/run/panelrun.h"
#include "ui/run/runstate.h"

namespace {

constexpr uint8_t kTypeString = 7;
constexpr uint32_t kSingleFrame = 0x200;

void runCalc(const std::vector<std::string>& args) {
  const bool withField = args.size() == 4 && args[1] == "--field";
  if (!withField && args.size() != 1) throw DemoUsage("calc takes only --field TYPE VALUE");
  const int type = withField ? static_cast<int>(demoNumber(args[2])) : kTypeString;
  // Zero-filled, and a string copy leaves the last byte alone, so the text is terminated.
  char value[kDemoValueSize] = {};
  if (withField && demoStringType(type)) {
    args[3].copy(value, sizeof value - 1);
  } else if (withField) {
    demoStoreValue(value, type, 0, args[3]);
  }
  conOpen(-1);
  panelSetCalcHook(calcHook);
  Panel* panel = panelNew(kSingleFrame, 1, 0, 10, 3, 50, 7, 0, kNoField, 0);
  if (!panel) throw DemoUsage("no memory for the panel");
  // The field edits value in place, so the result is still there after the panel is freed. Only
  // string types need a size here.
  panelAddField(panel, kFieldInput, 0, static_cast<uint8_t>(type), value,
                demoStringType(type) ? kDemoValueSize : 0, 2, 1, 30, 1, 0, 0, 0, 0, 0);
  panelRun(panel);
  panelFree(panel);
  conClose();
  std::printf("%s\n", numericToString(&calcState().display).c_str());
  if (withField) std::printf("%s\n", demoWrittenValue(value, type, 0).c_str());
}

}  // namespace

bool demoCalcCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "calc") return false;
  runCalc(args);
  return true;
}
