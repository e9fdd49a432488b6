// The debugger bridge driven by the tests' debugger library (tests/dbg/
// libKTLDBG.so, KTLDBG_SCRIPT) under ktlrun --host --debug-break: the
// requests and replies of the log, pieces of long texts, declined stops,
// the stop/resume race; and the dispatcher's answers to bad records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ktl/host/ktldbg.h"
#include "kttest.h"

namespace {

class DebugBridge : public testing::Test {
 protected:
  kttest::TempDir dir;
  std::string output;
  // Runs the script under the debugger with that script of stops; the
  // log's lines.
  std::vector<std::string> run(const std::string& body, const std::string& stops,
                               const std::string& libDir = kttest::testBinDir() + "/dbg") {
    kttest::writeFile(dir.file("s.mac"), body);
    const std::string log = dir.file("log");
    unlink(log.c_str());
    kttest::ScopedEnv exe("KTEXEDIR", libDir.c_str());
    kttest::ScopedEnv script("KTLDBG_SCRIPT", stops.c_str());
    kttest::ScopedEnv logVar("KTLDBG_LOG", log.c_str());
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", "--debug-break",
                                  "--out", dir.file("out.txt"), dir.file("s.mac")}),
              0);
    output = kttest::readFile(dir.file("out.txt"));
    std::vector<std::string> lines;
    std::istringstream in(access(log.c_str(), F_OK) == 0 ? kttest::readFile(log) : "");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::vector<std::string> starting(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

// A 10,000-character text in one statement.
std::string longText(char c) {
  std::string piece = "\"" + std::string(1000, c) + "\"", all = piece;
  for (int i = 1; i < 10; ++i) all += "+" + piece;
  return all;
}

TEST_F(DebugBridge, WithoutTheLibraryTheRunGoesOn) {
  EXPECT_TRUE(run("var a = 1;\nPrintLn(a + 1);\n", "2", dir.file("")).empty());
  EXPECT_EQ(output, "2\r\n");
}

TEST_F(DebugBridge, ServicesAnswerAtAStopOnlyAndTheVersionIsEight) {
  const auto lines =
      run("var a = 5;\nPrintLn(a);\nPrintLn(a);\n", "early version frame locals 2;version 2");
  ASSERT_GE(lines.size(), 3u);
  // The call before the first stop answers 0 and sends nothing.
  EXPECT_EQ(lines[0], "EARLY 0");
  EXPECT_EQ(lines[1], "CREATE");
  EXPECT_EQ(starting(lines, "REPLY 24 "),
            (std::vector<std::string>{"REPLY 24 0800000000000000", "REPLY 24 0800000000000000"}));
  EXPECT_EQ(starting(lines, "VERSION "), (std::vector<std::string>{"VERSION 8 0", "VERSION 8 0"}));
  EXPECT_EQ(starting(lines, "VAR "), (std::vector<std::string>{"VAR A=Undefined"}));
  // Two stops taken, then the third declined and the run goes on.
  EXPECT_EQ(starting(lines, "STOP ").size(), 2u);
  EXPECT_EQ(starting(lines, "REQ 21 "), (std::vector<std::string>{"REQ 21 02000000",
                                                                  "REQ 21 02000000"}));
  EXPECT_EQ(starting(lines, "DECLINE").size(), 1u);
  EXPECT_EQ(output, "5\r\n5\r\n");
}

TEST_F(DebugBridge, LongTextsMoveInPiecesOf4096) {
  const std::string body = "var s = " + longText('a') + ";\nPrintLn(StrLen(s));\n";
  const auto lines = run(body, "2;read S 3");
  // count, offset of each piece after the session word and the id.
  const auto reads = starting(lines, "REQ 28 ");
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].substr(23), "0010000000000000");
  EXPECT_EQ(reads[1].substr(23), "0010000000100000");
  EXPECT_EQ(reads[2].substr(23), "1007000000200000");
  EXPECT_EQ(starting(lines, "READ "), (std::vector<std::string>{"READ S 10000 10000"}));
}

TEST_F(DebugBridge, SplitWritesFollowTheCallersMode) {
  struct Row {
    int count, mode;
    std::vector<int> modes;
  } rows[] = {
      {10000, 0, {1, 2, 3}}, {10000, 1, {1, 2, 2}}, {10000, 2, {2, 2, 2}},
      {10000, 3, {2, 2, 3}}, {4096, 0, {0}},        {12288, 0, {1, 2, 3}},
  };
  for (const Row& r : rows) {
    const std::string body = "var s = \"x\";\nPrintLn(StrLen(s));\n";
    const auto lines = run(body, "2;write S " + std::to_string(r.count) + " " +
                                     std::to_string(r.mode) + " 3");
    const auto writes = starting(lines, "REQ 29 ");
    ASSERT_EQ(writes.size(), r.modes.size()) << r.count << " " << r.mode;
    for (std::size_t i = 0; i < writes.size(); ++i) {
      char mode[9];
      std::snprintf(mode, sizeof mode, "%02x000000", r.modes[i]);
      EXPECT_EQ(writes[i].substr(23, 8), mode) << r.count << " " << r.mode << " " << i;
    }
    // A whole write (modes 0 or ending in 3) replaces the value.
    const bool whole = r.modes.back() == 3 || r.modes.back() == 0;
    EXPECT_EQ(output, (whole ? std::to_string(r.count) : "1") + "\r\n") << r.count << " " << r.mode;
  }
}

TEST_F(DebugBridge, AResumeWakesACallWaitingBesideIt) {
  // Every statement stops; at each a second thread keeps asking while the
  // debugger resumes.  The run must end, each answer 8 or 0.
  std::string body = "var i = 0;\n", stops;
  for (int n = 0; n < 150; ++n) body += "i = i + 1;\n";
  body += "PrintLn(i);\n";
  for (int n = 0; n < 152; ++n) stops += "racing 2;";
  const auto lines = run(body, stops);
  const auto races = starting(lines, "RACE ");
  EXPECT_GE(races.size(), 150u);
  for (const std::string& r : races) EXPECT_EQ(r, "RACE ok");
  EXPECT_EQ(output, "150\r\n");
}

// Records that are short, name no session or a request past 36 answer 0.
TEST(DebugDispatch, BadRecordsAnswerNothing) {
  unsigned char reply[64];
  const unsigned char record[12] = {1, 0, 0, 0, 5, 0, 0, 0, 64, 0, 64, 0};
  struct Row {
    int32_t request;
    int32_t size;
  } rows[] = {{0, 12}, {0, 3}, {24, 4}, {37, 12}, {-1, 12}, {1000, 12}};
  for (const Row& r : rows)
    EXPECT_EQ(dbgDispatch(r.request, record, r.size, reply, sizeof reply), 0) << r.request;
  EXPECT_EQ(dbgDispatch(24, nullptr, 4, reply, sizeof reply), 0);
  EXPECT_EQ(dbgSessionStop(nullptr, 0), kDbgContinue);
}

}  // namespace
