// The console host's resource services over real panel libraries (built by
// reslib from bodies mklbr.py writes): the structure messages in-process,
// DIALOG records and the menu of strings through ktlrun --host.
#include "ktl/host/hostresource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ktl/ktlstruclib.h"
#include "kttest.h"
#include "res/reslib.h"

namespace {

using List = std::vector<std::string>;

constexpr const char* kLibraries =
    "LIB forms\nSTRUCT client\nFIELD ID 1 4\nFIELD NAME 7 12\nFIELD SUM 25 16 2\n"
    "FIELD REF 27 9\nFIELD two+words 7 5\n"
    "STRUCT plain\nFIELD CODE 0 2\n"
    "LIB other\nSTRUCT extra\nFIELD X 0 2\nFIELD the+note 7 5\n";

class HostLibraries : public testing::Test {
 protected:
  void SetUp() override {
    kttest::writeFile(w.file("libs.txt"), kLibraries);
    std::string out;
    ASSERT_EQ(
        kttest::runProgram({KT_PYTHON, KT_MKLBR, KT_RESLIB, w.file("libs.txt"), w.path()}, &out), 0)
        << out;
  }
  int ktlrun(const List& options, const std::string& script, std::string* out) {
    kttest::writeFile(w.file("d.mac"), script);
    List argv = {kttest::testBinDir() + "/ktlrun", "--host"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(w.file("d.mac"));
    return kttest::runProgram(argv, out, w.path());
  }
  intptr_t open(const std::string& name, int32_t* status) {
    const std::string path = w.file(name);
    LbrOpenReq req{path.c_str(), 0, -1};
    int answer = -1;
    EXPECT_TRUE(hostResourceAnswer(kMsgLbrOpen, &req, &answer));
    *status = req.status;
    return req.handle;
  }
  void close(intptr_t handle) {
    LbrCloseReq req{"", handle};
    int answer = -1;
    EXPECT_TRUE(hostResourceAnswer(kMsgLbrClose, &req, &answer));
  }
  kttest::TempDir w;
};

TEST_F(HostLibraries, FieldListsOfAPanelWithAndWithoutDeclaredLengths) {
  int32_t status = -1;
  const intptr_t lib = open("forms.lbr", &status);
  ASSERT_NE(lib, 0);
  EXPECT_EQ(status, 0);
  struct Row {
    const char* name;
    int32_t type, length, offset;
    int16_t declared;
  } rows[] = {
      {"ID", 1, 4, 0, 4},    {"NAME", 7, 12, 4, 12}, {"SUM", 25, 15, 16, 2},
      {"REF", 27, 4, 31, 9}, {"F5", 7, 5, 35, 5},
  };
  for (int code : {kMsgLbrStructDec, kMsgLbrStruct}) {
    LbrStructReq req{"client", lib, -1, {}};
    ringInit(&req.fields, RING_NOT_OWNER, 0);
    int answer = -1;
    ASSERT_TRUE(hostResourceAnswer(code, &req, &answer));
    EXPECT_EQ(req.status, 0);
    EXPECT_EQ(answer, code == kMsgLbrStructDec ? 1 : 0) << "166 says its list carries lengths";
    size_t i = 0;
    for (void* e = ringFirst(&req.fields); e; e = ringNext(&req.fields, e), ++i) {
      ASSERT_LT(i, std::size(rows));
      const Row& r = rows[i];
      if (code == kMsgLbrStructDec) {
        const auto* f = static_cast<LbrFieldDec*>(e);
        EXPECT_EQ(std::string(f->name), r.name);
        EXPECT_EQ(f->type, r.type);
        EXPECT_EQ(f->length, r.length) << r.name;
        EXPECT_EQ(f->offset, r.offset) << r.name;
        EXPECT_EQ(f->decimals, r.declared) << r.name;
      } else {
        const auto* f = static_cast<LbrField*>(e);
        EXPECT_EQ(std::string(f->name), r.name);
        EXPECT_EQ(f->length, r.length) << r.name;
        EXPECT_EQ(f->offset, r.offset) << r.name;
      }
    }
    EXPECT_EQ(i, std::size(rows));
    hostResourceAnswer(code == kMsgLbrStructDec ? kMsgLbrFreeListDec : kMsgLbrFreeList, &req,
                       &answer);
    EXPECT_EQ(ringFirst(&req.fields), nullptr) << "the free message empties the list";
  }
  close(lib);
}

TEST_F(HostLibraries, LibrariesAndPanelsThatAreNotThere) {
  int32_t status = -1;
  EXPECT_EQ(open("nosuch.lbr", &status), 0);
  EXPECT_EQ(status, kResCannotOpen);
  kttest::writeFile(w.file("bad.lbr"), "not a library at all, only text");
  EXPECT_EQ(open("bad.lbr", &status), 0);
  EXPECT_NE(status, 0);
  const intptr_t lib = open("forms.lbr", &status);
  ASSERT_NE(lib, 0);
  struct Row {
    const char* name;
    intptr_t library;
    int32_t status;
  } rows[] = {
      {"missing", lib, kResNotFound}, {"client", 0, kResNotOpen}, {nullptr, lib, kResNotOpen}};
  for (const Row& r : rows) {
    LbrStructReq req{r.name, r.library, -1, {}};
    ringInit(&req.fields, RING_NOT_OWNER, 0);
    int answer = -1;
    EXPECT_TRUE(hostResourceAnswer(kMsgLbrStruct, &req, &answer));
    EXPECT_EQ(req.status, r.status) << (r.name ? r.name : "(null)");
    EXPECT_EQ(ringFirst(&req.fields), nullptr);
  }
  close(lib);
  int answer = -1;
  EXPECT_FALSE(hostResourceAnswer(70, nullptr, &answer)) << "other codes are not these services'";
}

TEST_F(HostLibraries, DialogRecordsTakeThePanelsFields) {
  kttest::ScopedEnv console("KTCON", nullptr);
  std::string out;
  ASSERT_EQ(ktlrun({},
                   "RECORD r (client, forms) DIALOG;\n"
                   "r.ID = 7; r.NAME = \"Ann\"; r.F5 = \"abcdefg\";\n"
                   "PrintLn(r.ID, \"|\", r.NAME, \"|\", r(2), \"|\", r.F5);\n"
                   "RECORD p (plain, \"forms.lbr\") DIALOG;\np.CODE = 3; PrintLn(p.CODE);\n"
                   "RECORD x (extra, other) DIALOG;\nx.X = 4; PrintLn(x.X);\n",
                   &out),
            0)
      << out;
  EXPECT_NE(out.find("7|Ann|0.00|abcd\r\n3\r\n4\r\n"), std::string::npos) << out;
}

TEST_F(HostLibraries, DialogRecordsOverLibrariesThatCannotBeOpened) {
  struct Row {
    List options;
    const char* source;
    int status;
    const char* shown;
  } rows[] = {
      {{},
       "RECORD r (client, nosuch) DIALOG;\nPrintLn(r.ID);\n",
       2,
       "невозможно открыть библиотеку ресурсов 'nosuch' (ercode 2)"},
      {{},
       "RECORD r (client) DIALOG;\nPrintLn(r.ID);\n",
       2,
       "невозможно открыть библиотеку ресурсов '' (ercode 0)"},
      {{"--set", "6=forms"}, "RECORD r (client) DIALOG;\nr.ID = 9; PrintLn(r.ID);\n", 0, "9\r\n"},
      {{},
       "RECORD r (missing, forms) DIALOG;\nPrintLn(r.ID);\n",
       2,
       "не найдена структура таблицы missing"},
  };
  for (const Row& r : rows) {
    kttest::ScopedEnv console("KTCON", nullptr);
    std::string out;
    EXPECT_EQ(ktlrun(r.options, r.source, &out), r.status) << r.source << out;
    EXPECT_NE(out.find(r.shown), std::string::npos) << out;
  }
}

// The menu of strings on the headless console.
TEST_F(HostLibraries, MenuOfAnArraysStrings) {
  const std::string three = "VAR a = TArray(); a(0) = \"one\"; a(1) = \"two\"; a(2) = \"three\";\n";
  const std::string mixed = "VAR a = TArray(); a(0) = 5; a(1) = \"two\"; a(2) = \"three\";\n";
  struct Row {
    std::string source;
    const char* keys;
    const char* printed;
  } rows[] = {
      {three + "PrintLn(Menu(a));\n", "Enter", "0\r\n"},
      {three + "PrintLn(Menu(a));\n", "Down Enter", "1\r\n"},
      {three + "PrintLn(Menu(a));\n", "Down Down Down Down Enter", "2\r\n"},
      {three + "PrintLn(Menu(a));\n", "Esc", "-2\r\n"},
      // The start index selects the initial row.
      {three + "PrintLn(Menu(a, \"\", \"\", -1, -1, 2));\n", "Enter", "2\r\n"},
      {three + "PrintLn(Menu(a, \"\", \"\", -1, -1, 2));\n", "Up Enter", "1\r\n"},
      // Only the STRING elements are rows; the answer is the element's index.
      {mixed + "PrintLn(Menu(a));\n", "Enter", "1\r\n"},
      {mixed + "PrintLn(Menu(a, \"T\", \"\", 0, 0));\n", "Down Enter", "2\r\n"},
  };
  for (const Row& r : rows) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    // After the run the host shows its files: Esc closes them.
    kttest::ScopedEnv keys("KTCON_KEYS", (std::string(r.keys) + " Esc Esc Esc").c_str());
    std::string out;
    EXPECT_EQ(ktlrun({}, r.source, &out), 0) << r.source << out;
    EXPECT_EQ(out, r.printed) << r.source << r.keys;
  }
}

TEST_F(HostLibraries, MenuShowsItsTitleAndStatusLine) {
  struct Row {
    std::string call;
    const char* title;
  } rows[] = {{"Menu(a)", "Меню"}, {"Menu(a, \"Выбор\")", "Выбор"}};
  for (const Row& r : rows) {
    const std::string dump = w.file("dump.txt");
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", "");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    std::string out;
    EXPECT_EQ(ktlrun({},
                     kttest::iconvFromUtf8(
                         "CP866",
                         "VAR a = TArray(); a(0) = \"один\"; a(1) = \"два\";\n" + r.call + ";\n"),
                     &out),
              97)
        << out;
    const std::string screen = kttest::readFile(dump);
    EXPECT_NE(screen.find(r.title), std::string::npos) << screen;
    EXPECT_NE(screen.find("один"), std::string::npos) << screen;
    EXPECT_NE(screen.find("два"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Enter Выбор  ESC Выход"), std::string::npos) << screen;
  }
}

}  // namespace
