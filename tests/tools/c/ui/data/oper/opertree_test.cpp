// The operator menu tree built by condemo from record files it made from
// tab-separated fixtures, printed one item a line.
#include <gtest/gtest.h>

#include <string>

#include "operdemo.h"

namespace {

class OperTree : public testing::Test, public OperDemo {
 protected:
  // The files made from the lines, then the tree of operator 5, letter A.
  OperRun tree(const std::string& lines) {
    kttest::writeFile(dir.file("menu.txt"), lines);
    const OperRun made = run({"mkmenu", dir.path(), dir.file("menu.txt")});
    EXPECT_EQ(made.status, 0) << made.out;
    return run({"dump-menu", dir.path(), "5", "A"});
  }
};

std::string entry(int menu, int number, int code, const std::string& name,
                  const std::string& rest = "") {
  return "E\t5\tA\t" + std::to_string(menu) + "\t" + std::to_string(number) + "\t" +
         std::to_string(code) + "\t" + name + rest + "\n";
}

TEST_F(OperTree, NamesArePaddedAndSeparatorsDrawn) {
  const OperRun r = tree(entry(0, 1, 0, "~Ф~айл") + entry(0, 2, 0, "Правка") +
                         entry(1, 10, 101, "~О~ткрыть") + entry(1, 11, 0, "-----") +
                         entry(1, 12, 0, "  --") + entry(1, 13, 0, "-─-") +
                         entry(1, 14, 0, "--x") + entry(1, 15, 0, "Вы~х~од"));
  EXPECT_EQ(r.out,
            "[~Ф~айл ] 0 0\n"
            "  [~О~ткрыть   ] 101 0 letter 0 arg ''\n"
            "  [─────     ] 0 0\n"
            "  [  ──      ] 0 0\n"
            "  [───       ] 0 0\n"
            "  [--x       ] 0 0\n"
            "  [Вы~х~од     ] 0 0\n"
            "[Правка ] 0 0\n"
            "status 0\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(OperTree, ArgumentsHelpIdsAndSecondCommandsAreLookedUp) {
  const std::string lookup = "\t\t0\t1";  // no hint, no help id, the lookup flag
  const OperRun r = tree(
      entry(0, 1, 0, "Menu") +
      // The menu parameter (kind 77) replaces the entry's own argument...
      entry(1, 10, 101, "Param", "\t\t0\t0\t0\town") + "P\t5\tA\t10\t77\tfrom parm\n" +
      // ...but not for entry number 0 (none) or without a parameter record.
      entry(1, 0, 102, "Zero", "\t\t0\t0\t0\town0") + entry(1, 11, 103, "NoParm", "\t\t0\t0\t0\town1") +
      "P\t5\tA\t11\t1\tnot a menu parameter\n" +
      // Help ids: the item's byte 7, else 245 for kind 1, else 443; own kept.
      entry(1, 20, 201, "H7", lookup) + "I\tA\t201\t1\t70\t245\t443\n" +
      entry(1, 21, 202, "H245", lookup) + "I\tA\t202\t1\t0\t2450\t4430\n" +
      entry(1, 22, 203, "H443", lookup) + "I\tA\t203\t2\t0\t2451\t4431\n" +
      entry(1, 23, 204, "Own", "\t\t9\t1") + "I\tA\t204\t1\t71\t0\t0\n" +
      entry(1, 24, 205, "Missing", lookup) +
      entry(1, 25, 206, "SysB", "\t\t0\t1\t66") + "I\tB\t206\t1\t72\t0\t0\n" +
      // Built-in codes and their second commands.
      entry(1, 30, 9989, "a") + entry(1, 31, 9990, "b") + entry(1, 32, 9994, "c") +
      entry(1, 33, 9997, "d") + entry(1, 34, 9999, "e") + entry(1, 35, 9998, "f") +
      entry(1, 36, 9991, "g"));
  EXPECT_EQ(r.out,
            "[Menu ] 0 0\n"
            "  [Zero      ] 102 0 letter 0 arg 'own0'\n"
            "  [Param     ] 101 0 letter 0 arg 'from parm'\n"
            "  [NoParm    ] 103 0 letter 0 arg 'own1'\n"
            "  [H7        ] 201 0 help 70 letter 0 arg ''\n"
            "  [H245      ] 202 0 help 2450 letter 0 arg ''\n"
            "  [H443      ] 203 0 help 4431 letter 0 arg ''\n"
            "  [Own       ] 204 0 help 9 letter 0 arg ''\n"
            "  [Missing   ] 205 0 letter 0 arg ''\n"
            "  [SysB      ] 206 0 help 72 letter 66 arg ''\n"
            "  [a         ] 9989 3031 letter 0 arg ''\n"
            "  [b         ] 9990 3019 letter 0 arg ''\n"
            "  [c         ] 9994 3033 letter 0 arg ''\n"
            "  [d         ] 9997 3032 letter 0 arg ''\n"
            "  [e         ] 9999 3013 letter 0 arg ''\n"
            "  [f         ] 9998 0 letter 0 arg ''\n"
            "  [g         ] 9991 0 letter 0 arg ''\n"
            "status 0\n");
}

TEST_F(OperTree, AMenuKeepsItsFirstHundredEntries) {
  std::string lines;
  for (int i = 1; i <= 120; ++i) lines += entry(0, i, 1000 + i, "e" + std::to_string(i));
  const OperRun r = tree(lines);
  std::string expected;
  for (int i = 1; i <= 100; ++i)
    expected += "[e" + std::to_string(i) + " ] " + std::to_string(1000 + i) + " 0 letter 0 arg ''\n";
  EXPECT_EQ(r.out, expected + "status 0\n");
}

// Entries naming menu 0 or a negative menu open nothing, and an empty
// sub-menu gives no sub-items; the build still ends normally.
TEST_F(OperTree, BadSubMenusOpenNothing) {
  const OperRun r = tree(entry(0, 1, 0, "One") + entry(1, 0, 0, "ToTop") +
                         entry(1, -3, 0, "Negative") + entry(1, 2, 0, "Two") +
                         entry(2, 4, 0, "Empty"));
  EXPECT_EQ(r.out,
            "[One ] 0 0\n"
            "  [Negative   ] 0 0\n"
            "  [ToTop      ] 0 0\n"
            "  [Two        ] 0 0\n"
            "    [Empty   ] 0 0\n"
            "status 0\n");
  EXPECT_EQ(r.status, 0);
  // Another operator has no entries: no items, status 0.
  EXPECT_EQ(run({"dump-menu", dir.path(), "6", "A"}).out, "status 0\n");
}

TEST_F(OperTree, MissingFilesGiveNoItems) {
  // The record manager's message, closed by Esc.
  const OperRun r = run({"dump-menu", dir.path(), "5", "A"}, "");
  EXPECT_EQ(r.status, 97);
  EXPECT_NE(dump().find("Формирование меню операциониста"), std::string::npos) << dump();
  const OperRun answered = run({"dump-menu", dir.path(), "5", "A"}, "Esc");
  EXPECT_EQ(answered.status, 1);
  EXPECT_EQ(answered.out, "status 12\n");
}

}  // namespace

namespace {

// The pick lists of the tools' library over the files: the items of one
// letter, the entries of one operator and letter, by headless keys.
TEST_F(OperTree, PickListsKeepToTheirRange) {
  tree(entry(0, 1, 0, "Файл") + entry(0, 2, 101, "Открыть") +
       "E\t6\tA\t0\t3\t0\tOther\nE\t5\tB\t0\t4\t0\tLetterB\n" +
       "I\tA\t1001\t1\t0\t0\t0\nI\tA\t1002\t1\t0\t0\t0\nI\tB\t1003\t1\t0\t0\t0\n");
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    std::string out;
  } cases[] = {
      {{"pick-item", dir.path(), "A"}, "Enter", "1001 \n"},
      {{"pick-item", dir.path(), "A"}, "Down Enter", "1002 \n"},
      {{"pick-item", dir.path(), "A"}, "Down Down Down Enter", "1002 \n"},
      {{"pick-item", dir.path(), "B"}, "Enter", "1003 \n"},
      {{"pick-item", dir.path(), "A"}, "Esc", "status 1\n"},
      {{"menu-dict", dir.path(), "5", "A"}, "Enter", "entry 1 Файл\nanswer -13\n"},
      {{"menu-dict", dir.path(), "5", "A"}, "Down Down Enter", "entry 2 Открыть\nanswer -13\n"},
      {{"menu-dict", dir.path(), "6", "A"}, "Enter", "entry 3 Other\nanswer -13\n"},
      {{"menu-dict", dir.path(), "5", "B"}, "Enter", "entry 4 LetterB\nanswer -13\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.keys);
    EXPECT_EQ(run(c.args, c.keys).out, c.out);
  }
  EXPECT_EQ(run({"menu-dict", dir.path(), "5", "A"}, "").status, 97);
  EXPECT_NE(dump().find("Меню операциониста"), std::string::npos) << dump();
  EXPECT_EQ(dump().find("Other"), std::string::npos) << dump();
}

// A macro is looked up along the absolute folders of the macro path only,
// ".mac" added to a name without an extension.
TEST_F(OperTree, MacrosAreFoundAlongTheAbsoluteFolders) {
  const std::string a = dir.file("a"), b = dir.file("b");
  ASSERT_EQ(kttest::runProgram({"/bin/mkdir", a, b}), 0);
  kttest::writeFile(b + "/m.mac", "");
  kttest::writeFile(a + "/n.txt", "");
  kttest::writeFile(dir.file("here.mac"), "");
  const std::string path = "rel;" + a + ";" + b;
  struct Case {
    std::string name, out;
  } cases[] = {
      {"m", "0 " + b + "/m.mac\n"},
      {"m.mac", "0 " + b + "/m.mac\n"},
      {"n.txt", "0 " + a + "/n.txt\n"},
      {"n", "1 \n"},
      {"here", "1 \n"},  // the current folder is never searched
      {"missing", "1 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"macro-path", path, c.name}).out, c.out);
  }
}

}  // namespace
