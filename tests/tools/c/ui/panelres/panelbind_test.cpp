// Binding a panel to its procedure, texts and value buffers.
#include "ui/panelres/panelbind.h"

#include <gtest/gtest.h>

#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"

namespace {

// Tests what a rebinding changes in a panel and what it leaves. Every test starts from a panel
// whose three fields point into own_, rebinds it through panelBind or panelBindV, and then
// compares pointers by address with own_ and bound_. The two procedures serve as distinct
// addresses to compare; their return values are not checked.
int procOne(Panel*, int key) { return key; }
int procTwo(Panel*, int key) { return -key; }

class PanelBind : public testing::Test {
 protected:
  void SetUp() override {
    panel_ =
        panelNewProc(0, 3, 0, 0, 0, 40, 10, procOne, 0, 1, kNoField, "old status", "old title");
    for (int i = 0; i < 3; ++i)
      panelAddField(panel_, kFieldInput, 0, 7, own_[i], 8, 1, i, 8, 1, 0, 0, 0, 0, 0);
  }
  void TearDown() override { panelFree(panel_); }
  // The fields' value pointers, by which buffer they point at.
  void expectValues(void* a, void* b, void* c) {
    EXPECT_EQ(panel_->fields[0].value, a);
    EXPECT_EQ(panel_->fields[1].value, b);
    EXPECT_EQ(panel_->fields[2].value, c);
  }
  Panel* panel_ = nullptr;
  char own_[3][8] = {};
  char bound_[3][8] = {};
};

TEST_F(PanelBind, NullEntriesAndTextsKeepWhatThePanelHad) {
  void* values[] = {bound_[0], nullptr, bound_[2]};
  // The null status text keeps the old one, and the null second entry leaves field 1 on own_[1].
  panelBind(panel_, procTwo, 42, nullptr, "new title", values);
  EXPECT_EQ(panel_->proc, procTwo);
  EXPECT_EQ(panel_->userData, 42);
  EXPECT_STREQ(panel_->statusText, "old status");
  EXPECT_STREQ(panel_->title, "new title");
  expectValues(bound_[0], own_[1], bound_[2]);
}

TEST_F(PanelBind, WithoutValuesOnlyTheProcedureAndTextsChange) {
  panelBind(panel_, nullptr, 0, "new status", nullptr, nullptr);
  // A null procedure is stored as null, unlike a null text, which keeps the old title.
  EXPECT_EQ(panel_->proc, nullptr);
  EXPECT_STREQ(panel_->statusText, "new status");
  EXPECT_STREQ(panel_->title, "old title");
  expectValues(own_[0], own_[1], own_[2]);
}

TEST_F(PanelBind, TheVariadicFormTakesOneValueAField) {
  // An ellipsis has no parameter type to convert to, so the buffers are cast to void* here.
  panelBindV(panel_, procTwo, 7, "s", "t", nullptr, static_cast<void*>(bound_[1]),
             static_cast<void*>(bound_[2]));
  EXPECT_EQ(panel_->userData, 7);
  expectValues(own_[0], bound_[1], bound_[2]);
}

}  // namespace
