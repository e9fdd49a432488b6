// The F1 hook and the dispatch of help requests: which topic a panel asks
// for, the order of the data files and the registry, the file types and
// their errors, on a headless console.
#include "ui/help/helpshow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpconsole.h"
#include "helpdata.h"
#include "kttest.h"
#include "ui/help/helplibs.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/toolsdirs.h"

namespace {

// "1:Ошибка загрузки страницы помощи|<reason>|страница #<topic>"
std::string loadError(const std::string& reason, int topic) {
  return "1:Ошибка загрузки страницы помощи|" + reason + "|страница #" + std::to_string(topic);
}

using HelpShow = HelpRequests;

TEST_F(HelpShow, F1AsksForTheFieldThenThePanelThenTheCurrentIdentifier) {
  struct Case {
    bool panel;
    uint32_t fieldId, panelId;
    int32_t currentId;
    int key;
    int answer, beeps;
    std::vector<std::string> shown;
  };
  const std::string missing = "Невозможно открыть библиотеку ресурсов";
  const Case cases[] = {
      {true, 7, 8, 9, 315, 0, 0, {loadError(missing, 7)}},
      {true, 0, 8, 9, 315, 0, 0, {loadError(missing, 8)}},
      {true, 0, 0, 9, 315, 0, 0, {loadError(missing, 9)}},
      {false, 0, 0, 9, 315, 0, 0, {loadError(missing, 9)}},
      {true, 0, 0, 0, 315, 0, 0, {loadError(missing, 0)}},
      {true, static_cast<uint32_t>(-2), 8, 9, 315, 315, 2, {}},  // negative: beeps, key back
      {false, 0, 0, -1, 315, 315, 2, {}},
      {true, 7, 8, 9, 13, 13, 0, {}},  // any other key passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fieldId) + " " + std::to_string(c.panelId) + " " +
                 std::to_string(c.currentId) + " key " + std::to_string(c.key));
    // A Windows help file goes to the viewer without an error (there is
    // no WinHelp), whose library does not open: the error names the topic
    // asked for.
    ASSERT_TRUE(helpAddLibrary(0, 0, dir.file("manual.hlp").c_str()));
    Panel* panel = panelNew(0, 1, 0, 0, 0, 20, 5, c.panelId, kNoField, 0);
    panelAddItem(panel, kFieldInput, 0, 0, 5, 0, 0, 5, 1, 0);
    panel->fields[0].helpId = c.fieldId;
    panel->currentField = &panel->fields[0];
    helpCtxSet(nullptr, c.currentId);
    open();
    EXPECT_EQ(helpKeyProc(c.panel ? panel : nullptr, c.key), c.answer);
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(boxes(), c.shown);
    close();
    panelFree(panel);
    helpRemoveLibraries();
  }
}

TEST_F(HelpShow, FilesByType) {
  struct Case {
    const char* file;  // null: none
    int32_t topic;
    int answer;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {nullptr, 5, 1, {loadError("", 5)}},
      {"", 5, 0, {}},  // straight to the viewer, which finds no library
      // no help program for these: straight to the viewer
      {"guide.hlp", 5, 0, {}},
      {"GUIDE.HLP", 0, 0, {}},
      {"guide.chm", 5, 0, {}},
      {"guide.chm", -1, 0, {}},
      {"guide.txt", 5, 0, {loadError("", 5)}},  // another type: the same empty reason
      {"guide", 5, 0, {loadError("", 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(null)");
    open();
    EXPECT_EQ(helpShowFile(c.file, c.topic, "\\file:\\other.chm,ctx"), c.answer);
    EXPECT_EQ(boxes(), c.shown);
    close();
  }
}

TEST_F(HelpShow, TopicsThroughTheRegistry) {
  const std::string missing = "Невозможно открыть библиотеку ресурсов";
  ASSERT_TRUE(helpAddLibrary(100, 200, dir.file("range.txt").c_str()));
  open();
  EXPECT_EQ(helpShowTopic(-1, nullptr), 1);  // never shown
  EXPECT_EQ(helpShowTopic(150, nullptr), 0);
  EXPECT_EQ(helpShowTopic(250, nullptr), 1);  // nothing for it, nor for topic 0
  EXPECT_EQ(boxes(), (std::vector<std::string>{loadError("", 150), loadError(missing, 150)}));
  close();

  ASSERT_TRUE(helpAddLibrary(0, 0, dir.file("all.txt").c_str()));
  open();
  EXPECT_EQ(helpShowTopic(250, nullptr), 0);  // the entry for topic 0 serves it
  EXPECT_EQ(boxes(), (std::vector<std::string>{loadError("", 250), loadError(missing, 250)}));
}

TEST_F(HelpShow, TheResolvedFileGoesBeforeTheRegistry) {
  ASSERT_TRUE(helpAddLibrary(0, 0, dir.file("all.txt").c_str()));
  helpCtxSet(":manual.hlp", 12);
  open();
  EXPECT_EQ(helpShow(77, nullptr), 0);
  ASSERT_FALSE(boxes().empty());
  // the page of the resolved file, in the viewer
  EXPECT_EQ(boxes()[0], loadError("Невозможно открыть библиотеку ресурсов", 12));
  close();
  helpCtxSet(nullptr, 0);
  open();
  EXPECT_EQ(helpShow(77, nullptr), 0);
  ASSERT_FALSE(boxes().empty());
  EXPECT_EQ(boxes()[0], loadError("", 77));
}

TEST_F(HelpShow, AnEntryNamingNoHelpFileShowsTheTopicInTheViewer) {
  const HelpSource sources[] = {{2, 1, 2, "Guide"}};
  const HelpEntry entries[] = {{21, 107, 0, 4, 2, 2, 0, "", 0}};
  ASSERT_EQ(helpDataWriteSources(dir.path(), sources, 1), 0);
  ASSERT_EQ(helpDataWriteEntries(dir.path(), entries, 1), 0);
  ASSERT_TRUE(helpAddLibrary(0, 0, dir.file("all.txt").c_str()));
  helpCtxSet("Guide", 4);
  open();
  EXPECT_EQ(helpShow(77, nullptr), 0);
  // No error for the empty file name; the viewer's library does not open.
  EXPECT_EQ(boxes(),
            std::vector<std::string>{loadError("Невозможно открыть библиотеку ресурсов", 77)});
}

TEST_F(HelpShow, ErrorTexts) {
  open();
  helpError(kResNotFound, 3);
  helpError(-1, 4);
  helpError(0, 5);
  EXPECT_EQ(boxes(), (std::vector<std::string>{loadError("Элемент каталога отсутствует", 3),
                                               loadError("", 4), loadError("", 5)}));
}

}  // namespace
