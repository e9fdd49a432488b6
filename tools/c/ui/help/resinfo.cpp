/*
 * Collects the lines that apply to a panel in a vector, pads them to one width and joins them into
 * a single message text. The help lines depend on resolvedFile, which briefly makes the panel
 * modal, and on the extension's context text, which can replace the file found. Lines without a
 * value are left out, except the identifier when a context text is present.
 */
#include "ui/help/resinfo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/msgbox.h"
#include "files/fsname.h"
#include "money/cp866lit.h"
#include "ui/help/helptext.h"
#include "ui/panel/panel.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/panelscope.h"
#include "ui/tools/reskinds.h"
#include "ui/tools/toolsdirs.h"

namespace {

// The labels are padded to 22 characters each, so the values start in the same column.
constexpr auto kResource = cp866Lit("Имя текущего ресурса: ");
constexpr auto kType = cp866Lit("Тип ресурса:          ");
constexpr auto kLibrary = cp866Lit("Библиотека:           ");
constexpr auto kHelpFile = cp866Lit("Файл справки:         ");
constexpr auto kHelpId = cp866Lit("Идентификатор помощи: ");
constexpr std::size_t kShownMax = 50;

// A text of 51 characters comes out as 53, since the dots are added after the cut.
std::string cut(const std::string& text) {
  return text.size() > kShownMax ? text.substr(0, kShownMax) + "..." : text;
}

// The help file and page helpResolve finds with the panel as the modal one.
std::string resolvedFile(Panel* panel, int32_t* page) {
  // The former modal panel is put back before returning, whether or not a file was found.
  Panel* modal = panelSetModal(panel);
  char file[kToolsPathMax];
  // The buffer is looked at only after a result of 0, as it holds nothing defined before
  // helpResolve fills it.
  const bool found = helpResolve(nullptr, file, sizeof file, page) == 0 && file[0];
  panelSetModal(modal);
  return found ? file : "";
}

std::string libraryName(const char* path) {
  std::string base, ext;
  fsSplitPath(path, nullptr, &base, &ext);
  return base + ext;
}

}  // namespace

void resInfoShow(Panel* panel) {
  std::vector<std::string> lines;
  if (panel->resourceName && *panel->resourceName)
    lines.push_back(kResource.data() + std::string(panel->resourceName));
  int32_t kind = panelHelpKind(panel->style);
  const char* code = nullptr;
  const char* typeName = nullptr;
  if (resTypeParse(&kind, &code, &typeName) == 0)
    lines.push_back(kType.data() + std::string(typeName));
  if (panel->resourceFile && *panel->resourceFile)
    lines.push_back(kLibrary.data() + libraryName(panel->resourceFile));
  int32_t page = 0;
  const std::string file = resolvedFile(panel, &page);
  const int32_t number = file.empty() ? static_cast<int32_t>(panel->helpId) : page;
  const char* contextText = panel->ext ? panel->ext->helpTopic : nullptr;
  if (contextText && *contextText) {
    // Starts as the resolved file, which stays unless the context text names another.
    std::string named = file, context;
    helpParseContext(contextText, &named, &context);
    if (!named.empty()) lines.push_back(kHelpFile.data() + cut(named));
    std::string id = kHelpId.data() + std::to_string(number);
    if (!context.empty()) id += "_CONTEXT_" + cut(context);
    lines.push_back(id);
  } else {
    if (!file.empty()) lines.push_back(kHelpFile.data() + cut(file));
    if (number != 0) lines.push_back(kHelpId.data() + std::to_string(number));
  }
  std::size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  std::string text;
  for (std::string& line : lines) {
    // The lines "ab" and "abcd" become "ab  |abcd", the bar standing between lines only.
    line.resize(width, ' ');
    text += (text.empty() ? "" : "|") + line;
  }
  // Passing the text through "%s" keeps a percent sign in a name from being read as a format.
  msgBoxf(0, "%s", text.c_str());
}
