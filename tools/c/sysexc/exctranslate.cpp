// The filter: dump on request, the translation table and the hooks.
#include "sysexc/excdumpprep.h"
#include "sysexc/sysexc.h"

namespace {

// Decides what becomes of a fault code: excTranslateSeh writes the dump if wanted, looks up the
// kind, lets the hook veto, and otherwise throws. The dump comes first, so even an untranslated or
// vetoed fault leaves one. The two hooks are shared by all threads.
struct Translation {
  uint32_t code;
  int32_t kind;
};

// Searched in this order.
const Translation translations[] = {
    {excAccessViolation, excKindAccess},      {excMisalignment, excKindAlignment},
    {excArrayBounds, excKindAddress},         {excFltDenormal, excKindFltOther},
    {excFltDivideByZero, excKindFltDivide},   {excFltInexact, excKindFltInexact},
    {excFltInvalid, excKindFltInvalid},       {excFltOverflow, excKindFltOverflow},
    {excFltStackCheck, excKindFltOther},      {excFltUnderflow, excKindFltUnderflow},
    {excIntDivideByZero, excKindIntDivide},   {excIntOverflow, excKindIntOverflow},
    {excPrivInstruction, excKindPrivileged},  {excInPageError, excKindOsSpecific},
    {excIllegalInstruction, excKindIllegal},  {excNoncontinuable, excKindOsSpecific},
    {excStackOverflow, excKindStackOverflow}, {excInvalidDisposition, excKindOsSpecific},
    {excGuardPage, excKindOsSpecific},
};

ExcFatalHook fatalHook = nullptr;
ExcSehHook sehHook = nullptr;

}  // namespace

int32_t excKindOfCode(uint32_t code) {
  for (const Translation& t : translations)
    if (t.code == code) return t.kind;
  // 0 can mean "not translated" because no kind in the table is 0.
  return 0;
}

int excTranslateSeh(uint32_t code, ExcPointers* pointers) {
  if (excDumpWanted()) excWriteMiniDump(pointers);
  int32_t kind = excKindOfCode(code);
  if (kind == 0) return 0;
  if (sehHook && sehHook(kind, code, pointers) == -1) return 0;
  ExcRecord empty = {};
  // Without a record the exception still carries the code, with address 0 and no parameters.
  empty.code = code;
  throw KTNativeException(kind, code, pointers && pointers->record ? *pointers->record : empty);
}

ExcFatalHook excSetFatalHook(ExcFatalHook hook) {
  ExcFatalHook old = fatalHook;
  fatalHook = hook;
  // Handing back the previous hook lets the caller restore it later.
  return old;
}

ExcSehHook excSetSehHook(ExcSehHook hook) {
  ExcSehHook old = sehHook;
  sehHook = hook;
  return old;
}

void excCallFatalHook(const KTSystemException& e) {
  ExcFatalHook hook = fatalHook;
  // Clearing before the call also means that a hook which gets here again finds null and does not
  // recurse.
  fatalHook = nullptr;
  if (hook) hook(e.kind(), e.code(), e.what());
}
