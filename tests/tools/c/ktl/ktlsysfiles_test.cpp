// Files, paths, environment, settings files, locale, properties, the
// station record, programs and the work buffer, run from scripts.
#include "ktl/ktlsysfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ktl/ktlhostsvc.h"
#include "ktlsysrun.h"
#include "kttest.h"
#include "sys/sysservices.h"

namespace {

// Keeps a null text apart from an empty one: null shows as a dash, empty as two quotes.
std::string shown(const char* t) { return t ? "'" + std::string(t) + "'" : "-"; }

// Writes a shell script and sets its mode explicitly; a mode without execute bits makes a file
// that Run has to pass over.
void writeProgram(const std::string& path, const std::string& body, mode_t mode = 0755) {
  kttest::writeFile(path, "#!/bin/sh\n" + body + "\n");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

class SysFilesTest : public ktltest::SystemRunTest {
 protected:
  kttest::TempDir dir;
  std::string path(const std::string& name) { return dir.file(name); }
  std::string line(const std::string& script) { return run(script); }
};

TEST_F(SysFilesTest, FileNamesAtTheirLimitRaiseTheLengthGuard) {
  struct Row {
    std::string call;
    const char* guard;
  };
  // The names sit exactly at and one past the two limits: 259 for whole paths, 255 for the parts
  // of one.
  const std::string n259(259, 'a'), n260(260, 'a'), n255(255, 'b'), n256(256, 'b');
  const Row rows[] = {
      {"ExistFile(\"" + n260 + "\")", "'name' (260) превышает допустимую (259)"},
      {"DelFile(\"" + n260 + "\")", "'name' (260) превышает допустимую (259)"},
      {"Run(\"" + n260 + "\")", "'prog' (260) превышает допустимую (259)"},
      {"SplitFile(\"" + n260 + "\")", "'pathName' (260) превышает допустимую (259)"},
      {"MergeFile(\"" + n256 + "\", \"x\")", "'dirName' (256) превышает допустимую (255)"},
      {"MergeFile(\"d\", \"" + n256 + "\")", "'name' (256) превышает допустимую (255)"},
      {"MergeFile(\"d\", \"x\", \"" + n256 + "\")", "'ext' (256) превышает допустимую (255)"},
      // Parts that fit, joined past 259 characters.
      {"MergeFile(\"" + n255 + "\", \"abcd\")", "'ret' (260) превышает допустимую (259)"},
      {"FindPath(\"" + n256 + "\")", "'name' (256) превышает допустимую (255)"},
      {"FindPath(\"x\", \"\", \"" + n256 + "\")", "'defExt' (256) превышает допустимую (255)"},
  };
  for (const Row& r : rows) {
    // The empty output shows that the guard ends the script before PrintLn. Failure messages carry
    // just the first 12 characters of the call, to leave out the long name.
    EXPECT_EQ(run(r.call + "; PrintLn(\"after\");"), "") << r.call.substr(0, 12);
    // Error text is compared in CP866, so the expected message is converted from the UTF-8 of this
    // source. For the joined parts the count is 255 + 1 for the slash + 4 = 260.
    EXPECT_EQ(errorText, kttest::iconvFromUtf8("CP866", std::string("Длина параметра ") + r.guard))
        << r.call.substr(0, 12);
  }
  // One character less passes.
  EXPECT_EQ(run("PrintLn(ExistFile(\"" + n259 + "\"), SplitFile(\"" + n259 + "\"), \"|\", " +
                "FindPath(\"" + n255 + "\"));"),
            "False|\r\n");
}

TEST_F(SysFilesTest, ExistFileSearchesTheListOfItsKind) {
  kttest::writeFile(path("a.txt"), "");
  kttest::writeFile(path("b.dbf"), "");
  kttest::writeFile(path("c.dbt"), "");
  kttest::writeFile(path("plain"), "");
  // The first directory does not exist, so finding a.txt shows that the search goes on along the
  // list. All three settings lead to the same directory; kinds therefore differ here by the
  // extension they add, and "b" is found as kind 2 but not as kind 0.
  setSetting(4, ("/nowhere;" + dir.path()).c_str());
  setSetting(5, dir.path().c_str());
  setSetting(2, dir.path().c_str());
  // The host decides first for record files: "ghost.dbt" exists, "c.dbt"
  // does not.
  std::vector<std::string> asked;
  // The answer has three values: 1 says the file exists, -1 says it does not, and 0 leaves the
  // question to the disk. c.dbt is on disk, yet the -1 makes ExistFile answer False.
  hook = [&](int code, void* data) {
    if (code != kMsgFileQuery) return 0;
    const std::string name = static_cast<KtlFileQuery*>(data)->name;
    // For a name without a slash, rfind gives npos, and adding one wraps to 0, so the whole name
    // is kept.
    asked.push_back(name.substr(name.rfind('/') + 1));
    if (name.find("ghost.dbt") != std::string::npos) return 1;
    if (name.find("c.dbt") != std::string::npos) return -1;
    return 0;
  };
  struct Row {
    std::string call;
    const char* out;
  };
  const std::string d = dir.path();
  const Row rows[] = {
      {"ExistFile(\"a\", 0)", "True"},
      {"ExistFile(\"a.txt\", 0)", "True"},
      {"ExistFile(\"b\", 0)", "False"},
      {"ExistFile(\"b\", 2)", "True"},
      {"ExistFile(\"a\", 2)", "False"},
      {"ExistFile(\"ghost\", 1)", "True"},
      {"ExistFile(\"c\", 1)", "False"},
      // Any other kind: the name itself, its backslashes taken as slashes.
      {"ExistFile(\"" + d + "/plain\")", "True"},
      {"ExistFile(\"" + d + "\\\\plain\", 9)", "True"},
      {"ExistFile(\"plain\")", "False"},
      {"ExistFile(\"$anything\")", "True"},
      {"ExistFile(\"BTRV://host/f.dat\")", "True"},
      {"ExistFile()", "False"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(run("PrintLn(" + r.call + ");"), std::string(r.out) + "\r\n") << r.call;
  // The script said "ghost", so the extension is added before the host is asked.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "ghost.dbt"), asked.end());
}

TEST_F(SysFilesTest, DelFileRemovesOnce) {
  kttest::writeFile(path("gone.txt"), "x");
  const std::string name = path("gone.txt");
  // The results go into variables first because the arguments of PrintLn are evaluated last first.
  // Inside one call, the second deletion would have run before the first.
  EXPECT_EQ(run("VAR a = DelFile(\"" + name + "\"); VAR b = DelFile(\"" + name +
                "\"); PrintLn(a, b, DelFile(5));"),
            "TrueFalseFalse\r\n");
  EXPECT_NE(access(name.c_str(), F_OK), 0);
}

TEST_F(SysFilesTest, PathsSplitJoinAndResolve) {
  kttest::writeFile(path("m.mac"), "");
  kttest::writeFile(path("x.inc"), "");
  setSetting(3, dir.path().c_str());
  const std::string d = dir.path();
  struct Row {
    std::string source;
    std::string out;
  };
  // The out parameters start as 1 and 2 to show whether they are written. "name" has no extension,
  // so e becomes empty, while a path that is no string leaves n at 1. MergeFile takes the
  // extension with or without its dot, adds no second slash, and joins nothing in front when the
  // directory is empty.
  const Row rows[] = {
      {"VAR n, e; VAR d = SplitFile(\"/a/b/c.txt\", n, e); PrintLn(d, \"|\", n, \"|\", e);",
       "/a/b/|c|.txt"},
      {"VAR n = 1, e = 2; VAR d = SplitFile(\"name\", n, e); PrintLn(d, \"|\", n, \"|\", e);",
       "|name|"},
      {"VAR n = 1; VAR d = SplitFile(7, n); PrintLn(d, \"|\", n);", "|1"},
      {"PrintLn(MergeFile(\"/a/b\", \"c\", \"txt\"), \"|\", MergeFile(\"/a\\\\b\\\\\", \"c\", "
       "\".t\"), \"|\", MergeFile(\"/x\"), \"|\", MergeFile(\"\", \"c\"));",
       "/a/b/c.txt|/a/b/c.t|/x/BadName|c"},
      // FindPath: the macro list and ".mac" by default, the bare name first
      // unless told.
      {"PrintLn(FindPath(\"m\"), \"|\", FindPath(\"x\", \"" + d + "\", \".inc\"), \"|\", " +
           "FindPath(\"nothing\"));",
       d + "/m.mac|" + d + "/x.inc|"},
      {"PrintLn(FindPath(\"m\", \"/nowhere\"), \"|\", FindPath(\"C:m\"));", "|"},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.source), r.out + "\r\n") << r.source;
  // A name in the current directory is found there only when the bare
  // name is tried.
  const std::string cwd = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back right after the run,
  // before the result is checked.
  std::filesystem::current_path(dir.path());
  const std::string got =
      run("PrintLn(FindPath(\"m\", \"/nowhere\", \".mac\", true), \"|\", "
          "FindPath(\"m\", \"/nowhere\", \".mac\", false));");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(got, "m.mac|\r\n");
}

TEST_F(SysFilesTest, SysDirEnvironmentAndSettingsFiles) {
  setSetting(2, "/rec");
  setSetting(3, "/mac1;/mac2");
  setSetting(4, "/txt");
  kttest::ScopedEnv home("KTHOME", dir.path().c_str());
  kttest::ScopedEnv upper("KT_SYSFILES_VAR", "upper value");
  // Each number picks one setting: 0 gives setting 4, 1 gives 2 and 3 gives 3. The list for 2 is
  // not set in this test and prints empty. A missing or non-numeric argument counts as 3, and 7,
  // which names nothing, gives an empty text.
  EXPECT_EQ(run("PrintLn(GetSysDir(0), \"|\", GetSysDir(1), \"|\", GetSysDir(2), \"|\", "
                "GetSysDir(3), \"|\", GetSysDir(), \"|\", GetSysDir(4), \"|\", GetSysDir(7), "
                "\"|\", GetSysDir(\"x\"));"),
            "/txt|/rec||/mac1;/mac2|/mac1;/mac2|" + dir.path() + "||/mac1;/mac2\r\n");
  EXPECT_EQ(run("PrintLn(GetSysDir(5));"), std::filesystem::current_path().string() + "\r\n");
  // No KTCOM environment answers 121: the user name is empty, and without
  // KTHOME so is the home directory.
  EXPECT_EQ(run("PrintLn(\"[\", GetUserName(), \"]\");"), "[]\r\n");
  EXPECT_EQ(host.sent({kMsgKtcomEnvironment}), std::vector<int>{kMsgKtcomEnvironment});
  {
    // A null value removes the variable for this block alone. KTHOME is back afterwards, which the
    // "%HOME%" check below depends on.
    kttest::ScopedEnv noHome("KTHOME", nullptr);
    EXPECT_EQ(run("PrintLn(\"[\", GetSysDir(4), \"]\");"), "[]\r\n");
  }
  // GetEnv tries the upper-cased name after the name as given.
  EXPECT_EQ(run("PrintLn(GetEnv(\"kt_sysfiles_var\"), \"|\", GetEnv(\"KT_NO_SUCH_VAR\"), \"|\", "
                "GetEnv(1));"),
            "upper value||\r\n");
  // GetIniFileValue: the first entry of the key in any case, "%HOME%" the
  // home directory.
  kttest::writeFile(path("app.ini"), "Other = 1\nConn = %HOME%/db;x=1\nconn = second\n");
  const std::string ini = path("app.ini");
  // The value runs to the end of its line, with the later "=" and ";" kept. A missing key, a
  // missing file and a missing key argument all give an empty text.
  EXPECT_EQ(run("PrintLn(GetIniFileValue(\"" + ini + "\", \"CONN\"), \"|\", GetIniFileValue(\"" +
                ini + "\", \"none\"), \"|\", GetIniFileValue(\"" + path("no.ini") +
                "\", \"conn\"), \"|\", GetIniFileValue(\"" + ini + "\"));"),
            dir.path() + "/db;x=1|||\r\n");
}

TEST_F(SysFilesTest, LocaleAsksTheHostOnlyWhenTold) {
  std::vector<std::string> asked;
  hook = [&](int code, void* data) {
    if (code == kMsgLocaleInfo) {
      auto* r = static_cast<KtlLocaleReq*>(data);
      // The message number, category, item and buffer size are recorded, so the test can check
      // both that the host was asked and with what.
      asked.push_back("149 " + std::to_string(r->which) + " " + std::to_string(r->item) + " " +
                      std::to_string(r->size));
      // snprintf stops at the size the request carries, which the check below expects to be 256.
      std::snprintf(r->buffer, size_t(r->size), "%s",
                    kttest::iconvFromUtf8("CP1251", "Пример").c_str());
      return 1;
    }
    if (code == kMsgLangId) {
      asked.push_back("150 " + std::to_string(*static_cast<int32_t*>(data)));
      // An answer of 0 counts as no answer, and GetLangId then falls back to 1049, as language 2
      // shows.
      return *static_cast<int32_t*>(data) == 7 ? 77 : 0;
    }
    return 0;
  };
  char local[256] = "";
  // The system's own answer depends on the machine's locale, so the expected text is fetched here
  // rather than written out.
  ASSERT_TRUE(sysGetLocaleInfo(2, 14, local, int(sizeof local)));
  EXPECT_EQ(run("PrintLn(GetLocaleInfo(2, LOCALE_SDECIMAL), \"|\", GetLocaleInfo(2, 14, true), "
                "\"|\", GetLocaleInfo(\"2\", 14), \"|\", GetLocaleInfo(2, 99999));"),
            std::string(local) + "|" + local + "||\r\n");
  // With the third argument true or left out, the host gets no message; False is what sends the
  // question there.
  EXPECT_EQ(asked, std::vector<std::string>{});
  // The host's text is ANSI: converted to OEM unless script texts are ANSI.
  EXPECT_EQ(run("PrintLn(GetLocaleInfo(1, 29, false));"),
            kttest::iconvFromUtf8("CP866", "Пример") + "\r\n");
  EXPECT_EQ(asked, std::vector<std::string>{"149 1 29 256"});
  // With ANSI script texts the same bytes come back unconverted. The flag is cleared again before
  // the next scripts run.
  st->ansiSource = 1;
  EXPECT_EQ(run("PrintLn(GetLocaleInfo(1, 29, false));"),
            kttest::iconvFromUtf8("CP1251", "Пример") + "\r\n");
  st->ansiSource = 0;
  asked.clear();
  EXPECT_EQ(run("PrintLn(GetLangId(7, false), \"|\", GetLangId(2, false), \"|\", GetLangId(7), "
                "\"|\", GetLangId(\"x\"));"),
            "77|1049|1049|1049\r\n");
  // Language 2 is recorded before 7 because arguments are evaluated from the last to the first.
  EXPECT_EQ(asked, (std::vector<std::string>{"150 2", "150 7"}));
}

TEST_F(SysFilesTest, PropertiesGoThroughTheSettingsMessage) {
  std::map<std::string, std::string> props{{"color", "blue"}};
  hook = [&](int code, void* data) {
    if (code != kMsgSetting) return 0;
    auto* r = static_cast<KtlPropertyRec*>(data);
    // Operation 0 reads and 1 writes. A null value after a read becomes Undefined in the script. A
    // write reports success by filling done, which is left alone when there is no value to store.
    if (r->op == 0) {
      const auto it = props.find(r->name);
      // The pointer leads into props, which outlives the run, so the text is still there when the
      // script takes it.
      r->value = it == props.end() ? nullptr : it->second.c_str();
    } else if (r->op == 1 && r->value) {
      props[r->name] = r->value;
      r->done = r->name;
    }
    return 1;
  };
  EXPECT_EQ(run("PrintLn(SysGetProperty(\"color\"), \"|\", SysGetProperty(\"none\"), \"|\", "
                "SysPutProperty(\"size\", \"9\"), SysPutProperty(\"size\", 9), "
                "SysPutProperty(5, \"x\"));"),
            "blue|Undefined|TrueFalseFalse\r\n");
  EXPECT_EQ(props["size"], "9");
}

TEST_F(SysFilesTest, SystemInfoReadsTheStationRecordWithinItsFields) {
  int answer = 1;
  bool unterminated = false;
  std::vector<std::string> asked;
  hook = [&](int code, void* data) {
    if (code != kMsgSystemInfo) return 0;
    auto* r = static_cast<KtlSystemInfoReq*>(data);
    // Kind and flag are noted per request. The expected list has no entry for kinds 9 and 17, so
    // those are turned down without asking the host.
    asked.push_back(std::to_string(r->kind) + " " + std::to_string(r->flag));
    KtlStationInfo& s = r->station;
    // The bytes include values above 127, so a signed reading would show: 0xfe has to print as 254
    // and 0x1b as 27.
    const uint8_t mac[6] = {0, 0x1b, 0x21, 0xfe, 7, 255};
    std::memcpy(s.mac, mac, 6);
    const uint8_t ip[4] = {192, 168, 1, 20};
    std::memcpy(s.ip4, ip, 4);
    // Fills both fields to the last byte with no terminating zero, so reading them has to stop at
    // the field's size.
    if (unterminated) {
      std::memset(s.computer, 'C', sizeof s.computer);
      std::memset(s.user, 'U', sizeof s.user);
    } else {
      std::strcpy(s.computer, "host.example.org");
      std::strcpy(s.user, "operator");
    }
    return answer;
  };
  // One name query cuts "host.example.org" at the first dot, the other gives it whole.
  EXPECT_EQ(
      run("VAR m = GetSystemInfo(KTL_SI_MAC); VAR i = GetSystemInfo(KTL_SI_IP4, true);\n"
          "PrintLn(Item(m, 0), \" \", Item(m, 1), \" \", Item(m, 3), \" \", Item(m, 5), \" \", "
          "Item(i, 0), \".\", Item(i, 3));\n"
          "PrintLn(GetSystemInfo(KTL_SI_COMPNAME), \"|\", GetSystemInfo(KTL_SI_COMPNAME2), "
          "\"|\", GetSystemInfo(KTL_SI_USERNAME), \"|\", GetSystemInfo(9), \"|\", "
          "GetSystemInfo(17));"),
      "0 27 254 255 192.20\r\nhost|host.example.org|operator|Undefined|Undefined\r\n");
  EXPECT_EQ(asked, (std::vector<std::string>{"10 0", "11 1", "13 0", "14 0", "12 0"}));
  // Texts that fill their fields come back whole and no longer.
  unterminated = true;
  EXPECT_EQ(run("PrintLn(GetSystemInfo(KTL_SI_COMPNAME2), \"|\", GetSystemInfo(KTL_SI_USERNAME));"),
            std::string(256, 'C') + "|" + std::string(257, 'U') + "\r\n");
  // When the host answers 0 the computer name is Undefined, while the process and thread numbers
  // still match those of this process.
  answer = 0;
  EXPECT_EQ(run("PrintLn(GetSystemInfo(KTL_SI_COMPNAME), \"|\", GetSystemInfo(KTL_SI_PID) == " +
                std::to_string(getpid()) +
                ", GetSystemInfo(KTL_SI_TID) == " + std::to_string(gettid()) + ");"),
            "Undefined|TrueTrue\r\n");
}

TEST_F(SysFilesTest, RunFindsExecutablesAlongPathOnly) {
  const std::string bin = dir.file("bin");
  std::filesystem::create_directory(bin);
  // Three files test three rules: tool is executable and on PATH, plain is on PATH but not
  // executable, and here is executable but lies only in the current directory.
  writeProgram(bin + "/tool", "exit 4");
  writeProgram(bin + "/plain", "exit 4", 0644);
  writeProgram(path("here"), "exit 4");
  // The first entry does not exist, so finding tool shows that the search moves on to the next
  // one.
  kttest::ScopedEnv pathEnv("PATH", ("/nonexistent:" + bin).c_str());
  std::vector<std::string> sent;
  hook = [&](int code, void* data) {
    if (code != kMsgRunProgram) return 0;
    auto* r = static_cast<KtlRunReq*>(data);
    // Recorded before the result is changed, so each entry ends with the -1 the request arrived
    // with. Run then returns the 9 set below.
    sent.push_back(std::string(r->program) + " " + shown(r->args) + " " + shown(r->dir) + " " +
                   shown(r->show) + " " + std::to_string(r->result));
    r->result = 9;
    return 1;
  };
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const std::string out =
      run("PrintLn(Run(\"tool\", \"a b\", \"/tmp\", \"min\"), \" \", Run(\"tool\"), \" \", "
          "Run(\"plain\"), \" \", Run(\"here\"), \" \", Run(\"./here\"), \" \", Run(\"\"), \" \", "
          "Run(5));");
  std::filesystem::current_path(cwd);
  // Evaluated last first: the later calls are sent first.
  EXPECT_EQ(out, "9 9 -1 -1 9 -1 -1\r\n");
  // Seven calls lead to three messages; the four that print -1 never reach the host. A name with a
  // slash is passed as written, and a bare one with the directory where it was found. Left-out
  // arguments arrive as an empty text, but a left-out directory or show mode as null.
  EXPECT_EQ(sent, (std::vector<std::string>{"./here '' - - -1", bin + "/tool '' - - -1",
                                            bin + "/tool 'a b' '/tmp' 'min' -1"}));
}

TEST_F(SysFilesTest, VersionAndTheWorkBuffer) {
  EXPECT_EQ(run("PrintLn(Version(), \" \", MemSize(), \" \", GetBuffSize());"), "1307 0 2048\r\n");
  // SetBuffSize returns the size now in force. 100 and 2047 lie below the minimum and give 2048,
  // 4096 is taken, and a string changes nothing. Separate statements keep the calls in order,
  // which PrintLn's arguments would reverse.
  EXPECT_EQ(run("VAR a = SetBuffSize(100); VAR b = SetBuffSize(2047); VAR c = SetBuffSize(4096);\n"
                "VAR d = SetBuffSize(\"9999\"); PrintLn(a, \" \", b, \" \", c, \" \", d, \" \", "
                "GetBuffSize());"),
            "2048 2048 4096 4096 4096\r\n");
}

}  // namespace
