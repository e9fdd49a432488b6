// The formatters of a list's columns hold the values of the row being
// drawn and, before every key, of the cursor row: judged by the calls the
// test-only formatting library records.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/fieldtype.h"
#include "kttest.h"
#include "scrollfixture.h"
#include "ui/con/keycodes.h"
#include "ui/scroll/scrollrun.h"

namespace {

class ScrollFormat : public ScrollTest {
 protected:
  // The values handed over since the last look ("1 TEXT" or "2 TYPE
  // LENGTH WORD"), without the formatters' creation and options.
  std::vector<std::string> handed() {
    const std::string path = dir_.file("calls");
    std::vector<std::string> lines;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      std::fclose(f);
      std::istringstream in(kttest::readFile(path));
      for (std::string line; std::getline(in, line);)
        if (line.rfind("1 ", 0) == 0 || line.rfind("2 ", 0) == 0) lines.push_back(line);
      std::remove(path.c_str());
    }
    return lines;
  }
  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", KT_FAKE_FORMAT_DIR};
  kttest::ScopedEnv log_{"KTFORMAT_FAKE_LOG", dir_.file("calls").c_str()};
};

TEST_F(ScrollFormat, EveryDrawnRowHandsItsTextToTheFormatter) {
  makeList(5, 3);
  list_->panel.fields[0].picture = "Name:FMT_USERDEFINED";
  ASSERT_EQ(scrollPrepare(list_, 1), 0);
  // The visible rows, the cursor row last; rows past the end hand nothing.
  EXPECT_EQ(handed(), (std::vector<std::string>{"1 row1", "1 row2", "1 row0"}));
  keys({kKeyDown, kKeyDown, kKeyDown, kKeyEsc});
  scrollLoop(list_);
  // Before each key the cursor row; the scroll at the bottom draws row 3.
  EXPECT_EQ(handed(), (std::vector<std::string>{"1 row0", "1 row1", "1 row2", "1 row3", "1 row3"}));
}

TEST_F(ScrollFormat, AShortListHandsOnlyItsRows) {
  makeList(1, 4);
  list_->panel.fields[0].picture = "Name:FMT_USERDEFINED";
  ASSERT_EQ(scrollPrepare(list_, 1), 0);
  EXPECT_EQ(handed(), (std::vector<std::string>{"1 row0"}));
}

// A second column of another type, filled with ten times the row index.
struct TypedCase {
  const char* what;
  uint8_t type;
  const char* picture;
  std::vector<std::string> handed;  // rows 1, 0
};

const TypedCase kTyped[] = {
    {"a number goes over as a value record",
     FT_INT32,
     "Name:FMT_NUMBER",
     {"1 row1", "2 1 4 10", "1 row0", "2 1 4 0"}},
    {"a character goes over as a one-character text",
     FT_CHR,
     "Name:FMT_DEFAULT",
     {"1 row1", "1 A", "1 row0", "1 @"}},
    {"a column without picture has no formatter", FT_INT32, nullptr, {"1 row1", "1 row0"}},
};

class ScrollFormatTyped : public ScrollFormat, public testing::WithParamInterface<TypedCase> {
 protected:
  static int fillTyped(ScrollPanel* list) {
    fill(list);
    typed_ = list->list.current * 10;
    if (list->panel.fields[1].valueType == FT_CHR) typed_ = '@' + list->list.current;
    return 0;
  }
  static int32_t typed_;
};
int32_t ScrollFormatTyped::typed_ = 0;

TEST_P(ScrollFormatTyped, TheValueGoesOverByItsType) {
  const TypedCase& c = GetParam();
  makeList(2, 2, 0, {{20, nullptr}, {6, nullptr}});
  list_->panel.fields[0].picture = "Name:FMT_USERDEFINED";
  PanelField& f = list_->panel.fields[1];
  f.valueType = c.type;
  f.value = &typed_;
  f.length = sizeof typed_;
  f.picture = c.picture;
  list_->list.rowCallback = fillTyped;
  ASSERT_EQ(scrollPrepare(list_, 1), 0);
  EXPECT_EQ(handed(), c.handed);
}

INSTANTIATE_TEST_SUITE_P(Types, ScrollFormatTyped, testing::ValuesIn(kTyped),
                         [](const auto& info) { return caseName(info.param.what); });

}  // namespace
