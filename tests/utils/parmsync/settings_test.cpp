// The settings file: which lines set which options, and the trimming rule
// the reader and the protocol viewer share.
#include "settings.h"

#include <sys/stat.h>

#include <cstring>

#include "kttest.h"
#include "texttrim.h"

namespace {

// The seven options as a string of '1' and '0' in the file's key order.
std::string flagsOf(const ParmOptions& o) {
  // With only add on, the result is "0100000"; the order here must match the columns of the
  // expected strings.
  std::string s;
  for (bool on : {o.onlyTest, o.add, o.update, o.del, o.parmDetails, o.valueDetails, o.batchMode})
    s += on ? '1' : '0';
  return s;
}

// The options are read from shared state after loading, so they outlive the temporary folder.
std::string flagsAfter(const std::string& fileText) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("parmsync.ini"), fileText);
  LoadSettings(dir.path());
  return flagsOf(Options());
}

struct SettingsCase {
  const char* what;
  std::string text;
  const char* flags;  // ONLYTEST ADD UPDATE DELETE PARMDETAILS VALUEDETAILS BATCHMODE
};

TEST(ParmSettings, LinesSetTheOptionsTheyName) {
  // The 259 letters fill one piece, which has no equals sign and sets nothing. The next piece
  // starts exactly at ADD=ON and is read as a line of its own, hence "0100000".
  const std::string longLine = std::string(259, 'x') + "ADD=ON\n";
  // A value must be ON as a whole, in either case, once the blanks around it are trimmed.
  // "DELETE==ON" splits at the first sign and leaves "=ON", and "on;" keeps its semicolon, so
  // neither sets its option.
  const SettingsCase cases[] = {
      {"lower-case key and value, blanks around", " batchmode = on \n", "0000001"},
      {"a semicolon after the value", "BATCHMODE=on;\n", "0000000"},
      {"a comment holding a key", ";ADD=ON\n", "0000000"},
      {"a comment after blanks", "  \t;ADD=ON\n", "0000000"},
      {"no equals sign", "UPDATE ON\n", "0000000"},
      {"the first equals sign splits", "DELETE==ON\nADD=ON=ON\n", "0000000"},
      {"a later line wins", "ADD=ON\nADD=off\nUPDATE=off\nUPDATE=On\n", "0010000"},
      {"line ends of CR LF", "DELETE=ON\r\nPARMDETAILS = on\r\n", "0001100"},
      {"an unknown key", "FOO=ON\nADDX=ON\n", "0000000"},
      {"an empty value", "ONLYTEST=\nONLYTEST\n", "0000000"},
      {"every option on",
       "onlytest=on\nadd=ON\nUpdate=oN\ndelete=on\nparmdetails=on\n"
       "valuedetails=on\nbatchmode=on",
       "1111111"},
      {"a tab inside the value", "VALUEDETAILS=on\tx\n", "0000000"},
      {"a line longer than a piece reads as pieces", longLine, "0100000"},
      {"an empty file", "", "0000000"},
  };
  for (const SettingsCase& c : cases) EXPECT_EQ(flagsAfter(c.text), c.flags) << c.what;
}

TEST(ParmSettings, EveryRunStartsFromOptionsOff) {
  EXPECT_EQ(flagsAfter("ADD=ON\n"), "0100000");
  kttest::TempDir empty;
  // A leftover from an earlier run: loading must clear the counters as well as the options, even
  // when the folder has no settings file.
  Counters().newParms = 4;
  LoadSettings(empty.path());
  EXPECT_EQ(flagsOf(Options()), "0000000");
  EXPECT_EQ(Counters().newParms, 0);
}

TEST(ParmSettings, AnUnreadableFileLeavesEveryOptionOff) {
  kttest::TempDir dir;
  // A folder in the file's place exists but can't be read as text. Unlike missing read permission,
  // this also holds for root.
  ASSERT_EQ(::mkdir(dir.file("parmsync.ini").c_str(), 0700), 0);
  LoadSettings(dir.path());
  EXPECT_EQ(flagsOf(Options()), "0000000");
}

TEST(ParmSettings, KeysAreFoundWithoutRegardToCase) {
  // Loads the settings that the lookups below search.
  EXPECT_EQ(flagsAfter("ADD=On\n"), "0100000");
  for (const char* key :
       {"ONLYTEST", "add", "Update", "DELETE", "parmDetails", "VALUEDETAILS", "batchmode"})
    EXPECT_NE(FindSetting(key), nullptr) << key;
  // Neither a shorter nor a longer name may match BATCHMODE.
  EXPECT_EQ(FindSetting("BATCH"), nullptr);
  EXPECT_EQ(FindSetting("BATCHMODEX"), nullptr);
  // The value keeps the spelling of the file; only the comparison ignores case.
  EXPECT_STREQ(FindSetting("add")->value, "On");
  // One new key sorts after BATCHMODE and one before every other key. Both must be found, and so
  // must a key that was there already.
  AddSetting("BATCHMODE2");
  AddSetting("AAA");
  EXPECT_NE(FindSetting("batchmode2"), nullptr);
  EXPECT_NE(FindSetting("aaa"), nullptr);
  EXPECT_NE(FindSetting("VALUEDETAILS"), nullptr);
}

TEST(ParmText, TrimTextRemovesBlanksTabsAndLineEndsAtBothEnds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  a b \t\r\n", "a b"}, {"", ""},        {" \t\r\n ", ""}, {"x", "x"},
               {"\r\nx", "x"},          {"a\tb", "a\tb"}};
  for (const auto& c : cases) {
    char buffer[32];
    // TrimText gets a writable copy, since the inputs are literals. The longest has 9 characters,
    // well within the buffer.
    std::strcpy(buffer, c.in);
    // Compares the returned pointer, because the trimmed text need not start at the buffer's
    // beginning.
    EXPECT_STREQ(TrimText(buffer), c.out) << '"' << c.in << '"';
  }
}

}  // namespace
