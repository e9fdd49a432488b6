// The frame's switches, the panel-source registry and the application's
// exit procedure.
#include "ui/app/appopen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "money/cp866lit.h"
#include "ui/app/panelsrc.h"

namespace {

TEST(AppSwitches, OnlyTwoCharacterSlashWordsCount) {
  struct Case {
    std::vector<std::string> words;
    bool version, sound, mono, bright;
  };
  // A word needs the slash and exactly one letter, so "/Mx", "-m", "M" and "/" change nothing.
  // "/N" turns on both monochrome and no-bright, and "/?" is reported through the return value.
  // The cases share one process, so each reading must also drop the switches of the previous one:
  // "/Mx" expects monochrome off right after "/M".
  const Case cases[] = {
      {{}, false, false, false, false},    {{"/m"}, false, false, true, false},
      {{"/M"}, false, false, true, false}, {{"/Mx", "-m", "M", "/"}, false, false, false, false},
      {{"/N"}, false, false, true, true},  {{"/b", "/?"}, true, true, false, false},
      {{"/B"}, false, true, false, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"program"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // Pointers are taken only once words is complete, since growing it could move the strings.
    for (std::string& w : words) argv.push_back(w.data());
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(appReadSwitches(static_cast<int>(argv.size()), argv.data()), c.version);
    EXPECT_EQ(appSoundOff(), c.sound);
    EXPECT_EQ(appMonochrome(), c.mono);
    EXPECT_EQ(appNoBright(), c.bright);
    EXPECT_EQ(appModeWord(), -1);  // keeps the console's size, monochrome or not
  }
}

TEST(PanelSources, NamesCompareLowerCasedAndCopiesAreCut) {
  // Before PanelInit the registry refuses entries and finds nothing.
  EXPECT_FALSE(panelSrcSet("Main", "x"));
  EXPECT_EQ(panelSrcFind("Main", nullptr), -1);
  ASSERT_EQ(PanelInit(), 0);
  const std::string cyrillic = cp866Lit("ПАНЕЛЬ").data(), lower = cp866Lit("панель").data();
  EXPECT_TRUE(panelSrcSet(cyrillic.c_str(), "first"));
  EXPECT_TRUE(panelSrcSet("Main", "second"));
  char out[300];
  // The result is the length of the stored text, 5 for "first". Lower-casing has to cover the
  // CP866 Cyrillic letters too.
  EXPECT_EQ(panelSrcFind(lower.c_str(), out), 5);
  EXPECT_STREQ(out, "first");
  EXPECT_EQ(panelSrcFind("MAIN", out), 6);
  EXPECT_STREQ(out, "second");
  const std::string longText(300, 'z');
  EXPECT_TRUE(panelSrcSet("main", longText.c_str()));
  // The full length 300 is returned although the copy stops at kPanelSrcCopyMax, so a caller can
  // tell that the text was cut.
  EXPECT_EQ(panelSrcFind("Main", out), 300);
  EXPECT_EQ(std::string(out), std::string(kPanelSrcCopyMax, 'z'));
  // A null text removes the entry, and the name is then not found.
  EXPECT_TRUE(panelSrcSet("main", nullptr));
  EXPECT_EQ(panelSrcFind("Main", out), -1);
  EXPECT_FALSE(panelSrcSet("", "x"));
  EXPECT_EQ(panelSrcFind("", out), -1);
  EXPECT_EQ(panelSrcFind(nullptr, out), -1);
  PanelDone();
  EXPECT_EQ(panelSrcFind(lower.c_str(), out), -1);
}

}  // namespace
