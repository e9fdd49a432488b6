// The console host's "dialogs" module through ktlrun --host (programs
// started without a shell, message boxes on the headless console, web
// forms refused) and the month word of a date.
#include "ktl/host/hostdialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kttest.h"
#include "money/inwords.h"

namespace {

// Each test writes one script, runs it in its own ktlrun process and judges it by exit status,
// output or a dump of the screen. The console settings are left to the test, which sets them
// before calling ktlrun.
class HostDialogs : public testing::Test {
 protected:
  int ktlrun(const std::string& script, std::string* out) {
    // The literals here are UTF-8, while the script file is written in CP866, so the Russian texts
    // are converted first. A character without a place in CP866 can't be used in these scripts.
    kttest::writeFile(w.file("d.mac"), kttest::iconvFromUtf8("CP866", script));
    return kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", w.file("d.mac")}, out,
                              w.path());
  }
  kttest::TempDir w;
};

// By default StartProg returns 0 without waiting; with FALSE as its third argument it waits and
// returns the program's exit status. A program that can't be started gives -1, and so does an
// empty or non-text name.
TEST_F(HostDialogs, StartProgWaitsOnlyWhenAsked) {
  kttest::ScopedEnv console("KTCON", nullptr);
  kttest::writeFile(w.file("mark"), "");
  // The last row shows that no shell is involved: a shell would split "mark;false" at the
  // semicolon and end with the 1 of false, but ls gets it as one file name, doesn't find it and
  // ends with 2. The row before it shows that quotes do group: "exit 7" reaches sh as one
  // argument. A leading "$" doesn't change the result.
  struct Row {
    std::string call;
    const char* printed;
  } rows[] = {
      {"StartProg(\"/bin/true\")", "0"},
      {"StartProg(\"/bin/false\")", "0"},  // not waited for: 0 at once
      {"StartProg(\"/bin/false\", \"\", FALSE)", "1"},
      {"StartProg(\"/bin/true\", \"\", FALSE)", "0"},
      {"StartProg(\"$/bin/false\", \"\", FALSE)", "1"},
      {"StartProg(\"/no/such/program\", \"\", FALSE)", "-1"},
      {"StartProg(\"\")", "-1"},
      {"StartProg(5)", "-1"},
      // The arguments are split as a command line, never run by a shell.
      {"StartProg(\"/bin/sh\", \"-c \\\"exit 7\\\"\", FALSE)", "7"},
      {"StartProg(\"/bin/ls\", \"mark;false\", FALSE)", "2"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(ktlrun("PrintLn(" + r.call + ");\n", &out), 0) << r.call << out;
    EXPECT_NE(out.find(std::string(r.printed) + "\r\n"), std::string::npos) << r.call << out;
  }
  std::string out;
  // Both ways in one script: the unwaited start doesn't disturb the status of the waited one after
  // it.
  EXPECT_EQ(ktlrun("PrintLn(StartProg(\"/bin/true\"), \" \", StartProg(\"/bin/false\", \"\", "
                   "FALSE));\n",
                   &out),
            0);
  EXPECT_NE(out.find("0 1\r\n"), std::string::npos) << out;
}

TEST_F(HostDialogs, MsgBoxExAnswersTheChosenButton) {
  // The answer is the button's IND_ number: 0 OK, 1 yes, 2 no, 3 cancel. With IND_NO preselected
  // Enter gives 2, and Left moves to yes for 1. Without a preselection the first button is active,
  // so two Rights reach cancel, 3. A box that isn't shown answers 4, the value of IND_ERROR. The
  // five MB_ flags add up to 31, as five separate bits do (1+2+4+8+16).
  struct Row {
    std::string call;
    const char* keys;
    const char* printed;
  } rows[] = {
      {"MsgBoxEx(\"Вопрос\", MB_YES + MB_NO, IND_NO, \"Т\")", "Enter", "2"},
      {"MsgBoxEx(\"Вопрос\", MB_YES + MB_NO, IND_NO, \"Т\")", "Left Enter", "1"},
      {"MsgBoxEx(\"Вопрос\", MB_YES + MB_NO + MB_CANCEL)", "Right Right Enter", "3"},
      {"MsgBoxEx(\"Текст\")", "Enter", "0"},
      {"MsgBoxEx(\"Беда\", MB_OK + MB_ERROR)", "Enter", "0"},
      {"MsgBoxEx(5)", "Enter", "0"},
      // Nothing is shown for a text of another type.
      {"MsgBoxEx(TRUE)", "", "4"},
      {"MsgBoxEx()", "", "4"},
      {"MB_OK + MB_YES + MB_NO + MB_CANCEL + MB_ERROR", "", "31"},
      {"String(IND_OK, IND_YES, IND_NO, IND_CANCEL, IND_ERROR)", "", "01234"},
  };
  for (const Row& r : rows) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    // After the run the host shows its files: Esc closes them.
    kttest::ScopedEnv keys("KTCON_KEYS", (std::string(r.keys) + " Esc Esc Esc").c_str());
    std::string out;
    EXPECT_EQ(ktlrun("PrintLn(" + r.call + ");\n", &out), 0) << r.call << out;
    // The whole output is compared, so stray text or a second line fails the row.
    EXPECT_EQ(out, std::string(r.printed) + "\r\n") << r.call << " " << r.keys;
  }
}

TEST_F(HostDialogs, MsgBoxExShowsTextTitleAndButtons) {
  const std::string dump = w.file("dump.txt");
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  kttest::ScopedEnv keys("KTCON_KEYS", "");
  kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
  std::string out;
  // With no keys the box is never answered: the run ends with 97 and the dump keeps the box as it
  // was drawn.
  EXPECT_EQ(ktlrun("MsgBoxEx(\"Продолжить?\", MB_YES + MB_NO, IND_YES, \"Вопрос\");\n", &out), 97)
      << out;
  const std::string screen = kttest::readFile(dump);
  for (const char* shown : {"Продолжить?", "Вопрос", "Да", "Нет"})
    EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
}

// The choosers assign the chosen name and answer TRUE, or assign an empty
// text and answer FALSE; the option preselects the sort, a start folder
// is where the folder chooser lists.
TEST_F(HostDialogs, SelectFileAndSelectFolderAssignTheChoice) {
  // The two files differ in both name and size, so a different sort shows in which file the same
  // keys reach.
  kttest::writeFile(w.file("a.txt"), "a");
  kttest::writeFile(w.file("b.txt"), "bbbbbbbb");
  ASSERT_EQ(::mkdir(w.file("sub").c_str(), 0755), 0);
  kttest::writeFile(w.file("sub/inner.txt"), "i");
  // The first and third rows press the same keys, yet sort option 3 puts b.txt where a.txt stood.
  // A typed name is answered with its full path, for a file as for a folder.
  struct Row {
    std::string call;
    const char* keys;
    std::string printed;  // "@" stands for the folder
  } rows[] = {
      {"SelectFile(n, \"*.txt\")", "Tab Down Down Enter", "True @/a.txt"},
      {"SelectFile(n)", "\"b.txt\" Enter", "True @/b.txt"},
      {"SelectFile(n, \"*.txt\", \"Т\", 3)", "Tab Down Down Enter", "True @/b.txt"},
      {"SelectFile(n, \"*.txt\")", "Esc", "False []"},
      {"SelectFolder(n)", "\"sub\" Enter", "True @/sub"},
      {"SelectFolder(n, \"@/sub\")", "Esc", "False []"},
  };
  for (const Row& r : rows) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", (std::string(r.keys) + " Esc Esc Esc").c_str());
    std::string call = r.call, want = r.printed;
    // The path is known only at run time, so "@" is replaced both in the call and in the expected
    // text.
    for (std::string* t : {&call, &want})
      for (std::size_t at; (at = t->find('@')) != std::string::npos;) t->replace(at, 1, w.path());
    std::string out;
    // n starts as "x", so an empty name after Esc proves that the chooser assigned it and didn't
    // just leave it alone.
    EXPECT_EQ(ktlrun("VAR n = \"x\";\nVAR ok = " + call + ";\nPrintLn(ok, \" \", n);\n", &out), 0)
        << call << out;
    // "[]" only makes the empty name visible in the table. "False []" becomes "False " with its
    // blank, which PrintLn writes before the empty n.
    if (want.find("[]") != std::string::npos) want.replace(want.find("[]"), 2, "");
    EXPECT_EQ(out, want + "\r\n") << call << " " << r.keys;
  }
}

// The default titles, and the one given.
TEST_F(HostDialogs, TheChoosersShowTheirTitles) {
  const std::string dump = w.file("dump.txt");
  struct Row {
    const char* call;
    const char* title;
  } rows[] = {{"SelectFile(n)", "Выбор файла"},
              {"SelectFolder(n)", "Выбор папки"},
              {"SelectFile(n, \"*.*\", \"Отчёт\")", "Отчёт"}};
  for (const Row& r : rows) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv keys("KTCON_KEYS", "");
    kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
    std::string out;
    // No key answers the chooser, so each run ends with 97 and its title still on the screen for
    // the dump.
    EXPECT_EQ(ktlrun(std::string("VAR n;\n") + r.call + ";\n", &out), 97) << out;
    EXPECT_NE(kttest::readFile(dump).find(r.title), std::string::npos) << r.call;
  }
}

// The console host's pictures module is there for every instance.
TEST_F(HostDialogs, ThePicturesModuleJoinsTheInstance) {
  kttest::ScopedEnv console("KTCON", nullptr);
  std::string out;
  // A new TImage without a picture has size 0, and ImageViewer refuses a value that is no image
  // with False instead of an error.
  EXPECT_EQ(ktlrun("IMPORT ktmedia;\nVAR p = TImage();\nPrintLn(p.Size, \" \", ImageViewer(5));\n",
                   &out),
            0)
      << out;
  EXPECT_NE(out.find("0 False\r\n"), std::string::npos) << out;
}

TEST_F(HostDialogs, WebFormIsNotForTheConsole) {
  kttest::ScopedEnv console("KTCON", nullptr);
  std::string out;
  // WebForm raises a script error, so the status is 2 and the PrintLn after it is never reached.
  EXPECT_EQ(ktlrun("WebForm(\"f\", \"a\", \"b\", \"c\", \"d\");\nPrintLn(\"after\");\n", &out), 2);
  EXPECT_NE(out.find("WEB формы поддерживаются только в EasyWin режиме"), std::string::npos) << out;
  EXPECT_EQ(out.find("after"), std::string::npos) << out;
}

// The words come back in CP866, so the expected ones are converted before comparing.
TEST(HostDateMonthName, MonthWordsOfTheDescription) {
  kttest::TempDir tmp;
  kttest::writeFile(tmp.file("locale.ini"), "");
  // Has to come before the first dateMonthName, with inWordsDone as its counterpart at the end.
  // The description file is empty, and the month words are still expected.
  inWordsInit(tmp.file("locale.ini").c_str());
  // Months outside 1 to 12, here 0 and 13, give "***" instead of a word, and so does a null date
  // below.
  struct Row {
    DateRec date;
    const char* word;
  } rows[] = {{{1, 1, 2024}, "января"},
              {{31, 12, 1999}, "декабря"},
              {{0, 0, 0}, "***"},
              {{1, 13, 2024}, "***"}};
  char out[64];
  for (const Row& r : rows)
    EXPECT_EQ(std::string(dateMonthName(&r.date, out, sizeof out)),
              kttest::iconvFromUtf8("CP866", r.word))
        << int(r.date.month);
  EXPECT_EQ(std::string(dateMonthName(nullptr, out, sizeof out)), "***");
  inWordsDone();
}

}  // namespace
