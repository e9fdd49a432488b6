// The callback table: the interpreter's functions in the extensions' slot
// order, with thin adapters where a function takes C++ types.
#include "ktl/ktlapi.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "btrv/btrvcall.h"
#include "btrv/core/btapi.h"
#include "core/cpcase.h"
#include "files/fsexe.h"
#include "files/fsname.h"
#include "ktl/ktlapientry.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlcall.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlclassinst.h"
#include "ktl/ktlextclass.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlinst.h"
#include "ktl/ktlload.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlops.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsysfiles.h"
#include "ktl/ktlstate.h"
#include "ktl/ktlsymbol.h"
#include "lists/ringlist.h"

namespace {

// The cast drops the signature, so the compiler cannot check a table entry against the type its
// callers use. Changing the parameters of a listed function breaks extensions without any build
// error.
template <class F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

// The code page of the state's ANSI-source switch.
CodePageId sourceCp() {
  // Looked up on each call, so a changed switch takes effect at once; a thread without a state
  // uses the OEM page.
  const ScriptThreadState* st = ktlThreadState();
  return st && st->ansiSource ? cpKtAnsi : cpKtOem;
}

// This and the next seven adapters supply the code page, so that the table's callers pass only the
// characters or strings.
int toUpper(int ch) { return cpToUpper(ch, sourceCp()); }
int strICmp(const char* a, const char* b) { return cpStrICmp(a, b, sourceCp()); }
int strNICmp(const char* a, const char* b, size_t n) { return cpStrNICmp(a, b, n, sourceCp()); }
int toLower(int ch) { return cpToLower(ch, sourceCp()); }
char* strUpr(char* s) { return cpStrUpr(s, sourceCp()); }
char* strNUpr(char* s, size_t n) { return cpStrNUpr(s, n, sourceCp()); }
char* strLwr(char* s) { return cpStrLwr(s, sourceCp()); }
char* strNLwr(char* s, size_t n) { return cpStrNLwr(s, n, sourceCp()); }

// A name into an out buffer of kKtlApiNameSize bytes; 0 when it does not
// fit (nothing written) or there is no buffer.
int putName(char* out, const std::string& name) {
  // The comparison is >= because the terminator needs a byte too: the longest name accepted has
  // kKtlApiNameSize - 1 characters.
  if (!out || name.size() >= size_t(kKtlApiNameSize)) return 0;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 1;
}

ScriptSymbol* newGlobal(int type, const char* name) {
  return ktlNewGlobal(type, name, false, false, true, nullptr);
}

// The index is not checked, and the pointer returned still belongs to the state, so callers must
// neither free nor keep it across a change of the setting.
const char* hostSetting(int i) {
  const ScriptThreadState* st = ktlThreadState();
  return st ? st->hostSettings[i] : nullptr;
}
const char* dictionaryName() { return hostSetting(0); }
const char* recordDir() { return hostSetting(1); }

int qualify(char* out, const char* name, const char* dirList, const char* defExt) {
  return putName(out, fsQualify(name, dirList, defExt));
}
// The answer 0 covers both a file that was not found and a path too long for the buffer; out is
// untouched in either case.
int findFile(char* out, const char* name, const char* dirList, const char* defExt, int plain) {
  std::string found;
  return ktlFindFile(found, name, dirList, defExt, plain != 0) ? putName(out, found) : 0;
}
// The buffer is input and output at once, hence the copy. It must have room for kKtlApiNameSize
// bytes however short the name in it is, because the result may be longer.
int startDirPath(char* name) {
  if (!name) return 0;
  std::string path = name;
  return putName(name, fsStartDirPathCur(path));
}
int exists(const char* name) { return name && fsExists(name) ? 1 : 0; }
int splitPath(const char* name, char* dir, char* base, char* ext) {
  std::string d, b, e;
  fsSplitPath(name ? name : "", &d, &b, &e);
  // All three lengths are tested before the first write, so the caller gets every part it asked
  // for or none. A null buffer means that part is not wanted and its length does not matter.
  if ((dir && d.size() >= size_t(kKtlApiNameSize)) ||
      (base && b.size() >= size_t(kKtlApiNameSize)) || (ext && e.size() >= size_t(kKtlApiNameSize)))
    return 0;
  if (dir) putName(dir, d);
  if (base) putName(base, b);
  if (ext) putName(ext, e);
  return 1;
}
int makePath(char* out, const char* dir, const char* base, const char* ext) {
  return putName(out, fsMakePath(dir, base, ext));
}

ScriptProvider* addProviderPlain(KtlProviderInitFn init, KtlProviderCleanupFn cleanup,
                                 KtlProviderCreateFn create) {
  return ktlAddProvider(init, cleanup, create, nullptr);
}

// Links of this kind record their list, which linkFirst, linkLast, linkNext and linkPrev need to
// work from a link alone. linkOffset is the distance in bytes from an element's start to its link.
void listInit(RingList* list, int32_t linkOffset) { ringInit(list, RING_OWNER_LINKS, linkOffset); }
// Without a free function, a callback that does nothing stands in: the list is emptied and the
// elements stay the caller's to free.
void listClear(RingList* list, RingFreeFn freeFn) {
  ringClear(
      list, freeFn ? freeFn : [](void*) { return 0; });
}

// Neighbours through a link whose list records its owner.
void* elementOf(RingOwnedLink* link) {
  // Steps back from the link to the element holding it: with linkOffset 16, a link at address
  // 0x1010 belongs to the element at 0x1000. The owner must not be null, which the callers below
  // test first.
  return reinterpret_cast<char*>(link) - link->owner->linkOffset;
}
void* linkFirst(RingOwnedLink* link) {
  return link && link->owner ? ringFirst(link->owner) : nullptr;
}
void* linkLast(RingOwnedLink* link) {
  return link && link->owner ? ringLast(link->owner) : nullptr;
}
// The ring functions take elements rather than links, so the link is converted first. A null link,
// or one that is in no list, has no neighbours and gives null.
void* linkNext(RingOwnedLink* link) {
  return link && link->owner ? ringNext(link->owner, elementOf(link)) : nullptr;
}
void* linkPrev(RingOwnedLink* link) {
  return link && link->owner ? ringPrev(link->owner, elementOf(link)) : nullptr;
}

int32_t version() { return kKtlApiVersion; }
int32_t userNumber() { return ktlHostMsg(kMsgUserNumber, nullptr); }

int loadModule(const char* name) { return ktlLoadModule(ktlThreadState(), name) ? 1 : 0; }
// The load with the macro path replaced by the given one (null keeps it).
int loadModuleOnPath(const char* name, const char* macroPath) {
  ScriptThreadState* st = ktlThreadState();
  if (!st || !macroPath) return loadModule(name);
  // A reference to the state's own slot, so the exchange below changes the setting that the load
  // will see.
  char*& setting = st->hostSettings[kHostSettingMacroPath];
  const size_t n = std::strlen(macroPath) + 1;
  // The path is copied because the slot's content is later given to ktlFree, which must not happen
  // to the caller's string. If the copy fails, the setting has not been touched yet.
  auto* given = static_cast<char*>(ktlAlloc(n));
  if (!given) return 0;
  std::memcpy(given, macroPath, n);
  char* const saved = std::exchange(setting, given);
  const int loaded = loadModule(name);
  // Frees what the slot holds now instead of the given pointer, since the setting could have been
  // replaced while the module was loading. The saved pointer then goes back, so the old path is
  // never copied or freed here.
  ktlFree(st->hostSettings[kHostSettingMacroPath]);
  st->hostSettings[kHostSettingMacroPath] = saved;
  return loaded;
}
int valSetAs(ScriptValue* cell, int target, int nativeType, const void* native) {
  return ktlValSetAs(cell, target, nativeType, native) ? 1 : 0;
}
int valGetAs(const ScriptValue* cell, int type, void* native) {
  return ktlValGetAs(cell, type, native) ? 1 : 0;
}
int valCast(ScriptValue* cell, int type) { return ktlValCast(cell, type) ? 1 : 0; }
// A null procedure counts as a failed call, so callers can pass the result of a lookup without
// testing it.
int callProcCells(ScriptSymbol* procedure, const ScriptValue* cells, int32_t n) {
  return procedure && ktlCallProcCells(procedure, cells, n) ? 1 : 0;
}
int recallGuarded(ScriptSymbol* procedure, int32_t extra) {
  return procedure && ktlRecallGuarded(procedure, extra) ? 1 : 0;
}
int symAccess(ScriptSymbol* symbol, int32_t op, ScriptValue* cells, int32_t count,
              ScriptValue* cell) {
  // The last argument is null because this slot's signature has no place for by-reference marks.
  return symbol && ktlSymAccess(symbol, op, cells, count, cell, nullptr) ? 1 : 0;
}
// Replaces the whole flag word; a caller who wants to add one flag must merge it with the present
// ones first. The answer 0 means either a null symbol or flags set to 0.
uint32_t setSymbolFlags(ScriptSymbol* symbol, uint32_t flags) {
  if (!symbol) return 0;
  symbol->flags = flags;
  return symbol->flags;
}

// Native classes: the registration value is the attached value too.
void* createObject(KtlClassDesc* desc, int registration) {
  // The first use keeps only the low byte, the second the whole number: a registration of 258 is
  // passed as 2 and as 258.
  return ktlCreateObject(desc, uint8_t(registration), registration);
}
// Slot 7 of an object's table with one word.
intptr_t objSlot7(void* object, const char* word) {
  const ExtObjTable* t = ktlObjTable(object);
  int32_t id = -1;
  return ktlObjHas(t, 7, t ? t->callByName : nullptr) ? t->callByName(object, word, &id) : 0;
}

std::array<void*, kKtlApiSlots + 1> makeTable() {
  std::array<void*, kKtlApiSlots + 1> t;
  // Filling first makes every slot callable: a number without an assignment below answers 0
  // instead of being a null pointer. Slots are set by number, so the order of these lines does not
  // matter, but a number used twice would keep only the later function.
  t.fill(fn(ktlApiStub));
  // The array has one element more than there are slots, and this null marks its end.
  t[kKtlApiSlots] = nullptr;
  t[0] = fn(ktlPrintf);
  t[1] = fn(ktlMessagef);
  t[2] = fn(ktlHostMsgf);
  t[12] = fn(ktlErrorf);
  t[149] = fn(ktlSettingsWalk);
  t[29] = fn(ktlOpenDataBase);
  t[30] = fn(ktlOpenDataBaseEx);
  t[150] = fn(ktlStartProgram);
  t[191] = fn(ktlOpenDataBaseSimple);
  t[3] = fn(ktlGetParm);
  t[4] = fn(ktlSetParmVal);
  t[5] = fn(ktlParmCount);
  t[6] = fn(ktlSetRetVal);
  t[7] = fn(newGlobal);
  t[8] = fn(ktlFindSymbol);
  t[9] = fn(ktlSetGlobal);
  t[10] = fn(ktlGlobalCell);
  t[11] = fn(ktlAddProc);
  t[13] = fn(dictionaryName);
  t[14] = fn(recordDir);
  t[15] = fn(toUpper);
  t[16] = fn(strICmp);
  t[17] = fn(strNICmp);
  t[18] = fn(toLower);
  t[19] = fn(strUpr);
  t[20] = fn(strNUpr);
  t[21] = fn(strLwr);
  t[22] = fn(strNLwr);
  t[23] = fn(qualify);
  t[24] = fn(findFile);
  t[25] = fn(startDirPath);
  t[26] = fn(exists);
  t[27] = fn(splitPath);
  t[28] = fn(makePath);
  // Position decides the slot: entry 0 goes to slot 31 and entry 47 to slot 78, so BtGetEQ at
  // index 18 is slot 49. Inserting or removing an entry moves all the later ones. The size is
  // fixed at 48, and a shorter list would end in nulls that overwrite the stub.
  const std::array<void*, 48> records = {fn(BtCloseDataBase),
                                         fn(BtErrorDialog),
                                         fn(BtSetAltColProc),
                                         fn(BtSetBlobType),
                                         fn(BtCreateTable),
                                         fn(BtOpenTable),
                                         fn(BtCloseTable),
                                         fn(BtSetLockFlag),
                                         fn(BtSetNoCurChangeFlag),
                                         fn(BtGetVarlenInfo),
                                         fn(BtGetVarlenSize),
                                         fn(BtSetVarlenSize),
                                         fn(BtFetchNext),
                                         fn(BtFetchPrev),
                                         fn(BtUpdate),
                                         fn(BtInsert),
                                         fn(BtDelete),
                                         fn(BtReset),
                                         fn(BtGetEQ),
                                         fn(BtGetGE),
                                         fn(BtGetLE),
                                         fn(BtGetPos),
                                         fn(BtGetDirect),
                                         fn(BtUnlock),
                                         fn(BtGetLastError),
                                         fn(BtBindField),
                                         fn(BtUnbindField),
                                         fn(BtUnbindAll),
                                         fn(BtGetFieldID),
                                         fn(BtGetField),
                                         fn(BtPutField),
                                         fn(BtBeginTransaction),
                                         fn(BtEndTransaction),
                                         fn(BtAbortTransaction),
                                         fn(BtSetBlobBuffSize),
                                         fn(BtOpenBlob),
                                         fn(BtCloseBlob),
                                         fn(BtReadBlob),
                                         fn(BtWriteBlob),
                                         fn(BtPosBlob),
                                         fn(BtGetBlobSize),
                                         fn(BtTruncateBlob),
                                         fn(BtErrorText),
                                         fn(BtStopClient),
                                         fn(BtLoopTables),
                                         fn(BtGetGT),
                                         fn(BtGetLT),
                                         fn(BtChangeKeyPath)};
  for (size_t i = 0; i < records.size(); ++i) t[31 + i] = records[i];
  // From here the numbers follow on from the block above, which ends at 78.
  t[79] = fn(addProviderPlain);
  t[80] = fn(ktlValInit);
  t[81] = fn(ktlValClear);
  t[82] = fn(ktlValCopy);
  t[83] = fn(ktlValCompare);
  t[84] = fn(ktlValMove);
  t[85] = fn(ktlValSet);
  t[86] = fn(ktlPushCopy);
  t[87] = fn(ktlPop);
  t[88] = fn(ktlSetParm);
  t[89] = fn(ktlSetRetCell);
  t[90] = fn(listInit);
  t[91] = fn(listClear);
  t[92] = fn(ringDelete);
  t[93] = fn(ringForEach);
  t[94] = fn(ringForEachBack);
  t[95] = fn(ringFind);
  t[96] = fn(ringFindBack);
  t[97] = fn(ringCount);
  t[98] = fn(ringAppend);
  t[99] = fn(ringPrev);
  t[100] = fn(ringNext);
  t[101] = fn(ringFirst);
  t[102] = fn(ringLast);
  t[103] = fn(ringLinkInit);
  t[104] = fn(ringUnlinkSelf);
  t[105] = fn(ktlFindCallerProc);
  // Takes the four-argument form, also found in slot 181, whereas slot 79 has the adapter with
  // three arguments.
  t[106] = fn(recallGuarded);
  t[107] = fn(ktlAddProvider);
  t[108] = fn(userNumber);
  t[109] = fn(ktlCallProcV);
  t[110] = fn(BtClearRecordBuff);
  // Slots 111 to 138 and 140 to 148 are not assigned and keep the stub.
  t[139] = fn(btrvCall);
  t[151] = fn(ktlIsOutParm);
  t[152] = fn(version);
  t[153] = fn(ktlArrayTable);
  t[154] = fn(ktlArrayNew);
  t[155] = fn(ktlArraySetElem);
  t[156] = fn(ktlArrayElem);
  t[157] = fn(ktlArraySize);
  t[158] = fn(ktlWorkBuf);
  t[159] = fn(ktlAllocOrThrow);
  t[160] = fn(ktlAlloc);
  t[161] = fn(ktlFree);
  t[162] = fn(extObjFindId);
  t[163] = fn(extObjMemberInfo);
  t[164] = fn(extObjCall);
  t[165] = fn(extObjLookup);
  t[166] = fn(ktlCallWithTextArg);
  t[167] = fn(ktlThreadState);
  t[168] = fn(ktlSwitchState);
  t[169] = fn(ktlStateAddRef);
  t[170] = fn(ktlStateRelease);
  t[171] = fn(ktlModuleCount);
  t[172] = fn(ktlHostMsg);
  t[173] = fn(ktlArraySetMarshal);
  t[174] = fn(ktlFindGlobal);
  // The adapter is listed instead of ktlSymAccess itself, which takes one parameter more and would
  // read a word the caller never passed.
  t[175] = fn(symAccess);
  t[176] = fn(ktlAsArray);
  t[177] = fn(setSymbolFlags);
  t[178] = fn(createObject);
  t[179] = fn(objSlot7);
  t[180] = fn(extObjInit);
  t[181] = fn(ktlAddProvider);
  t[182] = fn(extObjNative);
  t[183] = fn(ktlProviderObject);
  t[185] = fn(extObjMember);
  t[186] = fn(extClassFind);
  t[187] = fn(extObjNativeClass);
  t[188] = fn(extObjStrucField);
  // 184 and 200-203 answer 0 by the stub, their words ignored.
  t[189] = fn(BtSetCnvMode);
  t[190] = fn(BtGetErrorInfo);
  t[192] = fn(BtGetStructure);
  t[193] = fn(BtFreeStructure);
  t[194] = fn(BtStrGetFieldName);
  t[195] = fn(BtStrGetComment);
  t[204] = fn(ktlClassDescriptor);
  t[205] = fn(ktlAddClassGlobal);
  t[206] = fn(ktlAddObjectGlobal);
  t[196] = fn(loadModule);
  t[207] = fn(ktlNamedSet);
  t[208] = fn(ktlNamedGet);
  t[209] = fn(linkFirst);
  t[210] = fn(linkLast);
  t[211] = fn(linkNext);
  t[212] = fn(linkPrev);
  t[213] = fn(loadModuleOnPath);
  t[214] = fn(ktlGetInstApi);
  // Slots 215 to 217 and 219 are not assigned and keep the stub.
  t[218] = fn(valSetAs);
  t[220] = fn(valGetAs);
  t[221] = fn(valCast);
  t[222] = fn(ktlRetCell);
  t[223] = fn(ktlArraySetBinary);
  t[224] = fn(ktlSpareCell);
  t[225] = fn(ktlArraySetCheck);
  t[226] = fn(callProcCells);
  return t;
}

std::array<void*, kKtlApiSlots + 1> KtlApiTable = makeTable();
// Must stay below KtlApiTable: objects in one source file are initialised in the order of their
// definitions, so this copies the finished table before any slot can be replaced.
const std::array<void*, kKtlApiSlots + 1> kInitialTable = KtlApiTable;

}  // namespace

// The result is as wide as a pointer, so callers expecting a number, a flag or a pointer all read
// it as 0 or null.
intptr_t ktlApiStub() { return 0; }

// Hands out the live array, not a copy: an extension that keeps the pointer sees a later
// ktlApiSetSlot at once.
void* const* ktlApiTable() { return KtlApiTable.data(); }

// Numbers outside the range are ignored without a sign to the caller. The test with >= also keeps
// the closing null from being overwritten.
void ktlApiSetSlot(int slot, void* function) {
  if (slot < 0 || slot >= kKtlApiSlots) return;
  // A null function restores the slot's first content, which is the stub for an unassigned number,
  // so replacing and restoring never leaves a slot null.
  KtlApiTable[size_t(slot)] = function ? function : kInitialTable[size_t(slot)];
}
