// The runner's host as a user meets it: input read from standard input and
// programs run from an argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kttest.h"

namespace {

// ktlrun on the script with standard input read from the file.
int runWithInput(const std::string& script, const std::string& input, std::string* out,
                 const std::string& cwd = "") {
  kttest::TempDir dir;
  const std::string in = dir.file("stdin");
  kttest::writeFile(in, input);
  return kttest::runProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" < \"$2\"",
                             kttest::testBinDir() + "/ktlrun", script, in},
                            out, cwd);
}

class KtlRunHost : public testing::Test {
 protected:
  kttest::TempDir dir;
  std::string script(const std::string& text) {
    const std::string path = dir.file("t.mac");
    kttest::writeFile(path, text);
    return path;
  }
};

TEST_F(KtlRunHost, VersionAndAnUnknownSystemDirectory) {
  std::string out;
  EXPECT_EQ(runWithInput(script("PrintLn(Version(), \"|\", GetSysDir(7), \"|\");\n"), "", &out), 0);
  EXPECT_EQ(out, "1307||\r\n");
}

TEST_F(KtlRunHost, ATooLongFileNameStopsWithTheGuardText) {
  std::string out;
  runWithInput(script("VAR n = \"" + std::string(260, 'a') + "\";\nExistFile(n);\n"), "", &out);
  EXPECT_NE(out.find("Длина параметра 'name' (260) превышает допустимую (259)"), std::string::npos)
      << out;
}

TEST_F(KtlRunHost, InputComesFromStandardInputOneLineEach) {
  struct Row {
    const char* source;
    const char* input;
    const char* out;
  };
  const Row rows[] = {
      {"VAR x;\nIF (Getint(x)) PrintLn(x * 2); END;\n", "21\n", "42\r\n"},
      {"VAR a, b;\nGetString(a); GetDouble(b);\nPrintLn(a, \"|\", b);\n", "привет мир\n2.5\n",
       "привет мир|2.5000\r\n"},
      {"VAR d, t, n;\nGetDate(d); GetBigInt(t); GetNumeric(n);\nPrintLn(d, \"|\", t, \"|\", n);\n",
       "03.04.2005\n1099511627776\n7.25\n", " 3.04.2005|1099511627776|7.25\r\n"},
      // At the end of the input the input is cancelled: the variable keeps
      // its value.
      {"VAR x = 5;\nPrintLn(Getint(x), \" \", x);\n", "", "False 5\r\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(runWithInput(script(r.source), r.input, &out), 0) << r.source;
    EXPECT_EQ(out, r.out) << r.source;
  }
}

TEST_F(KtlRunHost, RunStartsProgramsFoundOnPathWithTheirArguments) {
  const std::string bin = dir.file("bin"), work = dir.file("work");
  std::filesystem::create_directory(bin);
  std::filesystem::create_directory(work);
  // The program answers its argument count: the argument text is split,
  // never given to a shell.
  kttest::writeFile(bin + "/count", "#!/bin/sh\nexit $#\n");
  kttest::writeFile(work + "/local", "#!/bin/sh\nexit 5\n");
  ASSERT_EQ(chmod((bin + "/count").c_str(), 0755), 0);
  ASSERT_EQ(chmod((work + "/local").c_str(), 0755), 0);
  kttest::ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
  std::string out;
  EXPECT_EQ(runWithInput(script("PrintLn(Run(\"count\", \"\\\"a b\\\" c; exit 9\"));\n"
                                "PrintLn(Run(\"local\"), \" \", Run(\"./local\"));\n"),
                         "", &out, work),
            0);
  EXPECT_EQ(out, "4\r\n-1 5\r\n");
}

}  // namespace
