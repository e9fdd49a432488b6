// Opening libraries: created, empty, nameless and linked ones, name
// lengths, the writer's lock, and the error texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "console/msgbox.h"
#include "kttest.h"
#include "money/cp866lit.h"
#include "restest.h"

namespace {

using restest::OpenLib;

struct ResOpen : ::testing::Test {
  kttest::TempDir dir;
  std::string path = dir.file("lib.lbr");
};

// No index follows the header while there are no records, and closing adds none.
TEST_F(ResOpen, AFreshLibraryIsItsHeaderAlone) {
  OpenLib lib;
  ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate), 0);
  EXPECT_EQ(kttest::readFile(path).size(), 25u);
  EXPECT_EQ(uint32_t{lib->header.areaEnd}, 25u);
  EXPECT_EQ(resLibCount(lib.get()), 0);
  EXPECT_EQ(resLibClose(lib.get()), 0);
  EXPECT_EQ(kttest::readFile(path).size(), 25u);
}

TEST_F(ResOpen, AnEmptyLibraryAnswersEmptyOnlyWhenItsIndexIsKept) {
  {
    // Closed by the inner block, since the writer's lock would otherwise make the kResOpenWrite
    // case below answer kResShare.
    OpenLib created;
    ASSERT_EQ(resLibOpen(created.get(), path.c_str(), kResOpenCreate), 0);
  }
  // Loading the index or opening for writing keeps it in memory, where a search can tell that it
  // has no entries. With flags 0 the search just finds nothing.
  struct Case {
    uint32_t flags;
    int search;
  } cases[] = {{kResOpenLoad, kResEmpty}, {0, kResNotFound}, {kResOpenWrite, kResEmpty}};
  for (const Case& c : cases) {
    OpenLib lib;
    ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), c.flags), 0);
    EXPECT_EQ(resLibExists(lib.get(), "ANY", 0), c.search) << c.flags;
  }
}

// A null name is no error: the open answers 0 but leaves fd at -1, and it is the first load that
// reports kResNotOpen.
TEST_F(ResOpen, WithoutANameTheLibraryStaysClosed) {
  OpenLib lib;
  EXPECT_EQ(resLibOpen(lib.get(), nullptr, kResOpenLinked | kResOpenLoad), 0);
  EXPECT_EQ(lib->fd, -1);
  int rc = 0;
  restest::loadBytes(lib.get(), "X", 8, &rc);
  EXPECT_EQ(rc, kResNotOpen);
  EXPECT_EQ(resLibClose(lib.get()), 0);
}

TEST_F(ResOpen, MissingFilesAndLongNames) {
  OpenLib lib;
  EXPECT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenWrite), kResCannotOpen);
  EXPECT_EQ(lib->fd, -1);
  std::string longest = dir.path() + "/";
  // The limit covers the whole path, directory included, so the file name is padded until the
  // total is exactly kResMaxFileName; one more character is refused below.
  longest += std::string(kResMaxFileName - longest.size(), 'n');
  EXPECT_EQ(resLibOpen(lib.get(), longest.c_str(), kResOpenCreate), 0);
  EXPECT_EQ(resLibClose(lib.get()), 0);
  std::string tooLong = longest + "n";
  EXPECT_EQ(resLibOpen(lib.get(), tooLong.c_str(), kResOpenCreate), kResCannotOpen);
}

TEST_F(ResOpen, OneWriterAtATimeReadersBeside) {
  OpenLib writer, second, reader;
  ASSERT_EQ(resLibOpen(writer.get(), path.c_str(), kResOpenCreate), 0);
  EXPECT_EQ(resLibOpen(second.get(), path.c_str(), kResOpenWrite), kResShare);
  // The lock has to be checked before a new library replaces the old one: the refused open must
  // leave the 25 bytes of the header in place.
  EXPECT_EQ(resLibOpen(second.get(), path.c_str(), kResOpenCreate | kResOpenNew), kResShare);
  EXPECT_EQ(kttest::readFile(path).size(), 25u);
  EXPECT_EQ(resLibOpen(reader.get(), path.c_str(), kResOpenLoad), 0);
  resLibClose(writer.get());
  EXPECT_EQ(resLibOpen(second.get(), path.c_str(), kResOpenWrite), 0);
}

TEST_F(ResOpen, AnIndexNotWrittenThroughReachesTheFileAtFlushOrClose) {
  OpenLib lib;
  ASSERT_EQ(resLibOpen(lib.get(), path.c_str(), kResOpenCreate), 0);
  ASSERT_EQ(restest::writeBytes(lib.get(), "one", 8, "1111"), 0);
  // Bytes 7 to 10 hold the end of the area, lowest byte first. They still say 0x19 = 25, although
  // the record has been added, because the header is not written through.
  EXPECT_EQ(kttest::readFile(path).substr(7, 4), std::string("\x19\0\0\0", 4));
  EXPECT_EQ(resLibFlush(lib.get()), 0);
  // The record takes 8 bytes of header and 4 of data, and its index entry 14: 25 + 12 + 14 = 51.
  EXPECT_EQ(kttest::readFile(path).size(), 25u + 12 + 14);
  ASSERT_EQ(restest::writeBytes(lib.get(), "two", 8, "22"), 0);
  EXPECT_EQ(resLibClose(lib.get()), 0);
  OpenLib again;
  ASSERT_EQ(resLibOpen(again.get(), path.c_str(), kResOpenLoad), 0);
  EXPECT_EQ(restest::entryNames(again.get()), "ONE TWO");
}

// A whole library inside the test program's own file: header, one record
// "abc" named LINKED of kind 8, the masked index.
constexpr std::array<uint8_t, 25 + 11 + 14> linkedImage() {
  std::array<uint8_t, 50> b{'R', 'E', 'S', 'L', 'I', 'B',  0,    36,   0,    0,    0,    1,    0,
                            14,  0,   0,   0,   0,   0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 3,
                            0,   0,   0,   0,   0,   0,    0,    'a',  'b',  'c',  25,   0,    0,
                            0,   'L', 'I', 'N', 'K', 'E',  'D',  0,    0,    0,    8};
  // The index starts at 25 + 11 = 36, and only the bytes from there on are masked.
  for (size_t i = 36; i < b.size(); ++i) b[i] ^= 0xA7;
  return b;
}
// The initializer is a constant expression, so the finished bytes are stored in the executable,
// where the test searches for them. An array filled at run time would not be found there.
const std::array<uint8_t, 50> kLinked = linkedImage();

// The base is one setting for the whole process, so the destructor puts it back to 0 even when a
// failed ASSERT leaves the test early.
struct LinkedBase {
  explicit LinkedBase(uint32_t position) { resLibSetLinkedBase(position); }
  ~LinkedBase() { resLibSetLinkedBase(0); }
};

TEST_F(ResOpen, ALinkedLibraryIsReadFromTheProgramsOwnFile) {
  std::string self = kttest::readFile("/proc/self/exe");
  size_t at = self.find(reinterpret_cast<const char*>(kLinked.data()), 0, kLinked.size());
  ASSERT_NE(at, std::string::npos);
  LinkedBase base(static_cast<uint32_t>(at));
  OpenLib lib;
  ASSERT_EQ(resLibOpen(lib.get(), "main.lbr", kResOpenLinked | kResOpenWrite), 0);
  EXPECT_EQ(lib->base, at);
  // The name is found in lower case, and kind 0 matches the record's kind 8.
  EXPECT_EQ(restest::loadBytes(lib.get(), "linked", 0), "abc");
  // The index stores positions relative to the library's start; the current entry has the base
  // already added.
  EXPECT_EQ(uint32_t{resLibCurrentEntry().res.position}, at + 25);
  // A linked library refuses changes even though it was opened with kResOpenWrite.
  EXPECT_EQ(restest::writeBytes(lib.get(), "NEW", 8, "x"), kResWrite);
  EXPECT_EQ(resLibClose(lib.get()), 0);
  // The base is still set here, yet an open without kResOpenLinked looks for the named file and
  // fails because there is none.
  OpenLib plain;
  EXPECT_EQ(resLibOpen(plain.get(), path.c_str(), kResOpenLoad), kResCannotOpen);
}

TEST(ResErrors, EveryCodeHasItsTextAndALoadFailureItsMessage) {
  std::set<std::string> texts;
  // The set drops repeated texts, so a size of 21 means that no two codes share one.
  for (int code = 1; code <= 21; ++code) texts.insert(resLibErrorText(code));
  EXPECT_EQ(texts.size(), 21u);
  EXPECT_STREQ(resLibErrorText(0), "");
  EXPECT_STREQ(resLibErrorText(22), "");
  EXPECT_STREQ(resLibErrorText(9), cp866Stored<cp866Lit("Элемент каталога отсутствует")>.data());

  // Static, because the hook is a lambda without captures and could not reach local variables.
  static std::string shown;
  static int flags;
  MsgBoxFn before = msgSetBoxHook([](int f, const char* text) {
    flags = f;
    shown = text;
    return 27;
  });
  resLibError(9, "MAINMENU");
  msgSetBoxHook(before);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(shown, std::string(cp866Stored<cp866Lit("Ошибка при загрузке ресурса|")>.data()) +
                       "MAINMENU|" + resLibErrorText(9));
}

}  // namespace
