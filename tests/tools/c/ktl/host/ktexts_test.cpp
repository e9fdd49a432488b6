// The built-in module "ktexts" as a script sees it under ktlrun --host (no
// terminal: "$" names are local files), and its packed value format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kttest.h"
#include "ktl/host/ktexts.h"
#include "ktl/ktlvalue.h"

namespace {

class Ktexts : public testing::Test {
 protected:
  kttest::TempDir dir;
  std::string d() { return dir.file(""); }
  // The script's printed lines (CR LF each) from a run of ktlrun --host,
  // as the user named (empty: this one).
  std::string run(const std::string& body, int* status = nullptr,
                  const std::string& user = "") {
    const std::string path = dir.file("s.mac");
    kttest::writeFile(path, "IMPORT ktexts;\n" + body);
    const std::string out = dir.file("out.txt");
    std::vector<std::string> args;
    if (!user.empty()) args = {"/usr/sbin/runuser", "-u", user, "--"};
    args.insert(args.end(), {kttest::testBinDir() + "/ktlrun", "--host", "--out", out, path});
    std::string shown;
    const int rc = kttest::runProgram(args, &shown);
    if (status) *status = rc;
    EXPECT_EQ(rc, 0) << shown;
    return kttest::readFile(out);
  }
};

TEST_F(Ktexts, RenameAndExistDirWithoutATerminal) {
  kttest::writeFile(dir.file("a.txt"), "x");
  EXPECT_EQ(run("PrintLn(RenameFile(\"$" + d() + "a.txt\", \"" + d() +
                "b.txt\"), \" \", ExistDir(\"/nonexistent\"));\n"),
            "True 2\r\n");
  EXPECT_NE(access(dir.file("a.txt").c_str(), F_OK), 0);
  EXPECT_EQ(kttest::readFile(dir.file("b.txt")), "x");
  // Not a directory, no name, a wrong type, a writable one.
  EXPECT_EQ(run("PrintLn(ExistDir(\"" + d() + "b.txt\"), ExistDir(\"\"), ExistDir(5), ExistDir(\"$" +
                d() + "\"));\n"),
            "2220\r\n");
}

TEST_F(Ktexts, ExistDirOfAReadOnlyDirectoryIsAccessDenied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs runuser";
  ASSERT_EQ(chmod(d().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("ro").c_str(), 0555), 0);
  ASSERT_EQ(mkdir(dir.file("closed").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("open").c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.file("open").c_str(), 0777), 0);
  // The run's output must be writable by the user.
  kttest::writeFile(dir.file("out.txt"), "");
  ASSERT_EQ(chmod(dir.file("out.txt").c_str(), 0666), 0);
  EXPECT_EQ(run("PrintLn(ExistDir(\"" + d() + "ro\"), ExistDir(\"" + d() + "closed/x\"), ExistDir(\"" +
                    d() + "open\"));\n",
                nullptr, "nobody"),
            "110\r\n");
}

TEST_F(Ktexts, FileProceduresOnLocalFiles) {
  kttest::writeFile(dir.file("src.txt"), "source");
  kttest::writeFile(dir.file("old.txt"), "old");
  struct Row {
    std::string call, printed;
  } rows[] = {
      // Without a replace flag the copy replaces.
      {"CopyFile(\"" + d() + "src.txt\", \"$" + d() + "new.txt\")", "True"},
      // A BIGINT 0 keeps the target; the fourth parameter is the progress flag.
      {"CopyFile(\"" + d() + "src.txt\", \"" + d() + "old.txt\", BigInt(0), False)", "False"},
      {"CopyFile(\"" + d() + "src.txt\", \"" + d() + "old.txt\", 1)", "True"},
      {"CopyFile(\"" + d() + "none.txt\", \"" + d() + "x.txt\")", "False"},
      {"CopyFile(1, \"" + d() + "x.txt\")", "False"},
      {"MakeDir(\"$" + d() + "sub\")", "True"},
      {"MakeDir(\"" + d() + "sub\")", "False"},
      {"RemoveDir(\"" + d() + "sub\")", "True"},
      {"RemoveDir(\"" + d() + "sub\")", "False"},
      {"RemoveFile(\"$" + d() + "new.txt\")", "True"},
      {"RemoveFile(\"" + d() + "new.txt\")", "False"},
      {"RenameFile(\"" + d() + "none.txt\", \"" + d() + "y.txt\")", "False"},
      {"RenameFile(\"" + d() + std::string(300, 'n') + "\", \"" + d() + "y.txt\")", "False"},
  };
  for (const Row& r : rows) EXPECT_EQ(run("PrintLn(" + r.call + ");\n"), r.printed + "\r\n") << r.call;
  EXPECT_EQ(kttest::readFile(dir.file("old.txt")), "source");
  EXPECT_NE(access(dir.file("new.txt").c_str(), F_OK), 0);
}

TEST_F(Ktexts, FileInfoFillsItsOutputsOnlyOnSuccess) {
  kttest::writeFile(dir.file("f.txt"), "12345");
  // 2026-03-04 05:06:07 local time.
  struct tm when {};
  when.tm_year = 126, when.tm_mon = 2, when.tm_mday = 4, when.tm_hour = 5, when.tm_min = 6;
  when.tm_sec = 7, when.tm_isdst = -1;
  const std::string stamp = std::to_string(mktime(&when));
  ASSERT_EQ(kttest::runProgram({"/usr/bin/touch", "-d", "@" + stamp, dir.file("f.txt")}), 0);
  // A procedure's arguments are evaluated before the printed list is, so
  // each result is kept first.
  EXPECT_EQ(run("var a, b, c, n, r;\na = 1; b = 1; c = 1; n = 1;\n"
                "r = GetFileInfo(\"$" + d() + "f.txt\", a, b, c, n);\n"
                "PrintLn(r, \" \", a, \" \", b, \" \", c, \" \", n);\n"
                "a = 1; b = 1; c = 1; n = 1;\n"
                "r = GetFileInfo(\"" + d() + "none\", a, b, c, n);\n"
                "PrintLn(r, \" \", a, b, c, n);\n"),
            "True  4.03.2026  5:06:07 5 " + d() + "f.txt\r\nFalse 1111\r\n");
}

TEST_F(Ktexts, ClockAndRemoteCallWithoutATerminal) {
  // The local clock answers unless only the terminal's is asked for; no
  // remote call is made.
  EXPECT_EQ(run("PrintLn(GetRemoteDate() == Date(), \" \", GetRemoteDate(True), \" \", "
                "GetRemoteTime(True), \" \", CallRemoteKTL(\"m\", \"p\", 1, 2, 3), \" \", "
                "GetCurDir(True) != \"\");\n"),
            "True   0:00:00 Undefined True\r\n");
}

// Packed values round trip; a short buffer is refused.
TEST(KtextsPacked, ValuesRoundTripAndShortBuffersAreRefused) {
  struct Row {
    int type;
    std::vector<unsigned char> payload;
    std::size_t size;
  } rows[] = {
      {kValInteger, {0x78, 0x56, 0x34, 0x12}, 5},
      {kValDate, {4, 3, 0xEA, 0x07}, 5},
      {kValBool, {1}, 2},
      {kValDouble, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 9},
      {kValBigInt, {1, 2, 3, 4, 5, 6, 7, 8}, 9},
      {kValDateTime, {4, 3, 0xEA, 0x07, 0, 7, 6, 5}, 9},
      {kValString, {'a', 'b', 0}, 4},
      {kValUndefined, {}, 1},
  };
  for (const Row& r : rows) {
    std::vector<unsigned char> wire{static_cast<unsigned char>(r.type)};
    wire.insert(wire.end(), r.payload.begin(), r.payload.end());
    ScriptValue cell;
    ktlValInit(&cell);
    ASSERT_EQ(ktextsUnpack(wire.data(), wire.size(), &cell), r.size) << r.type;
    EXPECT_EQ(cell.type, r.type);
    std::string again;
    ktextsPack(again, &cell);
    EXPECT_EQ(again, std::string(wire.begin(), wire.end())) << r.type;
    ScriptValue spare;
    ktlValInit(&spare);
    // Every shorter buffer is refused and leaves the cell alone.
    for (std::size_t n = 0; n + 1 < r.size; ++n)
      EXPECT_EQ(ktextsUnpack(wire.data(), n, &spare), 0u) << r.type << " " << n;
    EXPECT_EQ(spare.type, kValUndefined);
    ktlValClear(&cell);
  }
  // MONEYL travels as ten zero bytes and is not taken.
  const unsigned char moneyL[11] = {kValMoneyL, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  ScriptValue cell;
  ktlValInit(&cell);
  EXPECT_EQ(ktextsUnpack(moneyL, sizeof moneyL, &cell), 11u);
  EXPECT_EQ(cell.type, kValUndefined);
}

TEST_F(Ktexts, DirListClassListsSortsAndRefusesLongMasks) {
  ASSERT_EQ(mkdir(dir.file("f").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("f/sub").c_str(), 0755), 0);
  kttest::writeFile(dir.file("f/a.txt"), "abc");
  kttest::writeFile(dir.file("f/b.txt"), "defgh");
  kttest::writeFile(dir.file("f/c.dat"), "x");
  const std::string f = d() + "f/";
  struct Row {
    std::string body, printed;
  } rows[] = {
      // Created with arguments: listed as List would; "$" is local here.
      {"VAR d = TDirList(\"$" + f + "*.txt\", \"F\");\nPrintLn(d.Count());\n", "2"},
      {"VAR d = TDirList(\"" + f + "*.txt\", 1);\nd.Sort(1, False);\n"
       "PrintLn(d.Name(0));\nPrintLn(d.Size(0));\nPrintLn(d.IsDir(0));\nPrintLn(d.Name(1));\n",
       "a.txt\r\n3\r\nFalse\r\nb.txt"},
      // Out of range: no result.
      {"VAR d = TDirList(\"" + f + "*.txt\", \"F\");\nPrintLn(d.Name(2));\nPrintLn(d.Size(-1));\n",
       "Undefined\r\nUndefined"},
      // Folders only, sorted by name.
      {"VAR d = TDirList();\nPrintLn(d.Count());\nPrintLn(d.List(\"" + f +
           "*\", \"D\", 0));\nd.Sort(0, False);\nPrintLn(d.Count());\nPrintLn(d.Name(2));\n"
           "PrintLn(d.IsDir(2));\n",
       "0\r\nTrue\r\n3\r\nsub\r\nTrue"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    EXPECT_EQ(run(row.body), row.printed + "\r\n");
  }
  // A mask of 260 characters is error 42 with the list's own text.
  int status = 0;
  const std::string path = dir.file("s.mac");
  kttest::writeFile(path, "IMPORT ktexts;\nVAR d = TDirList();\nd.List(\"" + std::string(260, 'm') +
                              "\", \"F\", 0);\nPrintLn(\"after\");\n");
  std::string shown;
  status = kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", "--out", dir.file("o.txt"), path},
                              &shown);
  EXPECT_EQ(status, 2) << shown;
  EXPECT_EQ(kttest::readFile(dir.file("o.txt")).find("after"), std::string::npos);
  EXPECT_NE(kttest::readFile(dir.file("!.txt")).find("(260)"), std::string::npos)
      << kttest::readFile(dir.file("!.txt"));
}

}  // namespace
