// Module loading: the import chain over real files on a macro path, the
// compiled-file chooser, extension modules, and the compiler driver.
#include "ktl/ktlload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ktl/ktlapi.h"
#include "ktl/ktlcompile.h"
#include "ktl/ktlerror.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlinst.h"
#include "ktl/ktllex.h"
#include "ktl/ktlmodule.h"
#include "ktl/ktlparm.h"
#include "ktl/ktlservices.h"
#include "ktltest.h"
#include "kttest.h"
#include "money/cp866lit.h"

namespace {

using ktltest::StateTest;
using List = std::vector<std::string>;

// Gives a file one chosen time for both access and change, so that a test decides which of two
// files is the older instead of relying on the order in which they were written. A failing
// ASSERT_EQ leaves just this helper; the calling test runs on.
void setTime(const std::string& path, time_t when) {
  struct utimbuf times {
    when, when
  };
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// A state whose macro path is a fresh directory, with the modules its
// tests write there.
class LoadTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    setHostSetting(kHostSettingMacroPath, dir.path());
    // Error records reach the host in two forms: kMsgCompileError carries the record itself,
    // kMsgShowError a structure that points to it and may hold null, in which case nothing is
    // recorded. A test that assigns its own onMessage replaces this handler, and then notes and
    // reported get no new entries.
    host.onMessage = [this](int code, void* data) {
      if (code == kMsgPcodeNote) notes.push_back(static_cast<const char*>(data));
      const ScriptErrRec* rec = code == kMsgCompileError ? static_cast<const ScriptErrRec*>(data)
                                : code == kMsgShowError
                                    ? static_cast<const ScriptErrShow*>(data)->record
                                    : nullptr;
      if (rec)
        reported.push_back(std::to_string(rec->code) + "@" + std::to_string(rec->line) + "," +
                           std::to_string(rec->column));
      return 0;
    };
  }
  void write(const std::string& name, const std::string& text) {
    kttest::writeFile(dir.file(name), text);
  }
  // Walks the ring from the front, so the result shows the order in which the modules were listed
  // as well as which ones there are.
  List moduleNames() {
    List out;
    for (auto* m = static_cast<ScriptModule*>(ringFirst(&st->modules)); m;
         m = static_cast<ScriptModule*>(ringNext(&st->modules, m)))
      out.push_back(m->head.name);
    return out;
  }
  // Codes, lines and columns of the errors reported since the last call:
  // "CODE@LINE,COLUMN".
  List errors() {
    // The state's error count is reset together with the collected texts, so that several loads in
    // one test can be checked one after the other, each from zero.
    st->errorCount = 0;
    return std::exchange(reported, {});
  }
  kttest::TempDir dir;
  List notes;
  List reported;
};

TEST_F(LoadTest, ImportsCompileInsideTheirImporterAlongTheMacroPath) {
  // Builds a chain of three: main imports lib, which imports deep, so lib is both an import and an
  // importer.
  write("main.mac", "IMPORT lib;\nVAR m = Twice(2);\n");
  write("lib.mac", "IMPORT deep;\nMACRO Twice(x) RETURN x * 2; END;\n");
  write("deep.mac", "VAR d = 1;\n");
  ASSERT_TRUE(ktlLoadModule(st, "main"));
  // The innermost module finishes first, as main waits for lib and lib for deep; the list is
  // therefore the reverse of the order in which the files were opened.
  EXPECT_EQ(moduleNames(), (List{"DEEP", "LIB", "MAIN"})) << "each joins the list once complete";
  ScriptModule* lib = ktlFindModule("lib");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->moduleType, kModuleSource);
  // Masking with both flags and comparing with one of them checks two things at once:
  // kSymWriteCompiled is set and kSymSuspended is clear.
  EXPECT_EQ(lib->head.flags & (kSymWriteCompiled | kSymSuspended), kSymWriteCompiled);
  ASSERT_EQ(ringCount(&lib->imports), 1);
  auto* rec = static_cast<KtlImportRecord*>(ringFirst(&lib->imports));
  EXPECT_EQ(rec->module, ktlFindModule("deep"));
  // The record gives the place of the module name, not of the word IMPORT. Lines count from 1 and
  // columns from 0: in "IMPORT deep;" six letters and a space come before the name, so it stands
  // in column 7.
  EXPECT_EQ(rec->line, 1);
  EXPECT_EQ(rec->column, 7);
  int64_t stamp = 0;
  ASSERT_TRUE(ktlFileTime(dir.file("lib.mac").c_str(), &stamp));
  EXPECT_EQ(lib->timeStamp, stamp);
  EXPECT_EQ(st->chainRoot, nullptr) << "the chain is empty between loads";
  EXPECT_EQ(st->lexer, nullptr) << "the session the load opened is closed";

  // An IMPORT of a module already loaded loads nothing: it is only
  // recorded for the importer's compiled file.
  write("again.mac", "\n  IMPORT Lib;\n");
  // Counted beforehand so that the difference of exactly one proves that lib was not loaded a
  // second time. The source writes "Lib" with a capital, and the name still finds the loaded
  // module.
  const int32_t count = ktlModuleCount(st);
  ASSERT_TRUE(ktlLoadModule(st, "again"));
  EXPECT_EQ(ktlModuleCount(st), count + 1);
  ScriptModule* again = ktlFindModule("again");
  ASSERT_EQ(ringCount(&again->imports), 1);
  rec = static_cast<KtlImportRecord*>(ringFirst(&again->imports));
  EXPECT_EQ(rec->module, lib);
  EXPECT_EQ(rec->line, 2);
  EXPECT_EQ(rec->column, 9);
}

TEST_F(LoadTest, SourceLoadingSendsItsMessagesInOrder) {
  write("main.mac", "IMPORT lib;\nx = 1;\n");
  write("lib.mac", "y = 2;\n");
  ASSERT_TRUE(ktlLoadModule(st, "main"));
  // The argument of sent is the set of codes to keep, and the result lists them as they arrived.
  // Code 51 occurs twice, once for each of the two files, whereas 105, 7 and 106 occur once for
  // the whole load.
  EXPECT_EQ(host.sent({105, 106, 7, 0, 2, 38, 1, 51, 62, 64, 65}),
            (std::vector<int>{105, 7, 0, 51, 64, 0, 51, 62, 1, 2, 65, 38, 1, 106}))
      << "the import inside 64 and 65, its 38 passed on as 62; the importer resumes with 2";
}

TEST_F(LoadTest, LoadTracesNameTheModuleOrItsPath) {
  write("traced.mac", "x = 1;\n");
  List traced;
  host.onMessage = [&](int code, void* data) {
    if (code == kMsgLoadTrace) {
      const auto* t = static_cast<const KtlLoadTrace*>(data);
      traced.push_back(std::string(t->name) + "#" + std::to_string(t->kind));
    }
    return 0;
  };
  ASSERT_TRUE(ktlLoadModule(st, "traced"));
  EXPECT_EQ(traced, List{}) << "no trace without the flags";
  // The module is dropped between the loads so that each load starts with no module of that name.
  ktlDropModule(ktlFindModule("traced"), true);
  st->traceOptions = kTraceLoads;
  ASSERT_TRUE(ktlLoadModule(st, "traced"));
  ktlDropModule(ktlFindModule("traced"), true);
  st->traceOptions = kTraceLoadPaths;
  ASSERT_TRUE(ktlLoadModule(st, "traced"));
  // kTraceLoads reports the name as it was asked for, kTraceLoadPaths the full path of the file
  // found. Comparing the whole list also shows that each of the two loads was traced just once.
  EXPECT_EQ(traced, (List{"traced#1", dir.file("traced.mac") + "#1"}));
}

TEST_F(LoadTest, FailedLoadsLeaveTheModuleListAsItWas) {
  struct Row {
    const char* main;
    List errors;
  };
  write("cyc_a.mac", "IMPORT cyc_b;\n");
  write("cyc_b.mac", "x = 1;\n  IMPORT cyc_a;\n");
  write("bad.mac", "x = ;\n");
  const Row rows[] = {
      {"IMPORT cyc_a;\n", {"74@2,9"}},              // the IMPORT inside cyc_b
      {"x = 1;\nIMPORT missing;\n", {"27@2,7"}},    // at the importer's IMPORT
      {"IMPORT bad;\n", {"14@1,0"}},                // the import's own error
      {"IMPORT \"../up\";\n", {"27@1,7"}},          // climbing out of the path
      {"IMPORT \"/etc/hostname\";\n", {"27@1,7"}},  // a rooted name
      {"IMPORT \"twicelib.DLL\";\n", {"27@1,7"}},   // not tried as a library
  };
  // main.mac is overwritten for each row in the same state, so a module or chain entry left behind
  // by one row would show up in the checks of that row. In the cyclic row three modules were under
  // way when the error came, and all three must be gone.
  for (const Row& r : rows) {
    write("main.mac", r.main);
    EXPECT_FALSE(ktlLoadModule(st, "main")) << r.main;
    EXPECT_EQ(errors(), r.errors) << r.main;
    EXPECT_EQ(moduleNames(), List{}) << r.main;
    EXPECT_EQ(st->chainRoot, nullptr);
  }
}

TEST_F(LoadTest, AMissingModuleOutsideAnImportIsErrorTwentySevenOrSeventySixWhileRunning) {
  EXPECT_FALSE(ktlLoadModule(st, "nowhere"));
  // No IMPORT is being compiled here, so there is no source position to report, and both line and
  // column are -1.
  EXPECT_EQ(errors(), (List{"27@-1,-1"}));
  // The same request is repeated between ktlRunBegin and ktlRunEnd; the run state alone changes
  // the code from 27 to 76.
  ASSERT_TRUE(ktlRunBegin());
  EXPECT_FALSE(ktlLoadModule(st, "nowhere"));
  EXPECT_EQ(errors(), (List{"76@-1,-1"}));
  ktlRunEnd();
}

TEST_F(LoadTest, AFileInTheCurrentDirectoryIsNotFound) {
  kttest::TempDir cwd;
  kttest::writeFile(cwd.file("here.mac"), "x = 1;\n");
  char old[4096];
  // The working directory belongs to the whole process, so the old one is saved before the change
  // and put back at the end. The load is checked with EXPECT rather than ASSERT because a failed
  // ASSERT would return before the directory is restored.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(cwd.path().c_str()), 0);
  EXPECT_FALSE(ktlLoadModule(st, "here"));
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(LoadTest, LineEndsOfEveryKindCountAsOneLine) {
  for (const char* text : {"x = 1;\r\ny = ;\r\n", "x = 1;\ry = ;\r", "x = 1;\ny = ;\n"}) {
    write("ends.mac", text);
    EXPECT_FALSE(ktlLoadModule(st, "ends"));
    EXPECT_EQ(errors(), (List{"14@2,0"})) << text;
  }
}

TEST_F(LoadTest, AGivenReaderSuppliesTheText) {
  // Holds the read position and a count of the close calls. Its address travels through the
  // reader's intptr_t data, because the two callbacks are lambdas without captures; the object has
  // to outlive the load.
  struct Text {
    const char* text;
    size_t at;
    int closed;
  } t{"VAR r = 5;", 0, 0};
  KtlModuleReader reader{"given",
                         [](intptr_t data) {
                           auto* p = reinterpret_cast<Text*>(data);
                           // The cast to unsigned char keeps bytes from 128 up positive. Where
                           // char is signed, the byte 0xFF would otherwise come out as -1 and be
                           // taken for the end of the text.
                           return p->text[p->at] ? int(static_cast<unsigned char>(p->text[p->at++]))
                                                 : -1;
                         },
                         [](intptr_t data) { ++reinterpret_cast<Text*>(data)->closed; },
                         reinterpret_cast<intptr_t>(&t)};
  ASSERT_TRUE(ktlLoadModule(st, "given", &reader));
  EXPECT_EQ(t.closed, 1);
  ScriptModule* m = ktlFindModule("given");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->timeStamp, 0) << "no file, no time";
}

TEST_F(LoadTest, ExtensionLibrariesByBareNameOrD32) {
  // The file is called libtwicelib.so, but the module is asked for as twicelib or twicelib.D32.
  // The libraries are copied into the test's directory because that is the macro path on which the
  // loader looks.
  const std::string lib = kttest::testBinDir() + "/libtwicelib.so";
  ASSERT_EQ(std::system(("cp " + lib + " " + dir.path() + "/").c_str()), 0);
  ASSERT_EQ(
      std::system(("cp " + kttest::testBinDir() + "/libnoadd.so " + dir.path() + "/").c_str()), 0);
  EXPECT_FALSE(ktlLoadModule(st, "twicelib.DLL")) << "another extension is no library";
  EXPECT_EQ(errors(), (List{"27@-1,-1"})) << "nor a source";
  ASSERT_TRUE(ktlLoadModule(st, "twicelib.D32"));
  ScriptModule* m = ktlFindModule("twicelib");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->moduleType, kModuleExtension);
  EXPECT_NE(m->library, nullptr);
  EXPECT_NE(ktlFindInScope(&m->head, "TWICE", false), nullptr)
      << "AddModuleObjects registered Twice in the module";
  write("usenoadd.mac", "\nIMPORT noadd;\n");
  EXPECT_FALSE(ktlLoadModule(st, "usenoadd"));
  EXPECT_EQ(errors(), (List{"27@2,7"})) << "a library without AddModuleObjects";
  ASSERT_EQ(std::system(
                ("cp " + kttest::testBinDir() + "/libktlext_veto.so " + dir.path() + "/").c_str()),
            0);
  // A valid source of the same name lies beside the library that refuses. The failing load thus
  // proves that a refusal ends the search instead of falling back to the source.
  write("ktlext_veto.mac", "VAR v = 1;\n");
  EXPECT_FALSE(ktlLoadModule(st, "ktlext_veto")) << "a library that refuses is no source either";
  EXPECT_EQ(errors(), (List{"27@-1,-1"}));
  EXPECT_EQ(ktlFindModule("ktlext_veto"), nullptr);
  // The switch is set before the loaded module is dropped; the next request finds no module of
  // that name and would need the library again.
  st->extensionLibrary = 1;
  ktlDropModule(m, true);
  EXPECT_FALSE(ktlLoadModule(st, "twicelib")) << "the switch forbids libraries";
}

TEST_F(LoadTest, TheChooserTakesACurrentCompiledFile) {
  write("m.mac", "x = 1;\n");
  write("m.ktm", "compiled");
  write("only.ktm", "compiled");
  // The times lie 100000000 seconds apart, source later than compiled file, so the coarseness of a
  // file system's clock cannot affect the comparison.
  setTime(dir.file("m.mac"), 2000000000);
  setTime(dir.file("m.ktm"), 1900000000);
  struct Row {
    const char* name;
    int mode;
    bool chosen;
    size_t notes;
  };
  const Row rows[] = {
      {"m", 1001, false, 1},     // older: the source, with the note
      {"m", 1003, false, 0},     // no note in 1003
      {"m", 1004, true, 0},      // no time check
      {"m.ktm", 1001, true, 0},  // a .ktm name: no time check
      {"only", 1001, true, 0},   // no source
      {"none", 1001, false, 0},
  };
  // Notes and both path strings start empty for each row, so no row can pass on what an earlier
  // one left. The first three rows use the same two files and differ in the mode alone.
  for (const Row& r : rows) {
    notes.clear();
    std::string ktm, mac;
    EXPECT_EQ(ktlPcodeChoose(r.name, ktm, mac, r.mode), r.chosen) << r.name << " " << r.mode;
    EXPECT_EQ(notes.size(), r.notes) << r.name << " " << r.mode;
  }
  notes.clear();
  std::string ktm, mac;
  // A generation run silences the note but does not change the choice: the outdated compiled file
  // is still passed over.
  st->generationRun = 1;
  EXPECT_FALSE(ktlPcodeChoose("m", ktm, mac, 1001));
  EXPECT_TRUE(notes.empty()) << "no note during a generation run";
  st->generationRun = 0;
  ktlPcodeChoose("m", ktm, mac, 1001);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            cp866Stored<cp866Lit("(P-Code) Обнаружена неактуальная версия файла ")>.data() +
                dir.file("m.ktm") + " ");
  EXPECT_EQ(mac, dir.file("m.mac"));
  // Both files now carry 2000000000. Equal times count as current, so the test for an outdated
  // file is strictly "older than".
  setTime(dir.file("m.ktm"), 2000000000);
  EXPECT_TRUE(ktlPcodeChoose("m", ktm, mac, 1001)) << "not older than the source";
  EXPECT_EQ(ktm, dir.file("m.ktm"));

  // A compiled-module directory holds the compiled files.
  kttest::TempDir ktmDir;
  setHostSetting(kHostSettingKtmDir, ktmDir.path());
  // m.ktm still lies beside the source and mode 1004 compares no times, yet the answer is no: once
  // the directory is set, a compiled file next to its source does not count.
  EXPECT_FALSE(ktlPcodeChoose("m", ktm, mac, 1004)) << "none there";
  kttest::writeFile(ktmDir.file("m.ktm"), "compiled");
  EXPECT_TRUE(ktlPcodeChoose("m", ktm, mac, 1004));
  EXPECT_EQ(ktm, ktmDir.file("m.ktm"));
}

TEST_F(LoadTest, AModuleReadFromItsCompiledFileTakesThatFilesTime) {
  write("lib.mac", "MACRO Twice(x) RETURN x * 2; END;\n");
  // The host answers the mode question by writing through the data pointer; the return value stays
  // 0. With kPcodeWriteNow the source is compiled and lib.ktm is written in the same load.
  host.onMessage = [](int code, void* data) {
    if (code == kMsgPcodeMode) *static_cast<int32_t*>(data) = kPcodeWriteNow;
    return 0;
  };
  ASSERT_TRUE(ktlLoadModule(st, "lib"));
  EXPECT_EQ(ktlFindModule("lib")->moduleType, kModuleSource);
  // A backward search that starts at position 0 can match at position 0 alone, so this tests for
  // the prefix and does not scan the file.
  ASSERT_TRUE(kttest::readFile(dir.file("lib.ktm")).rfind("KTLT", 0) == 0) << "1003 wrote it";
  ktlDropModule(ktlFindModule("lib"), true);
  // The compiled file gets a time far from that of the source just written, so the module's
  // timeStamp shows which of the two files it was taken from.
  setTime(dir.file("lib.ktm"), 1500000000);
  host.onMessage = [](int code, void* data) {
    if (code == kMsgPcodeMode) *static_cast<int32_t*>(data) = kPcodeOnly;
    return 0;
  };
  ASSERT_TRUE(ktlLoadModule(st, "lib"));
  ScriptModule* m = ktlFindModule("lib");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->moduleType, kModuleCompiled);
  EXPECT_EQ(m->timeStamp, 1500000000);
}

// The compiler driver over a text the host's lexer source reads.
class DriverTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    host.onMessage = [this](int code, void* data) {
      // The host supplies the text by filling in the lexer source: a reader that yields one byte
      // per call and -1 at the end, with the fixture itself as its data.
      if (code == kMsgLexSource) {
        auto* source = static_cast<ScriptLexSource*>(data);
        source->reader = [](intptr_t self) {
          auto* t = reinterpret_cast<DriverTest*>(self);
          return t->at < t->text.size() ? int(static_cast<unsigned char>(t->text[t->at++])) : -1;
        };
        source->readerData = reinterpret_cast<intptr_t>(this);
      }
      return 0;
    };
  }
  // Resets the read position along with the text; with the old position left in place, a new text
  // would start in its middle or look empty. The result is 1 when a module of that name stands at
  // the end and 0 when the text fails.
  int compile(const std::string& source, const char* name) {
    text = source;
    at = 0;
    return ktlCompileText(name, nullptr);
  }
  std::string text;
  size_t at = 0;
};

TEST_F(DriverTest, CompileTextEdgeCases) {
  EXPECT_EQ(ktlExecText("t"), 0);
  EXPECT_TRUE(host.codes.empty()) << "no session, no message";
  ASSERT_TRUE(ktlCompileBegin());
  EXPECT_EQ(host.sent({105, 116, 7}), (std::vector<int>{105, 116, 7}));
  ASSERT_EQ(compile("VAR a = 1;", "one"), 1);
  ScriptModule* one = ktlFindModule("one");
  ASSERT_NE(one, nullptr);
  // This text does not compile, so the answer 1 shows that it was not compiled at all: the name
  // was found among the loaded modules first.
  EXPECT_EQ(compile("VAR b = ;", "one"), 1) << "a loaded name is the answer";
  EXPECT_EQ(ktlFindModule("one"), one);
  EXPECT_EQ(compile("VAR c = ;", "two"), 0);
  EXPECT_EQ(ktlFindModule("two"), nullptr) << "a failed text leaves no module";
  EXPECT_EQ(compile("IMPORT one;", "three"), 0) << "no IMPORT in a text";
  EXPECT_EQ(ktlFindModule("three"), nullptr);
  // A nonzero answer to message 38 turns down a module that compiled without errors, and the
  // module is then removed like one that failed.
  host.answers[38] = 1;
  EXPECT_EQ(compile("VAR d = 1;", "four"), 0) << "the host rejected it";
  EXPECT_EQ(ktlFindModule("four"), nullptr);
  host.answers.erase(38);
  // Clears the codes recorded so far, so that the check below sees just what ktlExecText sends.
  host.codes.clear();
  text = "VAR e = 2;";
  at = 0;
  EXPECT_EQ(ktlExecText("five"), 1);
  EXPECT_EQ(host.sent({0, 38, 1}), (std::vector<int>{0, 38, 1}));
  host.answers[0] = 1;
  EXPECT_EQ(ktlExecText("six"), 0) << "refused by 0";
  host.answers.erase(0);
  host.codes.clear();
  ktlCompileEnd();
  EXPECT_EQ(host.sent({106}), (std::vector<int>{106}));
  EXPECT_EQ(st->lexer, nullptr);
  EXPECT_EQ(st->compiling, 0);
}

TEST_F(DriverTest, ExpressionListsHaveInMoneyAndInDouble) {
  ASSERT_TRUE(ktlCompileBegin());
  text = "<A> InMoney(5) + InDouble(\"x\")";
  at = 0;
  EXPECT_EQ(ktlCompileExprList("list"), 1);
  ScriptModule* m = ktlFindModule("list");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(ktlFindInScope(&m->head, "INMONEY", false), nullptr);
  // The name "list" is loaded at this point, yet the answer is 0 and the old module is gone.
  // Unlike ktlCompileText, an expression list replaces a loaded module of its name, and the old
  // one is dropped before the new text is known to compile.
  text = "<A> (1 +";
  at = 0;
  EXPECT_EQ(ktlCompileExprList("list"), 0) << "the old one dropped, the new one failed";
  EXPECT_EQ(ktlFindModule("list"), nullptr);
  ktlCompileEnd();
}

}  // namespace

namespace {

TEST_F(LoadTest, TheCallbackTableLoadsModulesByName) {
  using Load = int (*)(const char*);
  using LoadOnPath = int (*)(const char*, const char*);
  // The table holds untyped pointers, so each slot is cast to its own signature before the call;
  // slot number and signature have to agree, since the compiler cannot check them.
  void* const* table = ktlApiTable();
  kttest::TempDir other;
  kttest::writeFile(other.file("elsewhere.mac"), "VAR e = 1;\n");
  write("here.mac", "VAR h = 1;\n");
  EXPECT_EQ(reinterpret_cast<Load>(table[196])("here"), 1);
  // The file exists but its directory is not on the macro path, so slot 196 fails. Slot 213 takes
  // that directory as its second argument and finds the same name.
  EXPECT_EQ(reinterpret_cast<Load>(table[196])("elsewhere"), 0);
  EXPECT_EQ(reinterpret_cast<LoadOnPath>(table[213])("elsewhere", other.path().c_str()), 1);
  EXPECT_STREQ(st->hostSettings[kHostSettingMacroPath], dir.path().c_str())
      << "the macro path is put back";
  EXPECT_EQ(table[214], reinterpret_cast<void*>(ktlGetInstApi));
}

}  // namespace

namespace {

int nativeCalls = 0;
// Counts its calls and registers one procedure. The registration lands in the module being set up,
// not in the importer, which the two scope lookups of the test below confirm.
void nativeInit() {
  ++nativeCalls;
  ktlAddProc(
      kValInteger, "FromNative", [] {}, 0);
}

TEST_F(LoadTest, NativeModulesFromTheHostOrARegisteredProvider) {
  // The provider is registered on a chain root that the test opens itself, so the root has to be
  // begun before the registration and stay open during the load. "Provided.D32" answers an IMPORT
  // of provided, so neither case nor extension matters.
  KtlChainRoot root;
  ASSERT_TRUE(ktlChainRootBegin(st, &root));
  ktlRegisterModuleProvider(&root, "Provided.D32", nativeInit, nullptr, nullptr);
  write("user.mac", "IMPORT provided;\nVAR u = FromNative();\n");
  nativeCalls = 0;
  ASSERT_TRUE(ktlLoadModule(st, "user"));
  EXPECT_EQ(nativeCalls, 1);
  ScriptModule* m = ktlFindModule("provided");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->moduleType, kModuleNative);
  EXPECT_NE(ktlFindInScope(&m->head, "FROMNATIVE", false), nullptr) << "its names are its own";
  EXPECT_EQ(ktlFindInScope(&ktlFindModule("user")->head, "FROMNATIVE", false), nullptr);
  ktlChainRootEnd(st, &root);

  // The host's hooks fill message 134.
  host.onMessage = [](int code, void* data) {
    if (code == kMsgNativeModule) {
      auto* req = static_cast<KtlNativeModuleReq*>(data);
      // The host offers a module by setting init in the request. For any other name the field is
      // left alone, which is why the load of "unhosted" fails.
      if (std::strcmp(req->name, "hosted") == 0) req->init = nativeInit;
    }
    return 0;
  };
  EXPECT_TRUE(ktlLoadModule(st, "hosted"));
  EXPECT_EQ(nativeCalls, 2);
  EXPECT_FALSE(ktlLoadModule(st, "unhosted"));
}

}  // namespace
