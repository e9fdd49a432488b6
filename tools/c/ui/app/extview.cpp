#include "ui/app/extview.h"

#include <string>

#include "console/msgbox.h"
#include "money/cp866lit.h"
#include "data/files/termfiles.h"
#include "edit/front/edfront.h"
#include "process/extapp.h"
#include "process/process.h"
#include "ui/app/apprunwait.h"
#include "ui/app/procwatch.h"

namespace {

constexpr int kStartOnly = 1;
constexpr auto kCopyFailed = cp866Lit("Ошибка пересылки файла на терминал");
// The terminal's temporary folder, where the viewed copy goes.
constexpr const char* kTermTempFolder = "$temp/";

const EdExternalHook viewHook = {extViewFile, nullptr};

// The file is copied into the terminal's temporary folder and shown there;
// the copy comes back when the program has ended.
int viewOnTerminal(int flags, const char* program, const char* file) {
  procWatchPoll();
  std::string name = file;
  if (const std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
    name.erase(0, slash + 1);
  const std::string target = kTermTempFolder + name;
  if (termCopyToTerminal(file, target.c_str(), nullptr, nullptr, nullptr) < 0) {
    const int32_t error = termLastError();
    if (error != kTermErrDeclined && error != kTermErrBreak) {
      const char* text = termErrorText(error);
      msgBoxf(0, "%s|%s", kCopyFailed.data(), text ? text : "");
    }
    return 0;
  }
  const std::string argument = procQuoteArg(target);
  // A started program keeps its handle, so the watch can see it end; a
  // program waited for has ended (0), failed (-1) or was broken off (0).
  intptr_t process;
  if (flags & kStartOnly)
    process = extAppStart(program, argument.c_str(), true, false);
  else
    process = extAppRunWait(program, argument.c_str(), true) == -1 ? -1 : 0;
  return deferredCopyBack(process, 0, target.c_str(), file, target.c_str()) ? 1 : 0;
}

}  // namespace

int extViewFile(int flags, const char* program, const char* file) {
  if (!program || !*program || !file || !*file) return 0;
  if (termAttached()) return viewOnTerminal(flags, program, file);
  const std::string argument = procQuoteArg(file);
  if (flags & kStartOnly) return extAppStart(program, argument.c_str(), false, true) == -1 ? 0 : 1;
  return extAppRunWait(program, argument.c_str(), false) == 0 ? 1 : 0;
}

void extViewInstall() { edSetHook(&viewHook); }
