// The file chooser's history: its file read back by python3's struct as
// an independent reader, damaged files, the maximum and exact names.
#include "ui/data/choose/filehist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kttest.h"
#include "ui/tools/toolsini.h"

namespace {

// The history and the tools settings are global to the process. The fixture therefore saves the
// settings, switches the history on for the test, and afterwards closes the history before it puts
// the settings back.
class FileHist : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = toolsSettings();
    toolsSettings().useFileHistory = 1;
    // With 0 here the history holds ten records, as the tests of additions show.
    toolsSettings().maxFileHistorySize = 0;
  }
  void TearDown() override {
    fileHistClose();
    toolsSettings() = settings_;
  }
  // A history file: the header (count as given) and the records' names,
  // each a second older than the one before.
  std::string fileOf(const std::vector<std::string>& names, uint32_t count, uint16_t version = 1,
                     uint32_t recordSize = 268) {
    // The header takes 116 bytes: signature at 0, version at 106, record size at 108, count at
    // 112. The rest stays zero, and the loader accepts that. The count is written as given and
    // need not match the names, which is how the damaged files are made.
    std::string out(116, '\0');
    const uint32_t sig = kFileHistSignature;
    std::memcpy(out.data(), &sig, 4);
    std::memcpy(out.data() + 106, &version, 2);
    std::memcpy(out.data() + 108, &recordSize, 4);
    std::memcpy(out.data() + 112, &count, 4);
    // The first name gets 10:00:59 and the second 10:00:58, so the names are to be passed newest
    // first.
    int second = 59;
    for (const std::string& name : names) {
      FileHistRec rec{};
      rec.date = {1, 2, 2026};
      rec.time = {0, static_cast<uint8_t>(second % 60), static_cast<uint8_t>(second / 60 % 60), 10};
      --second;
      // The record starts zeroed, so a shorter name ends in a zero byte. One of 300 characters
      // fills the whole field and leaves no terminator, which the last load case needs.
      std::memcpy(rec.file, name.data(), std::min(name.size(), sizeof rec.file));
      out.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < fileHistCount(); ++i) out.push_back(fileHistRecord(i)->file);
    return out;
  }
  kttest::TempDir dir;
  ToolsSettings settings_;
};

TEST_F(FileHist, LoadsOnlyWhatTheFileHolds) {
  using Names = std::vector<std::string>;
  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) many.push_back("f" + std::to_string(i));
  struct Case {
    const char* what;
    std::string bytes;
    // 0 when all records were taken, 1 when only the first 100 were, -1 when the file was refused
    // and nothing was loaded. Two records make 116 + 2 * 268 = 652 bytes, so a count of 3, which
    // needs 920, is refused. The huge count times 268 does not fit in 32 bits, so a size worked
    // out in that width would wrap.
    int answer;
    size_t loaded;
  } cases[] = {
      {"two", fileOf({"a", "b"}, 2), 0, 2},
      {"a count beyond the file", fileOf({"a", "b"}, 3), -1, 0},
      {"a huge count", fileOf({"a"}, 0xFFFFFFFF), -1, 0},
      {"version 2", fileOf({"a"}, 1, 2), -1, 0},
      {"another record size", fileOf({"a"}, 1, 1, 260), -1, 0},
      {"a short header", fileOf({}, 0).substr(0, 100), -1, 0},
      {"150 records", fileOf(many, 150), 1, 100},
      {"a name without its end", fileOf({std::string(300, 'n')}, 1), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing first empties the list, so a refused file is seen to load nothing rather than to
    // keep the records of the case before.
    fileHistClose();
    kttest::writeFile(dir.file("h.dat"), c.bytes);
    EXPECT_EQ(fileHistLoad(dir.file("h.dat").c_str()), c.answer);
    EXPECT_EQ(names().size(), c.loaded);
    if (c.loaded) {
      // The field has 260 bytes, so 259 characters and the terminator are the most it can hold.
      // Record 0 is there to look at only when something was loaded.
      EXPECT_LE(std::strlen(fileHistRecord(0)->file), 259u);
    }
  }
  fileHistClose();
  kttest::writeFile(dir.file("h.dat"), fileOf({"new", "old"}, 2));
  fileHistLoad(dir.file("h.dat").c_str());
  EXPECT_EQ(names(), (Names{"new", "old"}));
  EXPECT_EQ(fileHistLoad(dir.file("missing.dat").c_str()), -1);
}

TEST_F(FileHist, AddsNewestFirstUpToTheMaximum) {
  // Set before the history is opened, so that its file lies in the temporary folder and not in the
  // user's own data.
  kttest::ScopedEnv data("XDG_DATA_HOME", dir.file("data").c_str());
  ASSERT_EQ(fileHistOpen(), 0);
  EXPECT_EQ(fileHistOpen(), -1) << "opened twice";
  const DateRec day{5, 3, 2026};
  for (int i = 0; i < 10; ++i) {
    // The times run from 9:10:00 to 9:10:09, which makes /f0 the oldest and fills the history to
    // its ten.
    const TimeRec t{0, static_cast<uint8_t>(i), 10, 9};
    EXPECT_EQ(fileHistAdd(&day, &t, ("/f" + std::to_string(i)).c_str()), 0);
  }
  EXPECT_EQ(fileHistCount(), 10);
  const TimeRec later{0, 30, 10, 9};
  EXPECT_EQ(fileHistAdd(&day, &later, "/F0"), 0);  // names differ in case: two files
  EXPECT_EQ(fileHistCount(), 10);
  EXPECT_TRUE(fileHistFind("/F0"));
  EXPECT_FALSE(fileHistFind("/f0")) << "the oldest went";
  const DateRec nextDay{6, 3, 2026};
  // A name already held is given the new date and moves to the front; the count stays at ten
  // because no second record is made.
  EXPECT_EQ(fileHistAdd(&nextDay, &later, "/f5"), 0);  // chosen again, a day later
  EXPECT_EQ(std::string(fileHistRecord(0)->file), "/f5");
  EXPECT_EQ(fileHistCount(), 10);
  EXPECT_EQ(fileHistAdd(nullptr, nullptr, ""), -1);
  // 260 characters need 261 bytes with the terminator, one more than the field has.
  EXPECT_EQ(fileHistAdd(nullptr, nullptr, std::string(260, 'x').c_str()), -1) << "never cut";
  fileHistClose();
  EXPECT_EQ(fileHistAdd(nullptr, nullptr, "/late"), -1) << "closed";
  toolsSettings().useFileHistory = 0;
  EXPECT_EQ(fileHistOpen(), -1);
}

// Twelve records written under a larger maximum: an addition first drops
// the oldest and adds nothing until fewer than ten remain.
TEST_F(FileHist, AnOverfullHistoryShrinksBeforeItGrows) {
  kttest::ScopedEnv data("XDG_DATA_HOME", dir.file("data").c_str());
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("/g" + std::to_string(i));
  char name[260];
  ASSERT_EQ(fileHistFileName(name, sizeof name), 0);
  kttest::writeFile(name, fileOf(twelve, 12));
  ASSERT_EQ(fileHistOpen(), 0);
  EXPECT_EQ(fileHistCount(), 12);
  // From 12 the first call drops one and leaves 11, the second leaves 10, which is still not fewer
  // than ten. The third drops to 9 and then adds /new, giving 10 again. The answer is 0 each time,
  // so it does not tell whether the name went in.
  const int counts[] = {11, 10, 10};
  for (const int count : counts) {
    EXPECT_EQ(fileHistAdd(nullptr, nullptr, "/new"), 0);
    EXPECT_EQ(fileHistCount(), count);
  }
  EXPECT_TRUE(fileHistFind("/new"));
}

TEST_F(FileHist, TheSavedFileReadsBackWithPythonStruct) {
  kttest::ScopedEnv data("XDG_DATA_HOME", dir.file("data").c_str());
  toolsSettings().maxFileHistorySize = 500;  // out of range: 10
  ASSERT_EQ(fileHistOpen(), 0);
  const DateRec day{9, 12, 2025};
  const TimeRec first{0, 1, 2, 3}, second{0, 2, 2, 3};
  fileHistAdd(&day, &first, "/one");
  fileHistAdd(&day, &second, "/two");
  fileHistClose();
  char name[260];
  ASSERT_EQ(fileHistFileName(name, sizeof name), 0);
  EXPECT_EQ(std::string(name), dir.file("data") + "/" + "Vantora/filehist.dat");
  std::string out;
  // The "<" in the formats means little-endian without padding, so the fields at 106, 108 and 112
  // are read just where they lie. A name starts 8 bytes into its record, after the date and time.
  ASSERT_EQ(kttest::runProgram({"/usr/bin/python3", "-c",
                                "import struct,sys\n"
                                "d=open(sys.argv[1],'rb').read()\n"
                                "s,=struct.unpack_from('<I',d)\n"
                                "t=d[4:55].rstrip(b'\\0').decode()\n"
                                "v,r,c=struct.unpack_from('<HII',d,106)\n"
                                "n=[d[116+268*i+8:116+268*i+268].split(b'\\0')[0].decode() for i in range(c)]\n"
                                "print(hex(s),t,v,r,c,len(d),*n)\n",
                                name},
                               &out),
            0);
  // The length is 116 + 2 * 268 = 652, and /two stands first because it is one second later.
  EXPECT_EQ(out, "0x128ca8d File History Application Data File. 1 268 2 652 /two /one\n");
}

}  // namespace

namespace {

// As a user runs it: the settings file switches the history on, a name
// chosen twice is kept once, newest first.
TEST(FileHistDemo, TheSettingsSwitchItOnAndANameIsKeptOnce) {
  // Each condemo run is a process of its own, so what one run adds reaches the next only through
  // the history file. All have this folder as their current one, where the settings file is
  // written.
  kttest::TempDir dir;
  kttest::ScopedEnv data("XDG_DATA_HOME", dir.file("x").c_str());
  const std::string condemo = kttest::testBinDir() + "/condemo";
  std::string out;
  EXPECT_EQ(kttest::runProgram({condemo, "filehist", "a"}, &out, dir.path()), 0);
  EXPECT_EQ(out, "off\n");
  kttest::writeFile(dir.file("kttools.ini"), "USEFILEHISTORY=1\n");
  out.clear();
  EXPECT_EQ(kttest::runProgram({condemo, "filehist", "a", "b", "a"}, &out, dir.path()), 0);
  EXPECT_EQ(out, "");
  out.clear();
  EXPECT_EQ(kttest::runProgram({condemo, "filehist-show"}, &out, dir.path()), 0);
  EXPECT_EQ(out, "a\nb\n");
}

// The pick list over a history whose dates cross a month and a year: it
// shows the records newest first and answers the chosen name.
TEST(FileHistDemo, ThePickListGivesTheChosenName) {
  kttest::TempDir dir;
  kttest::ScopedEnv data("XDG_DATA_HOME", dir.file("x").c_str());
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv tools("KTEXEDIR", kttest::binDir().c_str());
  const std::string condemo = kttest::testBinDir() + "/condemo";
  // The test's own process has opened no history, and the answer is the one that Esc gives in the
  // cases below.
  EXPECT_EQ(fileHistPick(0, 0, 0, 0, nullptr), 27) << "the history is not open";
  std::string out;
  kttest::writeFile(dir.file("kttools.ini"), "USEFILEHISTORY=1\n");
  // This run makes a history file with a valid header. The header is kept below with a new count,
  // and the seed record is dropped.
  ASSERT_EQ(kttest::runProgram({condemo, "filehist", "seed"}, &out, dir.path()), 0);
  out.clear();
  // The shell's pattern finds the file without the test naming the folder between. The result is
  // relative to the temporary folder.
  ASSERT_EQ(kttest::runProgram({"/bin/sh", "-c", "printf %s x/*/filehist.dat"}, &out, dir.path()),
            0);
  const std::string file = dir.file(out);
  struct Entry {
    DateRec date;
    TimeRec time;
    const char* name;
  } entries[] = {{{1, 1, 2026}, {0, 0, 0, 0}, "/n/new"},
                 {{31, 12, 2025}, {0, 59, 59, 23}, "/n/mid"},
                 {{2, 2, 2025}, {0, 0, 30, 8}, "/n/old"}};
  std::string bytes = kttest::readFile(file).substr(0, 116);
  const uint32_t count = 3;
  // The count must match the three records appended, since a count beyond the file is refused.
  std::memcpy(bytes.data() + 112, &count, 4);
  for (const Entry& e : entries) {
    FileHistRec rec{};
    rec.date = e.date;
    rec.time = e.time;
    std::strcpy(rec.file, e.name);
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  kttest::writeFile(file, bytes);
  struct Case {
    const char* keys;
    // Enter answers 13 with the name of the current row, Esc 27 with none. F9 and F8 neither end
    // the list nor take a record out of it.
    std::string printed;
  } cases[] = {
      {"Enter", "13 /n/new\n"},
      {"Down Enter", "13 /n/mid\n"},
      {"Down Down Enter", "13 /n/old\n"},
      {"F9 F8 Down Enter", "13 /n/mid\n"},
      {"Esc", "27 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    kttest::ScopedEnv keys("KTCON_KEYS", c.keys);
    out.clear();
    EXPECT_EQ(kttest::runProgram({condemo, "filehist-pick"}, &out, dir.path()), 0);
    EXPECT_EQ(out, c.printed);
  }
  out.clear();
  EXPECT_EQ(kttest::runProgram({condemo, "filehist-show"}, &out, dir.path()), 0);
  EXPECT_EQ(out, "/n/new\n/n/mid\n/n/old\n") << "the list changes nothing";
  // The rows as drawn, moved to column 2 and line 3.
  kttest::ScopedEnv keys("KTCON_KEYS", "");
  kttest::ScopedEnv dumpTo("KTCON_DUMP", dir.file("dump").c_str());
  // 97 is the exit code of the runs that end with the list still up, leaving the screen in the
  // dump file.
  EXPECT_EQ(kttest::runProgram({condemo, "filehist-pick", "2", "3"}, &out, dir.path()), 97);
  std::vector<std::string> lines;
  std::string screen = kttest::readFile(dir.file("dump"));
  for (std::size_t at = 0, end; at < screen.size(); at = end + 1) {
    end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    lines.push_back(screen.substr(at, end - at));
  }
  ASSERT_GE(lines.size(), 8u);
  EXPECT_NE(lines[3].find("Последние файлы"), std::string::npos) << screen;
  const std::string rowStart = "  ║";  // the left edge at column 2
  // A result of 0 means that the line begins with this text, so the frame stands at column 2 with
  // only blanks before it.
  EXPECT_EQ(lines[4].find(rowStart + "/n/new"), 0u) << screen;
  EXPECT_EQ(lines[5].find(rowStart + "/n/mid"), 0u) << screen;
  EXPECT_EQ(lines[6].find(rowStart + "/n/old"), 0u) << screen;
  // The list resized by its four edges: the rows fill the inside.
  struct Edges {
    // Left, top, right and bottom, in that order; a right edge of 0 keeps the width.
    std::vector<std::string> args;
    std::size_t bottom;  // the line of the lower frame
    std::size_t right;   // the column of the right frame, npos: the old width
  } resized[] = {
      {{"2", "3", "40", "10"}, 10, 40},
      {{"5", "5", "0", "8"}, 8, std::string::npos},
      {{"2", "3", "30", "6"}, 6, 30},
  };
  for (const Edges& e : resized) {
    std::vector<std::string> argv{condemo, "filehist-pick"};
    argv.insert(argv.end(), e.args.begin(), e.args.end());
    SCOPED_TRACE(e.args[2] + " " + e.args[3]);
    EXPECT_EQ(kttest::runProgram(argv, &out, dir.path()), 97);
    std::vector<std::u32string> rows;
    // In UTF-8 a frame character takes three bytes, so a byte offset is not a column. In UTF-32
    // each character is one element, and rows[line][column] can be indexed directly.
    const std::string wide = kttest::iconvFromUtf8("UTF-32LE", kttest::readFile(dir.file("dump")));
    std::u32string all(wide.size() / 4, U' ');
    std::memcpy(all.data(), wide.data(), all.size() * 4);
    for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
      end = all.find(U'\n', at);
      if (end == std::u32string::npos) end = all.size();
      rows.push_back(all.substr(at, end - at));
    }
    // Stops here when the dump is too short, before the rows are indexed.
    ASSERT_GT(rows.size(), e.bottom);
    const std::size_t left = std::stoul(e.args[0]);
    EXPECT_EQ(rows[e.bottom][left], U'╚');
    EXPECT_EQ(rows[e.bottom - 1][left], U'║');
    if (e.right != std::string::npos) {
      EXPECT_EQ(rows[e.bottom][e.right], U'╝');
      EXPECT_EQ(rows[e.bottom - 1][e.right], U'║');
      // A blank just past the right frame shows that nothing wider is drawn on that line.
      EXPECT_EQ(rows[e.bottom - 1][e.right + 1], U' ');
    }
  }
}

}  // namespace
