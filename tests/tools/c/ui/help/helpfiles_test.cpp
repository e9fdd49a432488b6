// The help data files over libktbtrv.so: the key each lookup chooses, open
// segments, case rules, the retry with any last byte, lookups on closed and
// on open files, and helpResolve answered from the files.
#include "ui/help/helpfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btrv/btrvfile.h"
#include "helpdata.h"
#include "kttest.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/panelscope.h"
#include "ui/tools/toolsdirs.h"

namespace {

const HelpSource kSources[] = {
    {0, 1, 1, "zero.lbr"},   {1, 1, 1, "panels.lbr"}, {2, 1, 2, "Guide"},
    {3, 2, 1, "panels.lbr"}, {4, 1, 1, "other.lbr"},  {7, 0, 0, "manual.hlp"},
    {8, 0, 0, "extra.chm"},
};

// number, page, file's source, field, first, source, kind, name, last byte
const HelpEntry kEntries[] = {
    {10, 101, 7, 3, 1, 1, 8, "PANEL1", 0}, {11, 102, 7, -1, 1, 1, 8, "PANEL1", 0},
    {12, 103, 8, 5, 1, 1, 8, "PANEL1", 2}, {13, 104, 7, 6, 1, 1, 8, "PANEL1", 5},
    {14, 105, 7, 9, 2, 2, 0, "", 0},       {20, 106, 8, 0, 3, 4, 0, "OPERMENU", 0},
    {21, 107, 0, 4, 2, 2, 0, "", 0},       {30, 108, 7, 0, 0, 9, 0, "", 0},
};

constexpr int32_t kEndOfFile = 9;

class HelpFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() { helpDataTakeRecordManager(); }
  static void TearDownTestSuite() { helpDataDropRecordManager(); }
  void SetUp() override {
    ASSERT_EQ(helpDataWriteSources(dir.path(), kSources, std::size(kSources)), 0);
    ASSERT_EQ(helpDataWriteEntries(dir.path(), kEntries, std::size(kEntries)), 0);
    useFolder(dir.path());
  }
  void TearDown() override {
    helpSrcClose();
    helpFlsClose();
    toolsDirRestore();
  }
  static void useFolder(const std::string& folder) {
    ASSERT_EQ(toolsSetFolder(ToolsFolder::tool, folder.c_str()), 0);
    toolsDirSetTool();
  }

  kttest::TempDir dir;
};

TEST_F(HelpFiles, SourcesByClassKindAndName) {
  struct Case {
    int32_t sourceClass, kind;
    const char* name;
    int32_t status, number;
  };
  const Case cases[] = {
      {1, 1, "panels.lbr", 0, 1},
      {1, 1, "PANELS.LBR", 0, 1},  // names without regard to case
      {1, 2, "guide", 0, 2},
      {2, 1, "panels.lbr", 0, 3},
      {1, 0, "other.lbr", 0, 4},  // kind 0: any
      {1, 1, nullptr, 0, 4},      // any name: the first on key 1
      {1, 1, "missing", kEndOfFile, 0},
      {0, 1, "panels.lbr", 1, 0},  // class 0 is never looked up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceClass) + " " + std::to_string(c.kind) + " " +
                 (c.name ? c.name : "(any)"));
    uint8_t record[kHelpSrcRecord] = {};
    EXPECT_EQ(helpSrcFind(c.sourceClass, c.kind, c.name, record), c.status);
    if (c.status == 0) {
      EXPECT_EQ(helpDataNumber(record, 0), c.number);
    }
  }
}

TEST_F(HelpFiles, SourcesByNumber) {
  uint8_t record[kHelpSrcRecord] = {};
  EXPECT_EQ(helpSrcById(7, record), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(record + kHelpSrcNameAt), "manual.hlp");
  EXPECT_EQ(helpSrcById(99, record), kEndOfFile);
  // Source 0 stands in the file, yet number 0 is never looked up.
  std::memset(record, 0xAB, sizeof record);
  EXPECT_EQ(helpSrcById(0, record), 1);
  EXPECT_EQ(record[0], 0xAB);
}

TEST_F(HelpFiles, EntriesByTheKeyTheirQuestionChooses) {
  struct Case {
    uint8_t lastByte;
    int32_t first, source, kind;
    const char* name;
    int32_t field, number;
    int32_t status, found;
  };
  const Case cases[] = {
      {0, 1, 1, 8, "PANEL1", 3, 0, 0, 10},   // a field with a name: key 1
      {0, 1, 1, 8, "PANEL1", -1, 0, 0, 11},  // the panel's own entry
      {0, 1, 1, 0, "PANEL1", 3, 0, 0, 10},   // kind 0: any
      {2, 1, 1, 8, "PANEL1", 5, 0, 0, 12},
      {3, 1, 1, 8, "PANEL1", 5, 0, 0, 12},  // again with any last byte
      {2, 1, 1, 8, "PANEL1", 6, 0, 0, 13},
      {0, 1, 1, 8, "panel1", 3, 0, kEndOfFile, 0},  // resource names keep their case
      {0, 2, 2, 0, nullptr, 9, 0, 0, 14},           // a field without a name: key 2
      {0, 0, -1, 0, nullptr, 9, 0, 0, 14},          // first 0 and a negative source: any
      {0, 3, 4, 0, "OPERMENU", 0, 0, 0, 20},        // neither field nor number: key 0
      {0, 1, 1, 0, "PANEL1", 0, 0, 0, 10},          // key 0 knows no field
      {0, 0, -1, 0, nullptr, 0, 30, 0, 30},         // a number: key 3
      {0, 0, -1, 0, nullptr, 0, 31, kEndOfFile, 0},
      {4, 2, 2, 0, nullptr, 7, 0, kEndOfFile, 0},  // the retry finds nothing either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " number " + std::to_string(c.number) +
                 " last " + std::to_string(c.lastByte));
    uint8_t record[kHelpFlsRecord] = {};
    EXPECT_EQ(helpFlsFind(c.lastByte, c.first, c.source, c.kind, c.name, c.field, c.number, record),
              c.status);
    if (c.status == 0) {
      EXPECT_EQ(helpDataNumber(record, 0), c.found);
    }
  }
}

TEST_F(HelpFiles, AClosedFileIsOpenedForTheLookupAndClosedAgain) {
  uint8_t record[kHelpFlsRecord];
  EXPECT_EQ(helpFlsFind(0, 0, -1, 0, nullptr, 0, 30, record), 0);
  EXPECT_EQ(helpFlsFile(), nullptr);
  EXPECT_EQ(btrvFirstOpenFile(), nullptr);
}

TEST_F(HelpFiles, MissingFilesAnswerOne) {
  kttest::TempDir empty;
  useFolder(empty.path());
  uint8_t record[kHelpFlsRecord];
  EXPECT_EQ(helpSrcFind(1, 1, "panels.lbr", record), 1);
  EXPECT_EQ(helpSrcById(7, record), 1);
  EXPECT_EQ(helpFlsFind(0, 0, -1, 0, nullptr, 0, 30, record), 1);
  EXPECT_EQ(btrvFirstOpenFile(), nullptr);
}

int callersFilter(BtrvFile*) { return 0; }
int callersLimit(BtrvFile*) { return 0; }

// What a user of the open file sees of it.
struct FileView {
  int32_t keyNum;
  BtrvFileTest filter, rangeLimit;
  std::string key, key2, key3, data;
  bool operator==(const FileView&) const = default;
};

FileView viewOf(const BtrvFile* f) {
  auto bytes = [f](const void* p, uint32_t n) {
    return std::string(static_cast<const char*>(p), n);
  };
  return {f->keyNum,
          f->filter,
          f->rangeLimit,
          bytes(f->key, f->keyLen),
          bytes(f->key2, f->keyLen),
          bytes(f->key3, f->keyLen),
          bytes(f->data, f->bufLen)};
}

TEST_F(HelpFiles, ALookupOnAnOpenFileLeavesTheCallersStateAlone) {
  ASSERT_EQ(helpFlsOpen(0), 0);
  BtrvFile* file = helpFlsFile();
  ASSERT_NE(file, nullptr);
  // The caller walks key 3 with a range and a filter of its own.
  file->keyNum = 3;
  file->filter = callersFilter;
  file->rangeLimit = callersLimit;
  std::memset(file->key2, 0x11, file->keyLen);
  std::memset(file->key3, 0x22, file->keyLen);
  ASSERT_EQ(btrvGetOp(file, 12), 0);  // number 10
  ASSERT_EQ(btrvGetOp(file, 6), 0);   // number 11
  const FileView before = viewOf(file);

  uint8_t record[kHelpFlsRecord];
  EXPECT_EQ(helpFlsFind(0, 3, 4, 0, "OPERMENU", 0, 0, record), 0);
  EXPECT_EQ(helpDataNumber(record, 0), 20);
  EXPECT_EQ(helpFlsFind(3, 1, 1, 8, "PANEL1", 5, 0, record), 0);  // with its retry
  EXPECT_TRUE(viewOf(file) == before);
  EXPECT_EQ(helpFlsFile(), file);

  // The caller's walk goes on where it was.
  file->filter = nullptr;
  file->rangeLimit = nullptr;
  ASSERT_EQ(btrvGetOp(file, 6), 0);
  EXPECT_EQ(helpDataNumber(file->data, 0), 12);
}

TEST_F(HelpFiles, TheSourceFileOpenForItsUserServesLookupsToo) {
  ASSERT_EQ(helpSrcOpen(0), 0);
  BtrvFile* file = helpSrcFile();
  file->keyNum = 0;
  ASSERT_EQ(btrvGetOp(file, 12), 0);  // number 0
  const FileView before = viewOf(file);
  uint8_t record[kHelpSrcRecord];
  EXPECT_EQ(helpSrcFind(1, 2, "GUIDE", record), 0);
  EXPECT_EQ(helpDataNumber(record, 0), 2);
  EXPECT_EQ(helpSrcById(99, record), kEndOfFile);
  EXPECT_TRUE(viewOf(file) == before);
}

TEST_F(HelpFiles, HelpResolveReadsTheFiles) {
  struct Case {
    const char* name;
    int32_t helpId;
    int status;
    const char* file;
    int32_t page;
  };
  const Case cases[] = {
      {"Guide", 9, 0, "manual.hlp", 105},
      {"guide", 9, 0, "manual.hlp", 105},
      {"Guide", 4, 0, "", -7},  // the entry names no help source: no page either
      {"Guide", 5, kEndOfFile, "", -7},
      {"Nobody", 9, kEndOfFile, "", -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.helpId));
    helpCtxSet(c.name, c.helpId);
    char file[64] = "stale";
    int32_t page = -7;
    EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), c.status);
    EXPECT_STREQ(file, c.file);
    EXPECT_EQ(page, c.page);
  }
  helpCtxSet(nullptr, 0);
}

TEST_F(HelpFiles, HelpResolveForTheModalPanelsField) {
  Panel* panel = panelNew(0, 2, 0, 0, 0, 20, 8, 0, kNoField, 0);
  for (int i = 0; i < 7; ++i) panelAddItem(panel, kFieldInput, 0, 0, 5, 0, i, 5, 1, 0);
  char name[] = "PANEL1", library[] = "panels.lbr";
  panel->resourceName = name;
  panel->resourceFile = library;
  panelSetModal(panel);
  struct Case {
    int field;
    uint8_t variant;
    const char* file;
    int32_t page;
  };
  const Case cases[] = {
      {3, 0, "manual.hlp", 101},
      {4, 0, "manual.hlp", 102},  // no entry for the field: the panel's own
      {5, 2, "extra.chm", 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    panel->currentField = &panel->fields[c.field];
    helpVariant = c.variant;
    char file[64];
    int32_t page = 0;
    EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), 0);
    EXPECT_STREQ(file, c.file);
    EXPECT_EQ(page, c.page);
  }
  helpVariant = 0;
  panelSetModal(nullptr);
  panelFree(panel);
}

}  // namespace
