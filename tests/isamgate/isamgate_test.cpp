// libisamgate.so as a file and as a library loaded from outside: its
// dynamic symbols and the libraries it names (nm, readelf), its
// build-information record, and every export called through Python's
// ctypes with null handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "btapifixture.h"
#include "btrv/core/btapi.h"
#include "kttest.h"

namespace {

std::string library() { return kttest::binDir() + "/libisamgate.so"; }

// Splits at runs of white space, so the padding of the tools' columns yields no empty words.
std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(IsamgateFile, ExportsExactlyThe64BtFunctionsAsText) {
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/nm", "-D", "--defined-only", library()}, &out), 0) << out;
  std::set<std::string> exported;
  for (const std::string& line : linesOf(out)) {
    // A defined symbol is printed as address, type and name. Undefined ones have no address and
    // would break the count of three, hence --defined-only. T marks a global symbol in the code
    // section.
    const auto w = wordsOf(line);
    ASSERT_EQ(w.size(), 3u) << line;
    EXPECT_EQ(w[1], "T") << line;
    exported.insert(w[2]);
  }
// The export list is a macro that applies its argument to each name. This one turns a name into a
// string and a comma, which makes the list an initialiser for the set.
#define BT_NAME(f) #f,
  const std::set<std::string> expected = {BT_ISAMGATE_EXPORTS(BT_NAME)};
#undef BT_NAME
  // A set swallows duplicates, so 64 also shows that no name is listed twice.
  EXPECT_EQ(expected.size(), 64u);
  EXPECT_EQ(exported, expected);
  EXPECT_EQ(exported.count("BtOpenDataBaseEx"), 0u);
  EXPECT_EQ(exported.count("BtOpenDataBaseHost"), 0u);
}

TEST(IsamgateFile, NamesNoRecordManagerOrOtherLibraryOfTheSuite) {
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/readelf", "-d", library()}, &out), 0) << out;
  for (const std::string& line : linesOf(out)) {
    // Only the libraries the loader must bring in are looked at. Other entries, such as the
    // library's own name, are passed over.
    if (line.find("(NEEDED)") == std::string::npos) continue;
    for (const char* ours : {"ktbtrv", "cpmapper", "dbclient", "kttrace", "ktmdb"})
      EXPECT_EQ(line.find(ours), std::string::npos) << line;
  }
}

TEST(IsamgateFile, CarriesNoGateHooksTracesSettingsReaderOrHostOpens) {
  std::string out;
  ASSERT_EQ(kttest::runProgram({"/usr/bin/nm", "-C", library()}, &out), 0) << out;
  // The symbol table is there: the API it wraps is listed.
  ASSERT_NE(out.find(" btapi::BtFetchNext("), std::string::npos) << out.substr(0, 2000);
  // The space before and the parenthesis after bound each name: " btapi::BtOpenDataBaseEx(" does
  // not match BtOpenDataBaseEx2, which is exported.
  for (const char* absent :
       {" btrvSetPreHook(", " btrvSetPostHook(", " btSetPreHook(", " btSetPostHook(", " btTraceOp(",
        " btTraceTrn(", " btrvLoadReqSettings(", " btrvReadReqIni(", " btapi::BtOpenDataBaseEx(",
        " btapi::BtOpenDataBaseHost(", " BtOpenDataBaseEx(", " BtOpenDataBaseHost("})
    EXPECT_EQ(out.find(absent), std::string::npos) << absent;
}

// The bytes of the section of that name, found through readelf's table.
std::string sectionBytes(const std::string& file, const std::string& name) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({"/usr/bin/readelf", "-S", "-W", file}, &out), 0) << out;
  for (const std::string& line : linesOf(out)) {
    // The name is searched for as a whole word because its column varies: readelf prints "[ 5]" as
    // two words but "[15]" as one. After the name come type, address, offset and size, the last
    // two in hex, hence at[3] and at[4].
    auto w = wordsOf(line);
    const auto at = std::find(w.begin(), w.end(), name);
    if (at == w.end() || w.end() - at < 5) continue;
    const size_t offset = std::stoul(at[3], nullptr, 16), size = std::stoul(at[4], nullptr, 16);
    return kttest::readFile(file).substr(offset, size);
  }
  ADD_FAILURE() << "no section " << name;
  return "";
}

uint16_t le16At(const std::string& bytes, size_t at) {
  // Going through uint8_t keeps a byte above 0x7F from being sign-extended into the high half. The
  // bytes 14 00 give 20. Both at and at + 1 must lie inside the string.
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

TEST(IsamgateFile, CarriesTheBuildInformationRecordOnceInItsConstantData) {
  const std::string rodata = sectionBytes(library(), ".rodata");
  // The name is 17 characters; the explicit length of 18 takes its terminating zero into the
  // search.
  const std::string tag("KTL_BUILD_VERINFO\0", 18);
  const size_t at = rodata.find(tag);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(rodata.find(tag, at + 1), std::string::npos);
  // Checked before the cut, because substr would quietly return a shorter record.
  ASSERT_LE(at + 220, rodata.size());
  const std::string record = rodata.substr(at, 220);
  // The checks leave no gap in the 220 bytes: tag to 18, three words to 24, a text of 60 to 84, a
  // notice of 58 to 142, one word to 144, then 76 zeros.
  const struct {
    size_t offset;
    uint16_t value;
  } words[] = {{18, 20}, {20, 5}, {22, 3}, {142, 20}};
  for (const auto& w : words) EXPECT_EQ(le16At(record, w.offset), w.value) << w.offset;
  EXPECT_EQ(record.substr(24, 60), std::string("Btrieve Access Lib.") + std::string(41, '\0'));
  const std::string notice = record.substr(84, 58);
  const size_t end = notice.find('\0');
  ASSERT_NE(end, std::string::npos);
  EXPECT_GT(end, 0u);
  // From the first zero on there must be only zeros, so nothing is left over behind the notice's
  // text.
  EXPECT_EQ(notice.find_first_not_of('\0', end), std::string::npos);
  EXPECT_EQ(notice.substr(0, end),
            kttest::iconvFromUtf8("CP866", "Библиотека доступа к записям ktsuite"));
  EXPECT_EQ(record.substr(144), std::string(76, '\0'));
}

using IsamgateFromPython = BtApi;

TEST_F(IsamgateFromPython, NullHandlesAndNullArgumentsAnswerFailureValues) {
  writeBank();
  std::string out;
  // The script gets the library and a directory with a real dictionary. The exact count in its
  // output fails the test if a check is skipped, even when the exit status is 0.
  EXPECT_EQ(runPython({KT_ISAMGATE_SCRIPTS "/nullhandles.py", library(), dir.path()}, &out), 0)
      << out;
  EXPECT_EQ(out, "checked 81\n");
}

}  // namespace
