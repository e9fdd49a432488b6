// browseInit over a created browser: what it installs, what a null keeps,
// and a column shown through a text of its own taking the new value behind
// the text.
#include <gtest/gtest.h>

#include "browsefixture.h"

namespace {

using BrowseInit = BrowseTest;

int userProc(Panel*, int) { return 0; }
int onNew(BrowsePanel*) { return 0; }

TEST_F(BrowseInit, InstallsWhatIsGivenAndANullKeepsTheOld) {
  browse(2);
  Panel& p = browser_->panel;
  const char* status = p.statusText;
  ASSERT_GE(p.fieldCount, 3);
  void* keyValue = p.fields[1].value;
  ASSERT_NE(browser_->browse.shown[2].text, nullptr);  // AMOUNT, a number shown as text
  void* amountText = p.fields[2].value;

  char key[6] = "zzzzz";
  double amount = 12.5;
  void* values[] = {key, nullptr, &amount, key, key, key, key, key};
  BrowseSetup setup{};
  setup.userProc = userProc;
  setup.userData = 77;
  setup.title = "T";
  setup.records.onNewRecord = onNew;
  browseInit(browser_, setup, values, 8);

  EXPECT_EQ(p.proc, &browseProc);
  EXPECT_EQ(browser_->browse.userProc, &userProc);
  EXPECT_EQ(p.userData, 77);
  EXPECT_STREQ(p.title, "T");
  EXPECT_EQ(p.statusText, status);
  EXPECT_EQ(browser_->browse.file, file_);
  EXPECT_EQ(browser_->browse.records.onNewRecord, &onNew);
  EXPECT_EQ(p.fields[0].value, key);
  EXPECT_EQ(p.fields[1].value, keyValue);
  EXPECT_EQ(p.fields[2].value, amountText);
  EXPECT_EQ(browser_->browse.shown[2].value, &amount);
}

}  // namespace
