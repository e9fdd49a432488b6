// Extension libraries: loading, the veto, entries, unloading, the macro-path
// search, and the callback table's slots.
#include "ktl/ktlextlib.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvcall.h"
#include "btrv/core/btapi.h"
#include "files/fsname.h"
#include "ktl/ktlapi.h"
#include "ktl/ktlarray.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlobject.h"
#include "ktl/ktlservices.h"
#include "ktl/ktlsymbol.h"
#include "ktltest.h"
#include "ktltesthost.h"
#include "kttest.h"
#include "lists/ringlist.h"

namespace {

// Puts the test programs' folder in front, because the loader does not search for a bare name.
// extPath("dlm") gives that folder followed by /libktlext_dlm.so.
std::string extPath(const std::string& name) {
  return kttest::testBinDir() + "/libktlext_" + name + ".so";
}

// The messages DlmMain sent through the table (900 + its argument).
std::vector<int> dlmCalls(const ktltest::Recorder& host) {
  // Picks codes 900 to 909 out of everything the recorder heard and shifts them back, keeping
  // their order. A load followed by an unload leaves 901 and 900 and so reads {1, 0}.
  std::vector<int> calls;
  for (int code : host.codes)
    if (code >= 900 && code < 910) calls.push_back(code - 900);
  return calls;
}

class ExtLibTest : public ktltest::StateTest {};

TEST_F(ExtLibTest, LoadAnswersTheStatusOfEachLibrary) {
  struct Row {
    const char* name;
    int32_t status;
    std::vector<int> dlmOnLoad;  // DlmMain calls while loading
  };
  // The first four rows pair a refused library with an accepted neighbour: a0 fails and a1 loads,
  // a309 loads and a310 fails. The veto row still lists a 1, since the refusal comes out of the
  // DlmMain call itself, while the rows refused for other reasons expect no call at all.
  const Row rows[] = {
      {"a0", kExtLibBadVersion, {}},
      {"a310", kExtLibBadVersion, {}},
      {"a1", 0, {}},
      {"a309", 0, {}},
      {"nocb", kExtLibNoCallBacks, {}},
      {"dlm", 0, {1}},
      {"veto", kExtLibRefused, {1}},
  };
  for (const Row& r : rows) {
    // The recorder outlives a row, so without this the calls of the row before would be counted
    // again.
    host.codes.clear();
    // Starts as a non-null junk value, so a refused load has to store null itself to pass the
    // handle check below. Starting from null would hide a load that leaves the handle alone.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(ktlExtLibLoad(&handle, extPath(r.name).c_str()), r.status) << r.name;
    EXPECT_EQ(handle != nullptr, r.status == 0) << r.name;
    // A refused library was freed without DlmMain (0, 0).
    EXPECT_EQ(dlmCalls(host), r.dlmOnLoad) << r.name;
    // Only accepted libraries are left to unload. The 0 that this sends for dlm arrives after the
    // row's check and is cleared at the start of the next row.
    if (handle) {
      EXPECT_EQ(ktlExtLibUnload(handle), 0) << r.name;
    }
  }
}

// The two ways of letting a library go differ only in the goodbye call, so the same library is
// loaded twice and released once by each.
TEST_F(ExtLibTest, UnloadCallsDlmMainAndFreeDoesNot) {
  void* handle = nullptr;
  ASSERT_EQ(ktlExtLibLoad(&handle, extPath("dlm").c_str()), 0);
  EXPECT_EQ(ktlExtLibUnload(handle), 0);
  EXPECT_EQ(dlmCalls(host), (std::vector<int>{1, 0}));

  // Drops the {1, 0} of the first round, so that the lone 1 checked next belongs to the second
  // load.
  host.codes.clear();
  ASSERT_EQ(ktlExtLibLoad(&handle, extPath("dlm").c_str()), 0);
  // Free closes the library without DlmMain (0, 0), so the recorded list stays at the 1 from
  // loading.
  EXPECT_EQ(ktlExtLibFree(handle), 0);
  EXPECT_EQ(dlmCalls(host), (std::vector<int>{1}));

  // Open alone never calls DlmMain; a library without it unloads quietly.
  host.codes.clear();
  // This pair and the Load and Unload of a1 share one check at the end: neither may add a code to
  // the cleared list.
  ASSERT_EQ(ktlExtLibOpen(&handle, extPath("dlm").c_str()), 0);
  EXPECT_EQ(ktlExtLibFree(handle), 0);
  ASSERT_EQ(ktlExtLibLoad(&handle, extPath("a1").c_str()), 0);
  EXPECT_EQ(ktlExtLibUnload(handle), 0);
  EXPECT_TRUE(dlmCalls(host).empty());

  // A null handle is answered with a status, so callers may pass on a handle that was never
  // filled.
  EXPECT_EQ(ktlExtLibUnload(nullptr), kExtLibNoEntry);
  EXPECT_EQ(ktlExtLibFree(nullptr), kExtLibNoEntry);
}

class ExtRunTest : public ktltest::RunTest {};

// Extensions are built with -fexceptions: a runtime error raised inside a
// slot unwinds through the extension's frame to the script's trap.
TEST_F(ExtRunTest, ARuntimeErrorUnwindsThroughTheExtension) {
  void* handle = nullptr;
  ASSERT_EQ(ktlExtLibLoad(&handle, extPath("a1").c_str()), 0);
  void* fn = nullptr;
  // The entry comes back as an untyped pointer, and the cast in the guarded call supplies its
  // signature. Nothing checks that the two agree, so a change to the extension's function must be
  // repeated there.
  ASSERT_EQ(ktlExtLibProc(handle, "ExtReadPastEnd", &fn), 0);
  TArray* array = ktlArrayNewDefault();
  ASSERT_NE(array, nullptr);
  // ktlGuarded turns the error raised below the extension's frame into a trap code. The array is
  // released outside the lambda, because statements after the failing call inside it would be
  // skipped by the unwinding.
  const int32_t trap = ktlGuarded([&] { reinterpret_cast<void (*)(void*)>(fn)(array); });
  EXPECT_EQ(trap, kTrapRuntimeError);
  ktlObjTable(array)->release(array);
  // The library goes only after the guarded call has returned, when no frame of its code is left
  // on the stack.
  EXPECT_EQ(ktlExtLibUnload(handle), 0);
}

// A released module unloads its library: DlmMain (0, 0), then the free; a
// zombie keeps it.
TEST_F(ExtLibTest, AReleasedModuleUnloadsItsLibrary) {
  ScriptModule* m = nullptr;
  ktlNewModuleListed(st, "ext.mac", &m, false, nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  // The handle is stored straight into the module, which makes the module responsible for the
  // unload. The test therefore has no ktlExtLibUnload of its own.
  ASSERT_EQ(ktlExtLibLoad(&m->library, extPath("dlm").c_str()), 0);
  // One object still in use turns the next drop into a zombie, so the library stays mapped and
  // only the 1 from loading is on record.
  m->objectsInUse = 1;
  ktlDropModule(m, false);
  EXPECT_EQ(dlmCalls(host), (std::vector<int>{1}));
  // The zombie is found again under its name without the extension, ext for ext.mac, and must be
  // the same module rather than a new one.
  ASSERT_EQ(ktlReattachModule("ext"), m);
  // The test does not lower objectsInUse itself. This drop differs from the first by its true
  // argument, and it adds the 0 that marks the unload.
  ktlDropModule(m, true);
  EXPECT_EQ(dlmCalls(host), (std::vector<int>{1, 0}));
}

// A path ending in ktlext_dlm.D32 has to reach libktlext_dlm.so: lib goes in front of the name and
// .so takes the place of .D32. The recorded 1 shows that the library's DlmMain really ran.
TEST_F(ExtLibTest, AD32PathNamesItsLibrary) {
  void* handle = nullptr;
  ASSERT_EQ(ktlExtLibLoad(&handle, (kttest::testBinDir() + "/ktlext_dlm.D32").c_str()), 0);
  EXPECT_EQ(dlmCalls(host), (std::vector<int>{1}));
  EXPECT_EQ(ktlExtLibUnload(handle), 0);
}

TEST_F(ExtLibTest, EntriesByPlainName) {
  void* handle = nullptr;
  // Opened rather than loaded, since looking up entries needs no DlmMain call; Free is the
  // matching way out.
  ASSERT_EQ(ktlExtLibOpen(&handle, extPath("dlm").c_str()), 0);
  // The junk value makes the success visible: the lookup must overwrite it with the entry's
  // address.
  void* fn = reinterpret_cast<void*>(1);
  EXPECT_EQ(ktlExtLibProc(handle, "DlmMain", &fn), 0);
  EXPECT_NE(fn, reinterpret_cast<void*>(1));
  // Here the junk value must survive. One variable serves all three failing lookups, so a write by
  // any of them shows in the end.
  void* untouched = reinterpret_cast<void*>(1);
  EXPECT_EQ(ktlExtLibProc(handle, "AddModuleObjects", &untouched), kExtLibNoEntry);
  // This is the decorated form of a 32-bit Windows stdcall name, a leading underscore and the 8
  // bytes of arguments. Names are looked up as given, so it does not find the plain DlmMain.
  EXPECT_EQ(ktlExtLibProc(handle, "_DlmMain@8", &untouched), kExtLibNoEntry);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(1));
  EXPECT_EQ(ktlExtLibProc(nullptr, "DlmMain", &untouched), kExtLibNoEntry);
  EXPECT_EQ(ktlExtLibFree(handle), 0);
}

TEST_F(ExtLibTest, WhatCannotBeLoadedIsStatus13) {
  kttest::TempDir dir;
  // A file that exists but holds plain text. Together with a missing file and a bare name it shows
  // that different causes end in one status.
  kttest::writeFile(dir.file("libjunk.so"), "not a library\n");
  const std::string cases[] = {dir.file("libjunk.so"), dir.file("libnone.so"),
                               "libktlext_a1.so"};  // a bare name is never searched
  for (const std::string& path : cases) {
    // Non-null on purpose, as in the status table: a failed load must clear the handle.
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(ktlExtLibLoad(&handle, path.c_str()), kExtLibCannotLoad) << path;
    EXPECT_EQ(handle, nullptr) << path;
  }
  void* handle = nullptr;
  EXPECT_EQ(ktlExtLibLoad(&handle, nullptr), kExtLibCannotLoad);
}

// The current directory on the way in, and back on the way out.
struct InCwd {
  // With a null buffer getcwd allocates the string itself, which is why the destructor gives it to
  // free. The member is initialized before the body runs, so the old directory is read before
  // chdir changes it.
  explicit InCwd(const std::string& dir) : saved(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InCwd() {
    // The way back must come before free, as chdir still reads the saved path.
    EXPECT_EQ(chdir(saved), 0);
    free(saved);
  }
  char* saved;
};

TEST(KtlExtLibFind, AbsoluteMacroPathEntriesOnly) {
  kttest::TempDir scripts, other, cwd;
  kttest::writeFile(scripts.file("libtools.so"), "");
  kttest::writeFile(other.file("libMixed.so"), "");
  kttest::writeFile(cwd.file("libhere.so"), "");
  // The same name as in the scripts folder, so a search that looked in the current directory first
  // would answer with the wrong one of two existing files.
  kttest::writeFile(cwd.file("libtools.so"), "");
  // Declared after the temporary folders and so destroyed before them: the process has left cwd by
  // the time that folder's object is destroyed.
  InCwd in(cwd.path());
  // Two absolute entries, the second ending in a slash. The result must still be spelled the way
  // other.file() spells it.
  const std::string path = scripts.path() + ";" + other.path() + "/";
  struct Row {
    const char* module;
    std::string macroPath;
    std::string found;
  };
  // The module name loses its .D32, gains lib and .so, and is matched in any case: TOOLS finds
  // libtools.so and mixed.d32 finds libMixed.so. An empty string means not found, which is also
  // the answer for an empty name and for one with a folder in it.
  const Row rows[] = {
      {"tools.D32", path, scripts.file("libtools.so")},
      {"TOOLS", path, scripts.file("libtools.so")},  // the any-case match
      {"mixed.d32", path, other.file("libMixed.so")},
      {"here", path, ""},         // never the current directory
      {"here", ".;" + path, ""},  // relative entries are skipped
      {"tools", std::string("."), ""},
      {"c", path, ""},  // not the system's libc.so
      {"../tools", path, ""},
      {"", path, ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ktlExtLibFind(r.module, r.macroPath.c_str()), r.found)
        << r.module << " " << r.macroPath;
  // No macro path at all is treated like an empty one and finds nothing.
  EXPECT_EQ(ktlExtLibFind("tools", nullptr), "");
}

// The test host's default macro path starts with the script's folder: a
// library beside the script is found, one in the current directory is not.
TEST(KtlExtLibFind, BesideTheScriptNotInTheCurrentDirectory) {
  kttest::TempDir scripts, cwd;
  kttest::writeFile(scripts.file("libbeside.so"), "");
  kttest::writeFile(cwd.file("libhere.so"), "");
  InCwd in(cwd.path());
  // m.mac is not created here; its name alone gives the host the folder to put first.
  ktlTestHostSetup(KtlTestHostOptions{}, scripts.file("m.mac"));
  KtlHostSettings settings{};
  ASSERT_EQ(ktlTestHost(kMsgHostSettings, &settings, nullptr), 1);
  const char* path = settings.settings[kHostSettingMacroPath];
  EXPECT_EQ(ktlExtLibFind("beside.D32", path), scripts.file("libbeside.so"));
  EXPECT_EQ(ktlExtLibFind("here.D32", path), "");
  // A script named by a relative path gives its folder as an absolute
  // entry: a script in the current directory finds its own libraries.
  ktlTestHostSetup(KtlTestHostOptions{}, "m.mac");
  // Asked again because the setup above changed the script, and the path read earlier belonged to
  // the former one.
  ASSERT_EQ(ktlTestHost(kMsgHostSettings, &settings, nullptr), 1);
  path = settings.settings[kHostSettingMacroPath];
  EXPECT_EQ(path[0], '/');
  char resolved[PATH_MAX];
  // The folder's name may lead through symbolic links, while an absolute path derived from the
  // current directory is already resolved. The expected value is resolved too, so that both sides
  // compare alike.
  ASSERT_NE(realpath(cwd.path().c_str(), resolved), nullptr);
  EXPECT_EQ(ktlExtLibFind("here.D32", path), std::string(resolved) + "/libhere.so");
}

using StubFn = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t);

TEST(KtlApiTable, SlotsInTheirOrder) {
  void* const* t = ktlApiTable();
  // One word past the last slot holds null and ends the table, so the array is one longer than
  // kKtlApiSlots.
  EXPECT_EQ(t[kKtlApiSlots], nullptr);
  for (int i = 0; i < kKtlApiSlots; ++i) EXPECT_NE(t[i], nullptr) << "slot " << i;

  // Extensions call by slot number, so this order is a contract. The first entry sits in slot 31
  // and the last in 31 + 47 = 78; BtGetEQ, at index 18, is slot 49. Inserting an entry in the
  // middle would shift all that follow.
  const void* records[] = {reinterpret_cast<void*>(BtCloseDataBase),
                           reinterpret_cast<void*>(BtErrorDialog),
                           reinterpret_cast<void*>(BtSetAltColProc),
                           reinterpret_cast<void*>(BtSetBlobType),
                           reinterpret_cast<void*>(BtCreateTable),
                           reinterpret_cast<void*>(BtOpenTable),
                           reinterpret_cast<void*>(BtCloseTable),
                           reinterpret_cast<void*>(BtSetLockFlag),
                           reinterpret_cast<void*>(BtSetNoCurChangeFlag),
                           reinterpret_cast<void*>(BtGetVarlenInfo),
                           reinterpret_cast<void*>(BtGetVarlenSize),
                           reinterpret_cast<void*>(BtSetVarlenSize),
                           reinterpret_cast<void*>(BtFetchNext),
                           reinterpret_cast<void*>(BtFetchPrev),
                           reinterpret_cast<void*>(BtUpdate),
                           reinterpret_cast<void*>(BtInsert),
                           reinterpret_cast<void*>(BtDelete),
                           reinterpret_cast<void*>(BtReset),
                           reinterpret_cast<void*>(BtGetEQ),
                           reinterpret_cast<void*>(BtGetGE),
                           reinterpret_cast<void*>(BtGetLE),
                           reinterpret_cast<void*>(BtGetPos),
                           reinterpret_cast<void*>(BtGetDirect),
                           reinterpret_cast<void*>(BtUnlock),
                           reinterpret_cast<void*>(BtGetLastError),
                           reinterpret_cast<void*>(BtBindField),
                           reinterpret_cast<void*>(BtUnbindField),
                           reinterpret_cast<void*>(BtUnbindAll),
                           reinterpret_cast<void*>(BtGetFieldID),
                           reinterpret_cast<void*>(BtGetField),
                           reinterpret_cast<void*>(BtPutField),
                           reinterpret_cast<void*>(BtBeginTransaction),
                           reinterpret_cast<void*>(BtEndTransaction),
                           reinterpret_cast<void*>(BtAbortTransaction),
                           reinterpret_cast<void*>(BtSetBlobBuffSize),
                           reinterpret_cast<void*>(BtOpenBlob),
                           reinterpret_cast<void*>(BtCloseBlob),
                           reinterpret_cast<void*>(BtReadBlob),
                           reinterpret_cast<void*>(BtWriteBlob),
                           reinterpret_cast<void*>(BtPosBlob),
                           reinterpret_cast<void*>(BtGetBlobSize),
                           reinterpret_cast<void*>(BtTruncateBlob),
                           reinterpret_cast<void*>(BtErrorText),
                           reinterpret_cast<void*>(BtStopClient),
                           reinterpret_cast<void*>(BtLoopTables),
                           reinterpret_cast<void*>(BtGetGT),
                           reinterpret_cast<void*>(BtGetLT),
                           reinterpret_cast<void*>(BtChangeKeyPath)};
  // The bound equals the length of the list above and has to change with it.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(t[31 + i], records[i]) << "slot " << 31 + i;

  struct Row {
    int slot;
    const void* function;
  };
  // Slots outside the record-manager block, each pinned to its function by number. The rows need
  // no order of their own.
  const Row rows[] = {
      {110, reinterpret_cast<void*>(BtClearRecordBuff)},
      {139, reinterpret_cast<void*>(btrvCall)},
      {189, reinterpret_cast<void*>(BtSetCnvMode)},
      {190, reinterpret_cast<void*>(BtGetErrorInfo)},
      {192, reinterpret_cast<void*>(BtGetStructure)},
      {193, reinterpret_cast<void*>(BtFreeStructure)},
      {194, reinterpret_cast<void*>(BtStrGetFieldName)},
      {195, reinterpret_cast<void*>(BtStrGetComment)},
      {92, reinterpret_cast<void*>(ringDelete)},
      {97, reinterpret_cast<void*>(ringCount)},
      {98, reinterpret_cast<void*>(ringAppend)},
      {104, reinterpret_cast<void*>(ringUnlinkSelf)},
      {105, reinterpret_cast<void*>(ktlFindCallerProc)},
      {153, reinterpret_cast<void*>(ktlArrayTable)},
      {157, reinterpret_cast<void*>(ktlArraySize)},
      {159, reinterpret_cast<void*>(ktlAllocOrThrow)},
      {160, reinterpret_cast<void*>(ktlAlloc)},
      {161, reinterpret_cast<void*>(ktlFree)},
      {166, reinterpret_cast<void*>(ktlCallWithTextArg)},
      {167, reinterpret_cast<void*>(ktlThreadState)},
      {168, reinterpret_cast<void*>(ktlSwitchState)},
      {172, reinterpret_cast<void*>(ktlHostMsg)},
      {174, reinterpret_cast<void*>(ktlFindGlobal)},
      {224, reinterpret_cast<void*>(ktlSpareCell)},
  };
  for (const Row& r : rows) EXPECT_EQ(t[r.slot], r.function) << "slot " << r.slot;
  // The recall and symbol-access slots answer 0 for no procedure or symbol.
  EXPECT_EQ(reinterpret_cast<int (*)(ScriptSymbol*, int32_t)>(t[106])(nullptr, 0), 0);
  EXPECT_EQ(reinterpret_cast<int (*)(ScriptSymbol*, int32_t, ScriptValue*, int32_t, ScriptValue*)>(
                t[175])(nullptr, 1, nullptr, 0, nullptr),
            0);

  // Slot 152 is called, not compared: what counts is the version it reports to an extension.
  EXPECT_EQ(reinterpret_cast<int32_t (*)()>(t[152])(), kKtlApiVersion);
  // Host slots and the slots that answer 0 never crash their caller.
  for (int slot : {111, 120, 138, 140, 148, 197, 199, 217, 184, 200, 201, 202, 203})
    EXPECT_EQ(reinterpret_cast<StubFn>(t[slot])(1, 2, 3, 4), 0) << "slot " << slot;
}

TEST(KtlApiTable, SymbolFlagsSlotReplacesTheWord) {
  auto setFlags = reinterpret_cast<uint32_t (*)(ScriptSymbol*, uint32_t)>(ktlApiTable()[177]);
  ScriptSymbol symbol{};
  // 0x803 and 0x10 share no bit, so the result tells replacing from merging: an OR would leave
  // 0x813. The slot also answers the new word and not the old one.
  symbol.flags = 0x803;
  EXPECT_EQ(setFlags(&symbol, 0x10), 0x10u);
  EXPECT_EQ(symbol.flags, 0x10u);
  EXPECT_EQ(setFlags(nullptr, 0x10), 0u);
}

TEST(KtlApiTable, HostFillsAndClearsItsSlots) {
  void* const* t = ktlApiTable();
  // Remembers the default entry, to prove later that clearing the slot brings back this very
  // pointer.
  void* const stub = t[111];
  // The plus turns the captureless lambda into a plain function pointer, which can then be cast to
  // the table's void pointer.
  auto answer = +[]() -> intptr_t { return 42; };
  ktlApiSetSlot(111, reinterpret_cast<void*>(answer));
  EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(t[111])(), 42);
  // Null means back to the stub, not an empty slot, so an extension can go on calling 111. It also
  // leaves the shared table as the other tests expect it.
  ktlApiSetSlot(111, nullptr);
  EXPECT_EQ(t[111], stub);
  ktlApiSetSlot(kKtlApiSlots, reinterpret_cast<void*>(answer));  // the null word stays
  EXPECT_EQ(t[kKtlApiSlots], nullptr);
  // One below the range, as the index above was one past it. The call has no result to compare; it
  // only has to return.
  ktlApiSetSlot(-1, reinterpret_cast<void*>(answer));
}

class ApiSlotTest : public ktltest::StateTest {};

TEST_F(ApiSlotTest, CodePageSlotsFollowTheAnsiSourceSwitch) {
  void* const* t = ktlApiTable();
  // Both pointers are fetched once and used under either setting, so the functions must read the
  // switch at each call. The same letter maps 0xA0 to 0x80 with the switch off and 0xE0 to 0xC0
  // with it on.
  auto upper = reinterpret_cast<int (*)(int)>(t[15]);
  auto icmp = reinterpret_cast<int (*)(const char*, const char*)>(t[16]);
  // "а" is 0xA0 in the OEM layout and 0xE0 in ANSI.
  st->ansiSource = 0;
  EXPECT_EQ(upper(0xA0), 0x80);
  EXPECT_EQ(icmp("\xA0", "\x80"), 0);
  st->ansiSource = 1;
  EXPECT_EQ(upper(0xE0), 0xC0);
  EXPECT_EQ(icmp("\xE0", "\xC0"), 0);
  st->ansiSource = 0;
}

// File-name slots write into 260-byte buffers: a name that does not fit
// answers 0 and leaves the buffer as it was.
TEST_F(ApiSlotTest, NameSlotsRefuseWhatDoesNotFit) {
  void* const* t = ktlApiTable();
  auto makePath = reinterpret_cast<int (*)(char*, const char*, const char*, const char*)>(t[28]);
  auto splitPath = reinterpret_cast<int (*)(const char*, char*, char*, char*)>(t[27]);
  auto exists = reinterpret_cast<int (*)(const char*)>(t[26]);
  // The known text makes an unwanted write visible when a call is refused.
  char out[kKtlApiNameSize] = "untouched";
  EXPECT_EQ(makePath(out, "/a", "b", "mac"), 1);
  // Compared with fsMakePath instead of a literal, so the slot and the function behind file names
  // cannot drift apart.
  EXPECT_EQ(std::string(out), fsMakePath("/a", "b", "mac"));
  // A slash and kKtlApiNameSize letters: already one character longer than the whole buffer before
  // the name, the extension or the final zero is added.
  const std::string longDir = "/" + std::string(kKtlApiNameSize, 'd');
  std::strcpy(out, "untouched");
  EXPECT_EQ(makePath(out, longDir.c_str(), "b", "mac"), 0);
  EXPECT_STREQ(out, "untouched");
  char dir[kKtlApiNameSize], base[kKtlApiNameSize];
  // The extension is not wanted here, and a null output is accepted for it.
  EXPECT_EQ(splitPath("/x/y.mac", dir, base, nullptr), 1);
  std::string d, b;
  fsSplitPath("/x/y.mac", &d, &b, nullptr);
  EXPECT_EQ(std::string(dir), d);
  EXPECT_EQ(std::string(base), b);
  EXPECT_EQ(splitPath((longDir + "/y.mac").c_str(), dir, base, nullptr), 0);
  kttest::TempDir tmp;
  kttest::writeFile(tmp.file("f"), "");
  EXPECT_EQ(exists(tmp.file("f").c_str()), 1);
  EXPECT_EQ(exists(tmp.file("g").c_str()), 0);
  EXPECT_EQ(exists(nullptr), 0);

  // 13 and 14: the state's host settings 1 and 2.
  auto dictionary = reinterpret_cast<const char* (*)()>(t[13]);
  auto records = reinterpret_cast<const char* (*)()>(t[14]);
  // Before the host has given a setting the answer is null, not an empty string.
  EXPECT_EQ(dictionary(), nullptr);
  char dict[] = "d.dbt", data[] = "/data";
  st->hostSettings[0] = dict;
  st->hostSettings[1] = data;
  EXPECT_STREQ(dictionary(), "d.dbt");
  EXPECT_STREQ(records(), "/data");
  // The settings point at local arrays, so they are cleared before the arrays go out of scope and
  // before the fixture tears the state down.
  st->hostSettings[0] = st->hostSettings[1] = nullptr;
  // 226 answers 0 for a null procedure; 152 the version.
  EXPECT_EQ(reinterpret_cast<int (*)(void*, const void*, int32_t)>(t[226])(nullptr, nullptr, 0), 0);
}

struct ApiItem {
  // The list stores elements, but the walking slots take a link and answer an element. The offset
  // given to slot 90 lets the list convert between the two.
  RingOwnedLink link;
  int value;
};

TEST(KtlApiTable, ListSlots) {
  void* const* t = ktlApiTable();
  RingList list;
  reinterpret_cast<void (*)(RingList*, int32_t)>(t[90])(&list, int32_t(offsetof(ApiItem, link)));
  EXPECT_EQ(list.flags, RING_OWNER_LINKS);
  ApiItem items[3] = {};
  for (int i = 0; i < 3; ++i) {
    items[i].value = i;
    // A link is prepared by slot 103 before slot 98 appends its item, and the items end up in the
    // order 0, 1, 2.
    reinterpret_cast<void (*)(RingOwnedLink*)>(t[103])(&items[i].link);
    reinterpret_cast<void (*)(RingList*, void*)>(t[98])(&list, &items[i]);
  }
  // These four receive a link and no list. They can find the ends because the list was set up with
  // owner links, which lead from an element back to its list.
  auto first = reinterpret_cast<void* (*)(RingOwnedLink*)>(t[209]);
  auto last = reinterpret_cast<void* (*)(RingOwnedLink*)>(t[210]);
  auto next = reinterpret_cast<void* (*)(RingOwnedLink*)>(t[211]);
  auto prev = reinterpret_cast<void* (*)(RingOwnedLink*)>(t[212]);
  EXPECT_EQ(first(&items[1].link), &items[0]);
  EXPECT_EQ(last(&items[1].link), &items[2]);
  EXPECT_EQ(next(&items[1].link), &items[2]);
  EXPECT_EQ(prev(&items[1].link), &items[0]);
  // Past either end the answer is null; the walk does not wrap round to the other side.
  EXPECT_EQ(next(&items[2].link), nullptr);
  EXPECT_EQ(prev(&items[0].link), nullptr);
  // Without a free function the elements are kept (here: on the stack).
  reinterpret_cast<void (*)(RingList*, RingFreeFn)>(t[91])(&list, nullptr);
  EXPECT_EQ(ringCount(&list), 0);
  EXPECT_EQ(items[2].value, 2);
  // Clearing the list also detached the kept elements, so a link that used to lead to items[0] now
  // leads nowhere.
  EXPECT_EQ(first(&items[1].link), nullptr);
}

}  // namespace
