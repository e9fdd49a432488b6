// The console host's built-in module "dialogs" (hostdialogs.h).
#include "ktl/host/hostdialogs.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "btrv/msgboxex.h"
#include "ktl/host/hostdialog.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlstate.h"
#include "money/cp866lit.h"
#include "money/inwords.h"
#include "process/extapp.h"
#include "ui/data/choose/filechooser.h"

namespace {

constexpr int32_t kErrRuntime = 42;
constexpr int kMsgBoxArgsMax = 5;

void biStartProg() {
  const char* program = ktlArgText(0);
  // Null is tested before the first character, so a missing and an empty name both end in -1
  // before program[0] is read below.
  if (!program || !*program) return ktlRetInt(-1);
  // "$" asks for the terminal; programs run on this one either way.
  const bool terminal = program[0] == '$';
  // The marker is cut off before the start: "$ls" is started as "ls".
  if (terminal) ++program;
  // The third argument means "do not wait", hence the negation: left out, it counts as TRUE and
  // wait becomes false.
  const bool wait = !ktlArgBool(2, true);
  const intptr_t handle = extAppStart(program, ktlArgText(1, ""), terminal, !wait);
  // Failure is tested before the wait flag, so a script that does not wait still gets -1 rather
  // than 0.
  if (handle == -1) return ktlRetInt(-1);
  if (!wait) return ktlRetInt(0);
  ktlRetInt(extAppWait(handle, kExtAppInfinite, terminal));
}

void biMsgBoxEx() {
  // Caps the list at six entries: a call with eight arguments gives count 6 and the last two are
  // not looked at.
  const int32_t count = std::min(ktlParmCount(), kMsgBoxArgsMax + 1);
  std::vector<MsgBoxArg> args;
  for (int32_t i = 0; i < count; ++i) {
    const ScriptValue* cell = ktlArg(i);
    // An undefined argument after the first ends the list; an undefined first one is kept as an
    // empty entry, so the text keeps its place.
    if (cell->type == kValUndefined && i > 0) break;
    // Texts are passed by pointer, not copied, so the argument cells must stay unchanged until
    // MsgBoxEx returns. A value of another type becomes an empty entry, which keeps the later
    // arguments in position.
    if (cell->type == kValInteger)
      args.push_back({kMsgArgInteger, cell->i, nullptr});
    else if (cell->type == kValString)
      args.push_back({kMsgArgString, 0, cell->s});
    else
      args.push_back({0, 0, nullptr});
  }
  ktlRetInt(MsgBoxEx(args.data(), int(args.size())));
}

void biWebForm() {
  static const char* const kOnlyEasyWin =
      cp866Stored<cp866Lit("WEB формы поддерживаются только в EasyWin режиме")>.data();
  // Only the windowed program shows web forms; this is the console.
  ktlRaiseError(kErrRuntime, kOnlyEasyWin);
}

// The chooser's answer: the chosen name into argument 0 and true, or an
// empty text there and false.
void chosen(int answer, const char* name) {
  const bool ok = answer == 0;
  // Argument 0 is written on a cancel too, so the script never finds its earlier name there.
  ktlSetParmVal(0, kValString, ok ? name : "");
  ktlRetBool(ok);
}

void biSelectFile() {
  static const char* const kTitle = cp866Stored<cp866Lit("Выбор файла")>.data();
  const int32_t option = ktlArgInt(3, 0);
  // Options 0 to 3 set the sort order and others leave it as it was; a missing option counts as 0
  // and so sets order 0.
  if (option >= 0 && option <= 3) fileSelSetSort(option);
  char name[kFileNameRoom] = {};
  chosen(fileSelChoose(ktlArgText(2, kTitle), name, ktlArgText(1, "*.*")), name);
}

void biSelectFolder() {
  static const char* const kTitle = cp866Stored<cp866Lit("Выбор папки")>.data();
  // A start folder is the folder part of the mask.
  std::string start = ktlArgText(1, "");
  if (!start.empty() && start.back() != '/') start += '/';
  char name[kFileNameRoom] = {};
  chosen(fileSelFolder(ktlArgText(2, kTitle), name, (start + "*").c_str()), name);
}

void registerDialogs() {
  ktlAddProc(kValBool, "SelectFile", biSelectFile, 0);
  ktlAddProc(kValBool, "SelectFolder", biSelectFolder, 0);
  ktlAddProc(kValBool, "StartProg", biStartProg, 0);
  ktlAddProc(kValBool, "WebForm", biWebForm, 0);
  ktlAddProc(kValInteger, "MsgBoxEx", biMsgBoxEx, 0);
  static const DialogConstant constants[] = {{"MB_OK", MB_OK},           {"MB_YES", MB_YES},
                                             {"MB_NO", MB_NO},           {"MB_CANCEL", MB_CANCEL},
                                             {"MB_ERROR", MB_ERROR},     {"IND_OK", IND_OK},
                                             {"IND_YES", IND_YES},       {"IND_NO", IND_NO},
                                             {"IND_CANCEL", IND_CANCEL}, {"IND_ERROR", IND_ERROR}};
  dialogAddConstants(constants, int(std::size(constants)));
  dialogRegister();
}

}  // namespace

ScriptModule* hostDialogsModule(ScriptThreadState* st) {
  if (!st) return nullptr;
  ScriptThreadState* before = ktlSwitchState(st);
  ScriptModule* m = ktlFindModule("dialogs");
  if (!m) {
    // Reached only when the lookup found nothing, so a repeated call for the same state returns
    // the existing module without registering twice.
    ktlNewModule(st, nullptr, &m, true, nullptr, "dialogs");
    if (m) {
      // Registration goes into the current module, so the new one is made current for it and the
      // previous one is put back afterwards.
      ScriptModule* cur = ktlSetCurModule(m);
      m->moduleType = kModuleNative;
      registerDialogs();
      ktlSetCurModule(cur);
      ktlAddModule(m);
    }
  }
  // The caller's thread state comes back whether the module was found, created or could not be
  // made; in the last case the answer is null.
  ktlSwitchState(before);
  return m;
}

char* dateMonthName(const DateRec* date, char* out, std::size_t size) {
  // A null date is passed on as month 0, which is outside 1 to 12 and so gives "***".
  return inWordsMonthText(date ? date->month : 0, out, size);
}
