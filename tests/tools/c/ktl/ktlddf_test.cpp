// The module dictionary: texts read part by part from a real record-manager
// file written by ddfprobe, and modules imported from it by the runner.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "btrv/btrvreq.h"
#include "btrv/core/btcore.h"
#include "btrv/core/btdatabase.h"
#include "core/crc32buf.h"
#include "kttest.h"
#include "ktl/ktlddf.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlstate.h"
#include "ktltest.h"
#include "sys/ktlhost.h"

namespace {

using List = std::vector<std::string>;

uint32_t crcOf(const std::string& text) { return crc32Buf(text.data(), text.size()); }

int runTool(const std::string& tool, const List& args, std::string* out,
            const std::string& cwd = "") {
  List argv = {kttest::testBinDir() + "/" + tool};
  argv.insert(argv.end(), args.begin(), args.end());
  return kttest::runProgram(argv, out, cwd);
}

// Writes one part with ddfprobe; crc -1 takes the text's own.
void put(const std::string& ddf, const std::string& module, int part, const std::string& text,
         int64_t crc = -1, int flags = 0, uint32_t stamp = 0) {
  std::string out;
  ASSERT_EQ(runTool("ddfprobe",
                    {"put", ddf, module, std::to_string(part),
                     std::to_string(crc < 0 ? crcOf(text) : uint32_t(crc)), text,
                     std::to_string(flags), std::to_string(stamp)},
                    &out),
            0)
      << out;
}

// A part whose count says more bytes than the record holds, written over
// the record-access API (ddfprobe always writes the true count).
void putOvercounted(const std::string& ddf, const char* module, const std::string& text) {
  BtErrorInfo info{};
  BtDatabase* db =
      bshLoginEx4(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, &info, nullptr, -1, nullptr);
  ASSERT_NE(db, nullptr);
  btSetBlobBuffSize(db, 4096);
  BtTable* t = btOpenTableFile(db, ddf.c_str(), btrvReqSettings()->btrmacOwner, 0);
  ASSERT_NE(t, nullptr);
  auto* r = static_cast<uint8_t*>(t->record);
  std::memset(r, 0, kDdfHeadLen + text.size());
  std::memcpy(r, module, std::strlen(module));
  r[25] = 1;
  r[27] = uint8_t(text.size() + 50);
  const uint32_t crc = crcOf(text);
  std::memcpy(r + 29, &crc, 4);
  std::memcpy(r + kDdfHeadLen, text.data(), text.size());
  EXPECT_EQ(btWrite(t, 2, int32_t(text.size())), 0);
  btCloseTableFile(t);
  btCloseDatabase(db);
}

class DdfTest : public ktltest::StateTest {
 protected:
  void SetUp() override {
    ktltest::useRecordManager();
    StateTest::SetUp();
    setHostSetting(kHostSettingMacroPath, dir.path());
    ddf = dir.file("btrmac.ddf");
  }
  void TearDown() override {
    ddfClose(st);
    StateTest::TearDown();
  }
  // The whole text of a module from a fresh reader, "<not found>" or
  // "<invalid>" prefixed when the first part is missing or bad.
  std::string textOf(const std::string& path) {
    DdfReader r;
    int found = -1;
    const bool valid = ddfReaderInit(st, path.c_str(), &found, &r);
    std::string text = !found ? "<not found>" : valid ? "" : "<invalid>";
    for (int b; (b = r.reader.read(r.reader.data)) >= 0;) text += char(b);
    EXPECT_EQ(r.reader.read(r.reader.data), -1) << "an ended text stays ended";
    return text;
  }
  kttest::TempDir dir;
  std::string ddf;
};

TEST_F(DdfTest, ModulesReadPartByPart) {
  put(ddf, "ONE", 1, "abc");
  put(ddf, "MANY", 1, "ab");
  put(ddf, "MANY", 2, "cd");
  put(ddf, "MANY", 3, "e");
  put(ddf, "BADFIRST", 1, "xx", 12345);
  put(ddf, "BADFIRST", 2, "yz");
  put(ddf, "ONLYBAD", 1, "xx", 12345);
  put(ddf, "BADMIDDLE", 1, "ab");
  put(ddf, "BADMIDDLE", 2, "cd", 12345);
  put(ddf, "BADMIDDLE", 3, "ef");
  put(ddf, "IGNORED", 1, "ab", -1, kDdfIgnored);
  put(ddf, "EMPTYNEXT", 1, "ab");
  put(ddf, "EMPTYNEXT", 2, "");
  put(ddf, "EMPTYNEXT", 3, "cd");
  put(ddf, "GAP", 1, "ab");
  put(ddf, "GAP", 3, "cd");
  put(ddf, "A", 1, "x");
  put(ddf, "AB", 1, "y");
  put(ddf, std::string(30, 'L'), 1, "long");
  putOvercounted(ddf, "OVERCOUNT", "abc");
  ASSERT_EQ(ddfOpen(st), 1);
  ASSERT_NE(st->moduleDictionary, nullptr);

  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"one", "abc"},
      {"c:\\dir\\one.mac", "abc"},
      {"sub/One.MAC", "abc"},
      {"many", "abcde"},
      {"badfirst", "<invalid>yz"},
      {"onlybad", "<invalid>"},
      {"badmiddle", "ab"},
      {"ignored", "<not found>"},
      {"emptynext", "ab"},
      {"gap", "abcd"},
      {"a", "x"},
      {"nosuch", "<not found>"},
      {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL.mac", "long"},
      {"overcount", "<invalid>"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.path), c.text) << c.path;

  uint32_t stamp = 0;
  put(ddf, "STAMPED", 1, "s", -1, 0, 0x5f3e2d1c);
  EXPECT_TRUE(ddfModuleStamp(st, "stamped.mac", &stamp));
  EXPECT_EQ(stamp, 0x5f3e2d1cu);
  EXPECT_FALSE(ddfModuleStamp(st, "badfirst", &stamp));
  EXPECT_FALSE(ddfModuleStamp(st, "nosuch", &stamp));
}

// The loader reads a module's text while an import reads another module
// over the same table: the size, and a rewind, put the cursor back.
TEST_F(DdfTest, SizeAndRewindKeepTheCursor) {
  put(ddf, "MANY", 1, "ab");
  put(ddf, "MANY", 2, "cd");
  put(ddf, "MANY", 3, "e");
  put(ddf, "ONE", 1, "abc");
  ASSERT_EQ(ddfOpen(st), 1);
  DdfReader r;
  int found = 0;
  ASSERT_TRUE(ddfReaderInit(st, "many", &found, &r));
  EXPECT_EQ(r.kind, kDdfSourceKind);
  char head[3] = {};
  EXPECT_EQ(ddfRead(&r, head, 3), 3u);
  EXPECT_EQ(std::string(head, 3), "abc");
  EXPECT_EQ(ddfModuleSize(&r), 2u) << "what is left from the cursor";
  EXPECT_EQ(textOf("one"), "abc");
  ASSERT_TRUE(ddfRewind(&r));
  char rest[8] = {};
  EXPECT_EQ(ddfRead(&r, rest, sizeof rest), 2u);
  EXPECT_EQ(std::string(rest, 2), "de");
}

TEST_F(DdfTest, OpeningTheDictionary) {
  // None on the path: no dictionary, the instance goes on.
  EXPECT_EQ(ddfOpen(st), 1);
  EXPECT_EQ(st->moduleDictionary, nullptr);
  int found = 1;
  DdfReader r;
  EXPECT_FALSE(ddfReaderInit(st, "one", &found, &r));
  EXPECT_EQ(found, 0);

  // Not a record-manager file: the instance may not go on.
  kttest::writeFile(ddf, std::string(200, 'x'));
  EXPECT_EQ(ddfOpen(st), 0);
  ASSERT_NE(st->moduleDictionary, nullptr);
  EXPECT_EQ(st->moduleDictionary->table, nullptr);
  EXPECT_NE(st->moduleDictionary->status, 0);
  ddfClose(st);
  EXPECT_EQ(st->moduleDictionary, nullptr);
}

TEST_F(DdfTest, TheOwnerNameIsASetting) {
  put(ddf, "ONE", 1, "abc");
  BtrvReqSettings& s = *btrvReqSettings();
  const BtrvReqSettings saved = s;
  std::strcpy(s.btrmacOwner, "other");
  EXPECT_EQ(ddfOpen(st), 0) << "the file's owner name is the default one";
  ddfClose(st);
  s = saved;
  EXPECT_EQ(ddfOpen(st), 1);
  EXPECT_EQ(textOf("one"), "abc");
}

// A "btrv:" name the host says exists but that cannot be opened means no
// dictionary.
intptr_t everyFileExists(int32_t code, void*) { return code == kKtlMsgFileExists ? 1 : 0; }

TEST_F(DdfTest, AFailingRecordManagerNameIsNoDictionary) {
  setHostSetting(kHostSettingMacroPath, "btrv:" + dir.path() + "/nowhere/");
  const KtlHostMessageFn before = ktlSetHostMessageHook(everyFileExists);
  EXPECT_EQ(ddfOpen(st), 1);
  EXPECT_EQ(st->moduleDictionary, nullptr);
  ktlSetHostMessageHook(before);
}

// The runner imports modules from the dictionary on its macro path.
class DdfRunTest : public testing::Test {
 protected:
  void SetUp() override { ktltest::useRecordManager(); }
  int run(const List& args, std::string* out) {
    List all = {"--path", w.path()};
    all.insert(all.end(), args.begin(), args.end());
    return runTool("ktlrun", all, out, w.path());
  }
  kttest::TempDir w;
  std::string ddf = w.file("btrmac.ddf");
};

// The CRC-32 of a text as Python's zlib computes it.
int64_t zlibCrc(const std::string& text) {
  std::string out;
  EXPECT_EQ(kttest::runProgram({KT_PYTHON, "-c",
                                "import sys, zlib; print(zlib.crc32(sys.argv[1].encode()))", text},
                               &out),
            0);
  return std::stoll(out);
}

TEST_F(DdfRunTest, ImportsComeFromTheDictionary) {
  const std::string first = "IMPORT helper;\nPrintLn(\"a\");\n";
  put(ddf, "REPORT", 1, first, zlibCrc(first));
  put(ddf, "REPORT", 2, "PrintLn(Twice(2));\n");
  put(ddf, "HELPER", 1, "MACRO Twice(x) RETURN x * 2; END;\n");
  kttest::writeFile(w.file("main.mac"), "IMPORT \"c:\\\\dir\\\\report.mac\";\nPrintFiles();\n");
  std::string out;
  ASSERT_EQ(run({"--pcode", "1003", w.file("main.mac")}, &out), 0) << out;
  EXPECT_NE(out.find("a\r\n4\r\n---"), std::string::npos) << "the import inside part 1 came back: " << out;
  EXPECT_NE(out.find("REPORT               | MAC        | c:\\dir\\report.mac from btrmac.ddf"),
            std::string::npos)
      << out;
  EXPECT_TRUE(std::filesystem::exists(w.file("main.ktm")));
  EXPECT_FALSE(std::filesystem::exists(w.file("report.ktm"))) << "never compiled to a file";
  EXPECT_FALSE(std::filesystem::exists(w.file("helper.ktm")));
}

TEST_F(DdfRunTest, ABadModuleCannotBeOpened) {
  put(ddf, "REPORT", 1, "PrintLn(1);", 12345);
  kttest::writeFile(w.file("main.mac"), "IMPORT report;\n");
  std::string out;
  EXPECT_NE(run({w.file("main.mac")}, &out), 0);
  EXPECT_NE(out.find("ERROR 27: "), std::string::npos) << out;
  EXPECT_NE(out.find("report"), std::string::npos) << out;

  // A wrong owner name for the dictionary stops the instance.
  put(ddf, "REPORT", 1, "PrintLn(1);");
  kttest::writeFile(w.file("ktreq.ini"), "BTRMACOWNER=wrong\n");
  EXPECT_NE(run({w.file("main.mac")}, &out), 0) << out;
  kttest::writeFile(w.file("ktreq.ini"), "BTRMACOWNER=9051\n");
  EXPECT_EQ(run({w.file("main.mac")}, &out), 0) << out;
  EXPECT_EQ(out, "1\r\n");
}

}  // namespace
