// Operator items loaded with their overrides and run in their kinds, the
// parameter channel and the menu copies, over real record files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "operdemo.h"
#include "ui/data/oper/operitem.h"
#include "ui/data/oper/opermenu.h"
#include "ui/menu/operparm.h"

namespace {

// Writes item, override and menu entry records into a temporary folder through condemo, then has
// condemo load, run, borrow and delete them and compares what it prints. Each step of a fixture
// test is a process of its own, so the folder is the state the steps share, and records must be
// added before the command that reads them. A run given a key script leaves a screen dump, and
// ends with 97 when its keys run out while something still waits for one. The tests without the
// fixture call the item, channel and class text functions directly in the test process.
class OperItems : public testing::Test, public OperDemo {
 protected:
  void add(std::vector<std::string> args) {
    // The folder goes in second place, right after the command word, so args must hold at least
    // that word. run() later puts the condemo path in front of both.
    args.insert(args.begin() + 1, dir.path());
    const OperRun r = run(args);
    // A failed ASSERT leaves only this helper: the test is marked failed but goes on with its next
    // step.
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::string load(const std::string& number, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"load-item", dir.path(), number};
    args.insert(args.end(), more.begin(), more.end());
    // The exit status is dropped, as a failed load shows in the printed text, such as "status -1"
    // for item 0.
    return run(args).out;
  }
};

TEST_F(OperItems, ItemsLoadFromTheirFileWithTheOperatorsOverride) {
  add({"mkitem", "999", "--param", "user999", "--name", "Пользовательский"});
  add({"mkitem", "1000", "--param", "syst1000"});
  add({"mkitem", "999", "--letter", "B", "--param", "letterB"});
  add({"mkitem", "5", "--kind", "2", "--file", "/bin/prog", "--param", "-x"});
  // Page 0 and no report name take the defaults: the load prints page 32000 and output report.0.
  // Item 7 gives both, so it keeps page 66 and turns mon.rp into mon.0.
  add({"mkitem", "6", "--type", "2", "--file", "rep.mac", "--page", "0"});
  add({"mkitem", "7", "--type", "2", "--report", "mon.rp", "--file", "s.mac", "--page", "66"});
  // Overrides: operator 3's for 999 (marker 0) and 1000 (marker 88); one
  // with the wrong marker and one of another operator change nothing.
  add({"mkparm", "3", "999", "--param", "over999"});
  // Item 1000 takes an override with marker 88 only, while 999 and 5 take theirs with the default
  // marker.
  add({"mkparm", "3", "1000", "--marker", "88", "--param", "over1000"});
  add({"mkparm", "4", "1000", "--marker", "0", "--param", "wrongmarker"});
  add({"mkparm", "3", "5", "--file", "/bin/other", "--param", "-y"});
  struct Case {
    std::string number;
    std::vector<std::string> more;
    std::string printed;
  } cases[] = {
      {"999", {}, "name Пользовательский\noutput \nfile \nparam user999\nkind 0 type 0 page 0 built 0\n"},
      {"999", {"--oper", "3"}, "name Пользовательский\noutput \nfile \nparam over999\nkind 0 type 0 page 0 built 0\n"},
      {"999", {"--letter", "B"}, "name item\noutput \nfile \nparam letterB\nkind 0 type 0 page 0 built 0\n"},
      {"1000", {}, "name item\noutput \nfile \nparam syst1000\nkind 0 type 0 page 0 built 0\n"},
      {"1000", {"--oper", "3"}, "name item\noutput \nfile \nparam over1000\nkind 0 type 0 page 0 built 0\n"},
      {"1000", {"--oper", "4"}, "name item\noutput \nfile \nparam syst1000\nkind 0 type 0 page 0 built 0\n"},
      {"5", {}, "name item\noutput \nfile /bin/prog\nparam -x\nkind 2 type 0 page 0 built 0\n"},
      {"5", {"--oper", "3"}, "name item\noutput \nfile /bin/other\nparam -y\nkind 2 type 0 page 0 built 0\n"},
      {"6", {}, "name item\noutput report.0\nfile rep.mac\nparam \nkind 0 type 2 page 32000 built 1\n"},
      {"7", {}, "name item\noutput mon.0\nfile s.mac\nparam \nkind 0 type 2 page 66 built 1\n"},
      {"999", {"--menu-param", "m1"}, "name Пользовательский\noutput \nfile \nparam user999 m1\nkind 0 type 0 page 0 built 0\n"},
      {"999", {"--menu-param", "user999"}, "name Пользовательский\noutput \nfile \nparam user999\nkind 0 type 0 page 0 built 0\n"},
      {"0", {}, "status -1\n"},
  };
  for (const Case& c : cases) {
    // The trace reads two words of more, so a case gives either none or at least an option with
    // its value.
    SCOPED_TRACE(c.number + (c.more.empty() ? "" : " " + c.more[0] + " " + c.more[1]));
    EXPECT_EQ(load(c.number, c.more), c.printed);
  }
}

TEST_F(OperItems, AMissingItemSaysSo) {
  add({"mkitem", "1", "--param", "p"});
  // Esc closes the message, and only then does the program get to print its status.
  EXPECT_EQ(run({"load-item", dir.path(), "2"}, "Esc").out, "status 4\n");
  // The empty script is not the same as no script: it still asks for a dump, and the run stops
  // with 97 at the message, leaving the message on the dumped screen.
  EXPECT_EQ(run({"load-item", dir.path(), "2"}, "").status, 97);
  EXPECT_NE(dump().find("Нет пункта"), std::string::npos) << dump();
}

// A module's parameter text reaches the program as its arguments: nothing
// in it is a command.  Only a module without a program hands its text to
// the shell, as its administrator wrote it.
TEST_F(OperItems, ModulesRunWithoutAShell) {
  const char* params[] = {"a; touch pwned", "$(touch pwned)", "`touch pwned`", "a | touch pwned",
                          "a && touch pwned", "> pwned"};
  // The six texts take items 10 to 15, clear of the fixed numbers from 30 on.
  int number = 10;
  for (const char* param : params) {
    SCOPED_TRACE(param);
    const std::string n = std::to_string(number++);
    add({"mkitem", n, "--kind", "2", "--file", "/bin/echo", "--param", param});
    const OperRun r = run({"run-item", dir.path(), n});
    EXPECT_EQ(r.status, 0);
    // echo joins its arguments with single spaces, so a text with single spaces and no quotes
    // comes back unchanged even though it was split into words.
    EXPECT_EQ(r.out, std::string(param) + "\n");
    struct stat st;
    // run() works inside the temporary folder, so a shell that obeyed the text would have created
    // the file right here.
    EXPECT_NE(stat(dir.file("pwned").c_str(), &st), 0);
  }
  // Quotes group words and are then removed: echo gets two arguments, "two words" and "x".
  add({"mkitem", "30", "--kind", "2", "--file", "/bin/echo", "--param", "\"two words\" x"});
  EXPECT_EQ(run({"run-item", dir.path(), "30"}).out, "two words x\n");
  add({"mkitem", "31", "--kind", "2", "--param", "echo from-the-shell"});
  EXPECT_EQ(run({"run-item", dir.path(), "31"}).out, "from-the-shell\n");
  add({"mkitem", "32", "--kind", "2", "--file", "/no/such/program"});
  EXPECT_EQ(run({"run-item", dir.path(), "32"}, "").status, 97);
  EXPECT_NE(dump().find("Ошибка при запуске выполняемого модуля"), std::string::npos);
  // With neither a program nor a text there is nothing to hand over, so the run stops at message
  // 73 of the tools file.
  add({"mkitem", "33", "--kind", "2"});
  EXPECT_EQ(run({"run-item", dir.path(), "33"}, "").status, 97);
  EXPECT_NE(dump().find("Нечего запускать"), std::string::npos);
  // A procedure item runs the application's procedure.
  add({"mkitem", "34", "--param", "for-the-procedure"});
  EXPECT_EQ(run({"run-item", dir.path(), "34"}).out, "procedure 34 for-the-procedure\n");
}

// Operator 6 starts with an entry 2 of its own, so borrowing from operator 5 should add just
// entries 1 and 3. Entry 4 is barred from copying, and the second entry 1 belongs to letter B
// while the borrowing names A.
TEST_F(OperItems, BorrowingCopiesOnlyWhatTheTargetLacks) {
  for (int e = 1; e <= 3; ++e)
    add({"mkentry", "5", std::to_string(e), "--item", std::to_string(100 + e), "--name",
         "e" + std::to_string(e)});
  add({"mkentry", "5", "4", "--nocopy", "--name", "hidden"});
  add({"mkentry", "5", "1", "--letter", "B", "--name", "other letter"});
  // One override hangs on entry number 1 with marker 77, the other on item number 103 with marker
  // 0. Both must come along with their entries.
  add({"mkparm", "5", "1", "--marker", "77", "--param", "entry1"});
  add({"mkparm", "5", "103", "--param", "item103"});
  add({"mkentry", "6", "2", "--item", "102", "--name", "mine"});
  EXPECT_EQ(run({"borrow", dir.path(), "6", "A", "5"}).out,
            "hook 2 operator 6 entry 1\nhook 2 operator 6 entry 3\nstatus 0\n");
  // Entry 2 still reads "mine" and not "e2": an entry already there is not overwritten. The
  // borrowed ones follow it.
  EXPECT_EQ(run({"menu", dir.path(), "6"}).out,
            "entry 2 item 102 marker 0 mine\nentry 1 item 101 marker 0 e1\n"
            "entry 3 item 103 marker 0 e3\noverride 1 marker 77 entry1\n"
            "override 103 marker 0 item103\n");
  EXPECT_EQ(run({"menu", dir.path(), "6", "--letter", "B"}).out, "");
  // Again: everything is there.
  EXPECT_EQ(run({"borrow", dir.path(), "6", "A", "5"}).out, "status 0\n");
  // Operator 9 has no entries, which is no error: status 0 and no hook line.
  EXPECT_EQ(run({"borrow", dir.path(), "7", "A", "9"}).out, "status 0\n");
  // The hook lines come in the order in which the menu listed the entries: 2, 1, 3.
  EXPECT_EQ(run({"delmenu", dir.path(), "6", "A"}).out,
            "hook 4 operator 6 entry 2\nhook 4 operator 6 entry 1\nhook 4 operator 6 entry 3\n"
            "status 0\n");
  EXPECT_EQ(run({"menu", dir.path(), "6"}).out, "");
  // Deleting the borrower's menu must leave the lender's records in place.
  EXPECT_NE(run({"menu", dir.path(), "5"}).out, "");
}

// The choosers take a name in the file chooser, typed or picked from its
// rows: a prepared report opens in the viewer from the text folder, a debug
// macro (".mac" added when the name has no extension) in the editor; Esc
// leaves with 0.
TEST_F(OperItems, ChoosersOpenTheNamedFile) {
  ASSERT_EQ(mkdir(dir.file("txt").c_str(), 0755), 0);
  kttest::writeFile(dir.file("txt/r.txt"), "report body line\n");
  kttest::writeFile(dir.file("dbg.mac"), "macro body\n");
  // Status 97 here means that the viewer or editor was still open when the keys ran out, so the
  // proof is the file's text on the dumped screen. Only the Esc cases end by themselves and print
  // an answer.
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    int status;
    std::string out, shown;
  } cases[] = {
      {{"choose-report", dir.path(), "txt"}, "\"r.txt\" Enter", 97, "", "report body line"},
      {{"choose-report", dir.path(), "txt"}, "\"none.txt\" Enter", 97, "",
       "txt/none.txt"},
      {{"choose-report", dir.path(), "txt"}, "Esc", 0, "0\n", ""},
      {{"choose-report", dir.path(), "txt"}, "Tab Down Enter", 97, "", "report body line"},
      {{"choose-macro", dir.path()}, "\"dbg\" Enter", 97, "", "macro body"},
      {{"choose-macro", dir.path()}, "Esc", 0, "0\n", ""},
      {{"choose-macro", dir.path()}, "Tab Down Down Enter", 97, "", "macro body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.keys);
    const OperRun r = run(c.args, c.keys);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {  // else the console's own word
      EXPECT_EQ(r.out, c.out);
    }
    if (!c.shown.empty()) {
      EXPECT_NE(dump().find(c.shown), std::string::npos) << dump();
    }
  }
}

// The parameter holds at most 80 characters, and the joining space counts: 78 + 1 + 1 = 80 is
// taken, 79 + 1 + 1 = 81 is not. A text that does not fit is left out whole, never cut, and one
// the parameter already ends with is not added again.
TEST(OperItemParam, AppendsOnlyWhatFits) {
  const std::string long80(80, 'x'), long81(81, 'x');
  struct Case {
    std::string before, added, after;
  } cases[] = {
      {"", "abc", "abc"},
      {"abc", "abc", "abc"},
      {"x abc", "abc", "x abc"},
      {"abc", "def", "abc def"},
      {"", long80, long80},
      {std::string(78, 'y'), "z", std::string(78, 'y') + " z"},
      {std::string(79, 'y'), "z", std::string(79, 'y')},  // would reach 81: refused
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + "+" + c.added);
    OperItem item{};
    // The extra byte copies the terminating zero.
    std::memcpy(item.param, c.before.c_str(), c.before.size() + 1);
    operItemAddParam(&item, c.added.c_str());
    EXPECT_EQ(item.param, c.after);
  }
  // The limit holds for an empty parameter too, where no space is added: 81 characters alone are
  // refused.
  OperItem item{};
  operItemAddParam(&item, long81.c_str());
  EXPECT_STREQ(item.param, "");
}

TEST(OperParmChannel, TakesTextsUnder512AndAnswersTheCommands) {
  const std::string fits(511, 'a'), tooLong(512, 'a');
  EXPECT_EQ(operSetParm(4, fits.c_str()), 0);
  EXPECT_EQ(operParmNumber(), 4);
  EXPECT_EQ(operParmText(), fits);
  // A refused text must leave the number alone as well, so the channel still answers 4 and not 5.
  EXPECT_EQ(operSetParm(5, tooLong.c_str()), -1);
  EXPECT_EQ(operParmNumber(), 4);
  struct Case {
    int command;
    const char* text;
    int answer;
  } cases[] = {{1, tooLong.c_str(), -1}, {4, "", 0}, {5, "", 0}, {6, "", 0},
               {7, "x", 0},              {0, "", -1}, {9, "", -1}};
  for (const Case& c : cases) EXPECT_EQ(operMenuCommand(c.command, c.text, 1), c.answer) << c.command;
  EXPECT_EQ(operParmText(), fits) << "a refused or a context-less command leaves the channel";
  // The channel outlives the test within the process, so it is emptied for whatever runs next.
  operSetParm(0, "");
}

}  // namespace

namespace {

// The room counts the terminating zero: 4 bytes leave three CP866 letters of the name. The
// returned pointer stands on that zero, so a caller can go on writing from there.
TEST(OperItemClass, NamesTheClassWithinTheRoom) {
  char out[32];
  struct Case {
    int32_t itemClass;
    std::size_t room;
    std::string text;
  } cases[] = {
      {-1, sizeof out, kttest::iconvFromUtf8("CP866", "Сист.+макроязык")},
      {0, sizeof out, kttest::iconvFromUtf8("CP866", "Системный")},
      {0, 4, kttest::iconvFromUtf8("CP866", "Сис")},
      {7, sizeof out, " 7"},  // no algorithm names here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itemClass);
    char* end = operItemClassText(out, c.room, c.itemClass);
    EXPECT_EQ(std::string(out), c.text);
    EXPECT_EQ(end, out + c.text.size());
  }
}

}  // namespace
