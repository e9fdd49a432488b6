// The operator's choosers of a prepared report and of a macro to debug.
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "edit/front/conedit.h"
#include "money/cp866lit.h"
#include "ui/app/editoropen.h"
#include "ui/con/keycodes.h"
#include "ui/data/oper/operitem.h"
#include "ui/data/oper/opermenu.h"
#include "ui/dialog/inputbox.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr auto kReportTitle = cp866Lit("Выбор подготовленного отчета");
constexpr auto kMacroTitle = cp866Lit("Выбор макрофайла для отладки");
constexpr std::size_t kNameRoom = kToolsPathMax;
constexpr int kNameWidth = 60;

// The name typed, or "" when the window was left another way.
std::string askName(const char* prompt) {
  char name[kNameRoom] = {};
  if (inputBoxEx(prompt, FT_STRING, name, kNameRoom, kNameWidth, false, 0, nullptr, nullptr) !=
      kKeyEnter)
    return "";
  return name;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '/' || folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

int operChoosePreparedReport() {
  const std::string name = askName(kReportTitle.data());
  if (name.empty()) return 0;
  return editorViewFile(inFolder(toolsFolder(ToolsFolder::text), name).c_str(), 0);
}

int operChooseDebugMacro(const OperItem* item) {
  std::string name = askName(kMacroTitle.data());
  if (name.empty()) return 0;
  const std::size_t slash = name.find_last_of('/');
  if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
    name += ".mac";
  std::string folder;
  if (const char* path = hostMacroPath(); path && *path) {
    folder = path;
    folder.erase(std::min(folder.find(';'), folder.size()));
  }
  const std::string file = inFolder(folder, name);
  char output[kToolsPathMax];
  if (toolsUserFileName(output, sizeof output, file.c_str()) != 0) output[0] = '\0';
  char parameters[sizeof(OperItem::param)] = {};
  if (item) std::memcpy(parameters, item->param, sizeof parameters);
  return editorOpenErrors(file.c_str(), parameters, output[0] ? output : nullptr, nullptr, nullptr,
                          nullptr, 0, kEditorModeEditable, 1);
}
