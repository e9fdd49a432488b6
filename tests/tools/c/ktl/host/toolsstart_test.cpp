// The tools application's start-up as a user runs it: ktltools over record
// files it made from tab-separated fixtures, on a headless console fed by
// key scripts, the screen read back from its dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"
#include "tmuxservers.h"

namespace {

const char* const kFolderKeys[] = {"EXECDIR", "TOOLDIR", "TEXTDIR", "WORKDIR", "DATABASEDIR"};

// Operator 5 (letters A and B, password "pw") with a menu bar of two items:
// "Файл" opens Подменю (with its own sub-menu), Выход (9999) and Открыть
// (item 1001); "Правка" is a plain line.  Operator 6 has no menu 0.
const char kMenu[] =
    "O\t5\tAB\tpw\n"
    "O\t6\tA\n"
    "E\t5\tA\t0\t1\t0\t~Ф~айл\n"
    "E\t5\tA\t1\t10\t1001\tОткрыть\n"
    "E\t5\tA\t1\t2\t0\tПодменю\n"
    "E\t5\tA\t2\t3\t1002\tГлубже\n"
    "E\t5\tA\t2\t30\t9998\tПункты\n"
    "E\t5\tA\t1\t4\t9999\tВ~ы~ход\n"
    "E\t5\tA\t1\t11\t1000\tПроцесс\n"
    "E\t5\tA\t0\t5\t0\tПравка\n"
    "E\t6\tA\t1\t20\t1001\tВне меню\n"
    "I\tA\t1000\t0\t0\t0\t0\n"
    "I\tA\t1001\t0\t0\t0\t0\n"
    "I\tA\t9998\t0\t0\t0\t0\n"
    "I\tA\t9999\t0\t0\t0\t0\n";

struct ToolsRun {
  int status;
  std::string out;
};

class ToolsStart : public testing::Test {
 protected:
  ToolsStart() {
    EXPECT_EQ(make(kMenu).status, 0);
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/condemo", "mkusermsg",
                                  dir.file("tools.msg"), "1:0:Нет оператора", "2:0:Неверный пароль",
                                  "3:0:Нет монопольного доступа", "4:0:Нет доступа к подсистеме",
                                  "245:0:Нет пункта"}),
              0);
    kttest::runProgram({"/bin/sh", "-c",
                        "mkdir exec && cp \"$0/tools.lbr\" exec/ && cp exec/tools.lbr "
                        "exec/ktltools.lbr",
                        kttest::binDir()},
                       nullptr, dir.path());
    settings();
  }
  // The settings file "prog.ini": every folder the fixture's, but the
  // key left out.
  void settings(const std::string& left = "", const std::string& empty = "") {
    std::string text = "MACRODIR=" + dir.path() + "\n";
    for (const char* key : kFolderKeys) {
      if (key == left) continue;
      const std::string value = std::string(key) == "EXECDIR" ? dir.file("exec") : dir.path();
      text += std::string(key) + "=" + (key == empty ? "" : value) + "\n";
    }
    kttest::writeFile(dir.file("prog.ini"), text);
  }
  ToolsRun make(const std::string& lines) {
    kttest::writeFile(dir.file("lines.txt"), lines);
    ToolsRun r;
    r.status = kttest::runProgram(
        {"/bin/sh", "-c", "\"$0\" mkmenu . < lines.txt", kttest::testBinDir() + "/ktltools"},
        &r.out, dir.path());
    return r;
  }
  // ktltools with the arguments after its settings; keys null: no script.
  ToolsRun start(std::vector<std::string> args, const char* keys, const char* password = "pw",
                 const char* letter = nullptr) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    kttest::ScopedEnv dumpTo("KTCON_DUMP", dir.file("dump").c_str());
    kttest::ScopedEnv secret("KTOPERPWD", password);
    kttest::ScopedEnv access("KTLTOOLS_LETTER", letter);
    args.insert(args.begin(), {kttest::testBinDir() + "/ktltools", "prog"});
    ToolsRun r;
    r.status = kttest::runProgram(args, &r.out, dir.path());
    return r;
  }
  ToolsRun dumpMenu(const std::string& oper) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    ToolsRun r;
    r.status = kttest::runProgram({"/usr/bin/timeout", "10", kttest::testBinDir() + "/ktltools",
                                   "--dump-menu", ".", oper, "A"},
                                  &r.out, dir.path());
    return r;
  }
  std::string screen() const { return kttest::readFile(dir.file("dump")); }
  // The record manager beside the deliverables, found as an installed
  // program finds it.
  kttest::ScopedEnv exeDir{"KTEXEDIR", kttest::binDir().c_str()};
  kttest::TempDir dir;
};

TEST_F(ToolsStart, AStartWithoutItsFoldersLibrariesOrRegistryFails) {
  // Missing or empty folders end the start at once: no key is waited for.
  for (const char* key : kFolderKeys) {
    SCOPED_TRACE(key);
    settings(key);
    EXPECT_EQ(start({"5"}, "").status, 1) << "missing";
    settings("", key);
    EXPECT_EQ(start({"5"}, "").status, 1) << "empty";
  }
  std::remove(dir.file("prog.ini").c_str());
  EXPECT_EQ(start({"5"}, "").status, 1);
  settings();
  // Each library missing: the resource error, then the end.
  for (const char* library : {"exec/ktltools.lbr", "exec/tools.lbr"}) {
    SCOPED_TRACE(library);
    const std::string kept = kttest::readFile(dir.file(library));
    std::remove(dir.file(library).c_str());
    EXPECT_EQ(start({"5"}, "").status, 97);
    EXPECT_NE(screen().find("Ошибка при загрузке ресурса"), std::string::npos) << screen();
    EXPECT_NE(screen().find(library + 5), std::string::npos) << screen();
    EXPECT_EQ(start({"5"}, "Esc").status, 1);
    kttest::writeFile(dir.file(library), kept);
  }
  // No registry: its error, then message 3, then the end.
  std::rename(dir.file("registry.dbt").c_str(), dir.file("kept.dbt").c_str());
  EXPECT_EQ(start({"5"}, "Esc").status, 97);
  EXPECT_NE(screen().find("Нет монопольного доступа"), std::string::npos) << screen();
  EXPECT_EQ(start({"5"}, "Esc Esc").status, 1);
  std::rename(dir.file("kept.dbt").c_str(), dir.file("registry.dbt").c_str());
  // The group file's "OFF" keeps the process out of the registry.
  kttest::writeFile(dir.file("group.ini"), "GROUP=OFF\n");
  EXPECT_EQ(start({"5"}, "").status, 97);
  EXPECT_NE(screen().find("Нет монопольного доступа"), std::string::npos) << screen();
  kttest::writeFile(dir.file("group.ini"), "GROUP=ABC\n");
  EXPECT_EQ(start({"5"}, "").status, 97);
  EXPECT_NE(screen().find("Файл  Правка"), std::string::npos) << screen();
}

TEST_F(ToolsStart, TheLoginTakesThePresetPasswordWithoutShowingIt) {
  struct Case {
    std::vector<std::string> args;
    const char* password;  // KTOPERPWD
    const char* letter;
    const char* keys;
    int status;
    const char* shown;
  } cases[] = {
      {{"5"}, "pw", nullptr, "", 97, "Файл  Правка"},
      {{"5", "pw"}, nullptr, nullptr, "", 97, "Файл  Правка"},
      {{"5", "zz"}, "pw", nullptr, "", 97, "Файл  Правка"},  // the environment first
      {{"5"}, "xx", nullptr, "", 97, "Неверный пароль"},
      {{"5", "xx"}, nullptr, nullptr, "", 97, "Неверный пароль"},
      {{"5"}, "xx", nullptr, "Esc Esc", 0, nullptr},
      {{"5"}, nullptr, nullptr, "", 97, "Введите пароль"},
      {{"5"}, nullptr, nullptr, "\"pw\" Enter", 97, "Файл  Правка"},
      {{}, nullptr, nullptr, "", 97, "Введите Ваш номер  0 "},
      {{"x"}, nullptr, nullptr, "", 97, "Введите Ваш номер  0 "},
      {{}, nullptr, nullptr, "Esc", 0, nullptr},
      {{"9"}, "pw", nullptr, "", 97, "Нет оператора"},
      {{"5"}, "pw", "C", "", 97, "Нет доступа к подсистеме"},
      {{"5"}, "pw", "C", "Esc", 0, nullptr},
      {{"5"}, "pw", "B", "", 97, "Нет записей"},  // letter B has no menu: the entries' list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + (c.password ? c.password : "-") + " " +
                 c.keys);
    const ToolsRun r = start(c.args, c.keys, c.password, c.letter);
    EXPECT_EQ(r.status, c.status) << r.out;
    if (c.shown) {
      EXPECT_NE(screen().find(c.shown), std::string::npos) << screen();
    }
    EXPECT_EQ(screen().find("pw"), std::string::npos) << screen();
  }
}

// Without a screen (no KTCON, the output not a terminal) nothing can be
// chosen: the start ends at once instead of waiting on the menu.
TEST_F(ToolsStart, WithoutAScreenTheStartEnds) {
  kttest::ScopedEnv console("KTCON", nullptr);
  kttest::ScopedEnv secret("KTOPERPWD", "pw");
  std::string out;
  EXPECT_EQ(kttest::runProgram(
                {"/usr/bin/timeout", "10", kttest::testBinDir() + "/ktltools", "prog", "5"}, &out,
                dir.path()),
            0)
      << out;
}

// The title: the access type's name over 17 shade characters, both
// centred in the middle row.
TEST_F(ToolsStart, TheTitleNamesTheAccessType) {
  auto middleRow = [this] {
    const std::string s = screen();
    std::size_t at = 0;
    for (int row = 0; row < 12; ++row) at = s.find('\n', at) + 1;
    return s.substr(at, s.find('\n', at) - at);
  };
  const std::string shade = "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░";
  ASSERT_EQ(start({"5"}, "").status, 97);
  EXPECT_EQ(middleRow().find_first_not_of("░"), std::string::npos) << middleRow();
  ASSERT_EQ(
      kttest::runProgram({kttest::testBinDir() + "/condemo", "mktypeac", dir.path(), "22", "1"}),
      0);
  ASSERT_EQ(start({"5"}, "").status, 97);
  EXPECT_EQ(middleRow(), shade + "Подсистема 01" + shade + "░") << middleRow();
}

TEST_F(ToolsStart, TheHooksRunInTheirPlaces) {
  struct Case {
    const char* hooks;
    const char* keys;
    int status;
    const char* out;
  } cases[] = {
      {"", "", 97, "pre-login\npre-menu\n"},  // then the menu waits
      {"", "Enter Down Enter Right Enter", 0, "pre-login\npre-menu\nafter\n"},
      {"stop-login", "", 0, "pre-login\n"},  // no login, no after hook
      {"stop-menu", "", 0, "pre-login\npre-menu\nafter\n"},
      {"replace", "", 0, "pre-login\npre-menu\nreplacement\nafter\n"},
      {"replace stop-menu", "", 0, "pre-login\npre-menu\nafter\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hooks);
    kttest::ScopedEnv hooks("KTLTOOLS_HOOKS", c.hooks);
    const ToolsRun r = start({"5"}, c.keys);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, r.out.find("headless console")), c.out);
  }
}

TEST_F(ToolsStart, ThePasswordLeavesTheCommandLineAndTheEnvironment) {
  // Item 1000 prints what the process shows of itself.
  const char* keys = "Enter Up Enter";
  for (const bool fromArgument : {true, false}) {
    SCOPED_TRACE(fromArgument);
    const ToolsRun r = fromArgument ? start({"5", "pw"}, keys, nullptr) : start({"5"}, keys, "pw");
    EXPECT_EQ(r.status, 97);
    EXPECT_NE(r.out.find("cmdline "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" prog 5"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("pw"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("getenv unset"), std::string::npos) << r.out;
  }
}

TEST_F(ToolsStart, TheMenuRunsItemsUntilTheEndIsConfirmed) {
  struct Case {
    const char* keys;
    int status;
    const char* shown;
  } cases[] = {
      // The pop-up in entry order; an item opening a sub-menu is marked.
      {"Enter", 97, "│ Подменю ► │"},
      {"Enter Enter", 97, "│ Глубже   │"},
      {"Enter Up Up Enter", 97, "Выполнен пункт 1001"},
      {"Enter Enter Enter", 97, "Сообщение 245"},  // item 1002 does not exist
      // 9998: the entries' list, where Enter runs an entry's item.
      {"Enter Enter Down Enter", 97, "10     Открыть"},
      {"Enter Enter Down Enter Down Enter", 97, "Выполнен пункт 1001"},
      {"Enter Down Enter", 97, "Вы действительно хотите закончить работу?"},
      {"Enter Down Enter Enter", 97, "Файл  Правка"},  // "no" goes on
      {"Enter Down Enter Right Enter", 0, nullptr},
      {"Enter Up Up Enter Esc Enter Down Enter Right Enter", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(start({"5"}, c.keys).status, c.status);
    if (c.shown) {
      EXPECT_NE(screen().find(c.shown), std::string::npos) << screen();
    }
  }
}

TEST_F(ToolsStart, WithoutMenuItemsTheEntriesListRunsThem) {
  struct Case {
    const char* keys;
    int status;
    const char* shown;
    const char* hidden;
  } cases[] = {
      {"", 97, "20     Вне меню", nullptr},
      {"Enter", 97, "Выполнен пункт 1001", nullptr},
      {"Enter Esc", 97, "20     Вне меню", "Выполнен пункт"},
      {"F8", 97, "20     Вне меню", "удалить"},  // F8 and F9 do nothing
      {"F9", 97, "20     Вне меню", "Ввод"},
      {"Esc", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(start({"6"}, c.keys, nullptr).status, c.status);
    if (c.shown) {
      EXPECT_NE(screen().find(c.shown), std::string::npos) << screen();
    }
    if (c.hidden) {
      EXPECT_EQ(screen().find(c.hidden), std::string::npos) << screen();
    }
  }
}

TEST_F(ToolsStart, TheCollectedMenuIsNumberedByColumnsAndMarked) {
  // The bar's items carry their columns; pop-up items that open a
  // sub-menu show character 16 before their last blank, bar items never.
  EXPECT_EQ(dumpMenu("5").out,
            "[~Ф~айл ] 1 0\n"
            "  [Подменю \x10 ] 0 0\n"
            "    [Глубже   ] 1002 0 letter 0 arg ''\n"
            "    [Пункты   ] 9998 0 letter 0 arg ''\n"
            "  [В~ы~ход     ] 9999 3013 letter 0 arg ''\n"
            "  [Открыть   ] 1001 0 letter 0 arg ''\n"
            "  [Процесс   ] 1000 0 letter 0 arg ''\n"
            "[Правка ] 6 0\n"
            "status 0\n");
  // A name too short to carry the mark keeps its blanks.
  ASSERT_EQ(make("E\t7\tA\t0\t1\t0\tM\nE\t7\tA\t1\t2\t0\t\nE\t7\tA\t2\t3\t1\tx\n").status, 0);
  EXPECT_EQ(dumpMenu("7").out,
            "[M ] 1 0\n"
            "  [   ] 0 0\n"
            "    [x   ] 1 0 letter 0 arg ''\n"
            "status 0\n");
}

TEST_F(ToolsStart, AHundredItemsAtMostAndNoEndlessMenus) {
  std::string lines;
  for (int i = 1; i <= 120; ++i)
    lines += "E\t8\tA\t0\t" + std::to_string(i) + "\t" + std::to_string(2000 + i) + "\te" +
             std::to_string(i) + "\n";
  ASSERT_EQ(make(lines).status, 0);
  ToolsRun r = dumpMenu("8");
  EXPECT_EQ(r.status, 0);
  std::string expected;
  int column = 1;
  for (int i = 1; i <= 100; ++i) {
    const std::string text = "e" + std::to_string(i) + " ";
    expected += "[" + text + "] " + std::to_string(column) + " 0 letter 0 arg ''\n";
    column += static_cast<int>(text.size());
  }
  EXPECT_EQ(r.out, expected + "status 0\n");
  // Menu 1 names menu 0 again and a negative menu: such items open
  // nothing and the build ends.
  ASSERT_EQ(make("E\t9\tA\t0\t1\t0\tTop\nE\t9\tA\t1\t0\t0\tBack\nE\t9\tA\t1\t2\t0\tNext\n"
                 "E\t9\tA\t2\t3\t0\tAgain\nE\t9\tA\t1\t-1\t0\tNeg\n")
                .status,
            0);
  r = dumpMenu("9");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "[Top ] 1 0\n"
            "  [Neg    ] 0 0\n"
            "  [Back   ] 0 0\n"
            "  [Next \x10 ] 0 0\n"
            "    [Again   ] 0 0\n"
            "status 0\n");
}

TEST_F(ToolsStart, BadFixtureLinesAreRefused) {
  for (const char* line : {"X\t1\n", "E\t5\tA\t0\n", "E\tfive\tA\t0\t1\t0\tN\n",
                           "O\t5\tABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
                           "E\t5\tA\t0\t1\t0\t日本\n"}) {
    SCOPED_TRACE(line);
    const ToolsRun r = make(line);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("ktltools: "), std::string::npos) << r.out;
  }
}

// The start-up on the terminal back end in a real terminal: tmux runs
// ktltools, the keys go in through tmux, and the bytes it wrote are read
// back through pyte's terminal emulation.
TEST_F(ToolsStart, OnARealTerminalTheMenuOpensAndTheEndIsAsked) {
  kttest::writeFile(dir.file("secret"), "pw");
  kttest::TmuxServers tmux{"kt-tools"};
  // The password goes through the environment, never a command line; the
  // program starts on the first line typed, once the pane's output is piped
  // to the stream file.
  const std::string script =
      "cd '" + dir.path() + "' && unset KTCON && read go && KTOPERPWD=$(cat secret) '" +
      kttest::testBinDir() + "/ktltools' prog 5 2>err; echo KT-RC=$?; exec cat";
  tmux.run({"new-session", "-d", "-x", "80", "-y", "25", "sh", "-c", script});
  tmux.run({"pipe-pane", "-o", "cat > '" + dir.file("stream") + "'"});
  tmux.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux.waitScreen("Правка")) << tmux.screen();
  tmux.run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux.waitScreen("Подменю")) << tmux.screen();
  tmux.run({"pipe-pane"});
  std::string shown;
  ASSERT_TRUE(kttest::pyteScreen(dir.file("stream"), &shown)) << shown;
  EXPECT_EQ(shown.rfind("  Файл  Правка", 0), 0u) << shown;
  EXPECT_NE(shown.find("│ Подменю ► │"), std::string::npos) << shown;
  EXPECT_NE(shown.find("│ Выход     │"), std::string::npos) << shown;
  EXPECT_NE(shown.find("░░░░"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("pw"), std::string::npos) << shown;
  tmux.run({"send-keys", "Down", "Enter"});
  ASSERT_TRUE(tmux.waitScreen("Вы действительно хотите закончить работу?")) << tmux.screen();
  tmux.run({"send-keys", "Right", "Enter"});
  ASSERT_TRUE(tmux.waitScreen("KT-RC=0")) << tmux.screen() << kttest::readFile(dir.file("err"));
}

}  // namespace
