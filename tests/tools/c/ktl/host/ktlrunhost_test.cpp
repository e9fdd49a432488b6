// ktlrun --host as a user runs it: the run's output and log files read by
// byte, SetOutput and Run through the run's handler, the boxes of the
// console host in the headless console's dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/fssysname.h"
#include "kttest.h"

namespace {

// Puts the path of the built ktlrun in front of the arguments and runs it; the tests compare the
// returned int with exit statuses. The vector is taken by value, so the insertion leaves the
// caller's list alone and a table row can be reused.
int ktlrun(std::vector<std::string> args, std::string* out) {
  args.insert(args.begin(), kttest::testBinDir() + "/ktlrun");
  return kttest::runProgram(args, out);
}

// Takes UTF-8 because the literals of this source are UTF-8, and gives CP866 bytes. Pure ASCII
// text comes out unchanged.
std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// gtest builds a new fixture object for each test, so every test has its own directory and no log
// or output file carries over from another test.
class KtlRunHostFiles : public testing::Test {
 protected:
  kttest::TempDir dir;
  // The text goes to the file without conversion, so a caller with Cyrillic in its source has to
  // pass it through oem() first. A second call with the same name replaces the script, which the
  // table tests rely on.
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    kttest::writeFile(path, text);
    return path;
  }
};

TEST_F(KtlRunHostFiles, PrintsGoToTheOutputAndTheErrorToTheLog) {
  const std::string path = script("e.mac", "PrintLn(\"x\");\nRunError(\"boom\");\n");
  const std::string out = dir.file("out.txt");
  std::string shown;
  // A run ended by RunError gives status 2; what was printed before it still has to reach the
  // output file.
  EXPECT_EQ(ktlrun({"--host", "--out", out, path}, &shown), 2) << shown;
  EXPECT_EQ(kttest::readFile(out), "x\r\n");
  const std::string log = kttest::readFile(dir.file("!ut.txt"));
  // rfind with position 0 can match only at the start, so this is a prefix test: an empty line,
  // then the error line with the script's path. RunError stands on the second line of the script,
  // hence 2[0].
  EXPECT_EQ(log.rfind("\r\n" + oem("Ошибка ") + path + oem(" строка 2[0]: "), 0), 0u) << log;
  // "boom\r\n" is six bytes, so the message must be the very end of the log. A log shorter than
  // that makes substr throw, which also fails the test.
  EXPECT_EQ(log.substr(log.size() - 6), "boom\r\n");
}

TEST_F(KtlRunHostFiles, WithoutOutTheFilesComeToTheStreamsAndGo) {
  // Scripts are CP866 texts.
  const std::string path = script("t.mac", oem("PrintLn(\"привет\");\nRunError(\"плохо\");\n"));
  // The same script is run twice: by default its CP866 texts arrive as UTF-8, with --raw their
  // bytes come through as they are.
  struct Row {
    std::vector<std::string> options;
    std::string printed, error;
  } rows[] = {
      {{"--host"}, "привет\r\n", "плохо\r\n"},
      {{"--host", "--raw"}, oem("привет\r\n"), oem("плохо\r\n")},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = r.options;
    args.push_back(path);
    std::string out;
    EXPECT_EQ(ktlrun(args, &out), 2);
    // Searched for rather than compared whole, since the printed text and the error arrive in the
    // same string.
    EXPECT_NE(out.find(r.printed), std::string::npos) << out;
    EXPECT_NE(out.find(r.error), std::string::npos) << out;
  }
}

TEST_F(KtlRunHostFiles, SetOutputSwitchesFilesAndComesBack) {
  const std::string second = dir.file("second.txt"), out = dir.file("out.txt");
  // "a" goes to out.txt, "b" to second.txt, and SetOutput() without arguments returns to out.txt,
  // where "c" is added after "a". The last call names a file in a directory that does not exist:
  // it sets e to 2 and returns a value that prints as nothing, the output stays where it was, and
  // the run still ends with 0.
  const std::string path = script("s.mac", "PrintLn(\"a\"); SetOutput(\"" + second +
                                               "\"); PrintLn(\"b\"); SetOutput(); PrintLn(\"c\");\n"
                                               "VAR e = 0; VAR was = SetOutput(\"" +
                                               dir.file("no/such") +
                                               "\", FALSE, e);\nPrintLn(\"[\", was, \"] \", e);\n");
  std::string shown;
  EXPECT_EQ(ktlrun({"--host", "--out", out, path}, &shown), 0) << shown;
  EXPECT_EQ(kttest::readFile(second), "b\r\n");
  EXPECT_EQ(kttest::readFile(out), "a\r\nc\r\n[] 2\r\n");
}

TEST_F(KtlRunHostFiles, RunWithAndWithoutTheCaptureMark) {
  const std::string out = dir.file("out.txt");
  // With ">" as the last character the mark is cut off and echo's text goes to the output file,
  // its line end turned into CR LF, followed by the result 0. In the second call ">" is not last,
  // so the whole argument is handed to echo, whose text bypasses the output file and leaves only
  // the 0 there.
  const std::string path = script("r.mac",
                                  "PrintLn(Run(\"/bin/echo\", \"caught >\"));\n"
                                  "PrintLn(Run(\"/bin/echo\", \"passed > x.txt\"));\n");
  std::string shown;
  EXPECT_EQ(ktlrun({"--host", "--out", out, path}, &shown), 0) << shown;
  EXPECT_EQ(kttest::readFile(out), "caught\r\n0\r\n0\r\n");
  EXPECT_NE(shown.find("passed > x.txt\n"), std::string::npos) << shown;
  // No shell interprets the argument, so "> x.txt" must not create a file.
  EXPECT_EQ(access(dir.file("x.txt").c_str(), F_OK), -1);
}

TEST_F(KtlRunHostFiles, BoxesOfTheHostShowOnTheConsole) {
  // One row checks one text, so the ErrBox script appears twice, once for each string of its list.
  struct Row {
    std::string source, out;
    const char* shown;
  } rows[] = {
      // An output that cannot be created: its box, and the run goes on.
      {"PrintLn(1);\n", dir.file("no/such/out.txt"), "не открыт"},
      {"MsgBox(\"привет\");\n", dir.file("out.txt"), "привет"},
      // ErrBox shows the texts of the list, not its other values.
      {"VAR a = TArray(); a[0] = \"первая\"; a[1] = 5; a[2] = \"вторая\";\nErrBox(a, \"T\");\n",
       dir.file("out.txt"), "первая"},
      {"VAR a = TArray(); a[0] = \"первая\"; a[1] = 5; a[2] = \"вторая\";\nErrBox(a, \"T\");\n",
       dir.file("out.txt"), "вторая"},
  };
  for (const Row& r : rows) {
    const std::string path = script("b.mac", oem(r.source.c_str()));
    const std::string dump = dir.file("dump.txt");
    // These objects must outlive the ktlrun call below, because the child takes the console
    // settings from its environment.
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", "");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    std::string shown;
    EXPECT_EQ(ktlrun({"--host", "--out", r.out, path}, &shown), 97) << shown;
    EXPECT_NE(kttest::readFile(dump).find(r.shown), std::string::npos) << kttest::readFile(dump);
  }
}

// n belongs to the module, not to Main, so the printed number tells whether the instance was kept:
// a second call prints 2 in the same instance and 1 in a new one.
constexpr const char* kCounterSource = "VAR n = 0; MACRO Main() n = n + 1; PrintLn(n); END;\n";

TEST_F(KtlRunHostFiles, RepeatedRunsInANamedInstanceByFlags) {
  const std::string path = script("m.mac", kCounterSource);
  struct Row {
    std::vector<std::string> options;
    const char* printed;
  } rows[] = {
      {{}, "1\r\n2\r\n"},
      {{"--flags", "1"}, "1\r\n1\r\n"},
      {{"--flags", "4"}, "1\r\n1\r\n"},
      {{"--flags", "16"}, "1\r\n2\r\n"},
      {{"--repeat", "3"}, "1\r\n2\r\n3\r\n"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"--host", "--instance", "R", "--entry",
                                     "Main",   "--repeat",   "2"};
    // The row's options come after the common ones, so a repeated option overrides the earlier
    // value: "--repeat 2 ... --repeat 3" makes three runs.
    args.insert(args.end(), r.options.begin(), r.options.end());
    args.push_back(path);
    std::string out;
    // Cuts off whatever precedes the first count; from there on the output must match exactly.
    EXPECT_EQ(ktlrun(args, &out), 0) << out;
    // Printing (flag 4) finds no printer here; its complaint comes first.
    EXPECT_EQ(out.substr(out.find("1\r\n")), r.printed) << out;
  }
}

TEST_F(KtlRunHostFiles, OptionsOfTheHostRunNeedHost) {
  const std::string path = script("m.mac", kCounterSource);
  // These options take a value, so each gets "1"; those of the next loop take none.
  for (const char* option : {"--instance", "--flags", "--repeat", "--entry", "--pcode-mode"}) {
    std::string out;
    EXPECT_EQ(ktlrun({option, "1", path}, &out), 3) << option;
  }
  for (const char* option : {"--no-file", "--genpcode"}) {
    std::string out;
    EXPECT_EQ(ktlrun({option, path}, &out), 3) << option;
  }
  // Even with --host, a mode of 5, a repeat count of 0, and --no-file together with a script path
  // are refused with the same status 3.
  std::string out;
  EXPECT_EQ(ktlrun({"--host", "--pcode-mode", "5", path}, &out), 3);
  EXPECT_EQ(ktlrun({"--host", "--repeat", "0", path}, &out), 3);
  EXPECT_EQ(ktlrun({"--host", "--no-file", path}, &out), 3);
}

// What the run's end shows, on the headless console's dump: the boxes of
// a missing file and of switched-off generation, the log after a failed
// run, the output with flag 1, nothing after SetExitFlag(1) with flag 1.
TEST_F(KtlRunHostFiles, TheResultDisplayOnTheDump) {
  const std::string counter = script("m.mac", kCounterSource);
  const std::string failing = script("f.mac", "PrintLn(\"shown\"); RunError(\"bad\");\n");
  const std::string clean = script("c.mac", "PrintLn(\"shown\");\n");
  const std::string quiet = script("q.mac", "PrintLn(\"shown\"); SetExitFlag(1);\n");
  const std::string out = dir.file("o.txt");
  struct Row {
    std::vector<std::string> args;
    const char* keys;
    int status;
    // Both texts are optional: an empty one skips its check.
    std::string shown, hidden;
  } rows[] = {
      {{"--host", "--instance", "R", "--no-file"}, "", 97, oem("Не указано имя файла отчета!"), ""},
      {{"--host", "--pcode-mode", "0", "--genpcode", counter},
       "",
       97,
       oem("Генерация PCode отключена!"),
       ""},
      {{"--host", "--pcode-mode", "1", "--genpcode", counter},
       "",
       97,
       oem("Генерация PCode отключена!"),
       ""},
      // The run's box first (Esc), then the log in the view.
      {{"--host", "--out", out, failing}, "Esc", 97, "bad", ""},
      {{"--host", "--flags", "1", "--out", out, clean}, "", 97, "o.txt", ""},
      {{"--host", "--flags", "1", "--out", out, quiet}, "", 0, "", "shown"},
  };
  for (const Row& r : rows) {
    const std::string dump = dir.file("dump.txt");
    // All rows share one dump name, so the old file is removed; otherwise a run that wrote no dump
    // would be judged by the previous row's screen.
    std::remove(dump.c_str());
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", r.keys);
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    std::string shown;
    EXPECT_EQ(ktlrun(r.args, &shown), r.status) << r.args.back() << shown;
    const std::string screen = r.status == 97 ? kttest::readFile(dump) : "";
    if (!r.shown.empty()) {
      // The table holds CP866 texts while the dump is UTF-8, so the expected text is converted
      // back before the search.
      EXPECT_NE(screen.find(fsCpToUtf8(r.shown, cpKtOem)), std::string::npos) << screen;
    }
    if (!r.hidden.empty()) {
      EXPECT_EQ(screen.find(r.hidden), std::string::npos) << screen;
    }
  }
}

// Mode 3 with --genpcode writes m.ktm, named after the script, into the --ktm-dir directory; mode
// 4 then runs from it.
TEST_F(KtlRunHostFiles, GeneratedFilesAreReadBackWithoutTheSource) {
  const std::string path = script("m.mac", kCounterSource);
  std::string out;
  EXPECT_EQ(
      ktlrun({"--host", "--pcode-mode", "3", "--ktm-dir", dir.path(), "--genpcode", path}, &out), 0)
      << out;
  EXPECT_EQ(kttest::readFile(dir.file("m.ktm")).substr(0, 4), "KTLT");
  // The source has to go before the second run, which still names its path: only then does a
  // printed count prove that the code came from m.ktm.
  std::remove(path.c_str());
  EXPECT_EQ(
      ktlrun({"--host", "--pcode-mode", "4", "--ktm-dir", dir.path(), "--entry", "Main", path},
             &out),
      0)
      << out;
  EXPECT_NE(out.find("1\r\n"), std::string::npos) << out;
}

}  // namespace
