// condemo on the headless back end: what a user of the port sees, with
// the iconv program reading the screen dumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Runs the condemo program as a child process and checks its exit status, what it prints and the
// screen it dumps. Condemo::run sets the console, key script and dump paths in the environment for
// one run. dumpLines and attrDump then give access to the two dumps, so they have to be used after
// a run and before the next one in the same test, which writes to the same paths. CondemoKeys
// builds on this to turn a key script into the list of codes printed for it.
class Condemo : public testing::Test {
 protected:
  // Runs condemo with KTCON (null: unset) and the dumps into the test's
  // directory; answers the exit status, the output in out.
  int run(const char* ktcon, std::vector<std::string> args, std::string* out = nullptr,
          const char* keys = nullptr) {
    // These guards need names: each must live until runProgram has returned, because the child
    // takes its settings from the environment. An unnamed guard would end at its own semicolon.
    kttest::ScopedEnv console("KTCON", ktcon);
    kttest::ScopedEnv script("KTCON_KEYS", keys);
    kttest::ScopedEnv text("KTCON_DUMP", dump().c_str());
    kttest::ScopedEnv attr("KTCON_DUMP_ATTR", attrDump().c_str());
    args.insert(args.begin(), kttest::testBinDir() + "/condemo");
    std::string ignored;
    // The caller may pass no string for the output, so a local one stands in and runProgram gets a
    // real pointer either way.
    return kttest::runProgram(args, out ? out : &ignored);
  }
  std::string dump() const { return dir_.file("dump"); }
  std::string attrDump() const { return dir_.file("attr"); }
  // A line is added only when its newline is met, so the count equals the number of newlines. Text
  // after the last newline would be dropped: "ab\ncd" gives just "ab", and an empty dump gives no
  // lines.
  std::vector<std::string> dumpLines() const {
    std::vector<std::string> lines;
    std::string text = kttest::readFile(dump()), line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    return lines;
  }

  // The framework builds a new fixture for each test, so each test has its own directory and
  // cannot read dumps left by another.
  kttest::TempDir dir_;
};

TEST_F(Condemo, AFrameAcrossTheScreen) {
  std::string out;
  // The last two numbers are the far corner and belong to the frame: 0 0 to 79 24 covers all 80
  // columns and 25 rows.
  ASSERT_EQ(run("headless:80x25", {"draw", "conDrawFrame 1 0x1F 0 0 79 24"}, &out), 0) << out;
  const std::vector<std::string> lines = dumpLines();
  ASSERT_EQ(lines.size(), 25u);
  // Lengths here are bytes, not cells. A frame character takes three bytes in UTF-8, so 9 bytes
  // are the first three cells.
  EXPECT_EQ(lines[0].substr(0, 9), "╔══");
  std::string top = "╔", middle = "║", bottom = "╚";
  for (int i = 0; i < 78; ++i) top += "═", middle += " ", bottom += "═";
  EXPECT_EQ(lines[0], top + "╗");
  EXPECT_EQ(lines[12], middle + "║");  // trailing blanks kept inside, none added
  EXPECT_EQ(lines[24], bottom + "╝");
  const std::string attrs = kttest::readFile(attrDump());
  EXPECT_EQ(attrs.substr(0, 6), "1f1f1f");
  // An attribute row is two hex digits for each of 80 cells plus a newline, 161 bytes, so offset
  // 161 is the first cell of row 1.
  EXPECT_EQ(attrs.substr(161, 6), "1f0707");  // row 1: the side, then the untouched inside
  EXPECT_EQ(attrs.size(), 25u * 161);
}

TEST_F(Condemo, OpenReportsTheModeAndTheSizeReached) {
  struct Case {
    const char* ktcon;
    const char* mode;
    const char* printed;
  };
  // The printed numbers are the mode, the columns and the rows reached. Asking for 0x200 gives 515
  // (0x203) with 50 rows where the screen can grow that far. In the last case it stops at 30 rows
  // and the mode reported is 259 (0x103), so the answer tells what was reached and not what was
  // asked.
  const Case cases[] = {
      {"headless:120x60", "0x200", "515 80 50\n"},
      {"headless:120x60", "-1", "515 120 60\n"},
      {"headless:120x60", "0", "3 80 25\n"},
      {"headless:120x60", "256", "259 80 28\n"},
      {"headless:120x60", "-10", "259 80 28\n"},
      {"headless:80x25:100x30", "0x200", "259 80 30\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ktcon) + " " + c.mode);
    std::string out;
    EXPECT_EQ(run(c.ktcon, {"open", c.mode}, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
  std::string out;
  ASSERT_EQ(run("headless:120x60", {"--fill", "0xB0", "0x03", "open", "0x200"}, &out), 0);
  const std::vector<std::string> lines = dumpLines();
  ASSERT_EQ(lines.size(), 50u);  // dumped before the size went back
  // Byte 0xB0 is a shade character of three UTF-8 bytes, so a full row of 80 cells is 240 bytes
  // long. A row cut short or left unfilled would differ.
  EXPECT_EQ(lines[49].size(), 80u * 3);
}

TEST_F(Condemo, CursorShapesReadBack) {
  // What is read back need not be what was set: 262 (0x106) and 0x10 both come back as 1543
  // (0x607), while 775 and 8192 come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"262", "1543\n"}, {"775", "775\n"}, {"8192", "8192\n"}, {"0x10", "1543\n"}};
  for (const auto& [shape, printed] : cases) {
    std::string out;
    EXPECT_EQ(run("headless:80x25", {"cursor", shape}, &out), 0);
    EXPECT_EQ(out, printed) << shape;
  }
}

TEST_F(Condemo, EveryByteShowsAsIconvReadsCp866) {
  std::string script, bytes;
  // Byte b goes to column b % 32 and row b / 32, with attribute 0x07 in the high half of the cell.
  // Byte 65, for example, is written as 0x0741 at column 1 of row 2.
  for (int b = 0; b < 256; ++b) {
    script += "conFillRun " + std::to_string(b % 32) + " " + std::to_string(b / 32) + " 1 " +
              std::to_string(0x0700 | b) + ";";
  }
  ASSERT_EQ(run("headless:32x8", {"draw", script}), 0);
  const std::vector<std::string> lines = dumpLines();
  ASSERT_EQ(lines.size(), 8u);
  // The first 32 bytes are compared with a literal, since iconv would hand them back as control
  // characters and not as the glyphs a screen shows. The newline byte is among them, so the rows
  // given to iconv below contain none.
  EXPECT_EQ(lines[0], " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  for (int row = 1; row < 8; ++row) {
    std::string raw;
    for (int b = row * 32; b < row * 32 + 32; ++b) raw += static_cast<char>(b);
    kttest::writeFile(dir_.file("row"), raw);
    std::string expected;
    ASSERT_EQ(kttest::runProgram({"/usr/bin/iconv", "-f", "CP866", "-t", "UTF-8", dir_.file("row")},
                                 &expected),
              0);
    // Row 3 ends with byte 127, which iconv leaves as a single control byte. That is why exactly
    // one byte at the end is replaced.
    if (row == 3) expected.replace(expected.size() - 1, 1, "⌂");  // 0x7F
    EXPECT_EQ(lines[row], expected) << row;
  }
}

TEST_F(Condemo, DrawRunsOperationsByName) {
  std::string out;
  ASSERT_EQ(
      run("headless:20x3",
          {"draw",
           "conSetTextAttr 0x1E; conWriteText 1 0 'Привет'; conWriteHotText 0 1 '~Д~а' 4 0x1C;"
           "conWriteSpans 10 1 'span' 6 2 0:2:0x4F 3:3:0x70; conReadRun 0 1 2;"
           "conStatusText '~F1~ Помощь' 0x30 0x34; conWritePadded 12 0 'x' 3"},
          &out),
      0)
      << out;
  // The middle line comes from conReadRun, each cell as attribute then OEM byte. The hot letter Д
  // (0x84) has the hot attribute 0x1C, and the plain а (0xA0) keeps the 0x1E set at the start.
  EXPECT_EQ(out, "6\n1c84 1ea0\n3\n");
  const std::vector<std::string> lines = dumpLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Привет     x       ");
  EXPECT_EQ(lines[1], "Да        span      ");
  EXPECT_EQ(lines[2], "F1 Помощь           ");
  const std::string attrs = kttest::readFile(attrDump());
  // A row takes 41 bytes here (20 cells and a newline), and column 10 is 20 digits further on.
  // Span 0:2 colours cells 0 and 1, so its end is not included. Span 3:3 is therefore empty and
  // leaves no 0x70 behind.
  EXPECT_EQ(attrs.substr(41 + 20, 12), "4f4f1e1e1e1e");
}

TEST_F(Condemo, WaitingForAKeyThatNeverComesDumpsAndExits97) {
  std::string out;
  // The fill byte may be written as a quoted character as well as a number. No key script is set,
  // so getkey has nothing to read, yet both dumps must still be written before the program ends.
  EXPECT_EQ(run("headless:10x2", {"--fill", "'#'", "0x2E", "getkey"}, &out), 97);
  EXPECT_EQ(kttest::readFile(dump()), "##########\n##########\n");
  EXPECT_EQ(kttest::readFile(attrDump()), "2e2e2e2e2e2e2e2e2e2e\n2e2e2e2e2e2e2e2e2e2e\n");
}

TEST_F(Condemo, BadInputExitsWithTwo) {
  struct Case {
    const char* ktcon;
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {"headless:80x25", {}, "usage: condemo"},
      {"headless:80x25", {"open"}, "usage: condemo"},
      {"headless:80x25", {"open", "twelve"}, "not a number: twelve"},
      {"headless:80x25", {"draw", "conNoSuchThing 1"}, "unknown operation: conNoSuchThing"},
      {"headless:80x25", {"draw", "conWriteText 1 2"}, "too few arguments"},
      {"headless:80x25", {"draw", "conWriteText 1 2 'x' 4"}, "too many arguments: 4"},
      {"headless:80x25", {"draw", "conWriteText 1 2 'open"}, "unterminated text"},
      {"headless:80x25", {"draw", "conWriteText 1 2 '€'"}, "text outside the OEM layout"},
      {"headless:80x25", {"--fill", "300", "7", "getkey"}, "not a byte: 300"},
      {"headless:80x25", {"draw", "conWriteSpans 0 0 'x' 4 1 1:2"}, "not a span"},
      {"headless80x25", {"getkey"}, "KTCON: \"headless80x25\" names no console"},
      {"headless:0x25", {"getkey"}, "KTCON: \"headless:0x25\" names no console"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::string out;
    // Bad command words and a bad console name share exit status 2, so the text is what tells the
    // cases apart. It is searched for and not compared whole, as other output may surround it.
    EXPECT_EQ(run(c.ktcon, c.args, &out), 2);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
  }
  std::string out;
  run("headless:0x25", {"getkey"}, &out);
  // Counting newlines checks that a bad console name is reported once, on a single line, and not
  // again by a later step.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(Condemo, WithoutAScreenTheNullConsole) {
  kttest::NoTerminalInput noTerminal;
  std::string out;
  // The null pointer leaves KTCON unset, so condemo has to choose a console itself. The output
  // also carries a message about that choice, hence the search for the size line.
  EXPECT_EQ(run(nullptr, {"open", "-1"}, &out), 0);
  EXPECT_NE(out.find("3 80 25\n"), std::string::npos) << out;
  EXPECT_NE(out.find("console: "), std::string::npos) << out;
  EXPECT_EQ(run(nullptr, {"getkey"}, &out), 3);  // no input will come: as if it were closed
  EXPECT_NE(out.find("console: close and no handler took it; exit 3"), std::string::npos) << out;
}

// Reads the codes of a key script with condemo keys; the exit status too.
struct KeysRun {
  // It is 97 when the script runs out while condemo still wants keys, and 0 when a --count was
  // reached first.
  int status;
  std::string printed;
};

class CondemoKeys : public Condemo {
 protected:
  KeysRun keys(const char* script, std::vector<std::string> options = {}) {
    options.insert(options.begin(), "keys");
    std::string out;
    const int status = run("headless:80x25", options, &out, script);
    // Standard output and error come together: the starvation line left out.
    const std::string starved = "headless console: ";
    std::string printed;
    // Goes line by line, keeping each newline. A last line without one is taken whole, and moving
    // to out.size() then ends the loop. Only lines that begin with the starvation text are left
    // out.
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end == out.npos ? end : end - at + 1);
      if (line.compare(0, starved.size(), starved) != 0) printed += line;
      at = end == out.npos ? out.size() : end + 1;
    }
    return {status, printed};
  }
};

TEST_F(CondemoKeys, KeysWithModifiersFoldedAndAltPad) {
  // Any two or more of the modifiers with F1 give the same 762, whereas one alone keeps its own
  // code. F7 differs: Alt gives 366 and Ctrl with Alt gives 768.
  const KeysRun r = keys("C-S-F1 A-S-F1 C-A-F1 C-F1 A-F7 C-A-F7 AltPad(1,2,8) \"a\"");
  EXPECT_EQ(r.printed, "762 762 762 350 366 768 128 97\n");
  EXPECT_EQ(r.status, 97);
}

TEST_F(CondemoKeys, MouseCodes) {
  // Five steps give six codes, because DblClick produces both the double click (520) and its
  // release (515).
  const KeysRun r = keys("Press(5,5,L) Release(5,5) DblClick(5,5) Wheel(-120) Wheel(120)");
  EXPECT_EQ(r.printed, "513 515 520 515 511 521\n");
  EXPECT_EQ(r.status, 97);
}

TEST_F(CondemoKeys, ScriptsAsTables) {
  struct Case {
    const char* script;
    const char* printed;
  };
  // Some steps print nothing on purpose. AltPad(2,5,6) wraps to 0 and gives no key, while 1005
  // wraps to 237. A second Move to the same cell is silent, and so is a letter typed while a
  // button is held. Time repeats a held left button as 514, but not a right one.
  const Case cases[] = {
      {"Esc Enter Tab S-Tab BS C-BS Space", "27 13 9 271 8 127 32\n"},
      {"F1 F10 F11 F12 S-F1 C-F10 A-F12", "315 324 389 390 340 359 396\n"},
      {"Up Down Left Right Home End PgUp PgDn Ins Del",
       "328 336 331 333 327 335 329 337 338 339\n"},
      {"C-Up C-Home A-PgDn C-Ins", "397 375 417 402\n"},
      {"A-A A-Z A-0 A-1 C-A C-Z C-2 C-6", "286 300 385 376 1 26 259 30\n"},
      {"\"Hi!\" \"Привет\"", "72 105 33 143 224 168 162 165 226\n"},
      {"Num(on) Pad0 Pad9 PadDot Num(off) Pad7 PadStar PadPlus PadMinus PadSlash",
       "48 57 46 327 42 43 45 47\n"},
      {"AltPad(1,0,0,5) AltPad(0,3,1,5) AltPad(2,5,6) \"x\"", "237 59 120\n"},
      {"Press(1,1,L) Tick(600) Release(1,1)", "513 514 514 514 515\n"},
      {"Press(1,1,R) Tick(600) Release(1,1)", "517 518\n"},
      {"Press(1,1,L) Move(2,1) Move(2,1) Move(3,2) Release(3,2)", "513 516 516 515\n"},
      {"Press(1,1,L) \"a\" Release(1,1) \"b\"", "513 515 98\n"},
      {"Resize(100,30) \"z\"", "122\n"},
      {"Tick(5000) Esc", "27\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const KeysRun r = keys(c.script);
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_EQ(r.status, 97);
  }
}

TEST_F(CondemoKeys, CountEndsTheReading) {
  // Reading stops after two codes, so F3 is left in the script and the status is 0 instead of 97.
  const KeysRun r = keys("F1 F2 F3", {"--count", "2"});
  EXPECT_EQ(r.printed, "315 316\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(CondemoKeys, TheKeyMapDecidesWithItsSwitchKey) {
  char cwd[4096];
  ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
  kttest::writeFile(dir_.file("fs32.ini"), "MASK=4\nVIRTKEY=32\nSHIFT=4\n");
  // The working directory belongs to the whole process and the child inherits it, which is how
  // condemo comes to run beside fs32.ini. It is put back before the results are checked, so a
  // failed comparison cannot leave later tests in this directory.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const KeysRun withMap = keys("A C-Space A Caps(on) 1 A", {"--keymap"});
  const KeysRun without = keys("A C-Space", {});
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(withMap.printed, "97 228 49 148\n");  // a, ф, 1 (Caps Lock leaves digits), Ф
  // Without the map Ctrl-Space is an ordinary key with code 259. With it the key only switches the
  // layout and prints nothing, so four codes come from the six steps.
  EXPECT_EQ(without.printed, "97 259\n");
}

TEST_F(CondemoKeys, AnUnknownTokenStopsAtOpen) {
  std::string out;
  EXPECT_EQ(run("headless:80x25", {"keys"}, &out, "Esc Bogus(1)"), 2);
  // The whole output is compared, which shows that the valid Esc before the bad token was not
  // delivered either: the script is checked in full before any key is read.
  EXPECT_EQ(out, "KTCON_KEYS: \"Bogus(1)\" is not a key, text or step of a key script\n");
}

TEST_F(CondemoKeys, TheQueueKeepsSixtyFour) {
  // 64 is the last count that fits. With 70 pushes the number held stays at 64, so the extra six
  // do not grow the queue or empty it.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0\n"}, {"10", "10\n"}, {"64", "64\n"}, {"70", "64\n"}};
  for (const auto& [pushes, printed] : cases) {
    std::string out;
    EXPECT_EQ(run("headless:80x25", {"keyqueue", pushes}, &out), 0);
    EXPECT_EQ(out, printed);
  }
}

}  // namespace
