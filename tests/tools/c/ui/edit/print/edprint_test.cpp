// Printing from the editor: the bytes a print sends for a window's block
// or document and for a file by name, its endings, banner and init
// sequence, and its failures, into files and through a stand-in lpr.
#include "edit/print/edprint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/apparams.h"
#include "console/msgbox.h"
#include "edit/doc/docedit.h"
#include "edit/doc/doclines.h"
#include "edit/front/edfnames.h"
#include "edit/win/editwin.h"
#include "kttest.h"
#include "ui/app/appbreak.h"
#include "ui/run/runstate.h"

namespace {

// The hooks below are plain functions with no object to write to, so what they record is kept here
// and SetUp empties it before each test.
std::vector<std::string> shown;
int askAnswer = 0;
std::vector<std::string> asked;
std::vector<int> notes;

int recordBox(int, const char* text) {
  shown.emplace_back(text);
  return 27;
}

// Answers each question with askAnswer: the tests set 1 to confirm and 0 to refuse, both for the
// break question and for the question before printing.
int answerAsk(const char* text, int, int, int) {
  asked.emplace_back(text);
  return askAnswer;
}

// Keeps only the printing note and drops other codes, so the count in notes is the number of
// prints that really started.
int recordNote(EditWindow*, int code, const void*) {
  if (code == kEdwNotePrinting) notes.push_back(code);
  return -1;
}

// The expected messages are written here in UTF-8 but reach the hooks as CP866 bytes, so they are
// converted before the comparison.
std::string oem(const std::string& utf8) { return kttest::iconvFromUtf8("CP866", utf8); }

// Both lines count from 0 and both are printed: {0, 1} takes the first two lines. With the default
// -1 the window gets no block and the whole document goes out.
struct Block {
  int first = -1, last = -1;  // a lines block; -1: none
};

class EdPrint : public testing::Test {
 protected:
  void SetUp() override {
    shown.clear();
    asked.clear();
    notes.clear();
    askAnswer = 0;
    // Setting a hook returns the one before it, which TearDown puts back; the hooks and option
    // flags outlive the test object.
    box_ = msgSetBoxHook(recordBox);
    ask_ = msgSetAskHook(answerAsk);
    options_ = uiGetOptionFlags();
    settings_ = PrintSettings{};
    setDevice(dir_.file("out"));
  }
  void TearDown() override {
    msgSetBoxHook(box_);
    msgSetAskHook(ask_);
    uiSetOptionFlags(options_);
    // The external procedure is process-wide as well, and one left set would change what Alt+F7
    // prints in a later test.
    edSetExternalPrint(nullptr);
  }
  void setDevice(const std::string& device) {
    std::snprintf(settings_.device, sizeof settings_.device, "%s", device.c_str());
  }
  // Prints the text shown in a window; the device's bytes in *out.
  int printText(const std::string& text, Block block = {}, int key = 321, uint32_t codePage = 0) {
    const std::string file = dir_.file("text");
    kttest::writeFile(file, text);
    EditWindow* w = edwCreate(0, 0, 80, 25, file.c_str(), kEdwCreateViewer);
    EXPECT_NE(w, nullptr);
    // -2 is neither of the results the tests expect, 0 and -1, so a window that failed to open
    // can't pass for a failed print.
    if (!w) return -2;
    edwSetNotify(w, recordNote);
    if (codePage) docSetCodePage(w->document, codePage);
    if (block.first >= 0) {
      // The block is made as a user would make it: the cursor goes to the first line, the block
      // begins there, and it is extended once the cursor is on the last line.
      docGoto(w->document, block.first, 0);
      docBeginBlock(w->document, kBlockLines);
      docGoto(w->document, block.last, 0);
      docExtendBlock(w->document);
    }
    const int rc = edPrintWindow(w, &settings_, key);
    edwFree(w);
    return rc;
  }
  std::string output() const { return kttest::readFile(settings_.device); }

  kttest::TempDir dir_;
  PrintSettings settings_;
  MsgBoxFn box_ = nullptr;
  MsgAskFn ask_ = nullptr;
  uint32_t options_ = 0;
};

TEST(EdPrintInit, ControlNamesBecomeTheirBytes) {
  // The escape byte and the E are separate literals because E is a hex digit: "\x1bE" would be
  // read as one escape.
  const std::pair<const char*, std::string> cases[] = {
      {"<ESC>E",
       "\x1b"
       "E"},
      {"<BEL><BS><HT><LF><VT><FF><CR>", "\x07\x08\x09\x0a\x0b\x0c\x0d"},
      {"<SO><SI><DC1><DC2><DC3><DC4><CAN>", "\x0e\x0f\x11\x12\x13\x14\x18"},
      {"<CR><LF><CR><LF>", "\r\n\r\n"},  // every occurrence
      {"<esc>E<Esc>", "<esc>E<Esc>"},    // case matters
      {"<ESC", "<ESC"},
      {"<NUL><DC5>", "<NUL><DC5>"},  // not in the table
      {"", ""},
  };
  for (const auto& [sequence, bytes] : cases)
    EXPECT_EQ(edPrintInitBytes(sequence), bytes) << sequence;
  // A null sequence gives an empty string, just as an empty one does.
  EXPECT_EQ(edPrintInitBytes(nullptr), "");
}

TEST_F(EdPrint, WindowTextsByteForByte) {
  struct Case {
    const char* what;
    std::string text;
    int copies;
    bool formFeed;
    Block block;
    std::string init, printed;
  };
  // With several copies each line is padded to the longest one, except in its last copy, and the
  // copies are joined by colons: beside "abcd", "ab" becomes "ab  :ab  :ab". A form feed counts in
  // the width, so "\fcd" makes it 3 and "ab" goes out as "ab :ab". Without the form-feed setting a
  // block ends with CR LF and a document with nothing; with it both end with CR FF.
  const Case cases[] = {
      {"copies across",
       "ab\r\nabcd",
       3,
       false,
       {},
       "<ESC>E",
       "\x1b"
       "Eab  :ab  :ab\r\nabcd:abcd:abcd"},
      {"document, form feed off", "ab\r\nabcd", 1, false, {}, "", "ab\r\nabcd"},
      {"document, form feed on", "ab\r\nabcd", 1, true, {}, "", "ab\r\nabcd\r\f"},
      {"block, form feed off", "ab\r\nabcd\r\nxyz", 1, false, {0, 1}, "", "ab\r\nabcd\r\n"},
      {"block, form feed on", "ab\r\nabcd", 1, true, {0, 0}, "", "ab\r\f"},
      {"block of the last line", "ab\r\nabcd", 2, false, {1, 1}, "", "abcd:abcd\r\n"},
      {"LF line ends", "a\nbb\n", 1, false, {}, "", "a\r\nbb"},  // the last LF ends the text
      {"no copies count", "ab\r\ncd", 0, false, {}, "", "ab\r\ncd"},
      // A line that begins with a form feed goes once; the next line is
      // printed side by side again.
      {"form-feed line", "ab\r\n\fcd\r\nxy", 2, false, {}, "", "ab :ab\r\n\fcd\r\nxy :xy"},
      {"empty lines", "\r\nab", 2, false, {}, "", "  :\r\nab:ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.copiesAcross = static_cast<uint8_t>(c.copies);
    settings_.formFeed = c.formFeed;
    std::snprintf(settings_.initSequence, sizeof settings_.initSequence, "%s", c.init.c_str());
    EXPECT_EQ(printText(c.text, c.block), 0);
    EXPECT_EQ(output(), c.printed);
  }
  EXPECT_TRUE(shown.empty());
  // One note for each case: every print tells its window once, however many lines or copies it
  // has.
  EXPECT_EQ(notes, std::vector<int>(std::size(cases), kEdwNotePrinting));
}

TEST_F(EdPrint, LinesGoOutInTheOemLayout) {
  // The document holds CP1251 bytes and the device gets CP866. The padding goes by characters: the
  // first word has 6, so the second, with 3, gets three spaces before the colon.
  const std::string ansi = kttest::iconvFromUtf8("CP1251", "Привет\r\nмир");
  settings_.copiesAcross = 2;
  EXPECT_EQ(printText(ansi, {}, 321, 1), 0);
  EXPECT_EQ(output(), oem("Привет:Привет\r\nмир   :мир"));
}

TEST_F(EdPrint, TheBannerGoesFirstAsItStands) {
  // The length 5 keeps the zero byte in the string. The banner must arrive with that byte and its
  // own escape untouched, followed by the converted init sequence and then the text: 5 + 2 + 1 = 8
  // bytes.
  kttest::writeFile(dir_.file("banner.prn"), std::string("B\r\n\0\x1b", 5));
  std::snprintf(settings_.bannerFolder, sizeof settings_.bannerFolder, "%s", dir_.path().c_str());
  std::snprintf(settings_.bannerName, sizeof settings_.bannerName, "banner.prn");
  std::snprintf(settings_.initSequence, sizeof settings_.initSequence, "<ESC>@");
  EXPECT_EQ(printText("x"), 0);
  EXPECT_EQ(output(), std::string("B\r\n\0\x1b\x1b@x", 8));
  // A banner that is not there is left out without a word.
  std::snprintf(settings_.bannerName, sizeof settings_.bannerName, "missing.prn");
  EXPECT_EQ(printText("x"), 0);
  // Nothing of the earlier, longer output is left, so each print starts the device's file anew.
  EXPECT_EQ(output(), "\x1b@x");
  EXPECT_TRUE(shown.empty());
}

TEST_F(EdPrint, TheDeviceNameIsUsedAsGiven) {
  mkdir(dir_.file("Out").c_str(), 0700);
  setDevice(dir_.file("Out/Print.txt"));
  EXPECT_EQ(printText("ab"), 0);
  EXPECT_EQ(kttest::readFile(dir_.file("Out/Print.txt")), "ab");
  // The mixed-case path was written, and no upper-case twin of it may appear.
  EXPECT_NE(access(dir_.file("OUT/PRINT.TXT").c_str(), F_OK), 0);
}

TEST_F(EdPrint, FailuresShowTheirMessageAndAnswerMinusOne) {
  struct Case {
    const char* what;
    std::string device, message;
  };
  // The first device fails when it is opened. The second opens, but /dev/full refuses the data, so
  // the error must be noticed while writing or closing. Each message joins its text and the device
  // name with a bar.
  const Case cases[] = {
      {"no folder", dir_.file("none/out"), "Ошибка открытия файла|" + dir_.file("none/out")},
      {"a full device", "/dev/full", "Ошибка записи файла|/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    setDevice(c.device);
    EXPECT_EQ(printText("some text"), -1);
    EXPECT_EQ(shown, std::vector<std::string>{oem(c.message)});
  }
}

TEST_F(EdPrint, AConfirmedBreakEndsThePrintAsAFailure) {
  askAnswer = 1;
  // The break is pending before the print begins; the print finds it, asks, and on a yes stops
  // with the same message as a failed write.
  brkSet();
  EXPECT_EQ(printText("ab\r\ncd"), -1);
  EXPECT_EQ(asked.size(), 1u);  // the break question
  EXPECT_EQ(shown, std::vector<std::string>{oem("Ошибка записи файла|") + settings_.device});
  // Not confirmed: the print goes on whole.
  askAnswer = 0;
  brkSet();
  shown.clear();
  EXPECT_EQ(printText("ab\r\ncd"), 0);
  EXPECT_EQ(output(), "ab\r\ncd");
  EXPECT_TRUE(shown.empty());
}

TEST_F(EdPrint, TheAskBeforePrintingOptionAsksFirst) {
  // Flag 2 turns the question on; flag 1, set further down, must not. A refusal answers -1 before
  // the device is opened and before the window is told.
  uiSetOptionFlags(2);
  askAnswer = 0;
  EXPECT_EQ(printText("ab"), -1);
  EXPECT_EQ(asked, std::vector<std::string>{oem("Напечатать отчёт?")});
  EXPECT_NE(access(settings_.device, F_OK), 0);  // nothing opened
  EXPECT_TRUE(notes.empty());
  askAnswer = 1;
  EXPECT_EQ(printText("ab"), 0);
  EXPECT_EQ(output(), "ab");
  uiSetOptionFlags(1);
  asked.clear();
  EXPECT_EQ(printText("ab"), 0);
  EXPECT_TRUE(asked.empty());
}

// Writes its name and value into the print's own stream, so the output shows where in the print it
// was called and with what.
int externalPrint(const char* name, FILE* out, int value) {
  std::fprintf(out, "[%s %d]", name, value);
  return 0;
}

int failingExternalPrint(const char*, FILE*, int) { return -1; }

TEST_F(EdPrint, AltF7PrintsThroughTheExternalProcedure) {
  std::snprintf(settings_.initSequence, sizeof settings_.initSequence, "<CR>");
  settings_.externalArgument = 7;
  // Without a procedure Alt+F7 prints as F7.
  EXPECT_EQ(printText("ab", {}, kEdPrintExternalKey), 0);
  EXPECT_EQ(output(), "\rab");
  edSetExternalPrint(externalPrint);
  // With a procedure set, the ordinary key still prints the document itself.
  EXPECT_EQ(printText("ab", {}, 321), 0);
  EXPECT_EQ(output(), "\rab");
  settings_.formFeed = 1;
  EXPECT_EQ(printText("ab", {}, kEdPrintExternalKey), 0);
  // The procedure's text stands in for the document only: the init sequence still goes before it
  // and the form-feed ending after it. The 7 is externalArgument.
  EXPECT_EQ(output(), "\r[" + dir_.file("text") + " 7]\r\f");
  edSetExternalPrint(failingExternalPrint);
  EXPECT_EQ(printText("ab", {}, kEdPrintExternalKey), -1);
  EXPECT_EQ(shown, std::vector<std::string>{oem("Ошибка записи файла|") + settings_.device});
}

TEST_F(EdPrint, AFileByNameIsReadAsText) {
  // edPrintFile takes no settings and uses the current ones, so these are replaced for the test
  // and put back at its end.
  const PrintSettings before = printSettings();
  printSettings() = settings_;
  printSettings().formFeed = 1;
  const std::string file = dir_.file("named.txt");
  kttest::writeFile(file, "one\r\ntwo\r\n");
  EXPECT_EQ(edPrintFile(file.c_str(), false), 0);
  // Unlike a window's lines, those of a file read as text go out with LF alone, and the last line
  // keeps its own before CR FF.
  EXPECT_EQ(output(), "one\ntwo\n\r\f");
  // The encoding of the application parameters: UTF-8 in, OEM out.
  appParamSet("TXT_ENCODE_IN", "UTF-8");
  kttest::writeFile(file, "\xEF\xBB\xBFмир");
  printSettings().formFeed = 0;
  EXPECT_EQ(edPrintFile(file.c_str(), false), 0);
  // The byte order mark is dropped and only the three letters are printed, in CP866.
  EXPECT_EQ(output(), oem("мир"));
  appParamSet("TXT_ENCODE_IN", nullptr);
  EXPECT_TRUE(shown.empty());
  const std::string missing = dir_.file("missing.txt");
  // Here the input is what can't be opened, so the message names that file and not the device.
  EXPECT_EQ(edPrintFile(missing.c_str(), false), -1);
  EXPECT_EQ(shown, std::vector<std::string>{oem("Ошибка открытия файла|") + missing});
  printSettings() = before;
}

// Puts a shell script named lpr in a folder of its own; it saves what is piped into it, so the
// tests can read the spooled bytes.
class EdPrintDevice : public EdPrint {
 protected:
  void SetUp() override {
    EdPrint::SetUp();
    lpr_ = bin_.file("lpr");
    writeLpr("cat > '" + dir_.file("spooled") + "'\n");
  }
  void writeLpr(const std::string& body) {
    kttest::writeFile(lpr_, "#!/bin/sh\n" + body);
    chmod(lpr_.c_str(), 0755);
  }
  kttest::TempDir bin_;
  std::string lpr_;
};

TEST_F(EdPrintDevice, ADeviceIsAPipeIntoLpr) {
  // The script's folder comes first to hide a real lpr; the others are still needed for the cat it
  // runs.
  kttest::ScopedEnv path("PATH", (bin_.path() + ":/usr/bin:/bin").c_str());
  for (const char* device : {"LPT1", "prn", "NET"}) {
    SCOPED_TRACE(device);
    setDevice(device);
    settings_.copiesAcross = 3;
    std::snprintf(settings_.initSequence, sizeof settings_.initSequence, "<ESC>E");
    EXPECT_EQ(printText("ab\r\nabcd"), 0);
    EXPECT_EQ(kttest::readFile(dir_.file("spooled")),
              "\x1b"
              "Eab  :ab  :ab\r\nabcd:abcd:abcd");
    // The device name must not be taken as a relative path, which would leave a file in the
    // current folder.
    EXPECT_NE(access(device, F_OK), 0);  // never a file of that name
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(EdPrintDevice, WithoutLprOrWithAFailingOneThePrintFails) {
  {
    kttest::ScopedEnv path("PATH", "/nonexistent");
    setDevice("LPT2");
    EXPECT_EQ(printText("ab"), -1);
    EXPECT_EQ(shown, std::vector<std::string>{oem("Ошибка открытия файла|LPT2")});
    // The window is told only once the output is open, so a missing lpr leaves no note.
    EXPECT_TRUE(notes.empty());  // nothing started
  }
  shown.clear();
  // This lpr reads all its input and then exits with 1, so the writing itself succeeds and only
  // the exit status shows the failure. It is reported as a write error.
  writeLpr("cat >/dev/null\nexit 1\n");
  kttest::ScopedEnv path("PATH", (bin_.path() + ":/usr/bin:/bin").c_str());
  setDevice("DEF");
  EXPECT_EQ(printText("ab"), -1);
  EXPECT_EQ(shown, std::vector<std::string>{oem("Ошибка записи файла|DEF")});
}

TEST(EdPrintSettings, RestoringHandsTheExternalEditorToTheSecondSlot) {
  const PrintSettings before = printSettingsSave();
  PrintSettings copy = before;
  std::snprintf(copy.externalEditor, sizeof copy.externalEditor, "vi");
  // Setting the second slot returns its former name, kept to be put back.
  const std::string slot = edSetCurrentName2("old");
  printSettingsRestore(copy);
  EXPECT_EQ(edCurrentName2(), "vi");
  EXPECT_TRUE(printSettingsEqual(printSettings(), copy));
  copy.bannerName[0] = 'x';
  copy.bannerName[1] = '\0';
  EXPECT_FALSE(printSettingsEqual(printSettings(), copy));
  printSettingsRestore(before);
  // This comes last because restoring the settings writes their external editor into the slot
  // again.
  edSetCurrentName2(slot.c_str());
}

TEST(EdPrintCondemo, PrintsFromTheCommandLine) {
  kttest::TempDir dir;
  kttest::writeFile(dir.file("p"), "ab\r\nabcd");
  kttest::writeFile(dir.file("banner"), "BANNER");
  const std::string condemo = kttest::testBinDir() + "/condemo";
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string printed;
  };
  // The same layouts through the program: the options set the init sequence, copies, block, banner
  // and ending, and the printed bytes are compared exactly. With --file the lines end with LF, as
  // for a file printed by name.
  const Case cases[] = {
      {{"--init", "<ESC>E", "--copies", "3"},
       0,
       "\x1b"
       "Eab  :ab  :ab\r\nabcd:abcd:abcd"},
      {{"--block", "0", "0", "--ff"}, 0, "ab\r\f"},
      {{"--block", "0", "1"}, 0, "ab\r\nabcd\r\n"},
      {{"--banner", dir.file("banner"), "--ff"}, 0, "BANNERab\r\nabcd\r\f"},
      {{"--file", "--ff"}, 0, "ab\nabcd\r\f"},
      {{"--external"}, 0, "external " + dir.file("p") + " 64"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{condemo, "print", dir.file("p"), dir.file("o")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options[0]);
    std::string out;
    EXPECT_EQ(kttest::runProgram(args, &out), c.status) << out;
    EXPECT_EQ(kttest::readFile(dir.file("o")), c.printed);
  }
  std::string out;
  EXPECT_EQ(kttest::runProgram({condemo, "print", dir.file("p"), dir.file("no/o")}, &out), 1);
  // The message is searched for without conversion, since condemo prints it in UTF-8 and not in
  // the CP866 the hooks receive.
  EXPECT_NE(out.find("Ошибка открытия файла"), std::string::npos) << out;
  EXPECT_EQ(kttest::runProgram({condemo, "print", dir.file("p"), "/dev/full"}, &out), 1);
  EXPECT_NE(out.find("Ошибка записи файла"), std::string::npos) << out;
}

}  // namespace
