// The resource information window: which lines a panel gets, padding,
// context texts and the cut of long names.
#include "ui/help/resinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpconsole.h"
#include "helpdata.h"
#include "kttest.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/toolsdirs.h"

namespace {

using ResInfo = HelpRequests;

// Characters of a UTF-8 text: the box pads its CP866 bytes, one a letter.
std::size_t chars(const std::string& text) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte Cyrillic letter
  // counts once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The box's text: the lines padded to the longest, joined by "|".
std::string joined(const std::vector<std::string>& lines) {
  // The longest line sets the width for all of them. In the first case that is the library line
  // with 30 characters; the PANEL line has 27 and so gets three blanks. Counting bytes would pad
  // Cyrillic lines wrongly.
  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, chars(l));
  std::string text = "0:";
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "|" : "") + lines[i] + std::string(longest - chars(lines[i]), ' ');
  return text;
}

TEST_F(ResInfo, TheLinesAPanelGets) {
  // Both names exceed the 50 characters that the window shows before "...". The file name has 59
  // once its leading colon is dropped, so the cut also takes its extension.
  const std::string longName(60, 'n');
  const std::string longFile = ":" + std::string(55, 'f') + ".hlp";
  struct Case {
    const char* resource;
    const char* library;
    uint32_t style, helpId;
    std::string helpContext;  // the current help context's name
    std::string contextText;  // in the panel's extension
    std::vector<std::string> lines;
  };
  // The identifier line needs a help number or a context name: with neither it is left out, but a
  // context name alone gives "0_CONTEXT_intro". A current help context that names a file takes
  // precedence over the panel, so the last case shows 33 and not the panel's 7.
  const Case cases[] = {
      {"DEMOPAN",
       "/x/lib/demo.lbr",
       0,
       12,
       "",
       "",
       {"Имя текущего ресурса: DEMOPAN", "Тип ресурса:          PANEL",
        "Библиотека:           demo.lbr", "Идентификатор помощи: 12"}},
      {nullptr, nullptr, 0x8000000, 0, "", "", {"Тип ресурса:          BSCROL"}},
      {nullptr,
       nullptr,
       0,
       12,
       "",
       "\\file:\\ guide.chm , intro",
       {"Тип ресурса:          PANEL", "Файл справки:         guide.chm",
        "Идентификатор помощи: 12_CONTEXT_intro"}},
      {nullptr,
       nullptr,
       0,
       0,
       "",
       "intro",
       {"Тип ресурса:          PANEL", "Идентификатор помощи: 0_CONTEXT_intro"}},
      {nullptr,
       nullptr,
       0,
       0,
       "",
       longName,
       {"Тип ресурса:          PANEL",
        "Идентификатор помощи: 0_CONTEXT_" + std::string(50, 'n') + "..."}},
      {nullptr,
       nullptr,
       0,
       7,
       longFile,
       "",
       {"Тип ресурса:          PANEL", "Файл справки:         " + std::string(50, 'f') + "...",
        "Идентификатор помощи: 33"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    Panel* panel = panelNew(0, 0, 0, 0, 0, 20, 5, c.helpId, kNoField, 0);
    // The panel fields take writable pointers, so the texts are copied into strings that live
    // until the end of the loop body, past panelFree.
    std::string resource = c.resource ? c.resource : "", library = c.library ? c.library : "";
    if (c.resource) panel->resourceName = resource.data();
    if (c.library) panel->resourceFile = library.data();
    panel->style = c.style;
    if (!c.contextText.empty()) {
      ASSERT_NE(panelAllocExt(panel), nullptr);
      // helpTopic is an array of fixed size inside the extension, hence the bounded copy.
      std::snprintf(panel->ext->helpTopic, sizeof panel->ext->helpTopic, "%s",
                    c.contextText.c_str());
    }
    // The number 33 is set in each case, even without a name. The cases that do not show it prove
    // that a number alone does not replace the panel's own.
    helpCtxSet(c.helpContext.empty() ? nullptr : c.helpContext.c_str(), 33);
    open();
    resInfoShow(panel);
    // Comparing the whole list also checks that exactly one box was shown.
    EXPECT_EQ(boxes(), std::vector<std::string>{joined(c.lines)});
    close();
    panelFree(panel);
  }
}

}  // namespace
