// The formatting-library binding and the field formatters against the
// test-only library, judged by the calls it records.
#include "ui/format/fmtlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "console/conheadless.h"
#include "fakecalls.h"
#include "kttest.h"
#include "ui/con/conopen.h"
#include "ui/con/constate.h"
#include "ui/engine/panelopen.h"
#include "ui/format/fieldformat.h"
#include "ui/format/fmttemplates.h"
#include "ui/format/ktformat.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// Checks how the formatting library is loaded, used and unloaded, by reading the log the test
// library writes and by asking the dynamic loader whether it is still in memory. Reading the log
// also empties it, so each look shows just the calls since the last one. The library stays loaded
// as long as a formatter lives, so a test has to delete those it makes or the next would not start
// from an unloaded library. The tests go from single formatters to fields and then whole panels.
const std::string kFake = std::string(KT_FAKE_FORMAT_DIR) + "/libktformat.so";

class FormatLibrary : public testing::Test {
 protected:
  // The calls recorded since the last look, one a line.
  std::string calls() { return fakeFormatCalls(dir_.file("calls")); }
  static bool loaded() {
    // RTLD_NOLOAD gives a handle only if the library is already in memory, so asking does not load
    // it.
    void* handle = ::dlopen(kFake.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // The query itself took a reference; without this the library would stay loaded after its last
    // formatter.
    if (handle) ::dlclose(handle);
    return handle != nullptr;
  }
  // Must stay above log_, whose initializer asks it for a path; members are built in the order
  // they are declared.
  kttest::TempDir dir_;
  kttest::ScopedEnv exeDir_{"KTEXEDIR", KT_FAKE_FORMAT_DIR};
  kttest::ScopedEnv log_{"KTFORMAT_FAKE_LOG", dir_.file("calls").c_str()};
};

TEST_F(FormatLibrary, AbsentLibraryGivesNoFormatter) {
  kttest::ScopedEnv elsewhere("KTEXEDIR", dir_.path().c_str());
  EXPECT_EQ(fmtLibLoad(1), nullptr);
  EXPECT_FALSE(loaded());
}

TEST_F(FormatLibrary, OnlyFlagOneOfAnEnabledBindingLoads) {
  EXPECT_EQ(fmtLibLoad(0), nullptr);
  // The call returns the previous setting, so this expects true and the one below false. That
  // second call also switches the binding back on for later tests.
  EXPECT_TRUE(fmtLibEnable(false));
  EXPECT_EQ(fmtLibLoad(1), nullptr);
  EXPECT_FALSE(fmtLibEnable(true));
  EXPECT_EQ(calls(), "");
  EXPECT_FALSE(loaded());
}

TEST_F(FormatLibrary, NewFormattersGetTheirOptionsAndTheLastReferenceUnloads) {
  // The mode is set before the library is loaded and handed over at load time, ahead of the first
  // creation. The second formatter's log therefore has no mode line.
  fmtLibSetPackedMode(2);
  void* first = fmtLibLoad(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(calls(), "mode 2\ncreate\n22 32 0\n29 1 0\n");
  void* second = fmtLibLoad(1);
  EXPECT_EQ(calls(), "create\n22 32 0\n29 1 0\n");  // loaded once
  fmtLibDelete(first);
  EXPECT_EQ(calls(), "delete\n");
  EXPECT_TRUE(loaded());
  fmtLibDelete(second);
  EXPECT_EQ(calls(), "delete\n");
  EXPECT_FALSE(loaded());
  // Back to 0, which the failed-creation test expects to see in its log.
  fmtLibSetPackedMode(0);
}

intptr_t notOurs(void*, intptr_t, intptr_t) { return 0; }

TEST_F(FormatLibrary, OnlyItsOwnFormattersAreDeleted) {
  void* ours = fmtLibLoad(1);
  calls();
  KtFormatSlot slots[kFmtSlotCount];
  // Each slot answers 0, also the ownership query kFmtOwned, to which the test library answers 1.
  // The object lives on the stack, so deleting it would be an error.
  for (KtFormatSlot& s : slots) s = notOurs;
  KtFormatObject foreign{slots};
  fmtLibDelete(&foreign);
  fmtLibDelete(nullptr);
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(loaded());
  fmtLibDelete(ours);
  EXPECT_FALSE(loaded());
}

// The library is loaded and creation is tried, but no options follow the null result, and the
// reference taken for the formatter is given back.
TEST_F(FormatLibrary, FailedCreationDropsItsReference) {
  kttest::ScopedEnv fail("KTFORMAT_FAKE_FAIL", "1");
  EXPECT_EQ(fmtLibLoad(1), nullptr);
  EXPECT_EQ(calls(), "mode 0\ncreate\n");
  EXPECT_FALSE(loaded());
}

PanelField numberField() {
  PanelField field{};
  field.kind = kFieldInput;
  field.valueType = 4;
  field.width = 12;
  field.length = 8;
  return field;
}

TEST_F(FormatLibrary, FieldFormatterOptionsByLibraryVersion) {
  // Type 4, width 12 and length 8: the width replaces the star, giving FMT_NUMBER12.2.
  const PanelField field = numberField();
  const char* picture = "Type:C, Name:FMT_NUMBER*.2, Align:c3, NoEdit";
  // Newer library versions get more calls: from 2 on the value type goes out through slot 32, and
  // at 6 the alignment is read back and slots 39 and 40 are called as well.
  const struct {
    const char* version;
    const char* calls;
  } cases[] = {
      {"1", "0 FMT_NUMBER12.2\n31 2 0\ndelete\n"},
      {"2", "0 FMT_NUMBER12.2\n32 4 -1\n31 2 0\ndelete\n"},
      {"6", "0 FMT_NUMBER12.2\n32 4 -1\n31 2 0\n31 255 0\n39 2 3\n40 0 0\ndelete\n"},
  };
  for (const auto& c : cases) {
    kttest::ScopedEnv version("KTFORMAT_FAKE_VERSION", c.version);
    void* formatter = fieldFormatter(picture, &field);
    ASSERT_NE(formatter, nullptr);
    fmtLibDelete(formatter);
    const std::string log = calls();
    // Skips the lines common to new formatters; 7 is the length of "29 1 0" with its newline.
    EXPECT_EQ(log.substr(log.find("29 1 0\n") + 7), c.calls) << c.version;
  }
  EXPECT_EQ(fieldFormatter("Type:KTL, Name:FMT_NUMBER", &field), nullptr);
  EXPECT_EQ(fieldFormatter("Name:FMT_DATE", &field), nullptr);  // does not fit a double
  // The refused pictures are turned down before the library is touched, so nothing is logged.
  EXPECT_EQ(calls(), "");
}

TEST_F(FormatLibrary, PreparedPanelFormatsItsFieldsAndReleasesThem) {
  kttest::ScopedEnv version("KTFORMAT_FAKE_VERSION", "2");
  ASSERT_TRUE(fmtTemplateSet(5, "Name:FMT_DEFAULT*"));
  ASSERT_TRUE(typeTemplateSet(9, "Name:FMT_DATE"));
  Panel* panel = panelNew(0, 5, 0, 0, 0, 79, 24, 0, kNoField, 0);
  panelAllocExt(panel);
  // The second field differs from the first only in its kind and gets no formatter. "x/w5" picks
  // up template 5, and the type 9 field without a picture gets its type's template. The computed
  // type 25 field gets the state flag instead, despite its own picture.
  const struct {
    uint8_t kind, type;
    const char* picture;
  } fields[] = {{1, 4, "Name:FMT_NUMBER*.2"},
                {4, 4, "Name:FMT_NUMBER*.2"},
                {1, 7, "x/w5"},
                {1, 9, nullptr},
                {1, 25 | 0x80, "Name:MY_FORMAT"}};
  for (const auto& f : fields) {
    PanelField* field = panelAddItem(panel, f.kind, 0, f.type, 8, 0, 0, 12, 1, 0);
    field->picture = f.picture;
  }
  fieldPrepareFormatters(panel);
  const char* expected[] = {"Name:FMT_NUMBER*.2", nullptr, "Name:FMT_DEFAULT*", "Name:FMT_DATE",
                            nullptr};
  for (int i = 0; i < 5; ++i) {
    const FieldAtt* att = panel->fields[i].att;
    ASSERT_NE(att, nullptr);
    EXPECT_EQ(att->formatter != nullptr, expected[i] != nullptr) << i;
    EXPECT_STREQ(att->picture, expected[i]) << i;
  }
  EXPECT_EQ(panel->fields[4].state & kStateType25, kStateType25);
  EXPECT_EQ(panel->fields[0].state & kStateType25, 0u);
  const std::string log = calls();
  // Here the star became 8, the length of this string field, not its width of 12.
  EXPECT_NE(log.find("0 FMT_DEFAULT8\n"), std::string::npos) << log;
  EXPECT_NE(log.find("0 FMT_DATE\n32 9 -1\n32 -1 1\n"), std::string::npos) << log;
  fieldReleaseFormatters(panel);
  EXPECT_FALSE(loaded());
  panelFree(panel);
  // The templates outlive the panel, so they are cleared for the tests that follow.
  fmtTemplateSet(5, nullptr);
  typeTemplateSet(9, nullptr);
}

TEST_F(FormatLibrary, OpeningAPanelFormatsItsFieldsAndClosingReleasesThem) {
  conInstallBackend(std::make_unique<HeadlessConsole>(ConSize{80, 25}, ConSize{80, 25}));
  conOpen(-1);
  Panel* panel = panelNew(0, 2, 0, 10, 5, 40, 10, 0, kNoField, 0);
  double amount = 12.5;
  char packed[32] = {};
  panelAddField(panel, kFieldInput, 0, 4, &amount, 8, 2, 1, 12, 1, 0, 0, 0, 0, 0)->picture =
      "Name:FMT_NUMBER*.2";
  panelAddField(panel, kFieldInput, 0, 25, packed, 8, 2, 2, 12, 1, 0, 0, 0, 0, 0);
  ASSERT_EQ(panelOpen(panel, 1), 0);
  ASSERT_NE(panel->fields[0].att, nullptr);
  EXPECT_NE(panel->fields[0].att->formatter, nullptr);
  EXPECT_STREQ(panel->fields[0].att->picture, "Name:FMT_NUMBER*.2");
  EXPECT_EQ(panel->fields[1].state & kStateType25, kStateType25);
  EXPECT_TRUE(loaded());
  // Closing alone has to release the formatters; the check comes before panelFree so that freeing
  // the panel cannot hide a formatter left behind.
  panelClose(panel);
  EXPECT_FALSE(loaded());  // the last formatter gone, the library with it
  panelFree(panel);
  conClose();
}

}  // namespace
