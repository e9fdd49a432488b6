// The tools utilities: folders and the names built in them, field texts,
// the resource kind and type parsers, help contexts and their resolution,
// the panel scopes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/fssysname.h"
#include "kttest.h"
#include "ui/help/helpfiles.h"
#include "ui/panel/panelext.h"
#include "ui/panel/panelnew.h"
#include "ui/tools/helpctx.h"
#include "ui/tools/panelscope.h"
#include "ui/tools/reskinds.h"
#include "ui/tools/strfield.h"
#include "ui/tools/toolsdirs.h"

namespace {

// Checks the helpers behind the tools' dialogs: file names built in configured folders,
// blank-padded fields, the tables of resource kinds and types, the help context and the panel
// slots. The name builders join a stored folder with the caller's name, and work and user names
// end in the process id. The help tests set a context and let helpResolve answer from it or ask
// the look-up hook. Folders, context, hook and slots are global, so a test that replaces the hook
// or a panel puts it back.
std::string pid() { return std::to_string(getpid()); }

TEST(ToolsNames, NamesBuiltInTheFolders) {
  typedef int (*Builder)(char*, std::size_t, const char*);
  struct Case {
    const char* what;
    ToolsFolder folder;
    const char* dir;
    Builder build;
    const char* name;
    std::string expected;
  };
  // The .dbt ending is added only if the last part of the name has no dot, so "d.d/x" gets it and
  // "a.dat" does not, and a rooted name ignores the folder. Work names lose their own folder and
  // extension: "sub/rep.txt" becomes "/w/rep." and the process id. Resource and help names keep
  // just their last part, so "/x/lib.lbr" lands in "/r".
  const Case cases[] = {
      {"dbt without a dot", ToolsFolder::tool, "/t/tools", toolsDbtName, "accts",
       "/t/tools/accts.dbt"},
      {"dbt with its extension", ToolsFolder::tool, "/t/tools", toolsDbtName, "a.dat",
       "/t/tools/a.dat"},
      {"dbt, folder with a slash", ToolsFolder::tool, "/t/", toolsDbtName, "x", "/t/x.dbt"},
      {"dbt, no folder", ToolsFolder::tool, "", toolsDbtName, "x", "x.dbt"},
      {"dbt, dot only in a folder", ToolsFolder::tool, "/t", toolsDbtName, "d.d/x", "/t/d.d/x.dbt"},
      {"dbt, a rooted name", ToolsFolder::tool, "/t", toolsDbtName, "/abs/x", "/abs/x.dbt"},
      {"work", ToolsFolder::work, "/w", toolsWorkFileName, "sub/rep.txt", "/w/rep." + pid()},
      {"user", ToolsFolder::text, "/u", toolsUserFileName, "notes", "/u/notes." + pid()},
      {"resource", ToolsFolder::res, "/r", toolsResFileName, "/x/lib.lbr", "/r/lib.lbr"},
      {"help, rooted folder", ToolsFolder::help, "/h", toolsHelpFileName, "/x/a.hlp", "/h/a.hlp"},
      {"help, relative path", ToolsFolder::help, "a/b", toolsHelpFileName, "a.hlp", "a/b/a.hlp"},
      {"help, no HELPDIR", ToolsFolder::help, "", toolsHelpFileName, "/x/a.hlp", "a.hlp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(toolsSetFolder(c.folder, c.dir), 0);
    toolsDirSetTool();  // TOOLDIR becomes the current tools folder
    char out[kToolsPathMax];
    ASSERT_EQ(c.build(out, sizeof out, c.name), 0);
    EXPECT_EQ(out, c.expected);
  }
  // This setter makes a relative folder absolute from the current directory, whereas
  // toolsSetFolder kept "a/b" as given above.
  toolsSetHelpDir("help");  // below the current directory
  char cwd[4096], out[kToolsPathMax];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(toolsHelpFileName(out, sizeof out, "a.hlp"), 0);
  EXPECT_EQ(out, std::string(cwd) + "/help/a.hlp");
}

TEST(ToolsNames, ANameThatDoesNotFitIsRefusedNotCut) {
  toolsSetFolder(ToolsFolder::tool, "/tools");
  toolsDirSetTool();
  char out[16] = "untouched";
  EXPECT_EQ(toolsDbtName(out, sizeof out, "abcdefg"), -1);  // "/tools/abcdefg.dbt" is 18
  // A refused name leaves an empty string, so a caller that overlooks the -1 does not go on with
  // half a path.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(toolsDbtName(out, sizeof out, "abc"), 0);  // 14 with the terminator 15
  EXPECT_STREQ(out, "/tools/abc.dbt");
  // A folder that is too long is refused, and a null one is accepted without effect. The check two
  // lines down covers both, as "/tools" must still be there.
  EXPECT_EQ(toolsSetFolder(ToolsFolder::tool, std::string(260, 'a').c_str()), -1);
  EXPECT_EQ(toolsSetFolder(ToolsFolder::tool, nullptr), 0);
  EXPECT_STREQ(toolsFolder(ToolsFolder::tool), "/tools");
  // Backslashes are stored as slashes, and the drive letter stays.
  EXPECT_EQ(toolsSetFolder(ToolsFolder::tool, "c:\\kt\\tools"), 0);
  EXPECT_STREQ(toolsFolder(ToolsFolder::tool), "c:/kt/tools");
}

TEST(ToolsNames, TheCurrentFolderIsSavedAndRestored) {
  toolsSetFolder(ToolsFolder::current, "/cur");
  toolsSetFolder(ToolsFolder::work, "/w");
  toolsSetFolder(ToolsFolder::database, "/db");
  // Saves "/cur" before the work folder takes its place, which is what toolsDirRestore brings
  // back. The default set at the end is the database folder.
  toolsDirSetWork();
  EXPECT_STREQ(toolsFolder(ToolsFolder::current), "/w");
  toolsDirRestore();
  EXPECT_STREQ(toolsFolder(ToolsFolder::current), "/cur");
  toolsDirSetDefault();
  EXPECT_STREQ(toolsFolder(ToolsFolder::current), "/db");
}

TEST(FieldTexts, PadTrimAndCopy) {
  char field[8];
  // The 6 is the field's width and the 10 limits what is taken from the source, which also ends at
  // its terminator. The result is compared by length, so the check does not count on a terminator
  // in the field.
  strPadCopy(field, "abc", 6, 10);
  EXPECT_EQ(std::string(field, 6), "abc   ");
  strPadCopy(field, "abcdefgh", 6, 8);
  EXPECT_EQ(std::string(field, 6), "abcdef");
  strPadCopy(field, "abcdefgh", 6, 2);
  EXPECT_EQ(std::string(field, 6), "ab    ");

  char out[8];
  // Only blanks at the end are trimmed; the leading one belongs to the text.
  EXPECT_STREQ(strTrimCopy(out, sizeof out, " ab  "), " ab");
  EXPECT_EQ(strTrimCopy(out, 3, " ab  "), nullptr);  // " ab" needs 4
  EXPECT_STREQ(out, "");
  char text[] = "x y   ";
  EXPECT_STREQ(strTrimInPlace(text), "x y");
  char blanks[] = "   ";
  EXPECT_STREQ(strTrimInPlace(blanks), "");

  // The field size includes the terminator, so size 4 holds "abc" and size 1 nothing. The count
  // cuts before the trim: 5 characters of "ab   cd" are "ab" and three blanks, which leaves "ab".
  struct Case {
    const char* source;
    std::size_t field, count;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", 8, 3, "abc"}, {"abcdef", 4, 6, "abc"}, {"ab   cd", 8, 5, "ab"},
      {"ab", 8, 6, "ab"},      {"abc", 4, 4, "abc"},    {"abc", 1, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    char dest[8];
    EXPECT_STREQ(strCopyTrim(dest, c.source, c.field, c.count), c.expected);
  }
}

std::string utf8(const char* oem) { return fsCpToUtf8(oem, cpKtOem); }

// Number and code are both input and output: a parser reads them, then writes back the entry it
// found.
struct ParseCase {
  int32_t number;
  const char* code;
  int result;
  int32_t numberAfter;
  const char* codeAfter;
  const char* name;  // UTF-8
};

template <std::size_t N>
void expectParses(int (*parse)(int32_t*, const char**, const char**), const ParseCase (&cases)[N]) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " " << c.code);
    // The parser overwrites both through the pointers, so it gets copies and the table stays as
    // written.
    int32_t number = c.number;
    const char* code = c.code;
    const char* name = nullptr;
    EXPECT_EQ(parse(&number, &code, &name), c.result);
    EXPECT_EQ(number, c.numberAfter);
    EXPECT_STREQ(code, c.codeAfter);
    EXPECT_EQ(utf8(name), c.name);
  }
}

TEST(ResKinds, KindsByNumberOrFirstLetter) {
  const ParseCase cases[] = {
      {0, "m", 0, 2, "MSG", "Сообщения"},
      {0, "MSG", 0, 2, "MSG", "Сообщения"},
      {0, "itemsyst", 0, 3, "ITEMSYST", "Системные модули"},
      {0, "Lbr", 0, 1, "LBR", "Ресурсы"},
      {0, "", 0, 0, "", "Все"},
      {1, "zzz", 0, 1, "LBR", "Ресурсы"},
      {0, "x", 1, 0, "???", "???"},
      {4, "", 1, 4, "???", "???"},
      {-1, "", 1, -1, "???", "???"},
  };
  expectParses(resKindParse, cases);
  int32_t kind = 0;
  const char* none = nullptr;
  const char* name = nullptr;
  EXPECT_EQ(resKindParse(&kind, &none, &name), 0);  // no code at all: kind 0
}

TEST(ResKinds, TypesByNumberOrFirstLetter) {
  // Unlike the kinds, the types have no entry 0, so 0 with an empty code fails. The number wins
  // here too: 12 with "m" is LSCROL, although "m" alone gives 15.
  const ParseCase cases[] = {
      {0, "m", 0, 15, "M", "MENU"},    {0, "p", 0, 8, "P", "PANEL"},
      {0, "Scr", 0, 9, "S", "SCROL"},  {0, "b", 0, 11, "B", "BSCROL"},
      {0, "l", 0, 12, "L", "LSCROL"},  {8, "", 0, 8, "P", "PANEL"},
      {12, "m", 0, 12, "L", "LSCROL"}, {7, "", 1, 7, "?", "???"},
      {0, "q", 1, 0, "?", "???"},      {0, "", 1, 0, "?", "???"},
  };
  expectParses(resTypeParse, cases);
  // A type has a number and a place in the list: place 3 is type 11, and type 9 is at place 2.
  // Place 5 is past the end and 10 is no type, so both give -1. resTypeLookup goes from number to
  // place with true and back with false.
  EXPECT_EQ(resTypeByIndex(3), 11);
  EXPECT_EQ(resTypeByIndex(5), -1);
  EXPECT_EQ(resTypeIndex(9), 2);
  EXPECT_EQ(resTypeIndex(10), -1);
  EXPECT_EQ(resTypeLookup(15, true), 0);
  EXPECT_EQ(resTypeLookup(4, false), 12);
}

TEST(ResKinds, HelpKindsAndThePickListTexts) {
  const char* text = nullptr;
  // Help kinds count from 0 here, while pickHelpKind reports the same first text as index 1.
  EXPECT_EQ(helpKindName(0, &text), 0);
  EXPECT_EQ(utf8(text), "Источник");
  EXPECT_EQ(helpKindName(1, &text), 0);
  EXPECT_EQ(utf8(text), "Справка");
  EXPECT_EQ(helpKindName(2, &text), 1);
  // The texts are CP866 bytes, as iconv writes them.
  EXPECT_EQ(std::string(toolsPickTexts()[10]), kttest::iconvFromUtf8("CP866", "Системные модули"));
  EXPECT_STREQ(toolsPickTexts()[20], "LSCROL");
}

int32_t lookups = 0;
HelpQuery lastQuery{};
// Counts its calls and keeps the query, so a test can tell whether helpResolve asked and for what.
// The fixed name takes 10 bytes, which the caller's buffer must hold.
int answersFromTheRegistry(const HelpQuery& query, char* file, std::size_t, int32_t* page) {
  ++lookups;
  lastQuery = query;
  std::strcpy(file, "found.hlp");
  *page = 44;
  return 0;
}

TEST(HelpContext, ResolvingTheContext) {
  char file[32];
  int32_t page = -1;
  // The leading colon marks a file named directly. It is dropped from the result, and the number
  // is used as the page.
  helpCtxSet(":manual.hlp", 12);
  EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), 0);
  EXPECT_STREQ(file, "manual.hlp");
  EXPECT_EQ(page, 12);
  EXPECT_EQ(helpResolve(nullptr, file, 10, &page), -1);  // "manual.hlp" needs 11
  EXPECT_STREQ(file, "");

  helpCtxSet(nullptr, 0);
  EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), kHelpNothing);  // no modal panel
  EXPECT_EQ(helpLookupHook, helpFilesLookup);  // names go to the help data files

  const HelpLookupFn before = helpLookupHook;
  helpLookupHook = answersFromTheRegistry;
  helpCtxSet(":direct.hlp", 3);
  EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), 0);
  EXPECT_EQ(lookups, 0);  // a file named directly needs no look-up
  helpCtxSet("SOURCE", 5);
  EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), 0);
  EXPECT_EQ(lookups, 1);
  EXPECT_STREQ(lastQuery.sourceName, "SOURCE");
  EXPECT_EQ(lastQuery.first, 2);
  EXPECT_EQ(lastQuery.sourceKind, 2);
  // For a name without a colon the context's number travels as the field. The page comes from the
  // look-up, so it is 44 and not 5.
  EXPECT_EQ(lastQuery.field, 5);
  EXPECT_STREQ(file, "found.hlp");
  EXPECT_EQ(page, 44);
  helpLookupHook = before;
  helpCtxSet(nullptr, 0);
}

std::vector<int32_t> fieldsAsked;
// Refuses every real field, which makes helpResolve ask again with -1 for the panel itself. That
// answer hands the query's resource name and kind back as file and page, where the test can
// compare them.
int notFoundForFields(const HelpQuery& query, char* file, std::size_t, int32_t* page) {
  fieldsAsked.push_back(query.field);
  if (query.field >= 0) return 4;
  std::strcpy(file, query.resourceName);
  *page = query.resourceKind;
  return 0;
}

TEST(HelpContext, TheModalPanelsFieldThenItsOwnEntry) {
  Panel* panel = panelNew(0, 2, 0, 0, 0, 20, 5, 0, kNoField, 0);
  panelAddItem(panel, kFieldInput, 0, 0, 5, 0, 0, 5, 1, 0);
  panelAddItem(panel, kFieldInput, 0, 0, 5, 0, 1, 5, 1, 0);
  char name[] = "PANEL1";
  panel->resourceName = name;
  // The second field is current, so the first query must ask for field 1.
  panel->currentField = &panel->fields[1];
  panel->style = 0x4000000;  // marking: help kind 12
  panelSetModal(panel);
  helpCtxSet(nullptr, 0);
  const HelpLookupFn before = helpLookupHook;
  helpLookupHook = notFoundForFields;
  char file[32];
  int32_t page = 0;
  EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), 0);
  EXPECT_EQ(fieldsAsked, (std::vector<int32_t>{1, -1}));
  EXPECT_STREQ(file, "PANEL1");
  EXPECT_EQ(page, 12);
  // A menu gets no help, although the hook would still answer for this panel.
  panel->style = kStyleMenu;
  EXPECT_EQ(helpResolve(nullptr, file, sizeof file, &page), kHelpNothing);
  helpLookupHook = before;
  // The slot is emptied before the panel is freed, or it would go on pointing at freed memory.
  panelSetModal(nullptr);
  panelFree(panel);
}

TEST(HelpContext, ScopesPutThePreviousContextBack) {
  helpCtxSet("OUTER", 1);
  HelpCtxScope active{}, inactive{};
  helpCtxPush(&active, "INNER", 2, true);
  int32_t id = 0;
  EXPECT_STREQ(helpCtxGet(&id), "INNER");
  EXPECT_EQ(id, 2);
  // The flag governs the way back, not the push: "THIRD" takes effect at once, but popping this
  // scope leaves it in place.
  helpCtxPush(&inactive, "THIRD", 3, false);
  helpCtxPop(&inactive);  // not active: the context stays
  EXPECT_STREQ(helpCtxGet(nullptr), "THIRD");
  // The scope restores what it saved itself, so the context goes straight from "THIRD" to "OUTER"
  // with its number 1.
  helpCtxPop(&active);
  EXPECT_STREQ(helpCtxGet(&id), "OUTER");
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(helpCtxSet(nullptr, 0), "OUTER");
}

TEST(HelpContext, PanelHelpKindsAndTheOperatorMenu) {
  // Several style bits can be set at once and the order of the tests decides. 0x1000000 comes
  // before 0x4000000 and gives 1; 0x4000000 comes before 0x2000000 and 0x8000000, so 0x6000000 and
  // 0xC000000 both give 12. With none of the four bits the kind is 8.
  const std::pair<uint32_t, int32_t> kinds[] = {
      {0, 8},          {0x1000000, 1},  {0x1000000 | 0x4000000, 1},
      {0x2000000, 9},  {0x6000000, 12}, {0x4000000, 12},
      {0x8000000, 11}, {0xC000000, 12}, {0x8000, 8},
  };
  for (const auto& [style, kind] : kinds) EXPECT_EQ(panelHelpKind(style), kind) << style;
  // File and resource name must both match. Case and the file's folder do not count, and a null
  // file name is simply no match.
  EXPECT_TRUE(isOperMenuRes("itemsyst.dbt", "OPERMENU"));
  EXPECT_TRUE(isOperMenuRes("/data/ITEMSYST.DBT", "opermenu"));
  EXPECT_FALSE(isOperMenuRes("itemsyst.dbt", "MAINMENU"));
  EXPECT_FALSE(isOperMenuRes("other.dbt", "OPERMENU"));
  EXPECT_FALSE(isOperMenuRes(nullptr, "OPERMENU"));
}

TEST(PanelScopes, EnterAndLeaveKeepTheSlotsPanel) {
  // The scopes only store these pointers and put them back, so the numbers need not point at a
  // panel; nothing here may read through them.
  auto* a = reinterpret_cast<Panel*>(0x10);
  auto* b = reinterpret_cast<Panel*>(0x20);
  panelSetModal(a);
  PanelScope modal{}, modeless{};
  // The scope object keeps the slot's former panel for the way back; true picks the modal slot,
  // false the modeless one.
  panelScopeEnter(&modal, b, true);
  panelScopeEnter(&modeless, a, false);
  EXPECT_EQ(panelGetModal(), b);
  EXPECT_EQ(panelGetModeless(), a);
  panelScopeLeave(&modeless);
  panelScopeLeave(&modal);
  EXPECT_EQ(panelGetModal(), a);
  EXPECT_EQ(panelGetModeless(), nullptr);
  // Returns the panel that was set and empties the slot, so no later test finds this address
  // there.
  EXPECT_EQ(panelSetModal(nullptr), a);
}

}  // namespace
