// Script dialogs: the answer mapping by event, and RunDialog over a real
// panel library on the headless console through ktlrun --host.
#include "ktl/host/hostdialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kttest.h"

namespace {

// Calls the mapping directly, without a console. The same command means different things by event:
// CM_CANCEL gives -523 on DLG_INIT, 0 on DLG_SAVE and 27 on DLG_KEY, while DLG_SETFOCUS,
// DLG_OUTLOOP and DLG_DESTROY pass the key through, so 529 stays 529. A change to one event's
// branch should touch only that event's rows.
TEST(HostDialogAnswer, CommandsMapByEvent) {
  // The first four fields are the arguments of dialogAnswer, the last three its expected result.
  // enterOnLast matters for Enter under CM_DEFAULT: on DLG_KEY, key 13 becomes 323, the same
  // answer as CM_SAVE, but CM_IGNORE still gives 0, and on DLG_BUTTON the flag changes nothing. In
  // the DLG_MSEL and DLG_MSELEND rows the command is a plain number that comes back as the answer,
  // 4 as 4 and 5 as 5, while 0 on DLG_MSELSTART gives 1.
  struct Row {
    int32_t event, command, key;
    bool enterOnLast;
    int32_t answer;
    bool refresh, restoreFocus;
  } rows[] = {
      {DLG_INIT, CM_CANCEL, 522, false, -523, false, false},
      {DLG_INIT, CM_IGNORE, 522, false, 522, false, false},
      {DLG_INIT, CM_DEFAULT, 522, false, 522, false, true},
      {DLG_SAVE, CM_CANCEL, 323, false, 0, false, false},
      {DLG_SAVE, CM_DEFAULT, 323, false, 323, false, false},
      {DLG_SAVE, CM_IGNORE, 323, false, 323, false, false},
      {DLG_REMFOCUS, CM_CANCEL, 530, false, 0, false, false},
      {DLG_REMFOCUS, CM_UPDATE_ADDSCROLL, 530, false, 530, true, false},
      {DLG_REMFOCUS, CM_UPDATE_ADDSCROLL2, 530, false, 530, true, false},
      {DLG_REMFOCUS, CM_DEFAULT, 530, false, 530, false, false},
      {DLG_SETFOCUS, CM_UPDATE_ADDSCROLL, 529, false, 529, true, false},
      {DLG_SETFOCUS, CM_CANCEL, 529, false, 529, false, false},
      {DLG_KEY, CM_SAVE, 65, false, 323, false, false},
      {DLG_KEY, CM_UPDATE_ADDSCROLL, 65, false, 27, true, false},
      {DLG_KEY, CM_CANCEL, 65, false, 27, false, false},
      {DLG_KEY, CM_IGNORE, 65, false, 0, false, false},
      {DLG_KEY, CM_SELECT, 65, false, -13, false, false},
      {DLG_KEY, CM_INSERT, 65, false, -323, false, false},
      {DLG_KEY, CM_DEFAULT, 65, false, 65, false, false},
      {DLG_KEY, CM_DEFAULT, 13, true, 323, false, false},
      {DLG_KEY, CM_IGNORE, 13, true, 0, false, false},
      {DLG_TIMER, CM_SELECT, 0, false, -13, false, false},
      {DLG_TIMER, CM_SAVE, 0, false, 323, false, false},
      {DLG_BUTTON, CM_SAVE, 13, false, 323, false, false},
      {DLG_BUTTON, CM_CANCEL, 13, false, 27, false, false},
      {DLG_BUTTON, CM_SELECT, 13, false, 0, false, false},
      {DLG_BUTTON, CM_DEFAULT, 13, true, 0, false, false},
      {DLG_MOUSE, CM_IGNORE, 2, false, 0, false, false},
      {DLG_MOUSE, CM_DEFAULT, 2, false, 1, false, false},
      {DLG_OUTREC, CM_CANCEL, 532, false, 0, false, false},
      {DLG_OUTREC, CM_DEFAULT, 532, false, 532, false, false},
      {DLG_MSELSTART, 0, 7, false, 1, false, false},
      {DLG_MSEL, 4, 7, false, 4, false, false},
      {DLG_MSELEND, 5, 7, false, 5, false, false},
      {DLG_INLOOP, CM_IGNORE, 522, false, -1, false, false},
      {DLG_INLOOP, CM_DEFAULT, 522, false, 522, false, false},
      {DLG_SWITCH, CM_IGNORE, 9, false, 0, false, false},
      {DLG_SWITCH, CM_DEFAULT, 9, false, -9, false, false},
      {DLG_MAKE, CM_CANCEL, 3, false, 2, false, false},
      {DLG_MAKE, CM_DEFAULT, 3, false, 3, false, false},
      {DLG_PREINIT, CM_CANCEL, 0, false, 0, false, false},
      {DLG_OUTLOOP, CM_SAVE, 523, false, 523, false, false},
      {DLG_DESTROY, CM_CANCEL, 1, false, 1, false, false},
  };
  // The two flags are checked apart from the key, since rows with equal keys differ in them: on
  // DLG_INIT both CM_IGNORE and CM_DEFAULT answer 522, but only CM_DEFAULT restores the focus.
  for (const Row& r : rows) {
    const DialogAnswer a = dialogAnswer(r.event, r.command, r.key, r.enterOnLast);
    EXPECT_EQ(a.key, r.answer) << "event " << r.event << " command " << r.command;
    EXPECT_EQ(a.refresh, r.refresh) << "event " << r.event << " command " << r.command;
    EXPECT_EQ(a.restoreFocus, r.restoreFocus) << "event " << r.event << " command " << r.command;
  }
  // The mapping alone starts no dialog, so the call mode still reads 0 after all the rows.
  EXPECT_EQ(dialogCallMode(), 0);
}

// A panel library of one form: ID (INTEGER), NAME (text of 12), SUM.
class HostRunDialog : public testing::Test {
 protected:
  // Writes the form's description and lets the Python tool build the library from it in the test's
  // own folder. A failed build is a fatal failure in SetUp, so gtest skips the test body and no
  // dialog runs against a missing form.
  void SetUp() override {
    kttest::writeFile(
        w.file("libs.txt"),
        "LIB forms\nSTRUCT client\nFIELD ID 1 4\nFIELD NAME 7 12\nFIELD SUM 25 16 2\n");
    std::string out;
    ASSERT_EQ(
        kttest::runProgram({KT_PYTHON, KT_MKLBR, KT_RESLIB, w.file("libs.txt"), w.path()}, &out), 0)
        << out;
  }
  // Runs the dialog procedure body (events traced as "e<event>") around
  // RunDialog(r, "P", 3) with r.ID 5 before; prints the result and r.ID.
  int run(const std::string& body, const std::string& keys, std::string* out,
          const std::string& call = "RunDialog(r, \"P\", 3)") {
    // The trace is printed before the body, so an event shows even when the body returns early. A
    // body that doesn't return falls through to CM_DEFAULT. The "| " is printed only once the call
    // has returned, which makes it the mark between the event trace and the result; a script
    // stopped by an error never prints it.
    kttest::writeFile(w.file("d.mac"),
                      "RECORD r (client, forms) DIALOG;\n"
                      "MACRO P(rec, ev, fld, key, user)\n"
                      "  Print(\"e\", ev, \" \");\n" +
                          body +
                          "  RETURN CM_DEFAULT;\nEND;\n"
                          "r.ID = 5;\nVAR ok = " +
                          call + ";\nPrintLn(\"| \", ok, \" \", r.ID);\n");
    // The child process takes its console and keys from the environment, so both variables have to
    // stay set until runProgram returns.
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    // After the run the host shows its files: Esc closes them.
    kttest::ScopedEnv script("KTCON_KEYS", (keys + " Esc Esc Esc").c_str());
    // Gives back the exit status of ktlrun: the tests below expect 0 for a script that ran to its
    // end, also when the dialog was cancelled, and 2 for one stopped by a script error.
    return kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", w.file("d.mac")}, out,
                              w.path());
  }
  // Holds the description, the built library and the script. gtest makes a new fixture object for
  // each test, so tests share no files.
  kttest::TempDir w;
};

// r.ID is the witness: it is 5 before the call, and a body that sets it to 9 shows whether the
// record was kept (True 9) or restored (False 5).
TEST_F(HostRunDialog, EndsAndKeepsOrRestoresTheRecord) {
  // The ending is searched for in the output, so a row fixes only as much of the trace as it
  // spells out. In the refused save, F2 is answered with CM_SAVE, DLG_SAVE (e2) says CM_CANCEL and
  // the dialog stays open; Esc then arrives as a further key (e7) and closes it through e4 e17 e3
  // with False. In the Enter rows three presses walk the three input fields, and the third one
  // saves.
  struct Row {
    std::string body, keys, ending;
  } rows[] = {
      // Closed at once: false, the record as it was.
      {"  IF (ev == DLG_INIT) r.ID = 9; RETURN CM_CANCEL; END;\n", "", "| False 5\r\n"},
      // F9 keeps what the dialog changed; Esc gives the old bytes back.
      {"  IF (ev == DLG_INIT) r.ID = 9; END;\n", "F9", "| True 9\r\n"},
      {"  IF (ev == DLG_INIT) r.ID = 9; END;\n", "Esc", "| False 5\r\n"},
      // What is typed goes into the record's buffer.
      {"  IF (ev == DLG_DESTROY) Print(\"<\", r.NAME, \"> \"); END;\n", "Tab \"Bob\" Tab F9",
       "<Bob> | True 5\r\n"},
      // Enter on the last input field saves when the procedure lets it.
      {"", "Enter Enter Enter", "| True 5\r\n"},
      {"  IF ((ev == DLG_KEY) AND (key == 13)) RETURN CM_IGNORE; END;\n", "Enter Enter Enter Esc",
       "| False 5\r\n"},
      // A key answered with CM_SAVE is confirmed by DLG_SAVE, which may refuse.
      {"  IF ((ev == DLG_KEY) AND (key == 316)) RETURN CM_SAVE; END;\n", "F2", "| True 5\r\n"},
      {"  IF ((ev == DLG_KEY) AND (key == 316)) RETURN CM_SAVE; END;\n"
       "  IF (ev == DLG_SAVE) RETURN CM_CANCEL; END;\n",
       "F2 Esc", "e2 e7 e4 e17 e3 | False 5\r\n"},
      {"  IF ((ev == DLG_KEY) AND (key == 316)) RETURN CM_SELECT; END;\n", "F2 Esc",
       "| False 5\r\n"},
  };
  // Every row runs its own ktlrun process, so nothing a dialog leaves behind in the record or the
  // console reaches the next row.
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(run(r.body, r.keys, &out), 0) << r.body << out;
    EXPECT_NE(out.find(r.ending), std::string::npos) << r.body << r.keys << "\n" << out;
  }
}

// Pins the whole event sequence, since scripts may depend on the order in which their procedure is
// called.
TEST_F(HostRunDialog, EventsInTheirOrder) {
  std::string out;
  EXPECT_EQ(run("", "Tab F9", &out), 0) << out;
  // After the opening e15 e1 e16 the first field gets the focus (e5). Tab is a key (e7) that takes
  // the focus away (e4) and gives it to the next field (e5). F9 is a key (e7) that asks for the
  // save (e2); once that is allowed, the field loses the focus (e4) and e17 e3 close the dialog.
  EXPECT_NE(out.find("e15 e1 e16 e5 e7 e4 e5 e7 e2 e4 e17 e3 | True 5\r\n"), std::string::npos)
      << out;
  // CM_IGNORE on DLG_INLOOP ends the dialog before a field gets the focus. No key is needed, and
  // none of the closing events of the run above follow e16.
  EXPECT_EQ(run("  IF (ev == DLG_INLOOP) RETURN CM_IGNORE; END;\n", "", &out), 0) << out;
  EXPECT_NE(out.find("e15 e1 e16 | False 5\r\n"), std::string::npos) << out;
}

// First the arguments a procedure receives, then calls of RunDialog with unusual arguments, which
// end without a script error.
TEST_F(HostRunDialog, ProceduresArgumentsAndBadInput) {
  std::string out;
  // Cancelling in DLG_INIT closes the dialog at once, so this run needs no keys.
  EXPECT_EQ(run("  IF (ev == DLG_INIT) PrintLn(\"[\", fld, \" \", key, \" \", user, \"]\"); "
                "RETURN CM_CANCEL; END;\n",
                "", &out),
            0)
      << out;
  // On DLG_INIT the field is 0 and the key 522; the 3 is the third argument of RunDialog, handed
  // on to the procedure as its user value.
  EXPECT_NE(out.find("[0 522 3]"), std::string::npos) << out;
  // A first argument that is no record gives False and leaves r alone. A procedure name that isn't
  // found is no error: the panel still opens and F9 saves it. A negative user value is as good as
  // any other.
  struct Row {
    std::string call, ending;
  } rows[] = {
      {"RunDialog(5, \"P\")", "| False 5\r\n"},
      {"RunDialog(r, \"NoSuchProc\")", "| True 5\r\n"},  // no procedure: the panel alone
      {"RunDialog(r, \"P\", -4)", "| True 5\r\n"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(run("", "F9", &out, r.call), 0) << r.call << out;
    EXPECT_NE(out.find(r.ending), std::string::npos) << r.call << out;
  }
}

// Most bodies act on DLG_INIT, so what they print stands between e1 and e16 in the trace.
TEST_F(HostRunDialog, TheTimerAndTheBuiltInsOnTheRunningDialog) {
  // With a timer of 100, Tick(150) yields one timer event (e9); its CM_SAVE goes the way of a
  // pressed key (e7), then DLG_SAVE (e2) and the close. Among the built-ins, SetFocus answers a
  // number: 1 for field 2, 0 for the missing field 7, hence "10" after the three truth values. For
  // the focus rows, count fields from 0: with field 1 disabled, Tab goes from f0 straight to f2,
  // and with only field 2 enabled the first focus is already f2.
  struct Row {
    std::string body, keys, ending;
  } rows[] = {
      // A second start is refused; the timer's CM_SAVE comes in as F9.
      {"  IF (ev == DLG_INIT) Print(SetTimer(r, 100), \" \"); Print(SetTimer(r, 50), \" \"); END;\n"
       "  IF (ev == DLG_TIMER) RETURN CM_SAVE; END;\n",
       "Tick(150)", "True False e16 e5 e9 e7 e2 e4 e17 e3 | True 5\r\n"},
      // Stopped, it sends nothing.
      {"  IF (ev == DLG_INIT) Print(SetTimer(r)); Print(SetTimer(r, 10, FALSE)); "
       "Print(SetTimer(r, 10, FALSE), \" \"); END;\n  IF (ev == DLG_TIMER) RETURN CM_SAVE; END;\n",
       "Tick(5000) Esc", "TrueTrueFalse e16 e5 e7 e4 e17 e3 | False 5\r\n"},
      // Only from the dialog procedure, only on the running dialog's record.
      {"  IF (ev == DLG_INIT) Print(SetTextColor(r, 0, 31), SetTextColor(r, -1, 31), "
       "SetTimer(5), SetFocus(r, 2), SetFocus(r, 7), \" \"); END;\n",
       "F9", "TrueFalseFalse10 "},
      {"  IF (ev == DLG_INIT) DisableFields(r); EnableFields(r, 1); UpdateFields(); END;\n", "F9",
       "| True 5\r\n"},
      // The form's one label takes a colour from the procedure.
      {"  IF (ev == DLG_INIT) Print(SetTextColor(r, 0, 4), SetTextColor(r, 1, 4), \" \"); END;\n",
       "F9", "TrueFalse e16"},
      // A disabled field takes no focus.
      {"  IF (ev == DLG_INIT) DisableFields(r, 1); END;\n"
       "  IF (ev == DLG_SETFOCUS) Print(\"f\", fld, \" \"); END;\n",
       "Tab F9", "f0 e7 e4 e5 f2 "},
      {"  IF (ev == DLG_INIT) DisableFields(r); EnableFields(r, 2); END;\n"
       "  IF (ev == DLG_SETFOCUS) Print(\"f\", fld, \" \"); END;\n",
       "F9", "e5 f2 "},
  };
  // The exit status is 0 in every row: a refused built-in answers False or 0 and raises no script
  // error.
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(run(r.body, r.keys, &out), 0) << r.body << out;
    EXPECT_NE(out.find(r.ending), std::string::npos) << r.body << r.keys << "\n" << out;
  }
  std::string out;
  // The expression replaces the RunDialog call, so no dialog runs and P isn't called. The same
  // built-ins on the same record now answer False, False and 0, and r.ID keeps its 5.
  EXPECT_EQ(run("", "", &out, "String(SetTimer(r), SetTextColor(r, 0, 1), SetFocus(r, 0))"), 0);
  EXPECT_NE(out.find("| FalseFalse0 5"), std::string::npos) << "outside a dialog: " << out;
}

// A TArray is no data source for a scroll, so RunScroll ends the script with an error, and so does
// AddScroll inside a running dialog. Calls that never get as far as the source just answer False.
TEST_F(HostRunDialog, ScrollsHaveNoDataSource) {
  const char* noSource =
      "Ошибка при создании источника данных для скроллинга. Проверьте реализацию источника "
      "данных в макросе.";
  // Expected only when the bar's number is passed. The two AddScroll rows inside the dialog use
  // the same TArray and differ in the arguments TRUE, FALSE, 0: with them the missing bar is
  // reported, without them the missing source.
  const char* noBar =
      "В ресурсе диалоговой панели не найден элемент типа \"Bar\", с заданным в вызове AddScroll "
      "порядковым номером.";
  // The status tells the two kinds of failure apart: 2 with a message means the script was
  // stopped, 0 with False means it went on. The last row asks the scroll built-ins with no scroll
  // open: the count is -1 and the other four are False.
  struct Row {
    std::string body, call;
    int status;
    const char* shown;
  } rows[] = {
      {"", "RunScroll(TArray(), 1, TArray(), \"P\")", 2, noSource},
      {"", "RunScroll(5, 1, TArray(), \"P\")", 0, "| False 5"},
      // Outside a running dialog AddScroll only gives false.
      {"", "AddScroll(r, TArray(), 1, TArray(), \"P\")", 0, "| False 5"},
      {"  IF (ev == DLG_INIT) AddScroll(r, TArray(), 1, TArray(), \"P\", TRUE, FALSE, 0); END;\n",
       "RunDialog(r, \"P\")", 2, noBar},
      {"  IF (ev == DLG_INIT) AddScroll(r, TArray(), 1, TArray(), \"P\"); END;\n",
       "RunDialog(r, \"P\")", 2, noSource},
      {"",
       "String(GetMultiCount(), IsScrollEditMode(), AddMultiAction(3), GetScrollFieldValue(0, 1), "
       "SetScrollFieldValue(0, 1))",
       0, "| -1FalseFalseFalseFalse 5"},
  };
  // F9 is sent in every row, although several of them open no dialog; the fixture's closing Esc
  // keys follow it in any case.
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(run(r.body, "F9", &out, r.call), r.status) << r.call << out;
    EXPECT_NE(out.find(r.shown), std::string::npos) << r.call << "\n" << out;
  }
}

// A form with a date field and a picture item: field colours, user words,
// pictures and the input check, from procedures and methods, over a
// record variable and a TRecHandler.
class HostDialogFields : public HostRunDialog {
 protected:
  // Replaces the base fixture's form and doesn't call its SetUp. The order of the FIELD lines
  // gives the indexes used by the tests: 0 ID, 1 NAME, 2 DAY, 3 PIC. Moving a line would aim their
  // calls at another field.
  void SetUp() override {
    kttest::writeFile(w.file("libs.txt"),
                      "LIB forms\nSTRUCT client\nFIELD ID 1 4\nFIELD NAME 7 12\nFIELD DAY 9 4\n"
                      "FIELD PIC 27 4 kind=2\n");
    std::string out;
    ASSERT_EQ(
        kttest::runProgram({KT_PYTHON, KT_MKLBR, KT_RESLIB, w.file("libs.txt"), w.path()}, &out), 0)
        << out;
  }
  // Runs the script with the method K.M as dialog procedure: its body on
  // DLG_INIT; the record is r, or the TRecHandler h.
  int runInit(const std::string& init, const std::string& keys, std::string* out,
              const std::string& record = "r", const std::string& attrDump = "") {
    // Both r and h are declared whichever one the dialog runs on, so an init body can also name
    // the record that isn't shown. The method is passed as R2M(o, "M") in place of a procedure
    // name. Its init code falls through to CM_DEFAULT, so the dialog opens and waits for the keys.
    kttest::writeFile(w.file("f.mac"),
                      "IMPORT ktmedia;\nRECORD r (client, forms) DIALOG;\n"
                      "VAR h = TRecHandler(\"client\", \"forms\", TRUE);\n"
                      "CLASS K\n  MACRO M(rec, ev, fld, key, user)\n"
                      "    IF (ev == DLG_INIT) " +
                          init +
                          " END;\n    RETURN CM_DEFAULT;\n  END;\nEND;\n"
                          "VAR o = K();\nPrintLn(\"| \", RunDialog(" +
                          record + ", R2M(o, \"M\")));\n");
    // All three variables are read by the child process and have to outlive the runProgram call at
    // the end.
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    // A dump is taken when the keys run out inside the dialog.
    kttest::ScopedEnv script("KTCON_KEYS",
                             (attrDump.empty() ? keys + " Esc Esc Esc" : keys).c_str());
    // Without a dump path the dialog is closed by keys and the run ends with the script's own
    // status. With a path the closing Esc keys are left out, the script of keys ends while the
    // panel is on the screen, and the tests expect status 97.
    kttest::ScopedEnv dump("KTCON_DUMP_ATTR", attrDump.empty() ? nullptr : attrDump.c_str());
    return kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", w.file("f.mac")}, out,
                              w.path());
  }
};

// The setters answer True or False and raise no error on bad arguments, so one script can print
// good and refused calls side by side.
TEST_F(HostDialogFields, LooksOfFieldsFromTheDialogProcedure) {
  // printed joins the answers in call order. In the first row index 1 and index -1 are accepted;
  // index 4 is past the last field 3, kind 8 is past 7, and "x" is no colour:
  // TrueTrueFalseFalseFalse. SetFieldIcon also takes -1 but refuses -2, and refuses a call that
  // lacks its last argument.
  struct Row {
    std::string init, record, printed;
  } rows[] = {
      // Colours and an attribute kind; an index outside the fields, a kind
      // outside 0..7 or a colour that is no number is refused.
      {"Print(SetFieldColor(rec, 1, 2, 3), SetFieldColor(rec, -1, 2, 3, 1, 0), "
       "SetFieldColor(rec, 4, 1, 1), SetFieldColor(rec, 0, 1, 1, 8, 0), "
       "SetFieldColor(rec, 0, \"x\", 1), \" \");",
       "r", "TrueTrueFalseFalseFalse |"},
      {"Print(SetFieldIcon(rec, -1, 5, 6), SetFieldIcon(rec, 3, 1, 2), SetFieldIcon(rec, -2, 1, "
       "2), "
       "SetFieldIcon(rec, 0, 1), \" \");",
       "r", "TrueTrueFalseFalse |"},
      // A picture only for the item field of value type 27, only from a
      // TImage or TImageList.
      {"Print(SetFieldImage(rec, 3, TImage()), SetFieldImage(rec, 3, TImageList()), "
       "SetFieldImage(rec, 0, TImage()), SetFieldImage(rec, 3, K()), SetFieldImage(rec, 3, 5), "
       "SetFieldImage(rec, 9, TImage()), \" \");",
       "r", "TrueTrueFalseFalseFalseFalse |"},
      // The same over a TRecHandler; the record variable is then no dialog.
      {"Print(SetFieldColor(rec, 1, 2, 3), SetFieldIcon(rec, 0, 1, 2), "
       "SetFieldImage(rec, 3, TImage()), SetFieldColor(r, 1, 2, 3), \" \");",
       "h", "TrueTrueTrueFalse |"},
  };
  for (const Row& r : rows) {
    std::string out;
    EXPECT_EQ(runInit(r.init, "F9", &out, r.record), 0) << r.init << out;
    // F9 saves, so " True" follows the bar. A refused setter leaves the dialog usable to its end.
    EXPECT_NE(out.find(r.printed + " True"), std::string::npos) << r.init << "\n" << out;
  }
  // Outside the dialog procedure the looks stay as they are.
  std::string out;
  // The same setters with valid indexes, but with no dialog running on r: each one answers False.
  kttest::writeFile(w.file("g.mac"),
                    "RECORD r (client, forms) DIALOG;\nPrintLn(SetFieldColor(r, 1, 2, 3), "
                    "SetFieldIcon(r, 1, 2, 3), SetFieldImage(r, 3, 5));\n");
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  // No dialog is opened here, but the host shows its files after the run, so the Esc keys are
  // still needed.
  kttest::ScopedEnv script("KTCON_KEYS", "Esc Esc Esc");
  EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", w.file("g.mac")}, &out,
                               w.path()),
            0);
  EXPECT_NE(out.find("FalseFalseFalse"), std::string::npos) << out;
}

// The two runs differ only in the last two arguments of SetFieldColor, so a difference between the
// attribute dumps comes from them.
TEST_F(HostDialogFields, AnAttributeKindChangesHowTheFieldIsDrawn) {
  std::string out;
  const std::string plain = w.file("plain.attr"), coloured = w.file("coloured.attr");
  // 97 is the expected end here: the keys ran out with the dialog still open, which is when the
  // dump is written.
  EXPECT_EQ(runInit("SetFieldColor(rec, 1, 2, 3);", "", &out, "r", plain), 97) << out;
  EXPECT_EQ(runInit("SetFieldColor(rec, 1, 2, 3, 1, 0);", "", &out, "r", coloured), 97) << out;
  const std::string a = kttest::readFile(plain), b = kttest::readFile(coloured);
  // An empty first dump would differ from any drawn screen and let the comparison below pass
  // without proving anything.
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b) << "the field's colour set follows the attribute kind";
}

// February has no 31st day, so 31.02.2020 is well formed but wrong, and only the field's input
// check can stop it.
TEST_F(HostDialogFields, DisableValidationLetsAWrongDateBeStored) {
  // In the last row the check is turned off for field 1, for a missing field 9 and for a value
  // that is no record. None of these reaches the date in field 2, so it is still refused.
  struct Row {
    std::string init, date;
    const char* ending;
  } rows[] = {
      {"", "01.02.2020", "| True"},
      // A wrong date keeps the focus in the field: F9 does not save.
      {"", "31.02.2020", "| False"},
      {"DisableValidation(rec, 2);", "31.02.2020", "| True"},
      {"DisableValidation(rec, 1); DisableValidation(rec, 9); DisableValidation(5, 2);",
       "31.02.2020", "| False"},
  };
  for (const Row& r : rows) {
    std::string out;
    // Two Tabs go from ID over NAME to DAY. When the date is refused, F9 leaves the dialog open
    // and the Esc added by runInit closes it, which is why the answer is False and the status
    // still 0.
    EXPECT_EQ(runInit(r.init, "Tab Tab \"" + r.date + "\" F9", &out), 0) << r.init << out;
    EXPECT_NE(out.find(r.ending), std::string::npos) << r.init << r.date << "\n" << out;
  }
}

// The dialog procedure is a method in every run here, over the record variable r as well as over a
// TRecHandler.
TEST_F(HostDialogFields, MethodsAndRecordHandlersRunTheDialog) {
  struct Row {
    std::string record, keys, ending;
  } rows[] = {
      {"r", "F9", "| True"},
      {"h", "F9", "| True"},
      {"h", "Esc", "| False"},
      {"TRecHandler(\"nosuch\", \"forms\", TRUE)", "", "nosuch"},
  };
  for (const Row& r : rows) {
    std::string out;
    // The status isn't compared, since the row with the unknown structure isn't expected to end
    // like the others; its output has to name the structure.
    runInit("Print(\"init \");", r.keys, &out, r.record);
    EXPECT_NE(out.find(r.ending), std::string::npos) << r.record << "\n" << out;
  }
  // A method's script error closes the dialog and reaches the caller.
  std::string out;
  // The error is raised on DLG_INIT. It passes through RunDialog to the script, so the PrintLn
  // around the call is never carried out and its "| " must be missing.
  EXPECT_EQ(runInit("RunError(\"boom\");", "F9", &out, "h"), 2) << out;
  EXPECT_NE(out.find("boom"), std::string::npos) << out;
  EXPECT_EQ(out.find("| "), std::string::npos) << out;
}

// The menu resource beside the form; the procedure prints each command.
TEST_F(HostRunDialog, RunMenuCallsTheProcedureWithEachCommand) {
  // Replaces the fixture's description with one that has a menu and builds the library again in
  // the same folder.
  kttest::writeFile(w.file("libs.txt"),
                    "LIB forms\nSTRUCT client\nFIELD ID 1 4\nMENU DOCS\nPOPUP ~D~ocs\n"
                    "COMMAND +~N~ew+ 3001\nCOMMAND +~D~elete+ 3002\n");
  std::string out;
  ASSERT_EQ(
      kttest::runProgram({KT_PYTHON, KT_MKLBR, KT_RESLIB, w.file("libs.txt"), w.path()}, &out), 0)
      << out;
  // M answers True only for 3002, and that ends the menu with True. After 3001 it answers False,
  // so the menu stays and takes the next keys. Leaving with Esc is reported to M as 256 and gives
  // False. An error in Q stops the script with status 2, while a missing procedure or a menu name
  // of the wrong type only gives False.
  struct Row {
    std::string call, keys, printed;
    int status;
  } rows[] = {
      {"RunMenu(\"DOCS\", \"M\", \"forms\")", "F10 Down Enter F10 Down Down Enter",
       "3001 3002 | True", 0},
      {"RunMenu(\"DOCS\", \"M\", \"forms\")", "F10 Down Enter Esc Esc", "3001 256 | False", 0},
      {"RunMenu(\"DOCS\", \"Q\", \"forms\")", "F10 Down Enter", "boom", 2},
      {"RunMenu(\"DOCS\", \"NoSuch\", \"forms\")", "", "| False", 0},
      {"RunMenu(5, \"M\", \"forms\")", "", "| False", 0},
  };
  for (const Row& r : rows) {
    // The command is printed before M decides, so the output lists each call: "3001 3002 | True"
    // means two calls, then the result.
    kttest::writeFile(w.file("m.mac"),
                      "MACRO M(cmd) Print(cmd, \" \"); RETURN cmd == 3002; END;\n"
                      "MACRO Q(cmd) RunError(\"boom\"); END;\n"
                      "VAR ok = " +
                          r.call + ";\nPrintLn(\"| \", ok);\n");
    kttest::ScopedEnv console("KTCON", "headless:80x25");
    kttest::ScopedEnv script("KTCON_KEYS", (r.keys + " Esc Esc Esc").c_str());
    EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", w.file("m.mac")},
                                 &out, w.path()),
              r.status)
        << r.call << out;
    EXPECT_NE(out.find(r.printed), std::string::npos) << r.call << " " << r.keys << "\n" << out;
  }
  // A menu that does not load shows the library's error.
  const std::string dump = w.file("dump.txt");
  // NODOCS isn't in the library. The error appears on the screen and not in the output, so it is
  // looked for in a text dump.
  kttest::writeFile(w.file("m.mac"),
                    "PrintLn(RunMenu(\"NODOCS\", \"M\", \"forms\"));\n"
                    "MACRO M(cmd) END;\n");
  kttest::ScopedEnv console("KTCON", "headless:80x25");
  // With no keys at all, nothing dismisses the error: the run ends with 97 and the dump shows the
  // message.
  kttest::ScopedEnv script("KTCON_KEYS", "");
  kttest::ScopedEnv text("KTCON_DUMP", dump.c_str());
  EXPECT_EQ(kttest::runProgram({kttest::testBinDir() + "/ktlrun", "--host", w.file("m.mac")}, &out,
                               w.path()),
            97);
  EXPECT_NE(kttest::readFile(dump).find("Элемент каталога отсутствует"), std::string::npos)
      << kttest::readFile(dump);
}

// The error is raised at the first DLG_SETFOCUS, before F9 is read, so the trace shows exactly how
// far the dialog got.
TEST_F(HostRunDialog, AScriptErrorClosesTheDialogAndIsRaisedInTheCaller) {
  std::string out;
  EXPECT_EQ(run("  IF (ev == DLG_SETFOCUS) RunError(\"boom\"); END;\n", "F9", &out), 2) << out;
  EXPECT_NE(out.find("boom"), std::string::npos) << out;
  EXPECT_EQ(out.find("| "), std::string::npos) << "the caller does not go on: " << out;
  // The opening events and the one that failed were delivered; e7, checked next, would be the F9
  // key reaching the procedure after the error.
  EXPECT_NE(out.find("e15 e1 e16 e5 "), std::string::npos) << out;
  EXPECT_EQ(out.find("e7"), std::string::npos) << "no event after the error: " << out;
}

}  // namespace
