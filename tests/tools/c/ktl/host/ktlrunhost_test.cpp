// ktlrun --host as a user runs it: the run's output and log files read by
// byte, SetOutput and Run through the run's handler, the boxes of the
// console host in the headless console's dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

int ktlrun(std::vector<std::string> args, std::string* out) {
  args.insert(args.begin(), kttest::testBinDir() + "/ktlrun");
  return kttest::runProgram(args, out);
}

std::string oem(const char* utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

class KtlRunHostFiles : public testing::Test {
 protected:
  kttest::TempDir dir;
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
  EXPECT_EQ(ktlrun({"--host", "--out", out, path}, &shown), 2) << shown;
  EXPECT_EQ(kttest::readFile(out), "x\r\n");
  const std::string log = kttest::readFile(dir.file("!ut.txt"));
  EXPECT_EQ(log.rfind("\r\n" + oem("Ошибка ") + path + oem(" строка 2[0]: "), 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 6), "boom\r\n");
}

TEST_F(KtlRunHostFiles, WithoutOutTheFilesComeToTheStreamsAndGo) {
  // Scripts are CP866 texts.
  const std::string path = script("t.mac", oem("PrintLn(\"привет\");\nRunError(\"плохо\");\n"));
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
    EXPECT_NE(out.find(r.printed), std::string::npos) << out;
    EXPECT_NE(out.find(r.error), std::string::npos) << out;
  }
}

TEST_F(KtlRunHostFiles, SetOutputSwitchesFilesAndComesBack) {
  const std::string second = dir.file("second.txt"), out = dir.file("out.txt");
  const std::string path = script(
      "s.mac", "PrintLn(\"a\"); SetOutput(\"" + second +
                   "\"); PrintLn(\"b\"); SetOutput(); PrintLn(\"c\");\n"
                   "VAR e = 0; VAR was = SetOutput(\"" + dir.file("no/such") +
                   "\", FALSE, e);\nPrintLn(\"[\", was, \"] \", e);\n");
  std::string shown;
  EXPECT_EQ(ktlrun({"--host", "--out", out, path}, &shown), 0) << shown;
  EXPECT_EQ(kttest::readFile(second), "b\r\n");
  EXPECT_EQ(kttest::readFile(out), "a\r\nc\r\n[] 2\r\n");
}

TEST_F(KtlRunHostFiles, RunWithAndWithoutTheCaptureMark) {
  const std::string out = dir.file("out.txt");
  const std::string path =
      script("r.mac",
             "PrintLn(Run(\"/bin/echo\", \"caught >\"));\n"
             "PrintLn(Run(\"/bin/echo\", \"passed > x.txt\"));\n");
  std::string shown;
  EXPECT_EQ(ktlrun({"--host", "--out", out, path}, &shown), 0) << shown;
  EXPECT_EQ(kttest::readFile(out), "caught\r\n0\r\n0\r\n");
  EXPECT_NE(shown.find("passed > x.txt\n"), std::string::npos) << shown;
  EXPECT_EQ(access(dir.file("x.txt").c_str(), F_OK), -1);
}

TEST_F(KtlRunHostFiles, BoxesOfTheHostShowOnTheConsole) {
  struct Row {
    std::string source, out;
    const char* shown;
  } rows[] = {
      // An output that cannot be created: its box, and the run goes on.
      {"PrintLn(1);\n", dir.file("no/such/out.txt"), "не открыт"},
      {"MsgBox(\"привет\");\n", dir.file("out.txt"), "привет"},
  };
  for (const Row& r : rows) {
    const std::string path = script("b.mac", oem(r.source.c_str()));
    const std::string dump = dir.file("dump.txt");
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", "");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    std::string shown;
    EXPECT_EQ(ktlrun({"--host", "--out", r.out, path}, &shown), 97) << shown;
    EXPECT_NE(kttest::readFile(dump).find(r.shown), std::string::npos) << kttest::readFile(dump);
  }
}

}  // namespace
