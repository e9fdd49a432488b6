// The print-mode panel through condemo on a headless console: key scripts
// in, the settings it leaves and the screen it shows out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

class PrintModes : public testing::Test {
 protected:
  // Runs condemo printmodes; the exit status, what it printed in out_ and
  // the last screen in dump_.
  int run(std::vector<std::string> args, const std::string& keys) {
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", keys.c_str());
    kttest::ScopedEnv dump("KTCON_DUMP", dir_.file("dump").c_str());
    std::remove(dir_.file("dump").c_str());
    args.insert(args.begin(), {kttest::testBinDir() + "/condemo", "printmodes"});
    const int status = kttest::runProgram(args, &out_);
    dump_ = kttest::readFile(dir_.file("dump"));
    return status;
  }
  bool printed(const std::string& line) const {
    return out_.find("\n" + line + "\n") != std::string::npos || out_.rfind(line + "\n", 0) == 0;
  }
  bool shows(const std::string& text) const { return dump_.find(text) != std::string::npos; }

  kttest::TempDir dir_;
  std::string out_, dump_;
};

TEST_F(PrintModes, ThePanelAndItsStatusLines) {
  EXPECT_EQ(run({}, ""), 97);
  EXPECT_TRUE(shows("╔═════════════════════ Режимы печати ═════════════════════╗")) << dump_;
  EXPECT_TRUE(shows("║ Устройство вывода LPT1     Число экземпляров в ширину  1║"));
  EXPECT_TRUE(shows("Установить ▄    Сохранить  ▄      Выход    ▄"));
  EXPECT_TRUE(
      shows(" F1 Помощь  F3 Выбор  F9 Установить Ctrl-F9 Сохранить  ESC Отказ Space Изменить"));
  EXPECT_EQ(run({"--plain"}, ""), 97);
  EXPECT_TRUE(shows("║               Сохранить  ▄      Выход    ▄              ║")) << dump_;
  EXPECT_TRUE(shows(" F1 Помощь  F3 Выбор  F9 Ввод  ESC Отказ  Space Изменить"));
}

// Keys that end the panel, and the settings they leave.
TEST_F(PrintModes, KeysAndButtons) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, "Esc", {"answer=-27", "copies=1", "current=yes"}},
      {{"--copies", "2"}, "Tab \"3\" F9", {"answer=-323", "copies=3", "current=no"}},
      // Nothing changed: a count of 0 is not checked.
      {{"--copies", "0"}, "F9", {"answer=-323", "copies=0"}},
      {{"--copies", "2"}, "Tab \"0\" F9 Esc \"4\" F9", {"answer=-323", "copies=4"}},
      // Esc after changes: Нет puts the opening values back, Да keeps them,
      // Продолжить keeps the panel open.
      {{"--copies", "2"}, "Tab \"3\" Esc Tab Enter", {"answer=-27", "copies=2"}},
      {{"--copies", "2"}, "Tab \"3\" Esc Enter", {"answer=-27", "copies=3"}},
      {{"--copies", "2"}, "Tab \"3\" Esc Tab Tab Enter F9", {"answer=-323", "copies=3"}},
      // Ctrl+F9 makes them the current settings and calls the saved hook.
      {{}, "\"out.txt\" C-F9", {"answer=-358", "device=out.txt", "current=yes", "saved"}},
      {{"--plain"}, "\"out.txt\" C-F9 F9", {"answer=-323", "device=out.txt", "current=no"}},
      // Buttons: Выход, Сохранить, Установить.
      {{}, "\"d\" S-Tab Enter Tab Enter", {"answer=-27", "device=LPT1"}},
      {{}, "\"d\" S-Tab S-Tab Enter", {"answer=-358", "device=d", "saved"}},
      {{}, "\"d\" S-Tab S-Tab S-Tab Enter", {"answer=-323", "device=d", "current=no"}},
      {{"--plain"}, "\"d\" S-Tab S-Tab Enter", {"answer=-323", "device=d", "current=no"}},
      // The form-feed mark, the external editor into the second slot.
      {{}, "Tab Tab Tab Tab Tab Tab Space F9", {"formfeed=1"}},
      {{}, "Tab Tab Tab Tab Tab Tab Space Space F9", {"formfeed=0"}},
      // A click on the mark: the press takes the focus, the release toggles.
      {{}, "Press(30,15,L) Release(30,15) F9", {"formfeed=1"}},
      {{}, "Tab Tab Tab Tab Tab \"vim\" F9", {"editor=vim", "slot2=vim"}},
      // The preset chooser fills preset and sequence; Space clears both;
      // with a chooser the sequence is passed over.
      {{"--preset"}, "Tab Tab F3 F9", {"preset=EPSON", "init=<ESC>@"}},
      {{"--preset"}, "Tab Tab F3 Space F9", {"preset=", "init="}},
      {{"--preset"}, "Tab Tab Tab \"b.prn\" F9", {"init=", "bannername=b.prn"}},
      {{}, "Tab Tab Tab \"<ESC>E\" F9", {"init=<ESC>E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(run(c.args, c.keys), 0) << out_;
    for (const std::string& line : c.lines) EXPECT_TRUE(printed(line)) << line << "\n" << out_;
    if (c.lines.back() != "saved") {
      EXPECT_FALSE(printed("saved")) << out_;
    }
  }
}

// What stays on the screen when the key script ends: the refusals and the
// question.
TEST_F(PrintModes, RefusalsAndTheQuestion) {
  const std::string missing = dir_.file("missing.prn");
  struct Case {
    std::vector<std::string> args;
    std::string keys, shown;
  };
  const Case cases[] = {
      {{"--copies", "2"}, "Tab \"0\" F9", "Должно быть число >0."},
      {{"--copies", "2"}, "Tab \"0\" Esc Enter", "Должно быть число >0."},
      {{"--copies", "2"}, "Tab \"3\" Esc", "Параметры были изменены. Установить?"},
      {{"--plain"}, "\"x\" Esc", "Параметры были изменены. Сохранить?"},
      {{}, "\"x\" Esc Tab Tab Enter Esc", "Параметры были изменены. Установить?"},
      {{}, "Tab Tab Tab Tab F3", "Имя файла баннера"},
      {{}, "Tab Tab Tab Tab F3 \"" + missing + "\" Enter", "Такого файла не существует"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(run(c.args, c.keys), 97) << out_;
    EXPECT_TRUE(shows(c.shown)) << dump_;
  }
}

TEST_F(PrintModes, TheBannerIsChosenByNameAndSplitBack) {
  const std::string banner = dir_.file("banner.prn");
  kttest::writeFile(banner, "B");
  ASSERT_EQ(run({}, "Tab Tab Tab Tab F3 \"" + banner + "\" Enter F9"), 0) << out_;
  EXPECT_TRUE(printed("bannerfolder=" + dir_.path())) << out_;
  EXPECT_TRUE(printed("bannername=banner.prn")) << out_;
  ASSERT_EQ(run({}, "Tab Tab Tab Tab \"" + banner + "\" F9"), 0) << out_;
  EXPECT_TRUE(printed("bannerfolder=" + dir_.path())) << out_;
  EXPECT_TRUE(printed("bannername=banner.prn")) << out_;
}

}  // namespace
