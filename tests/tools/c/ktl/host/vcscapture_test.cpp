// The capture table of macro files (a real file, its times read back with
// stat) and request 203 without a terminal.
#include "ktl/host/vcscapture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "console/conheadless.h"
#include "console/conkeyscript.h"
#include "ui/con/conopen.h"
#include "ktl/host/ktlmainhost.h"
#include "kttest.h"

namespace {

// Gives -1 when stat fails, so a missing file can't be taken for one that holds any of the times
// set below.
int64_t mtimeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

TEST(CaptureTable, CapturesOnceAndAppliesPendingTimesOnRelease) {
  kttest::TempDir dir;
  const std::string path = dir.file("M.mac");
  kttest::writeFile(path, "x");
  EXPECT_FALSE(vcsFileAdd(""));
  EXPECT_EQ(vcsFileState(path.c_str()), -1);
  ASSERT_TRUE(vcsFileAdd(path.c_str()));
  // A second add of the same path is refused while the first entry stands, so a capture has one
  // holder at a time.
  EXPECT_FALSE(vcsFileAdd(path.c_str()));
  EXPECT_GT(vcsFileState(path.c_str()), 0);
  // Times set while captured wait for the release.
  const int64_t before = mtimeOf(path), a = 1000000000, m = 1100000000;
  // The call answers 0 although the file on disk keeps its old time: the new times stay with the
  // table's entry.
  EXPECT_EQ(vcsFileSet(path.c_str(), &a, &m), 0);
  EXPECT_EQ(mtimeOf(path), before);
  EXPECT_TRUE(vcsFileRelease(path.c_str()));
  EXPECT_EQ(mtimeOf(path), m);
  // The first release took the entry away, so a repeated one finds nothing and the state is back
  // to -1.
  EXPECT_FALSE(vcsFileRelease(path.c_str()));
  EXPECT_EQ(vcsFileState(path.c_str()), -1);
  // Not captured: at once.
  const int64_t m2 = 1200000000;
  EXPECT_EQ(vcsFileSet(path.c_str(), &a, &m2), 0);
  EXPECT_EQ(mtimeOf(path), m2);
  EXPECT_EQ(vcsFileSet("", nullptr, nullptr), -1);
}

// Builds a request body: the op byte, the mode as four bytes with the lowest first, then both
// names, each closed by a zero. Mode 0x10000 goes out as 00 00 01 00.
std::vector<unsigned char> body(uint8_t op, uint32_t mode, const std::string& terminal,
                                const std::string& server) {
  std::vector<unsigned char> b{op};
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(mode >> (8 * i)));
  b.insert(b.end(), terminal.begin(), terminal.end());
  b.push_back(0);
  b.insert(b.end(), server.begin(), server.end());
  b.push_back(0);
  return b;
}

// Runs the request on a headless console with two macro folders, the temporary directory first and
// "second" after it; the order matters to the tests that search for a file or create one.
class Request203 : public testing::Test {
 protected:
  kttest::TempDir dir;
  void SetUp() override {
    std::deque<ConScriptItem> script;
    std::string bad;
    // Twelve Esc presses are queued, so code that waits for a key gets one instead of meeting the
    // end of the script.
    ASSERT_TRUE(conParseKeyScript("Esc Esc Esc Esc Esc Esc Esc Esc Esc Esc Esc Esc", script, bad)) << bad;
    conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}, "", "",
                                                        std::move(script)));
    conOpen(-1);
    hostSetMacroPath((dir.file("") + ";" + dir.file("second")).c_str());
    mkdir(dir.file("second").c_str(), 0755);
  }
  void TearDown() override {
    conClose();
    // The macro path outlives the fixture, so it is emptied before the temporary folders go.
    hostSetMacroPath("");
  }
  // Sends the body as request 203 and splits the reply: the first four bytes are the status, the
  // rest are texts with their closing zeros.
  int32_t status(const std::vector<unsigned char>& b, std::string* texts = nullptr) {
    unsigned char reply[600];
    const int32_t n = vcsAsyncProc(203, b.data(), b.size(), reply, sizeof reply);
    EXPECT_GE(n, 4);
    if (texts) texts->assign(reinterpret_cast<char*>(reply) + 4, size_t(n > 4 ? n - 4 : 0));
    int32_t s;
    std::memcpy(&s, reply, 4);
    return s;
  }
};

TEST_F(Request203, UnsafeNamesAndTruncatedBodiesAreRefusedUntouched) {
  const char* names[] = {"../x.mac", "a/b.mac", "a\\b.mac", "x.txt", "..", "/etc/passwd"};
  for (const char* n : names) {
    EXPECT_EQ(status(body(0, 0, "t.mac", n)), -1) << n;
    EXPECT_EQ(status(body(100, 0, "t.mac", n)), -1) << n;
  }
  // From the folder "second", "../x.mac" would land here, so the file's absence shows that nothing
  // was created.
  EXPECT_NE(access(dir.file("x.mac").c_str(), F_OK), 0);
  // The whole body has 1 + 4 + 6 + 1 = 12 bytes. Each shorter length is tried, up to 11, where
  // just the server name's closing zero is lacking.
  const auto whole = body(3, 0, "T.mac", "");
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_EQ(status(std::vector<unsigned char>(whole.begin(), whole.begin() + long(n))), -1) << n;
  unsigned char reply[8];
  // Another request number yields no reply at all, so this call bypasses status(), which expects
  // at least four bytes.
  EXPECT_EQ(vcsAsyncProc(204, whole.data(), whole.size(), reply, sizeof reply), 0);
  EXPECT_EQ(status(body(7, 0, "T.mac", "")), -1);
}

TEST_F(Request203, FindAnswersTheMacroAlongThePath) {
  // The file exists only in the second folder, so finding it needs a search past the first; the
  // terminal's folder "c:\work" plays no part.
  kttest::writeFile(dir.file("second/Found.mac"), "");
  std::string texts;
  EXPECT_EQ(status(body(3, 0, "c:\\work\\Found.mac", ""), &texts), 0);
  EXPECT_EQ(texts, dir.file("second/Found.mac") + std::string(1, '\0'));
  EXPECT_EQ(status(body(3, 0, "c:\\work\\Missing.mac", "")), -1);
  // The terminal's information is asked for a server name: none here.
  EXPECT_EQ(status(body(3, 0, "", "Found.mac")), -1);
}

TEST_F(Request203, WithoutATerminalCapturesAreReleasedAgain) {
  // A missing file is made empty in the first macro folder; the transfer
  // to the terminal fails, so the capture is let go.
  EXPECT_EQ(status(body(0, 0, "c:\\t\\New.mac", "")), -1);
  EXPECT_EQ(kttest::readFile(dir.file("New.mac")), "");
  EXPECT_EQ(vcsFileState(dir.file("New.mac").c_str()), -1);
  // A capture made here is released without a copy under 0x10000.
  ASSERT_TRUE(vcsFileAdd(dir.file("New.mac").c_str()));
  EXPECT_EQ(status(body(0, 0, "New.mac", "")), -1);  // captured already
  // Releasing succeeds without a terminal because this mode asks for no copy; the entry is then
  // gone, and the same request fails when repeated.
  EXPECT_EQ(status(body(2, 0x10000, "New.mac", "")), 0);
  EXPECT_EQ(vcsFileState(dir.file("New.mac").c_str()), -1);
  EXPECT_EQ(status(body(2, 0x10000, "New.mac", "")), -1);  // not captured
  // Return and transfers need the terminal.
  EXPECT_EQ(status(body(1, 0x100, "New.mac", "")), -1);
  EXPECT_EQ(status(body(100, 1, "New.mac", "")), -1);
}

}  // namespace
