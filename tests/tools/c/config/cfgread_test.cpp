/*
 * Checks the lookup of one key in a configuration file, both its result and the messages it
 * raises. The fixture swaps the console's message hook for a recorder, so a test writes an ini
 * file, reads a key through read(), and then looks at the result code, at value and at the list in
 * shown. That list is shared by the tests, so it is emptied in SetUp and again between cases that
 * count messages. The last test leaves the fixture aside and runs the probe program, where the
 * text comes out as program output.
 */
#include "config/cfgread.h"

#include <cstring>

#include "console/cwinmsg.h"
#include "kttest.h"

namespace {

// Messages arrive in CP866 while the literals here are UTF-8, so expected text is converted before
// it is compared.
std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

struct Shown {
  std::vector<std::string> lines, captions;
  int width, buttons, answer, column, row, style;
};
std::vector<Shown> shown;

int recordMessage(const char* const* lines, int count, const char* const* captions, int width,
                  int buttons, int answer, int column, int row, int style) {
  // The strings are copied into vectors, so later checks do not depend on the caller's arrays
  // outliving the call.
  Shown s{{lines, lines + count},
          {captions, captions + buttons},
          width,
          buttons,
          answer,
          column,
          row,
          style};
  shown.push_back(s);
  return 1;
}

class KeyReader : public ::testing::Test {
 protected:
  void SetUp() override {
    shown.clear();
    // The hook found here is kept and put back in TearDown, since it is shared by the whole
    // process.
    before_ = cwinSetMsgHook(recordMessage);
  }
  void TearDown() override { cwinSetMsgHook(before_); }

  int read(const std::string& key, int mode, size_t size = 64) {
    // The X fill makes a buffer that was left alone visible: after a failed read that wrote
    // nothing, value is still all X. The string's own terminator bounds the strlen below.
    value.assign(size, 'X');
    int rc = cfgReadValue(nullptr, ini.c_str(), key.c_str(), value.data(), size, mode);
    value.resize(std::strlen(value.c_str()));
    return rc;
  }
  std::vector<std::string> lines(size_t i) const { return shown.at(i).lines; }

  kttest::TempDir dir;
  // Must stay declared after dir, because its initializer uses dir and members are initialized in
  // declaration order.
  std::string ini = dir.file("ktreq.ini");
  std::string value;
  CwinMsgFn before_ = nullptr;
};

TEST_F(KeyReader, LineGrammar) {
  kttest::writeFile(ini,
                    "; comment CONNSTRING=no\n"
                    "\n"
                    "connstring = DSN=x;UID=u\n"
                    "DOUBLE==abc\n"
                    "  TRIMMED\t= a b  \r\n"
                    "KEYX=1\n"
                    "ONLYKEY\n"
                    "KT_2=under\n"
                    "EMPTY=\n");
  // Keys match in either case and only as a whole, so KEY does not find KEYX. The value starts
  // after the first equals sign, one more directly behind it is dropped, and later ones are kept,
  // as in DSN=x. A key without an equals sign is found with an empty value.
  struct Case {
    const char* key;
    int rc;
    const char* value;
  } cases[] = {
      {"CONNSTRING", 0, "DSN=x;UID=u"},
      {"double", 0, "abc"},
      {"TRIMMED", 0, "a b"},
      {"KEY", -1, nullptr},
      {"ONLYKEY", 0, ""},
      {"kt_2", 0, "under"},
      {"EMPTY", 0, ""},
      {"COMMENT", -1, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.key, 0), c.rc) << c.key;
    // Where no value is expected, value is compared with itself and only the result code counts.
    EXPECT_EQ(value, c.value ? c.value : value) << c.key;
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(KeyReader, ReportModes) {
  kttest::writeFile(ini, "ONLYKEY\nFULL=1\n");
  // Mode 2 is the strict one: a key without a value turns from 0 into -2 and an absent key is
  // reported. Mode 1 stays silent in both cases.
  struct Case {
    const char* key;
    int mode;
    int rc;
    bool reports;
  } cases[] = {
      {"ONLYKEY", 1, 0, false}, {"ONLYKEY", 2, -2, true}, {"FULL", 2, 0, false},
      {"ABSENT", 0, -1, false}, {"ABSENT", 1, -1, false}, {"ABSENT", 2, -1, true},
  };
  for (const auto& c : cases) {
    shown.clear();
    EXPECT_EQ(read(c.key, c.mode), c.rc) << c.key << " mode " << c.mode;
    ASSERT_EQ(shown.size(), c.reports ? 1u : 0u) << c.key << " mode " << c.mode;
    if (!c.reports) continue;
    EXPECT_EQ(lines(0), (std::vector<std::string>{oem("В конфигурационном файле ") + ini,
                                                  oem("не определено поле ") + c.key}));
    const Shown& s = shown[0];
    EXPECT_EQ(s.captions, std::vector<std::string>{" Ok "});
    EXPECT_EQ(std::tie(s.width, s.buttons, s.answer, s.column, s.row, s.style),
              std::make_tuple(4, 1, 27, -1, -1, 0));
  }
}

TEST_F(KeyReader, UnreadableFileAndOverlongKey) {
  ini = dir.file("missing.ini");
  for (int mode : {0, 1, 2}) {
    shown.clear();
    EXPECT_EQ(read("CONNSTRING", mode), -1);
    EXPECT_EQ(shown.size(), mode == 0 ? 0u : 1u) << mode;
  }
  // This looks at the message of the last pass, mode 2.
  EXPECT_EQ(lines(0), (std::vector<std::string>{oem("Не могу прочитать конфигурационный"),
                                                oem("Файл ") + ini}));

  ini = dir.file("ktreq.ini");
  kttest::writeFile(ini, std::string(80, 'K') + "=1\n");
  shown.clear();
  // An 80-character key is refused with a message even in mode 0. With 79 characters the same line
  // matches, and its 80th K opens the value, giving "K=1".
  EXPECT_EQ(read(std::string(80, 'K'), 0), -1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(lines(0), (std::vector<std::string>{oem("Файл ") + ini, oem("имеет неверный формат")}));
  EXPECT_EQ(read(std::string(79, 'K'), 0), 0);
  EXPECT_EQ(value, "K=1");
}

TEST_F(KeyReader, FileNameLineIsCutTo60) {
  ini = dir.file(std::string(100, 'n') + ".ini");
  EXPECT_EQ(read("X", 1), -1);
  ASSERT_EQ(shown.size(), 1u);
  // The limit counts CP866 bytes: the word and its space take 5, which leaves 55 for the path.
  std::string expected = (oem("Файл ") + ini).substr(0, 60);
  EXPECT_EQ(lines(0).at(1), expected);
}

TEST_F(KeyReader, ValuesAreCutToTheBufferButLinesAreNot) {
  std::string longValue(1000, 'v');
  kttest::writeFile(ini, "SHORT=abcdef\nLONG=" + longValue + "\n");
  // Four bytes hold three characters and the terminator.
  EXPECT_EQ(read("SHORT", 0, 4), 0);
  EXPECT_EQ(value, "abc");
  EXPECT_EQ(read("LONG", 0, 2000), 0);
  EXPECT_EQ(value, longValue);
}

TEST_F(KeyReader, ByteOrderMarkHidesTheFirstKey) {
  kttest::writeFile(ini,
                    "\xEF\xBB\xBF"
                    "FIRST=1\nSECOND=2\n");
  // The three mark bytes become part of the first line's key, so FIRST no longer matches, while
  // later lines are unaffected.
  EXPECT_EQ(read("FIRST", 0), -1);
  EXPECT_EQ(read("SECOND", 0), 0);
}

TEST_F(KeyReader, OpenFileIsSearchedFromItsStartAndStaysOpen) {
  kttest::writeFile(ini, "A=1\nB=2\n");
  FILE* f = cfgOpen(ini.c_str(), 0);
  ASSERT_NE(f, nullptr);
  char buf[8];
  EXPECT_EQ(cfgReadValue(f, "ignored", "B", buf, sizeof buf, 0), 0);
  // A stands before B in the file, so finding it now proves that each search starts from the
  // beginning.
  EXPECT_EQ(cfgReadValue(f, "ignored", "A", buf, sizeof buf, 0), 0);
  EXPECT_STREQ(buf, "1");
  // A seek that works shows the stream was left open for its owner to close.
  EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  cfgClose(f);
  cfgClose(nullptr);
  EXPECT_EQ(cfgOpen(dir.file("none").c_str(), 0), nullptr);
}

TEST(KeyReaderProgram, MessagesReachStandardErrorInUtf8) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("ktreq.ini"), "CONNSTRING = DSN=x;UID=u\n");
  struct Case {
    const char* key;
    const char* mode;
    std::string out;
  } cases[] = {
      {"CONNSTRING", "0", "0 DSN=x;UID=u\n"},
      {"NOSUCHKEY", "2", "В конфигурационном файле ktreq.ini\nне определено поле NOSUCHKEY\n-1 \n"},
  };
  // The probe is a separate process without the recorder. Its working directory is the temporary
  // one, so the relative name resolves there. A failed read leaves its buffer empty, hence the
  // space after -1.
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(
        kttest::runProgram({kttest::testBinDir() + "/cfgread_probe", "ktreq.ini", c.key, c.mode},
                           &out, dir.path()),
        0);
    EXPECT_EQ(out, c.out) << c.key;
  }
}

}  // namespace
