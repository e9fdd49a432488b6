// The statement trace: the expansion of a statement text with the
// parameters' literals, and what each trace mode writes on the "KTDODBC"
// channel through the test double of the trace library.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "command.h"
#include "kttest.h"

namespace {

// Tests the statement trace at two levels. The Expand cases call ExpandQueryText directly with a
// text and a list of literals. The TraceModes cases run the probe as a separate process, once per
// mode and database, and statementLines() picks the statement lines out of the log it leaves. The
// probe's fixed steps and the lines expected here have to be changed together, because the tests
// look for exact texts.
struct ExpandCase {
  const char* name;
  const char* text;
  std::vector<std::string> values;
  bool withList;
  const char* expanded;  // null: no result
  int error;
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, ReplacesMarkersOutsideQuotes) {
  const ExpandCase& c = GetParam();
  // Starts at a value no case expects, so the function has to set it on success as well.
  int error = -1;
  // The result is a C allocation that the caller owns, hence std::free instead of delete.
  std::unique_ptr<char, decltype(&std::free)> out(
      KTDCommandO::ExpandQueryText(c.text, c.withList ? &c.values : nullptr, &error), &std::free);
  EXPECT_EQ(error, c.error);
  // A null result alone is no error: null or empty text gives null with code 0, an open literal
  // gives 1, and too few values give 2.
  if (!c.expanded) {
    EXPECT_EQ(out, nullptr) << out.get();
    return;
  }
  ASSERT_NE(out, nullptr) << c.text;
  EXPECT_STREQ(out.get(), c.expanded);
}

// Without a list, or with an empty one, the text comes back unchanged and its markers are not
// counted as errors. A doubled apostrophe closes and reopens the literal, so the question mark in
// 'it''s ?' stays and 7 goes to the next one. Values are inserted as they are, with no quoting
// added.
INSTANTIATE_TEST_SUITE_P(
    Texts, Expand,
    ::testing::Values(ExpandCase{"NullText", nullptr, {"1"}, true, nullptr, 0},
                      ExpandCase{"EmptyText", "", {"1"}, true, nullptr, 0},
                      ExpandCase{"NoList", "SELECT ?", {}, false, "SELECT ?", 0},
                      ExpandCase{"EmptyList", "SELECT ?", {}, true, "SELECT ?", 0},
                      ExpandCase{"MarkerInLiteralStays",
                                 "UPDATE t SET a = ? WHERE b = 'x?y'",
                                 {"5"},
                                 true,
                                 "UPDATE t SET a = 5 WHERE b = 'x?y'",
                                 0},
                      ExpandCase{"ValuesInOrder",
                                 "VALUES (?, ?, ?)",
                                 {"1", "'two'", "3.5"},
                                 true,
                                 "VALUES (1, 'two', 3.5)",
                                 0},
                      ExpandCase{"ValueWrittenUnchanged", "a = ?", {"it's"}, true, "a = it's", 0},
                      ExpandCase{"DoubledApostropheStaysInLiteral",
                                 "SELECT 'it''s ?', ?",
                                 {"7"},
                                 true,
                                 "SELECT 'it''s ?', 7",
                                 0},
                      ExpandCase{"NullValueLeavesNothing",
                                 "SET a = ? WHERE b = 1",
                                 {""},
                                 true,
                                 "SET a =  WHERE b = 1",
                                 0},
                      ExpandCase{"SpareValuesAreIgnored", "a = ?", {"1", "2"}, true, "a = 1", 0},
                      ExpandCase{"LiteralLeftOpen", "SELECT 'abc ?", {"1"}, true, nullptr, 1},
                      ExpandCase{
                          "MoreMarkersThanValues", "a = ? OR b = ?", {"1"}, true, nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// What one run of the probe on the database traced as statements: the
// texts of the lines of group "SQL", operation "Execute", level 1.
std::vector<std::string> statementLines(int mode, const std::string& connString,
                                        const kttest::TempDir& dir, std::string* log) {
  // Written before the probe starts, since the probe runs in this directory and reads the mode
  // from there.
  kttest::writeFile(dir.file("ktreq.ini"), "SQLQUERYTRACEMODE = " + std::to_string(mode) + "\n");
  const std::string logFile = dir.file("trace.log");
  // The child process inherits these variables; they are removed afterwards so that later tests do
  // not see them.
  setenv("KTTRACE_DOUBLE_LOG", logFile.c_str(), 1);
  setenv("KTTRACE_DOUBLE_ANALISE", "1", 1);
  std::string out;
  int rc = kttest::runProgram({kttest::testBinDir() + "/querytrace_probe", connString}, &out,
                              dir.path());
  unsetenv("KTTRACE_DOUBLE_LOG");
  unsetenv("KTTRACE_DOUBLE_ANALISE");
  EXPECT_EQ(rc, 0) << out;
  *log = kttest::readFile(logFile);
  std::vector<std::string> lines;
  const std::string marker = "|SQL|Execute|1|";
  size_t from = 0;
  while (from < log->size()) {
    size_t end = log->find('\n', from);
    // A last line without a newline runs to the end of the log, and the step past it then ends the
    // loop.
    if (end == std::string::npos) end = log->size();
    std::string line = log->substr(from, end - from);
    size_t at = line.find(marker);
    // The line must also start with the channel name, so the marker text on another channel does
    // not count.
    if (line.rfind("trace KTDODBC|", 0) == 0 && at != std::string::npos)
      lines.push_back(line.substr(at + marker.size()));
    from = end + 1;
  }
  return lines;
}

size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The two flags are independent: mode 0 writes the plain texts, 1 the expanded ones, 2 both and 3
// neither.
struct ModeCase {
  int mode;
  bool texts;     // statement texts as the driver gets them
  bool expanded;  // texts with the literals in place
};

// The statement trace is the module's own, whatever database runs the
// statements.
class TraceModes : public ::testing::TestWithParam<std::tuple<ModeCase, const char*>> {
 protected:
  void SetUp() override {
    if (std::string(std::get<1>(GetParam())) == "PostgreSQL") {
      KT_REQUIRE_PG();
      pg_ = std::make_unique<kttest::PgDatabase>("qtrace");
      connString_ = pg_->connString();
    } else {
      connString_ = kttest::sqliteConnString(dir_);
    }
  }
  kttest::TempDir dir_;
  std::unique_ptr<kttest::PgDatabase> pg_;
  std::string connString_;
};

// The probe runs six steps, each a "SELECT 'step N'" and a statement, so twelve executions must
// leave at least twelve "Result= " lines.
TEST_P(TraceModes, WriteTheirLines) {
  const ModeCase& m = std::get<0>(GetParam());
  std::string log;
  // The connection's password is never traced, whatever the mode.
  std::vector<std::string> lines = statementLines(m.mode, connString_ + ";PWD=s3cret", dir_, &log);
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  // An expected line must appear exactly once and an unwanted one not at all, so duplicates fail
  // too.
  auto expect = [&](const std::string& line, bool wanted) {
    EXPECT_EQ(countOf(lines, line), wanted ? 1u : 0u) << line << "\n" << log.substr(0, 6000);
  };
  expect("UPDATE t SET id = ? WHERE note = 'what?'", m.texts);
  expect("UPDATE t SET id = 5 WHERE note = 'what?'", m.expanded);
  // Error 2 comes from the step with two markers and one value, error 1 from the step whose
  // literal is left open. They appear only where expansion is attempted.
  expect("Parse SQL-query: error 2", m.expanded);
  expect("Parse SQL-query: error 1", m.expanded);
  expect("UPDATE t SET note =  WHERE id = 7", m.expanded);
  // Parameter lines belong to the modes that write the texts.
  EXPECT_EQ(log.find("|Parameter|Input|4|#1, type KTDLONG, value: 5") != std::string::npos,
            m.texts);
  // The result of every execution is traced in every mode.
  EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Result= ", 0) == 0; }),
            12);

  // The long statement goes out in lines of 4096 characters.
  std::string padding;
  // Must build the same letters as the probe, or the long lines will not match.
  for (int i = 0; i < 9000; ++i) padding += static_cast<char>('a' + i % 26);
  const std::string text = "SELECT id FROM t WHERE note = ? OR note = '" + padding + "'";
  std::string expandedText(text);
  // The padding holds only letters, so the first question mark is the statement's only marker.
  expandedText.replace(expandedText.find('?'), 1, "'abc'");
  // The cast gives both pointers the same type, which the braced list needs.
  for (const std::string* whole : {&text, static_cast<const std::string*>(&expandedText)}) {
    const bool wanted = whole == &text ? m.texts : m.expanded;
    // The plain text has 43 + 9000 + 1 = 9044 characters and splits into 4096, 4096 and 852. The
    // literal 'abc' is four characters longer than the marker, so the expanded text ends with 856,
    // and the shift keeps its pieces different from the plain ones.
    for (size_t from : {0, 4096, 8192})
      EXPECT_EQ(countOf(lines, whole->substr(from, 4096)), wanted ? 1u : 0u) << from;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TraceModes,
    ::testing::Combine(::testing::Values(ModeCase{0, true, false}, ModeCase{1, false, true},
                                         ModeCase{2, true, true}, ModeCase{3, false, false}),
                       ::testing::Values("SQLite", "PostgreSQL")),
    [](const auto& info) {
      // Joins mode and database into names such as Mode0SQLite, one for each of the eight
      // combinations.
      return "Mode" + std::to_string(std::get<0>(info.param).mode) + std::get<1>(info.param);
    });

}  // namespace
