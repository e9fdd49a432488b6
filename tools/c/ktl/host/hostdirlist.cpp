/*
 * Makes a C++ file list usable from scripts by wrapping it as a native class. A constructor
 * allocates the list into the object's data block, the methods reach it through that block, and
 * the destructor frees it, so no method may run before a constructor or after the destructor.
 * Methods read their arguments from the running call, pass them to the list and put the answer
 * into the result cell. A mask the list refuses arrives as an exception and is turned into a
 * script error. The member table at the end ties names and special codes to these functions.
 */
#include "ktl/host/hostdirlist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "data/files/tdirlist.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlargs.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlvalue.h"

namespace {

constexpr int32_t kErrRuntime = 42;

// The data block of one script object; it owns the list through a plain pointer.
struct DirListData {
  TDirList* list;
};

// The pointer is followed without a test, so it relies on a constructor having filled the block.
TDirList& listOf(void* d) { return *static_cast<DirListData*>(d)->list; }

// The "what" argument: a text as it is, a number as its digits.
std::string whatArg(int32_t i) {
  const ScriptValue* cell = ktlArg(i);
  // The number 12 becomes the text "12", so the list sees a single form of the argument.
  if (cell->type == kValInteger) return std::to_string(cell->i);
  return ktlArgText(i, "");
}

// Runs a member that may refuse its mask as a script error.
template <class F>
int32_t guarded(F f) {
  // Keeps XDirListError from passing through the interpreter's call. Other exception types are not
  // caught here. The return value is 0 on both paths; the failure is reported only by the raised
  // error.
  try {
    f();
  } catch (const XDirListError& e) {
    ktlRaiseError(kErrRuntime, e.what());
  }
  return 0;
}

void setBool(ScriptValue* out, bool v) {
  // The value is handed over by address, so it is first put into a one-byte variable holding
  // exactly 1 or 0.
  const uint8_t b = v ? 1 : 0;
  ktlValClear(out);
  ktlValSet(out, kValBool, &b);
}
void setInt(ScriptValue* out, int32_t v) {
  ktlValClear(out);
  ktlValSet(out, kValInteger, &v);
}
template <class T>
void setOptional(ScriptValue* out, int type, const std::optional<T>& v) {
  // With no value the result cell is left untouched, which is how an index out of range gives no
  // result.
  if (!v) return;
  ktlValClear(out);
  // The type decides what address is passed: a bool goes through setBool, which ignores the type
  // argument, a string gives its characters rather than the string object, and other values their
  // own address.
  if constexpr (std::is_same_v<T, bool>) {
    setBool(out, *v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    ktlValSet(out, type, v->c_str());
  } else {
    ktlValSet(out, type, &*v);
  }
}

int32_t mSort(void* d, ScriptValue*) {
  // Member arguments are read from number 1, unlike the plain procedures of the "dialogs" module,
  // which start at 0.
  listOf(d).Sort(ktlArgInt(1, 0), ktlArgBool(2, false));
  return 0;
}
int32_t mList(void* d, ScriptValue* out) {
  return guarded(
      [&] { setBool(out, listOf(d).List(ktlArgText(1, ""), whatArg(2), ktlArgInt(3, 0))); });
}
int32_t mCopy(void* d, ScriptValue* out) {
  return guarded([&] {
    // If Copy throws, setBool is not reached and the result cell keeps what it had.
    setBool(out, listOf(d).Copy(ktlArgText(1, ""), ktlArgInt(2, 0), ktlArgText(3, ""),
                                ktlArgBool(4, false), ktlArgBool(5, false), ktlArgBool(6, false)));
  });
}
int32_t mRemove(void* d, ScriptValue* out) {
  return guarded([&] { setBool(out, listOf(d).Remove(ktlArgText(1, ""))); });
}
int32_t mName(void* d, ScriptValue* out) {
  // A missing index is passed as -1, which is out of range, so the script gets no result instead
  // of the first entry. The other indexed methods do the same.
  setOptional(out, kValString, listOf(d).Name(ktlArgInt(1, -1)));
  return 0;
}
int32_t mSize(void* d, ScriptValue* out) {
  setOptional(out, kValInteger, listOf(d).Size(ktlArgInt(1, -1)));
  return 0;
}
int32_t mSizeEx(void* d, ScriptValue* out) {
  setOptional(out, kValInteger, listOf(d).SizeEx(ktlArgInt(1, -1)));
  return 0;
}
int32_t mFtime(void* d, ScriptValue* out) {
  setOptional(out, kValTime, listOf(d).Ftime(ktlArgInt(1, -1)));
  return 0;
}
int32_t mFdate(void* d, ScriptValue* out) {
  setOptional(out, kValDate, listOf(d).Fdate(ktlArgInt(1, -1)));
  return 0;
}
int32_t mCount(void* d, ScriptValue* out) {
  setInt(out, listOf(d).Count());
  return 0;
}
int32_t mIsDir(void* d, ScriptValue* out) {
  setOptional(out, kValBool, listOf(d).IsDir(ktlArgInt(1, -1)));
  return 0;
}
int32_t mIsDel(void* d, ScriptValue* out) {
  setOptional(out, kValBool, listOf(d).IsDel(ktlArgInt(1, -1)));
  return 0;
}
int32_t mIsCopy(void* d, ScriptValue* out) {
  setOptional(out, kValBool, listOf(d).IsCopy(ktlArgInt(1, -1)));
  return 0;
}

// Init: the creation arguments, from the one given on, as List's.
int32_t mInit(void* d, void* word) {
  ScriptThreadState* st = ktlThreadState();
  // The creation arguments start at the cell whose address equals word, so the frame is searched
  // for it. Found at 1, the mask is argument 1, what is 2 and the option 3; not found, the list
  // stays as constructed.
  const int32_t count = ktlFrameArgCount(st);
  int32_t n = 0;
  while (n < count && ktlFrameArg(n, st) != word) ++n;
  if (n == count) return 0;
  const ScriptValue* mask = ktlFrameArg(n, st);
  // Creating the object without a text mask is allowed and simply lists nothing.
  if (!mask || mask->type != kValString || !mask->s) return 0;
  // Both later arguments are optional, so the count is checked before each is fetched; null then
  // stands for a missing one.
  const ScriptValue* what = n + 1 < count ? ktlFrameArg(n + 1, st) : nullptr;
  const ScriptValue* option = n + 2 < count ? ktlFrameArg(n + 2, st) : nullptr;
  std::string whatText;
  // The same conversion as whatArg, repeated because these cells come from the frame and not
  // through ktlArg.
  if (what && what->type == kValString && what->s) whatText = what->s;
  if (what && what->type == kValInteger) whatText = std::to_string(what->i);
  const int optionValue = option && option->type == kValInteger ? option->i : 0;
  return guarded([&] { listOf(d).Init(mask->s, whatText, optionValue); });
}

intptr_t constructor2(void* d, void*) {
  static_cast<DirListData*>(d)->list = new TDirList;
  // Does the same work as constructor but answers with the address of the data block instead of 0.
  return reinterpret_cast<intptr_t>(d);
}
int32_t constructor(void* d, void*) {
  static_cast<DirListData*>(d)->list = new TDirList;
  return 0;
}
int32_t destructor(void* d, ScriptValue*) {
  delete static_cast<DirListData*>(d)->list;
  // Clearing the pointer makes a second destructor call harmless, since deleting null does
  // nothing.
  static_cast<DirListData*>(d)->list = nullptr;
  return 0;
}

template <class F>
void* fn(F f) {
  // The cast drops the signature, so the compiler cannot check that a function fits its table
  // entry; a wrong one fails only when called.
  return reinterpret_cast<void*>(f);
}

// Entries with an empty name are told apart by their negative code: -3 Init, -9 and -8 the
// constructors, -7 the destructor. The entry with the null name ends the table, so new members go
// before it.
KtlMemberRec members[] = {
    {"Sort", -1, kMemberMethod, fn(mSort), nullptr, 0, 0, 0, 0},
    {"List", -1, kMemberMethod, fn(mList), nullptr, 0, 0, 0, 0},
    {"Copy", -1, kMemberMethod, fn(mCopy), nullptr, 0, 0, 0, 0},
    {"Remove", -1, kMemberMethod, fn(mRemove), nullptr, 0, 0, 0, 0},
    {"Name", -1, kMemberMethod, fn(mName), nullptr, 0, 0, 0, 0},
    {"Size", -1, kMemberMethod, fn(mSize), nullptr, 0, 0, 0, 0},
    {"SizeEx", -1, kMemberMethod, fn(mSizeEx), nullptr, 0, 0, 0, 0},
    {"Ftime", -1, kMemberMethod, fn(mFtime), nullptr, 0, 0, 0, 0},
    {"Fdate", -1, kMemberMethod, fn(mFdate), nullptr, 0, 0, 0, 0},
    {"Count", -1, kMemberMethod, fn(mCount), nullptr, 0, 0, 0, 0},
    {"IsDir", -1, kMemberMethod, fn(mIsDir), nullptr, 0, 0, 0, 0},
    {"IsDel", -1, kMemberMethod, fn(mIsDel), nullptr, 0, 0, 0, 0},
    {"IsCopy", -1, kMemberMethod, fn(mIsCopy), nullptr, 0, 0, 0, 0},
    {"", -3, kMemberMethod, fn(mInit), nullptr, 0, 0, 0, 0},
    {"", -9, kMemberMethod, fn(constructor2), nullptr, 0, 0, 0, 0},
    {"", -8, kMemberMethod, fn(constructor), nullptr, 0, 0, 0, 0},
    {"", -7, kMemberMethod, fn(destructor), nullptr, 0, 0, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, 0},
};

KtlClassDesc dirListClass = {
    "TDirList", sizeof(DirListData), members, 1, 1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

void hostDirListRegister() { ktlCreateObject(&dirListClass, 1, 1); }
