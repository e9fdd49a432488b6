// A panel field's text: the edited text of the field being edited, else
// its value's edit text.
#include "ui/field/panelfieldtext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fieldtype.h"
#include "ui/panel/panelbits.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "valuefixture.h"

namespace {

TEST(PanelFieldText, EditedTextOrValue) {
  Panel* panel = panelNew(0, 2, 0, 0, 0, 40, 10, 0, kNoField, 0);
  int32_t amount = 12345;
  char name[8] = "ab";
  panelAddField(panel, kFieldInput, 0, FT_INT32, &amount, 2, 0, 0, 8, 1, 0, 0, 0, 0, 0);
  panelAddField(panel, kFieldInput, 0, FT_STRING, name, sizeof name, 0, 1, 8, 1, 0, 0, 0, 0, 0);
  int length = -1;
  EXPECT_EQ(taken(panelFieldText(panel, 0, &length)), "123.45");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(panelFieldText(panel, 2, &length), nullptr);
  EXPECT_EQ(panelFieldText(panel, -1, &length), nullptr);

  panel->currentField = &panel->fields[1];
  panelAllocFieldAtt(panel, panel->fieldCount);
  EXPECT_EQ(panelFieldText(panel, 1, &length), nullptr);  // being edited, no text yet
  char edited[] = "abcdef";
  panel->fields[1].att->editText = edited;
  EXPECT_EQ(taken(panelFieldText(panel, 1, &length)), "abcdef");
  EXPECT_EQ(length, 6);
  panel->fields[1].kind = kFieldInput | kKindSkip;  // not exactly kind 1: the value
  EXPECT_EQ(taken(panelFieldText(panel, 1, &length)), "ab");
  panel->fields[1].att->editText = nullptr;
  panelFree(panel);
}

}  // namespace
