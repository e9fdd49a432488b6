#include "ui/app/extview.h"

#include <string>

#include "edit/front/edfront.h"
#include "process/extapp.h"
#include "process/process.h"
#include "ui/app/apprunwait.h"

namespace {

constexpr int kStartOnly = 1;

const EdExternalHook viewHook = {extViewFile, nullptr};

}  // namespace

int extViewFile(int flags, const char* program, const char* file) {
  if (!program || !*program || !file || !*file) return 0;
  const std::string argument = procQuoteArg(file);
  if (flags & kStartOnly) return extAppStart(program, argument.c_str(), false, true) == -1 ? 0 : 1;
  return extAppRunWait(program, argument.c_str(), false) == 0 ? 1 : 0;
}

void extViewInstall() { edSetHook(&viewHook); }
