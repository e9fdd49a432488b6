// The operator's choosers of a prepared report and of a macro to debug.
#include <cstring>
#include <string>

#include "edit/front/conedit.h"
#include "money/cp866lit.h"
#include "ui/app/editoropen.h"
#include "ui/data/oper/operitem.h"
#include "ui/data/oper/opermenu.h"
#include "ui/data/choose/filechooser.h"
#include "ui/hostseam.h"
#include "ui/tools/toolsdirs.h"

namespace {

constexpr auto kReportTitle = cp866Lit("Выбор подготовленного отчета");
constexpr auto kMacroTitle = cp866Lit("Выбор макрофайла для отладки");

std::string inFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '/' || folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The file chosen in the chooser started at the mask, or "" when none was.
std::string askName(const char* title, const std::string& mask) {
  char name[kFileNameRoom] = {};
  if (fileSelChoose(title, name, mask.c_str()) != 0) return "";
  return name;
}

}  // namespace

int operChoosePreparedReport() {
  const std::string name = askName(kReportTitle.data(), inFolder(toolsFolder(ToolsFolder::text), "*.*"));
  if (name.empty()) return 0;
  return editorViewFile(name.c_str(), 0);
}

int operChooseDebugMacro(const OperItem* item) {
  std::string folder;
  if (const char* path = hostMacroPath(); path && *path) {
    folder = path;
    // The path may list several folders and the first is used: "/m;/n" gives "/m". Without a ';'
    // find answers npos, which erase would reject with an exception, so the position is held to
    // the length and nothing is removed.
    folder.erase(std::min(folder.find(';'), folder.size()));
  }
  std::string file = askName(kMacroTitle.data(), inFolder(folder, "*.mac"));
  if (file.empty()) return 0;
  const std::size_t slash = file.find_last_of('/');
  // Only the part after the last slash is searched, so a dot in a folder does not count:
  // "/a.b/run" becomes "/a.b/run.mac", while "run.txt" keeps its extension.
  if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
    file += ".mac";
  char output[kToolsPathMax];
  if (toolsUserFileName(output, sizeof output, file.c_str()) != 0) output[0] = '\0';
  char parameters[sizeof(OperItem::param)] = {};
  // Without an item the zeroed buffer goes on as an empty parameter text.
  if (item) std::memcpy(parameters, item->param, sizeof parameters);
  return editorOpenErrors(file.c_str(), parameters, output[0] ? output : nullptr, nullptr, nullptr,
                          nullptr, 0, kEditorModeEditable, 1);
}
