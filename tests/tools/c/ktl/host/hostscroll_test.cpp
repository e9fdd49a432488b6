// Script scrolls over a real record-manager file (condemo's demo file of
// five clients, KEY "0001".."0005", NAME, AMOUNT, DAY) made the scroll
// source by ktlrun --host --scroll-file, on the headless console; the
// field-value table in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fieldtype.h"
#include "ktl/host/hostdialog.h"
#include "ktl/ktlvalue.h"
#include "kttest.h"
#include "numeric/btrdecimal.h"
#include "ui/panel/panel.h"

namespace {

// Columns KEY and NAME; the procedure P traces events as "e<event>" and
// the rows it is asked to draw as their keys.
constexpr const char* kColumns =
    "VAR cols = TArray();\n"
    "cols(0) = \"KEY\"; cols(1) = \"Key\"; cols(2) = 6; cols(3) = 2; cols(4) = -1;\n"
    "cols(6) = \"NAME\"; cols(7) = \"Name\"; cols(8) = 20; cols(9) = 2; cols(10) = -1;\n";

class HostScroll : public testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_EQ(
        kttest::runProgram({kttest::testBinDir() + "/condemo", "mkdemo", w.file("d"), "5"}, &out),
        0)
        << out;
  }
  // Runs P (its body before the trace) around the call; prints "| " and
  // the result.  With a dump file the keys run out inside the scroll.
  int run(const std::string& body, const std::string& keys, std::string* out,
          const std::string& call = "RunScroll(TArray(), 2, cols, \"P\")",
          const std::string& dump = "", bool source = true) {
    kttest::writeFile(w.file("s.mac"), std::string(kColumns) +
                                           "MACRO P(rec, ev, fld, key, user)\n  VAR v;\n" + body +
                                           "  IF (ev == DLG_MAKE) GetScrollFieldValue(0, v); "
                                           "Print(v, \" \"); ELSE Print(\"e\", ev, \" \"); END;\n"
                                           "  RETURN CM_DEFAULT;\nEND;\nPrintLn(\"| \", " +
                                           call + ");\n");
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", (dump.empty() ? keys + " Esc Esc Esc" : keys).c_str());
    kttest::ScopedEnv text("KTCON_DUMP", dump.empty() ? nullptr : dump.c_str());
    std::vector<std::string> argv = {kttest::testBinDir() + "/ktlrun", "--host"};
    if (source) argv.insert(argv.end(), {"--scroll-file", w.file("d/demo.dbt")});
    argv.push_back(w.file("s.mac"));
    return kttest::runProgram(argv, out, w.path());
  }
  std::string screen(const std::string& body, const std::string& keys,
                     const std::string& call = "RunScroll(TArray(), 2, cols, \"P\")") {
    const std::string dump = w.file("dump.txt");
    std::string out;
    EXPECT_EQ(run(body, keys, &out, call, dump), 97) << out;
    return kttest::readFile(dump);
  }
  kttest::TempDir w;
  // The record manager beside the deliverables.
  kttest::ScopedEnv exeDir_{"KTEXEDIR", kttest::binDir().c_str()};
};

TEST_F(HostScroll, EndingsByKeyAndCommand) {
  struct Row {
    std::string body, keys, ending;
  } rows[] = {
      // Enter picks the row, Esc leaves without one.
      {"", "Down Enter", "e11 e17 e3 | True\r\n"},
      {"", "Esc", "e11 e17 e3 | False\r\n"},
      // The procedure's commands on a key.
      {"  IF ((ev == DLG_KEY) AND (key == 316)) RETURN CM_SELECT; END;\n", "F2", "| True\r\n"},
      {"  IF ((ev == DLG_KEY) AND (key == 316)) RETURN CM_CANCEL; END;\n", "F2", "| False\r\n"},
      {"  IF ((ev == DLG_KEY) AND (key == 13)) RETURN CM_IGNORE; END;\n", "Enter Esc",
       "| False\r\n"},
      // CM_CANCEL on DLG_INIT closes the scroll before any key.
      {"  IF (ev == DLG_INIT) Print(\"init \"); RETURN CM_CANCEL; END;\n", "", "init | False\r\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(run(r.body, r.keys, &out), 0) << r.body << out;
    EXPECT_NE(out.find(r.ending), std::string::npos) << r.body << r.keys << "\n" << out;
  }
}

TEST_F(HostScroll, EventsAndRowsInTheirOrder) {
  std::string out;
  EXPECT_EQ(run("", "Down Enter", &out), 0) << out;
  EXPECT_NE(out.find("e1 e16 0001 0002 0003 0004 0005 0001 e10 e5 e7 e4 e11 0002 e10 e5 e7 e4 "
                     "e11 e17 e3 | True"),
            std::string::npos)
      << out;
  // CM_CANCEL on DLG_MAKE takes the row hook away.
  EXPECT_EQ(
      run("  IF (ev == DLG_MAKE) Print(\"make \"); RETURN CM_CANCEL; END;\n", "Down Enter", &out),
      0);
  EXPECT_NE(out.find("e1 e16 make e10 e5 e7 e4 e11 e10"), std::string::npos) << out;
  // A procedure of another name, or none: the scroll runs by itself.
  EXPECT_EQ(run("", "Enter", &out, "RunScroll(TArray(), 2, cols, \"NoSuch\")"), 0);
  EXPECT_NE(out.find("| True"), std::string::npos) << out;
}

TEST_F(HostScroll, ColumnsHeaderTitleAndStatus) {
  const std::string s =
      screen("", "", "RunScroll(TArray(), 2, cols, \"header\", \"P\", \"Clients\", \"Keys here\")");
  EXPECT_NE(s.find("Clients"), std::string::npos) << s;
  EXPECT_NE(s.find("Keys here"), std::string::npos) << s;
  EXPECT_NE(s.find("│Name"), std::string::npos) << s;
  EXPECT_NE(s.find("0003   Client 1"), std::string::npos) << s;
  // Without columns every visible field of the file.
  const std::string all = screen("", "", "RunScroll(TArray(), 0, 0, \"P\")");
  EXPECT_NE(all.find("AMOUNT"), std::string::npos) << all;
  EXPECT_NE(all.find("DAY"), std::string::npos) << all;
}

TEST_F(HostScroll, FieldValuesOfTheRowBeingDrawn) {
  // A text set with a length shows; without one the text is emptied.
  std::string s = screen(
      "  IF (ev == DLG_MAKE) GetScrollFieldValue(0, v); "
      "IF (v == \"0002\") SetScrollFieldValue(1, \"Changed\", 7); END; "
      "IF (v == \"0004\") SetScrollFieldValue(1, \"Gone\"); END; END;\n",
      "");
  EXPECT_NE(s.find("0002   Changed "), std::string::npos) << s;
  EXPECT_NE(s.find("0004           "), std::string::npos) << s;
  EXPECT_NE(s.find("0003   Client 1"), std::string::npos) << s;
  // By type on the current row: KEY and NAME texts, AMOUNT (a double)
  // none, DAY a DATE.
  std::string out;
  // (Arguments are evaluated from the last.)
  EXPECT_EQ(
      run("  IF (ev == DLG_KEY) VAR a, b, c, d, e; "
          "Print(GetScrollFieldValue(0, a), GetScrollFieldValue(1, b), "
          "GetScrollFieldValue(2, c), GetScrollFieldValue(3, d), GetScrollFieldValue(4, e), "
          "GetScrollFieldValue(-1, e), SetScrollFieldValue(2, 5), SetScrollFieldValue(9, 5)); "
          "Print(\" \", ValType(a), \" \", b, \" \", ValType(d) == V_DATE, \"; \"); END;\n",
          "Esc", &out, "RunScroll(TArray(), 0, 0, \"P\")"),
      0)
      << out;
  EXPECT_NE(out.find("TrueTrueFalseTrueFalseFalseFalseFalse 6 Client 1 True; "), std::string::npos)
      << out;
  // A number set into a text is its text; a date column shows the date set.
  s = screen(
      "  IF (ev == DLG_MAKE) GetScrollFieldValue(0, v); "
      "IF (v == \"0002\") SetScrollFieldValue(1, 300, 3); SetScrollFieldValue(3, Date(2, 3, "
      "2024)); "
      "END; END;\n",
      "", "RunScroll(TArray(), 0, 0, \"P\")");
  EXPECT_NE(s.find("0002  300 "), std::string::npos) << s;
  EXPECT_NE(s.find("02.03.2024"), std::string::npos) << s;
}

TEST_F(HostScroll, BuiltInsOnTheRunningScroll) {
  struct Row {
    std::string body, keys, printed;
  } rows[] = {
      // Dialog built-ins refuse a scroll; a stand-alone scroll is not in
      // edit mode.
      {"  IF (ev == DLG_INIT) Print(SetTextColor(rec, 0, 1), SetFieldColor(rec, 0, 1, 1), "
       "IsScrollEditMode(), \" \"); END;\n",
       "Esc", "FalseFalseFalse e1"},
      // Marks counted; a multi-selection action runs over them.
      {"  IF (ev == DLG_INIT) Print(AddMultiAction(316), AddMultiAction(0), GetMultiCount(), \" "
       "\"); END;\n"
       "  IF ((ev == DLG_KEY) AND (key == 317)) Print(\"n\", GetMultiCount(), \" \"); END;\n"
       "  IF ((ev >= DLG_MSELSTART) AND (ev <= DLG_MSELEND)) VAR k; GetScrollFieldValue(0, k); "
       "Print(\"ms\", ev, \":\", k, \" \"); END;\n",
       "A-Ins A-Ins F3 F2 Esc", "TrueFalse0 "},
      {"  IF ((ev == DLG_KEY) AND (key == 317)) Print(\"n\", GetMultiCount(), \" \"); END;\n",
       "A-Ins A-Ins F3 A-Ins F3 Esc", "n2 "},
      // Refresh levels: 9 counts as 3 (every row read again), the default
      // 2 the current row.
      {"  IF ((ev == DLG_KEY) AND (key == 317)) Print(\"u \"); UpdateScroll(9); END;\n",
       "Down F3 Esc", "u e7 0001 0002 0003 0004 0005 0002 e7 "},
      {"  IF ((ev == DLG_KEY) AND (key == 317)) Print(\"u \"); UpdateScroll(); END;\n",
       "Down F3 Esc", "u e7 0002 e7 "},
      {"  IF ((ev == DLG_KEY) AND (key == 317)) Print(\"g \"); GotoScroll(); END;\n",
       "Down Down F3 Enter", "| True"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(run(r.body, r.keys, &out), 0) << r.body << out;
    EXPECT_NE(out.find(r.printed), std::string::npos) << r.body << r.keys << "\n" << out;
  }
  std::string out;
  EXPECT_EQ(run(rows[1].body, rows[1].keys, &out), 0);
  EXPECT_NE(out.find("n2 e7 ms12:0003 e12 "), std::string::npos) << out;
  EXPECT_NE(out.find("ms13:0001 e13 "), std::string::npos) << out;
  EXPECT_NE(out.find("ms13:0002 e13 ms14:"), std::string::npos) << out;
  // Outside a scroll they do nothing.
  EXPECT_EQ(run("", "", &out, "String(GetMultiCount(), IsScrollEditMode(), AddMultiAction(3))"), 0);
  EXPECT_NE(out.find("| -1FalseFalse"), std::string::npos) << out;
}

TEST_F(HostScroll, AScriptErrorClosesTheScrollAndIsRaisedInTheCaller) {
  std::string out;
  EXPECT_EQ(run("  IF (ev == DLG_KEY) RunError(\"boom\"); END;\n", "Down Enter", &out), 2) << out;
  EXPECT_NE(out.find("boom"), std::string::npos) << out;
  EXPECT_EQ(out.find("| "), std::string::npos) << out;
  // Without a source of the host's the recordset has no data source.
  EXPECT_EQ(run("", "", &out, "RunScroll(TArray(), 2, cols, \"P\")", "", false), 2) << out;
  EXPECT_NE(out.find("Ошибка при создании источника данных для скроллинга."), std::string::npos)
      << out;
}

// A form of two fields and three Bars (the last too low for a row)
// beside the demo file: the dialog's
// procedure P adds a scroll with procedure S on DLG_PREINIT.
class HostDialogScroll : public HostScroll {
 protected:
  void SetUp() override {
    HostScroll::SetUp();
    kttest::writeFile(w.file("libs.txt"),
                      "LIB forms\nSTRUCT client\nFIELD ID 1 4\nFIELD NAME 7 12\n"
                      "BAR 25 1 30 6\nBAR 2 3 20 5\nBAR 2 8 10 2\n");
    std::string out;
    ASSERT_EQ(
        kttest::runProgram({KT_PYTHON, KT_MKLBR, KT_RESLIB, w.file("libs.txt"), w.path()}, &out), 0)
        << out;
  }
  // P traces "e<event>", S "s<event>" and the rows as "<KEY>"; their
  // bodies come first.  Prints "| ", RunDialog's result and r.ID.
  int dialog(const std::string& add, const std::string& p, const std::string& scroll,
             const std::string& keys, std::string* out, const std::string& dump = "") {
    kttest::writeFile(
        w.file("a.mac"),
        std::string("RECORD r (client, forms) DIALOG;\n") + kColumns +
            "MACRO S(rec, ev, fld, key, user)\n  VAR v;\n" + scroll +
            "  IF (ev == DLG_MAKE) GetScrollFieldValue(0, v); Print(\"<\", v, \">\"); "
            "ELSE Print(\"s\", ev, \" \"); END;\n  RETURN CM_DEFAULT;\nEND;\n"
            "MACRO P(rec, ev, fld, key, user)\n  Print(\"e\", ev, \" \");\n"
            "  IF (ev == DLG_PREINIT) Print(" +
            add + ", \" \"); END;\n" + p +
            "  RETURN CM_DEFAULT;\nEND;\nr.ID = 5;\nPrintLn(\"| \", RunDialog(r, \"P\"), \" \", "
            "r.ID);\n");
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", (dump.empty() ? keys + " Esc Esc Esc" : keys).c_str());
    kttest::ScopedEnv text("KTCON_DUMP", dump.empty() ? nullptr : dump.c_str());
    return kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", "--scroll-file",
                               w.file("d/demo.dbt"), w.file("a.mac")},
                              out, w.path());
  }
  const std::string kAdd = "AddScroll(r, TArray(), 2, cols, \"S\", TRUE, FALSE, 0)";
};

TEST_F(HostDialogScroll, TheScrollRunsWithTheDialogAndTakesTheFocusByTab) {
  struct Row {
    std::string p, scroll, keys, printed;
  } rows[] = {
      // Tab on the last field hands over (DLG_SWITCH), F9 in the scroll
      // is confirmed by the dialog's DLG_SAVE and ends both.
      {"", "", "Tab Tab Down F9",
       "e15 True e1 <0001><0002><0003><0001>e16 e5 e7 e4 e5 e18 e4 s16 s10 s5 s7 s4 s11 <0002>s10 "
       "s5 s7 e2 s4 s11 s17 e3 | True 5"},
      {"", "", "Tab Tab Esc", "s16 s10 s5 s7 s4 s11 s17 e3 | False 5"},
      // Shift-Tab on the first field goes to the last scroll, and back.
      {"", "", "S-Tab S-Tab F9",
       "e16 e5 e18 e4 s16 s10 s5 s18 s4 s11 s17 e16 e5 e7 e2 e4 e17 e3 | True 5"},
      // The dialog may refuse the switch or the save.
      {"  IF (ev == DLG_SWITCH) RETURN CM_IGNORE; END;\n", "", "Tab Tab F9",
       "e16 e5 e7 e4 e5 e18 e7 e2 e4 e17 e3 | True 5"},
      {"  IF (ev == DLG_SAVE) RETURN CM_CANCEL; END;\n", "", "Tab Tab F9 Esc",
       "s7 e2 s7 s4 s11 s17 e3 | False 5"},
      // Enter on the last field does not save a dialog with scrolls.
      {"", "", "Tab Enter Esc", "e7 e4 e17 e3 | False 5"},
      // A scroll's refresh request reopens the dialog with a new scroll.
      {"", "  IF ((ev == DLG_KEY) AND (key == 317)) RETURN CM_UPDATE_ADDSCROLL; END;\n",
       "Tab Tab F3 F9", "s16 s10 s5 s4 s11 s17 e3 e15 True e1 <0001>"},
      {"", "  IF ((ev == DLG_SETFOCUS) AND (user == 0)) RETURN CM_UPDATE_ADDSCROLL2; END;\n",
       "Tab Tab F9", "e18 e4 s16 s10 s4 s11 s17 e3 e15 True e1 "},
      // CM_CANCEL on DLG_INIT closes before any loop.
      {"  IF (ev == DLG_INIT) RETURN CM_CANCEL; END;\n", "", "", "e15 True e1 | False 5"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(dialog(kAdd, r.p, r.scroll, r.keys, &out), 0) << r.keys << out;
    EXPECT_NE(out.find(r.printed), std::string::npos) << r.p << r.keys << "\n" << out;
  }
}

TEST_F(HostDialogScroll, AScrollsScriptErrorClosesTheDialogAndIsRaisedInTheCaller) {
  std::string out;
  EXPECT_EQ(
      dialog(kAdd, "", "  IF (ev == DLG_KEY) RunError(\"boom\"); END;\n", "Tab Tab Down F9", &out),
      2)
      << out;
  EXPECT_NE(out.find("boom"), std::string::npos) << out;
  EXPECT_EQ(out.find("| "), std::string::npos) << "the caller does not go on: " << out;
  EXPECT_NE(out.find("e18 e4 s16 s10 s5 "), std::string::npos) << out;
  EXPECT_EQ(out.find("e2 "), std::string::npos) << "no event after the error: " << out;
}

TEST_F(HostDialogScroll, BarsPlaceTheScroll) {
  const std::string dump = w.file("dump.txt");
  std::string out;
  EXPECT_EQ(dialog(kAdd, "", "", "", &out, dump), 97) << out;
  std::string s = kttest::readFile(dump);
  // The panel's left edge is column 5, its top row 3: Bar 0 at 25, 1.
  EXPECT_NE(s.find("║                        ║Key   │Name                ║ ║"), std::string::npos)
      << s;
  EXPECT_EQ(
      dialog("AddScroll(r, TArray(), 2, cols, \"S\", TRUE, FALSE, 1)", "", "", "", &out, dump), 97);
  s = kttest::readFile(dump);
  EXPECT_NE(s.find("║ ║Key   │Name"), std::string::npos) << s;
  EXPECT_NE(s.find("║  0001   Client 1"), std::string::npos) << s;
  // No scroll in a Bar without room for a row.
  EXPECT_EQ(dialog("AddScroll(r, TArray(), 2, cols, \"S\", TRUE, FALSE, 2)", "", "", "F9", &out),
            0);
  EXPECT_NE(out.find("e15 False e1 e16 "), std::string::npos) << out;
  // Bars are counted from 0: a fourth one is not there.
  EXPECT_EQ(dialog("AddScroll(r, TArray(), 2, cols, \"S\", TRUE, FALSE, 3)", "", "", "F9", &out),
            2);
  EXPECT_NE(out.find("не найден элемент типа \"Bar\""), std::string::npos) << out;
}

TEST_F(HostDialogScroll, BuiltInsOfTheDialogsScroll) {
  struct Row {
    std::string add, scroll, keys, printed;
  } rows[] = {
      // The edit flag; colours and user words of columns by the scroll's
      // number from its row hook only.
      {"AddScroll(r, TArray(), 2, cols, \"S\", TRUE, TRUE, 0)",
       "  IF (ev == DLG_INLOOP) Print(IsScrollEditMode(), SetFieldColor(0, 1, 2, 3), \" \"); "
       "END;\n",
       "Tab Tab Esc", "TrueFalse s16"},
      {kAdd,
       "  IF (ev == DLG_MAKE) Print(SetFieldColor(0, 1, 2, 3, 1, 0), SetFieldColor(0, -1, 2, 3), "
       "SetFieldIcon(0, -1, 1, 2), SetFieldColor(1, 1, 2, 3), SetFieldColor(0, 5, 1, 1), "
       "SetFieldColor(0, 1, 2, 3, 9, 0)); RETURN CM_CANCEL; END;\n",
       "F9", "TrueTrueTrueFalseFalseFalse"},
      // A second scroll is number 1; the first is left for it by Tab.
      {kAdd + ", AddScroll(r, TArray(), 2, cols, \"S\", TRUE, FALSE, 1)",
       "  IF (ev == DLG_INLOOP) Print(\"[\", user, \"]\"); END;\n", "Tab Tab Tab F9",
       "[0]s16 s10 s5 s18 s4 s11 s17 [1]s16 "},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(dialog(r.add, "", r.scroll, r.keys, &out), 0) << r.keys << out;
    EXPECT_NE(out.find(r.printed), std::string::npos) << r.add << r.keys << "\n" << out;
  }
}

// A field over a buffer of its own.
struct Cell {
  uint8_t bytes[32] = {};
  PanelField field{};
  Cell(uint8_t type, int32_t length) {
    field.valueType = type;
    field.value = bytes;
    field.length = length;
  }
};

TEST(HostScrollValues, GetAndSetByValueType) {
  struct Row {
    uint8_t type;
    int32_t length;
    std::vector<uint8_t> stored;
    int gets;  // the type of the value read, 0 for none
  } rows[] = {
      {FT_INT16, 2, {0xFE, 0xFF}, kValInteger},
      {FT_INT32, 4, {7, 0, 0, 0}, kValInteger},
      {FT_UCHR, 1, {200}, kValInteger},
      {FT_STRING, 8, {'a', 'b', 0}, kValString},
      {FT_SNR, 8, {'x', 0}, kValString},
      {FT_NUMSTR, 8, {'1', '2', 0}, kValString},
      {FT_CHR, 1, {'q'}, kValString},
      {FT_DATE, 4, {1, 2, 3, 4}, kValDate},
      {FT_TIME, 4, {1, 2, 3, 4}, kValTime},
      {FT_SHTM, 4, {1, 2, 3, 4}, kValTime},
      {FT_INT64, 8, {1, 0, 0, 0, 0, 0, 0, 1}, kValBigInt},
      {FT_DOUBLE, 8, {}, 0},
      {24, 8, {}, 0},
  };
  for (const Row& r : rows) {
    Cell c(r.type, r.length);
    if (!r.stored.empty()) std::memcpy(c.bytes, r.stored.data(), r.stored.size());
    ScriptValue v;
    ktlValInit(&v);
    EXPECT_EQ(scrollFieldValue(&c.field, &v), r.gets != 0) << int(r.type);
    if (r.gets) {
      EXPECT_EQ(v.type, r.gets) << int(r.type);
    }
    if (r.type == FT_INT16) {
      EXPECT_EQ(v.i, -2);
    }
    if (r.type == FT_UCHR) {
      EXPECT_EQ(v.i, 200);
    }
    if (r.type == FT_STRING) {
      EXPECT_STREQ(v.s, "ab");
    }
    if (r.type == FT_CHR) {
      EXPECT_STREQ(v.s, "q");
    }
    if (r.type == FT_INT64) {
      EXPECT_EQ(v.i64, (int64_t(1) << 56) + 1);
    }
    // The value read goes back unchanged, except a TIME, which is not set.
    uint8_t before[32];
    std::memcpy(before, c.bytes, sizeof before);
    const bool settable = r.gets != 0 && r.gets != kValTime && r.gets != kValString;
    if (r.gets && r.gets != kValString) {
      EXPECT_EQ(scrollSetFieldValue(&c.field, &v, 0), settable) << int(r.type);
      EXPECT_EQ(std::memcmp(before, c.bytes, sizeof before), 0) << int(r.type);
    }
    ktlValClear(&v);
  }
}

TEST(HostScrollValues, SettingTextsNumbersAndWrongTypes) {
  ScriptValue text, number, date;
  ktlValInit(&text);
  ktlValInit(&number);
  ktlValInit(&date);
  ktlValSet(&text, kValString, "hello");
  const int32_t n = 300;
  ktlValSet(&number, kValInteger, &n);
  const uint32_t d = 0x01020304;
  ktlValSet(&date, kValDate, &d);
  struct Row {
    uint8_t type;
    int32_t fieldLength;
    const ScriptValue* value;
    int32_t length;
    bool ok;
    std::vector<uint8_t> stored;
  } rows[] = {
      // Texts: at most the given length, never past the field; none given
      // stores an empty text; a number is taken as its text.
      {FT_STRING, 8, &text, 3, true, {'h', 'e', 'l', 0}},
      {FT_STRING, 8, &text, 0, true, {0}},
      {FT_STRING, 4, &text, 10, true, {'h', 'e', 'l', 0}},
      {FT_CHR, 1, &text, 0, true, {'h'}},
      // Whole numbers by their width.
      {FT_INT16, 2, &number, 0, true, {0x2C, 0x01}},
      {FT_UCHR, 1, &number, 0, true, {0x2C}},
      {FT_INT32, 4, &text, 0, false, {0}},
      {FT_INT64, 8, &number, 0, true, {0x2C, 0x01, 0, 0}},
      {FT_DATE, 4, &date, 0, true, {4, 3, 2, 1}},
      {FT_DATE, 4, &number, 0, false, {0}},
      {FT_TIME, 4, &date, 0, false, {0}},
  };
  for (const Row& r : rows) {
    Cell c(r.type, r.fieldLength);
    c.bytes[0] = 0;
    EXPECT_EQ(scrollSetFieldValue(&c.field, r.value, r.length), r.ok) << int(r.type);
    EXPECT_EQ(std::vector<uint8_t>(c.bytes, c.bytes + r.stored.size()), r.stored)
        << int(r.type) << " " << r.length;
  }
  // NUMERIC goes in and out as a packed decimal of 4 decimals.
  Cell c(FT_NUMERIC, 15);
  EXPECT_TRUE(scrollSetFieldValue(&c.field, &number, 0));
  ScriptValue back;
  ktlValInit(&back);
  ASSERT_TRUE(scrollFieldValue(&c.field, &back));
  EXPECT_EQ(back.type, kValNumeric);
  Numeric96_t expected{}, got{};
  BtrDecimal packed;
  std::memcpy(packed.bytes, c.bytes, sizeof packed.bytes);
  btrDecimalToNumeric(&packed, &got, kScrollDecimals);
  ktlValGet(&back, &expected);
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  EXPECT_EQ(c.bytes[14] & 0x0F, 0x0F) << "a positive sign";
  EXPECT_EQ(c.bytes[11], 0x30) << "300.0000: 29 digits, the 3 the 23rd";
  for (ScriptValue* v : {&text, &number, &date, &back}) ktlValClear(v);
}

}  // namespace
