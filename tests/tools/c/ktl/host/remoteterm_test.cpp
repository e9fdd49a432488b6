// The script host with a remote terminal: ktlrun --host --fake-terminal
// (the terminal double of faketerm.h over a directory) for the terminal
// file procedures, the remote calls and clock, the remote debugger and the
// capture requests; in-process for the terminal variables, the locale
// answers and the nesting of the asynchronous table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "faketerm.h"
#include "ktl/host/ktexts.h"
#include "ktl/host/vcscapture.h"
#include "kttest.h"
#include "ui/term/conterm.h"

namespace {

class RemoteTerminal : public testing::Test {
 protected:
  kttest::TempDir dir;
  std::string term() { return dir.file("term"); }
  void SetUp() override { ASSERT_EQ(mkdir(term().c_str(), 0755), 0); }
  // The script's printed lines from a run under the double; what the run
  // wrote to stderr (the double's log) in *log.
  std::string run(const std::string& body, std::string* log = nullptr,
                  const std::vector<std::string>& extra = {}, int* status = nullptr) {
    const std::string path = dir.file("s.mac");
    kttest::writeFile(path, body);
    const std::string out = dir.file("out.txt");
    std::vector<std::string> args = {
        kttest::testBinDir() + "/ktlrun", "--host", "--out", out, "--fake-terminal", term()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    std::string shown;
    const int rc = kttest::runProgram(args, &shown);
    if (status)
      *status = rc;
    else
      EXPECT_EQ(rc, 0) << shown;
    if (log) *log = shown;
    return kttest::readFile(out);
  }
  std::string onTerm(const std::string& name) { return kttest::readFile(term() + "/" + name); }
};

TEST_F(RemoteTerminal, FileProceduresReachTheTerminalsDisk) {
  kttest::writeFile(term() + "/a.txt", "terminal");
  kttest::writeFile(dir.file("local.txt"), "server");
  const std::string d = dir.file("");
  struct Row {
    std::string call, printed;
  } rows[] = {
      {"RenameFile(\"$/a.txt\", \"$/b.txt\")", "True"},
      {"CopyFile(\"$/b.txt\", \"$/c.txt\")", "True"},
      {"CopyFile(\"$/c.txt\", \"" + d + "fromterm.txt\")", "True"},
      {"CopyFile(\"" + d + "local.txt\", \"$/toterm.txt\")", "True"},
      {"CopyFile(\"$/none.txt\", \"" + d + "x.txt\")", "False"},
      {"MakeDir(\"$/sub\")", "True"},
      {"ExistDir(\"$/sub\")", "0"},
      {"ExistDir(\"$/none\")", "2"},
      {"RemoveDir(\"$/sub\")", "True"},
      {"RemoveFile(\"$/c.txt\")", "True"},
      {"RemoveFile(\"$/c.txt\")", "False"},
      // A name climbing out of the terminal's disk is refused there.
      {"RenameFile(\"$/../escape.txt\", \"$/b2.txt\")", "False"},
      {"GetCurDir(True)", "/"},
      {"GetFileInfo(\"$/none.txt\", dt, tm, sz, nm)", "False"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(run("IMPORT ktexts;\nVAR dt, tm, sz, nm;\nPrintLn(" + row.call + ");\n"),
              row.printed + "\r\n");
  }
  EXPECT_EQ(onTerm("b.txt"), "terminal");
  EXPECT_EQ(kttest::readFile(dir.file("fromterm.txt")), "terminal");
  EXPECT_EQ(onTerm("toterm.txt"), "server");
  EXPECT_NE(access((term() + "/c.txt").c_str(), F_OK), 0);
  EXPECT_NE(access(dir.file("x.txt").c_str(), F_OK), 0);
  // The terminal's file information: size and name as the terminal gives them.
  EXPECT_EQ(
      run("IMPORT ktexts;\nVAR dt, tm, sz, nm, r;\n"
          "r = GetFileInfo(\"$/b.txt\", dt, tm, sz, nm);\nPrintLn(r, \" \", sz, \" \", nm);\n"),
      "True 8 $/b.txt\r\n");
}

TEST_F(RemoteTerminal, ClockAndLocaleComeFromTheTerminal) {
  EXPECT_EQ(run("IMPORT ktexts;\nPrintLn(GetRemoteDate(), \" \", GetRemoteTime(True));\n"),
            "29.02.2024 13:45:30\r\n");
  // Hundredths are the terminal's milliseconds / 10: 120 ms -> 12.
  EXPECT_EQ(run("IMPORT ktexts;\nVAR t = GetRemoteTime();\nPrintLn(Time(13, 45, 30, 12) == t);\n"),
            "True\r\n");
  // Messages 149 and 150 ask the terminal when the caller does not insist on
  // the local machine.
  EXPECT_EQ(run("PrintLn(GetLocaleInfo(1049, 3, False), \"|\", GetLangId(7, False));\n"),
            "loc 1049 3|7\r\n");
}

TEST_F(RemoteTerminal, RemoteCallsCarryPackedValues) {
  struct Row {
    std::string call, printed;
  } rows[] = {
      // The double answers the first packed parameter back.
      {"CallRemoteKTL(\"m\", \"p\", 42, \"x\", True)", "42"},
      {"CallRemoteKTL(\"m\", \"p\", \"text\")", "text"},
      {"CallRemoteKTL(\"m\", \"p\", True)", "True"},
      {"CallRemoteKTL(\"m\", \"p\", 2.5)", "2.5000"},
      {"CallRemoteKTL(\"m\", \"p\", BigInt(9000000000))", "9000000000"},
      // Without a procedure name no parameter is sent: the module comes back.
      {"CallRemoteKTL(\"m\", 42)", "m"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(run("IMPORT ktexts;\nPrintLn(" + row.call + ");\n"), row.printed + "\r\n");
  }
}

TEST_F(RemoteTerminal, FailedRemoteCallsRaiseError42) {
  struct Row {
    std::string call, text;
  } rows[] = {
      {"CallRemoteKTL(\"missing\", \"p\")", "невозможно загрузить ktextt.d32"},
      {"CallRemoteKTL(\"m\", \"fail\")", "невозможно выполнить макропроцедуру"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    std::string log;
    int status = 0;
    const std::string out =
        run("IMPORT ktexts;\nPrintLn(" + row.call + ");\nPrintLn(\"after\");\n", &log, {}, &status);
    EXPECT_EQ(status, 2) << log;
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    // The run's error log beside the output, in OEM.
    const std::string errors = kttest::readFile(dir.file("!ut.txt"));
    EXPECT_NE(errors.find(kttest::iconvFromUtf8("CP866", row.text)), std::string::npos) << errors;
  }
}

// The remote debugger: the double's log of its requests ("TERM n") and of
// the replies the bridge gave it ("DBG n").
TEST_F(RemoteTerminal, DebuggerStopsAndServesTheTerminal) {
  const std::string script = "VAR a = 5;\nVAR b = \"hello\";\nTrace(\"note\");\nPrintLn(a, b);\n";
  std::string log;
  EXPECT_EQ(run(script, &log, {"--debug-break", "--term-debug", "version frame locals 3"}),
            "5hello\r\n");
  // Session 1 made, its stop at the first statement taken with the mode
  // flag set, version 8.0, a frame, the locals, then the resume.
  EXPECT_NE(log.find("TERM 10 01000000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("TERM 12 e9030000"), std::string::npos) << log;
  EXPECT_NE(log.find("MODE 20 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DBG 24 0800000000000000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DBG 0 01000000"), std::string::npos) << log;
  EXPECT_NE(log.find("DBG 10 "), std::string::npos) << log;
  EXPECT_LT(log.find("DBG 21 \n"), log.find("MODE 20 0\n")) << log;
  // The trace goes to the terminal's session (handle 1001, 4 bytes).
  EXPECT_NE(log.find("TERM 13 e9030000040000006e6f746500\n"), std::string::npos) << log;
  // The session ends with the program.
  EXPECT_NE(log.find("TERM 11 e9030000\n"), std::string::npos) << log;
}

TEST_F(RemoteTerminal, DebuggerSteppingDecliningAndNoBreakMode) {
  const std::string script = "VAR a = 5;\nPrintLn(a);\n";
  auto count = [](const std::string& log, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  struct Row {
    std::vector<std::string> options;
    std::size_t stops, resumes;
  } rows[] = {
      // Step into (2) stops again at the next statement, 3 runs on.
      {{"--debug-break", "--term-debug", "2;3"}, 2, 2},
      // A declined stop (past the script) runs on; the next statement asks
      // again, as the break request stays until a stop is taken.
      {{"--debug-break", "--term-debug", ""}, 2, 0},
      // Without the debug-break mode nothing goes to the debugger.
      {{"--term-debug", "3"}, 0, 0},
      // A refused session: no stop reaches the terminal, the run goes on.
      {{"--debug-break", "--term-debug", "refuse"}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options.size());
    std::string log;
    EXPECT_EQ(run(script, &log, row.options), "5\r\n");
    EXPECT_EQ(count(log, "TERM 12 "), row.stops) << log;
    EXPECT_EQ(count(log, "DBG 21 "), row.resumes) << log;
    EXPECT_EQ(count(log, "MODE 20 1"), row.resumes) << log;
  }
}

TEST_F(RemoteTerminal, DebuggerAsksTheTimeAndNameOfASource) {
  const std::string path = dir.file("s.mac");
  kttest::writeFile(path, "VAR a = 5;\nPrintLn(a);\n");
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  std::string log;
  ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", "--debug-break",
                                "--fake-terminal", term(), "--term-debug", "source", path},
                               &log),
            0)
      << log;
  // 1700000000 is 0x6553f100; the script's module names its file.
  std::string hexName;
  char two[3];
  for (unsigned char c : path) std::snprintf(two, sizeof two, "%02x", c), hexName += two;
  EXPECT_NE(log.find("DBG 25 00f15365" + hexName + "00\n"), std::string::npos) << log;
}

std::string captureBody(uint8_t op, uint32_t mode, const std::string& terminal,
                        const std::string& server) {
  std::string b(1, char(op));
  for (int i = 0; i < 4; ++i) b += char(mode >> (8 * i));
  return b + terminal + '\0' + server + '\0';
}

TEST_F(RemoteTerminal, CaptureRequestsArriveThroughTheAsyncTable) {
  ASSERT_EQ(mkdir((term() + "/e").c_str(), 0755), 0);
  kttest::writeFile(dir.file("kept.mac"), "kept");
  const std::vector<std::string> bodies = {
      captureBody(0, 0, "/e/new.mac", ""),         // made empty, captured, sent
      captureBody(0, 0, "/e/new.mac", ""),         // captured already
      captureBody(3, 0, "/e/kept.mac", ""),        // found along the macro path
      captureBody(0, 0, "/x.mac", "../evil.mac"),  // refused
      captureBody(2, 0, "/e/new.mac", ""),         // released
      std::string(3, '\0'),                        // truncated
  };
  std::string file;
  for (const std::string& b : bodies) {
    for (int i = 0; i < 4; ++i) file += char(b.size() >> (8 * i));
    file += b;
  }
  kttest::writeFile(dir.file("async.bin"), file);
  std::string log;
  EXPECT_EQ(run("PrintLn(1);\n", &log, {"--term-async", dir.file("async.bin")}), "1\r\n");
  auto hex = [](const std::string& s) {
    std::string out;
    char two[3];
    for (unsigned char c : s) std::snprintf(two, sizeof two, "%02x", c), out += two;
    return out;
  };
  const std::string full = dir.file("new.mac"), kept = dir.file("kept.mac");
  const std::string expected = "REPLY 203 00000000" + hex("/e/new.mac") + "00" + hex(full) +
                               "00\n" + "REPLY 203 ffffffff\n" + "REPLY 203 00000000" + hex(kept) +
                               "00\n" + "REPLY 203 ffffffff\n" + "REPLY 203 00000000\n" +
                               "REPLY 203 ffffffff\n";
  EXPECT_EQ(kttest::linesStartingWith(log, "REPLY 203"), expected) << log;
  EXPECT_NE(log.find("Не могу захватить файл"), std::string::npos) << log;
  EXPECT_EQ(kttest::readFile(full), "");
  EXPECT_EQ(access((term() + "/e/new.mac").c_str(), F_OK), 0);
  EXPECT_NE(access(dir.file("../evil.mac").c_str(), F_OK), 0);
}

TEST_F(RemoteTerminal, TransferRequestsCopyBetweenServerAndTerminal) {
  ASSERT_EQ(mkdir((term() + "/e").c_str(), 0755), 0);
  kttest::writeFile(dir.file("kept.mac"), "server text");
  kttest::writeFile(term() + "/e/t.mac", "terminal text");
  const std::vector<std::string> bodies = {
      captureBody(100, 1, "/e/out.mac", "kept"),   // to the terminal, ".mac" added
      captureBody(100, 0, "/e/t.mac", "t2.mac"),   // to the server, a new file
      captureBody(100, 2, "/e/t.mac", "t3.mac"),   // no such direction
      captureBody(100, 1, "/e/x.mac", "a/b.mac"),  // not a base name
  };
  std::string file;
  for (const std::string& b : bodies) {
    for (int i = 0; i < 4; ++i) file += char(b.size() >> (8 * i));
    file += b;
  }
  kttest::writeFile(dir.file("async.bin"), file);
  std::string log;
  EXPECT_EQ(run("PrintLn(1);\n", &log, {"--term-async", dir.file("async.bin")}), "1\r\n");
  const std::string replies = kttest::linesStartingWith(log, "REPLY 203");
  EXPECT_EQ(replies.substr(0, 18), "REPLY 203 00000000") << log;
  std::size_t second = replies.find('\n') + 1;
  EXPECT_EQ(replies.substr(second, 18), "REPLY 203 00000000") << log;
  EXPECT_NE(replies.find("REPLY 203 ffffffff\nREPLY 203 ffffffff\n"), std::string::npos) << log;
  EXPECT_EQ(onTerm("e/out.mac"), "server text");
  EXPECT_EQ(kttest::readFile(dir.file("t2.mac")), "terminal text");
  EXPECT_NE(access(dir.file("t3.mac").c_str(), F_OK), 0);
  EXPECT_NE(access((term() + "/e/x.mac").c_str(), F_OK), 0);
}

TEST_F(RemoteTerminal, ReturnWithTheKeepBitLeavesTheFileCaptured) {
  ASSERT_EQ(mkdir((term() + "/e").c_str(), 0755), 0);
  kttest::writeFile(dir.file("m.mac"), "macro");
  const std::vector<std::string> bodies = {
      captureBody(0, 0, "/e/m.mac", ""),      // captured, sent to the terminal
      captureBody(1, 0x100, "/e/m.mac", ""),  // returned, still captured
      captureBody(0, 0, "/e/m.mac", ""),      // so a capture is refused
      captureBody(1, 0, "/e/m.mac", ""),      // returned and released
      captureBody(0, 0, "/e/m.mac", ""),      // captured again
  };
  std::string file;
  for (const std::string& b : bodies) {
    for (int i = 0; i < 4; ++i) file += char(b.size() >> (8 * i));
    file += b;
  }
  kttest::writeFile(dir.file("async.bin"), file);
  std::string log;
  EXPECT_EQ(run("PrintLn(1);\n", &log, {"--term-async", dir.file("async.bin")}), "1\r\n");
  std::vector<std::string> status;
  const std::string replies = kttest::linesStartingWith(log, "REPLY 203");
  for (std::size_t at = 0; at < replies.size(); at = replies.find('\n', at) + 1)
    status.push_back(replies.substr(at + 10, 8));
  EXPECT_EQ(status,
            (std::vector<std::string>{"00000000", "00000000", "ffffffff", "00000000", "00000000"}))
      << log;
  EXPECT_EQ(onTerm("e/m.mac"), "macro");
}

TEST_F(RemoteTerminal, DebugBreakWithoutATerminalRunsToItsEnd) {
  const std::string path = dir.file("s.mac");
  kttest::writeFile(path, "VAR a = 1;\nPrintLn(a);\n");
  std::string shown;
  EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", "--debug-break", path},
                               &shown),
            0)
      << shown;
  EXPECT_EQ(shown.find("TERM "), std::string::npos) << shown;
}

TEST_F(RemoteTerminal, LocalCurrentFolderComesInTheFileCodePage) {
  const std::string folder = dir.file("папка");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  kttest::writeFile(dir.file("s.mac"),
                    "IMPORT ktexts;\nPrintLn(GetCurDir(), \"|\", GetCurDir(True));\n");
  // The code-page mapper beside the deliverables binds the conversion
  // (named, as a sanitizer's dlopen does not search the program's run path).
  kttest::ScopedEnv exeDir("KTEXEDIR", kttest::binDir().c_str());
  std::string shown;
  ASSERT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", "--out",
                                dir.file("out.txt"), dir.file("s.mac")},
                               &shown, folder),
            0)
      << shown;
  // Without a terminal both are the local folder, in OEM as the output is.
  const std::string oem = kttest::iconvFromUtf8("CP866", folder);
  EXPECT_EQ(kttest::readFile(dir.file("out.txt")), oem + "|" + oem + "\r\n");
}

// In-process: the double installed as the terminal link.
class TerminalLinkInProcess : public testing::Test {
 protected:
  kttest::TempDir dir;
  void install(const std::string& async = "") {
    link = std::make_unique<FakeTerminal>(dir.path(), async, "");
    previous = termLinkInstall(link.get());
  }
  void TearDown() override {
    if (link) termLinkInstall(previous);
  }
  std::unique_ptr<FakeTerminal> link;
  TerminalLink* previous = nullptr;
};

TEST_F(TerminalLinkInProcess, TerminalVariables) {
  char buffer[8];
  EXPECT_EQ(termSetVar("A", "1"), -2);  // no terminal: no reply
  EXPECT_EQ(termGetVar("A", buffer, sizeof buffer), 0);
  install();
  EXPECT_EQ(termSetVar("", "1"), -1);
  EXPECT_EQ(termSetVar("NAME", "value"), 0);
  EXPECT_EQ(termGetVar("NAME", buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "value");
  // The whole text as the name: "name=value" sets too.
  EXPECT_EQ(termSetVar("LONG=0123456789", nullptr), 0);
  EXPECT_EQ(termGetVar("LONG", buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(termGetVar("NONE", buffer, sizeof buffer), 0);
  // Without a value the name alone is sent, which the double takes as unset.
  EXPECT_EQ(termSetVar("NAME", nullptr), 0);
  EXPECT_EQ(termGetVar("NAME", buffer, sizeof buffer), 0);
}

TEST_F(TerminalLinkInProcess, LocaleAnswersAreCutToTheBuffer) {
  char buffer[6] = "xxxxx";
  EXPECT_EQ(ktextsLocaleInfo(1049, 3, buffer, sizeof buffer), 0);
  EXPECT_EQ(ktextsLangId(7), 0);
  install();
  EXPECT_EQ(ktextsLocaleInfo(1049, 3, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "loc 1");
  EXPECT_EQ(ktextsLangId(7), 7);
  EXPECT_EQ(ktextsLangId(-3), 0);  // not positive
}

TEST_F(TerminalLinkInProcess, AsyncTableNestsAndDetachWithoutAttachDoesNothing) {
  const std::string body = captureBody(0xEE, 0, "a", "");
  std::string file;
  for (int n = 0; n < 3; ++n) {
    for (int i = 0; i < 4; ++i) file += char(body.size() >> (8 * i));
    file += body;
  }
  kttest::writeFile(dir.file("async.bin"), file);
  install(dir.file("async.bin"));
  vcsAsyncDetachTable();  // nothing attached: no effect
  EXPECT_EQ(conTermIdle(), 0);
  EXPECT_TRUE(vcsAsyncAttachTable());
  EXPECT_TRUE(vcsAsyncAttachTable());
  EXPECT_EQ(conTermIdle(), 1);
  vcsAsyncDetachTable();  // still attached once
  EXPECT_EQ(conTermIdle(), 1);
  vcsAsyncDetachTable();
  EXPECT_EQ(conTermIdle(), 0);
}

}  // namespace
