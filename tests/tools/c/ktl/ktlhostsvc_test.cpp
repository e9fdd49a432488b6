// Value input, menus, indicators, events and the other host services, run
// from scripts against a host that records each record it is sent.
#include "ktl/ktlhostsvc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ktl/ktlbind.h"
#include "ktl/ktlcast.h"
#include "ktl/ktlhostmsg.h"
#include "ktl/ktlnumbridge.h"
#include "ktlsysrun.h"
#include "kttest.h"

namespace {

// A null text prints as a bare - while an empty one prints as '', so the expected lines can tell a
// field left out from a field sent empty.
std::string quoted(const char* t) { return t ? "'" + std::string(t) + "'" : "-"; }

// Acts as the host for the input built-ins. The hook turns each input record into the line in
// request and answers from the fields below, which a test sets before it calls run(). The fields
// keep their values between runs, so a test that loops over rows has to set each field it depends
// on in every round.
class InputTest : public ktltest::SystemRunTest {
 protected:
  // The fields of the last 155 or 10 record, as one line.
  std::string request;
  // What the host does with 155: its answer and whether it fills the
  // value (from the text, converted to the requested type) and the
  // handled marker.
  int answer155 = 0, answer10 = 0;
  // The defaults describe a host that serves 155: value stored, marker set, answer 0. With both of
  // these off, 155 counts as unserved and the built-in goes on to 10.
  bool fill = true, handled = true;
  // Matters when the host answers nonzero: the built-in then returns this byte as its result, so 1
  // gives True even though the variable is left alone.
  uint8_t resultByte = 0;
  std::string value = "21";

  void SetUp() override {
    SystemRunTest::SetUp();
    hook = [this](int code, void* data) {
      // Tested first because 124 carries a KtlValueOptions, which must not reach the cast to
      // HostInputReq below.
      if (code == kMsgValueOptions) return options(static_cast<KtlValueOptions*>(data));
      if (code != kMsgInput && code != kMsgInputShort) return 0;
      auto* req = static_cast<HostInputReq*>(data);
      // Each input message overwrites the line, so after a fall-through from 155 to 10 it
      // describes the record of 10.
      request = std::to_string(req->type) + " len=" + std::to_string(req->length) +
                " prompt=" + quoted(req->prompt) + " width=" + std::to_string(req->width) +
                " right=" + std::to_string(req->rightAligned) +
                " style=" + std::to_string(req->style) + " dec=" + std::to_string(req->decimals) +
                " title=" + quoted(req->title) + " text2=" + quoted(req->text2);
      // Set before the two codes part, so a cancelled 155 and a cancelled 10 both carry it.
      req->result = resultByte;
      // The short form stores nothing and sets no marker. When 155 filled the buffer but was left
      // unhandled, the value assigned after 10 is the one 155 wrote: that is how the second row of
      // UnservedAndCancelledInput ends with 21.
      if (code == kMsgInputShort) return answer10;
      if (fill) store(req);
      // The marker, not the answer, tells the built-in that 155 was served. With answer 0 and no
      // marker it sends 10 next.
      if (handled) req->handled = -1;
      return answer155;
    };
  }

  // The host's answer to 124, copied into the option record by options().
  int32_t editInPlace = 0;
  // Notes the record as it arrived and only then writes the answer into it, so optionsSeen shows 0
  // for the last field even in a row whose answer is something else.
  int options(KtlValueOptions* o) {
    optionsSeen = std::to_string(o->word0) + " " + std::to_string(o->newDictionary) + " " +
                  std::to_string(o->serverMode) + " " + std::to_string(o->editInPlace);
    o->editInPlace = editInPlace;
    return 1;
  }
  std::string optionsSeen;

  // Writes value in the form the record asks for. A string or a truth value goes straight into the
  // buffer; the rest is cast in a local cell first. Length 0 means that the buffer is itself a
  // ScriptValue, any other length that it takes raw bytes.
  void store(HostInputReq* req) {
    // The length counts the terminating zero, so a record with len=2048 takes at most 2047
    // characters and a longer text is cut.
    if (req->type == kValString) {
      std::snprintf(static_cast<char*>(req->buffer), size_t(req->length), "%s", value.c_str());
      return;
    }
    // Only the exact text "1" is true; "0", "true" or an empty text all store 0 in the one byte.
    if (req->type == kValBool) {
      *static_cast<uint8_t*>(req->buffer) = value == "1";
      return;
    }
    // The cell starts as a string and is cast in place to the requested type. A text that does not
    // convert fails the test and leaves store() here, with the buffer untouched.
    ScriptValue cell = ktltest::stringCell(value.c_str());
    // A money text goes through NUMERIC, which converts in either money mode.
    ASSERT_TRUE(ktlValCast(&cell, req->type == kValMoney ? int(kValNumeric) : int(req->type)))
        << value;
    // The cell holds a NUMERIC at this point, so the eight-byte money form needs its own
    // conversion and cannot be copied as raw bytes. A money request of length 0 goes to the next
    // branch and receives the NUMERIC cell whole.
    if (req->type == kValMoney && req->length != 0) {
      ktlCellMoney(&cell, static_cast<FDecimal_t*>(req->buffer));
    } else if (req->length == 0) {
      // The target is a cell already in use, so its old value is cleared before the new one is
      // copied in.
      auto* target = static_cast<ScriptValue*>(req->buffer);
      ktlValClear(target);
      ktlValCopy(&cell, target);
    } else {
      // For these types the first bytes of the cell are the value itself: 4 of them for Getint, 8
      // for GetBigInt.
      std::memcpy(req->buffer, cell.bytes, size_t(req->length));
    }
    // The target has its own copy by now, so the local cell can be cleared whichever branch was
    // taken.
    ktlValClear(&cell);
  }
};

// Each row runs one call on a variable that holds 1 and checks three things: the record the host
// saw, the result and new value as printed, and that 155 alone was sent.
TEST_F(InputTest, EachTypeFillsTheRecordAndAssignsTheValue) {
  // The prompt a built-in supplies when the script gives none. The record holds it in CP866, so
  // the UTF-8 literal has to be converted before the comparison.
  const std::string prompt = "'" + kttest::iconvFromUtf8("CP866", "Введите значение: ") + "'";
  // The call is pasted after "VAR r = ", value is what the host enters, request is the line the
  // hook builds, and out is r and x as printed, without the line end.
  struct Row {
    const char* call;
    const char* value;
    std::string request;
    const char* out;
  };
  // Arguments of the wrong type are passed over. In GetDouble(x, 5) the 5 is no text, so the
  // prompt stays the standard one, and it does not become the width, which stays 0. In the
  // GetBigInt row all are given: 7 is the width, true arrives as style -1, 3 is the decimals, and
  // the last two are the title and second text.
  const Row rows[] = {
      {"Getint(x)", "21",
       "1 len=4 prompt=" + prompt + " width=0 right=0 style=0 dec=0 title=- text2=-", "True 21"},
      {"GetBigInt(x, \"n?\", 7, true, 3, \"T\", \"U\")", "1099511627776",
       "29 len=8 prompt='n?' width=7 right=0 style=-1 dec=3 title='T' text2='U'",
       "True 1099511627776"},
      {"GetDouble(x, 5)", "2.5",
       "3 len=8 prompt=" + prompt + " width=0 right=0 style=0 dec=4 title=- text2=-",
       "True 2.5000"},
      {"GetDate(x)", "01.02.2003",
       "9 len=4 prompt=" + prompt + " width=0 right=0 style=0 dec=0 title=- text2=-",
       "True  1.02.2003"},
      {"GetTime(x)", "10:20:30",
       "10 len=4 prompt=" + prompt + " width=0 right=0 style=0 dec=0 title=- text2=-",
       "True 10:20:30"},
      {"GetTrue(x)", "1",
       "7 len=1 prompt=" + prompt + " width=0 right=0 style=0 dec=0 title=- text2=-", "True True"},
      // GetTrue answers the value entered, not whether it was assigned; a
      // DOUBLE starts from the variable's value.
      {"GetTrue(x)", "0",
       "7 len=1 prompt=" + prompt + " width=0 right=0 style=0 dec=0 title=- text2=-",
       "False False"},
      {"GetString(x, \"p\")", "typed",
       "6 len=2048 prompt='p' width=0 right=0 style=0 dec=0 title=- text2=-", "True typed"},
      // The right-aligned text field: the size given negative.
      {"GetStringR(x, \"p\")", "typed",
       "6 len=2048 prompt='p' width=9 right=1 style=0 dec=0 title=- text2=-", "True typed"},
      {"GetStringR(x, \"p\", 30)", "typed",
       "6 len=2048 prompt='p' width=30 right=1 style=0 dec=0 title=- text2=-", "True typed"},
      // NUMERIC is edited in its own cell (size 0).
      {"GetNumeric(x)", "12.5",
       "28 len=0 prompt=" + prompt + " width=0 right=0 style=0 dec=4 title=- text2=-",
       "True 12.50"},
      {"GetMoney(x)", "1.25",
       "2 len=8 prompt=" + prompt + " width=0 right=0 style=0 dec=2 title=- text2=-", "True 1.25"},
  };
  for (const Row& r : rows) {
    // Has to be in place before run(), because the hook reads it while the script is running.
    value = r.value;
    // Printing r beside x separates the answer from the assignment: for GetTrue with "0" both are
    // False, so x did change from 1 although the call returned False.
    const std::string out =
        run(std::string("VAR x = 1; VAR r = ") + r.call + "; PrintLn(r, \" \", x);");
    EXPECT_EQ(request, r.request) << r.call;
    EXPECT_EQ(out, std::string(r.out) + "\r\n") << r.call;
    // Both codes are in the filter, so a 10 sent after a served 155 would show up here.
    EXPECT_EQ(host.sent({kMsgInput, kMsgInputShort}), std::vector<int>{kMsgInput}) << r.call;
  }
}

// Covers the ways an input can end without a plain assignment: unserved at 155, cancelled at
// either message, or entered but not assignable.
TEST_F(InputTest, UnservedAndCancelledInput) {
  // The first five fields are copied into the fixture; sent lists the input messages expected, so
  // {155, 10} means that the built-in fell back to the short form.
  struct Row {
    int answer155, answer10;
    bool fill, handled;
    uint8_t resultByte;
    const char* source;
    std::vector<int> sent;
    const char* out;
  };
  const Row rows[] = {
      // 155 not served: the short form 10; a host answering 0 and leaving
      // the buffer assigns 0.
      {0, 0, false, false, 0, "VAR x = 5; VAR r = Getint(x);", {155, 10}, "True 0"},
      {0, 0, true, false, 0, "VAR x = 5; VAR r = Getint(x);", {155, 10}, "True 21"},
      // Cancelled at 155 or 10: the variable keeps its value, the result is
      // the record's result byte.
      {1, 0, true, true, 0, "VAR x = 5; VAR r = Getint(x);", {155}, "False 5"},
      {1, 0, true, true, 1, "VAR x = 5; VAR r = Getint(x);", {155}, "True 5"},
      {0, 1, true, false, 0, "VAR x = 5; VAR r = Getint(x);", {155, 10}, "False 5"},
      {1, 0, true, true, 0, "VAR x = \"old\"; VAR r = GetString(x);", {155}, "False old"},
      {1, 0, true, true, 0, "VAR x = 5; VAR r = GetTrue(x);", {155}, "False 5"},
      // An expression cannot take the value: FALSE.
      {0, 0, true, true, 0, "VAR x = 5; VAR r = Getint(x + 1);", {155}, "False 5"},
      // A typed variable that refuses the value: FALSE, the value kept.
      {0, 0, true, true, 0, "VAR x : DATE; VAR r = GetString(x);", {155}, "False Undefined"},
  };
  // All host fields are set again in every round, since a value left over from the row before
  // would change the outcome.
  for (const Row& r : rows) {
    answer155 = r.answer155;
    answer10 = r.answer10;
    fill = r.fill;
    handled = r.handled;
    resultByte = r.resultByte;
    // GetString rows enter "zz", which is no date, and so the DATE variable of the last row
    // refuses it. The others enter "21". With fill off the text is never read.
    value = r.fill ? (std::string(r.source).find("GetString") != std::string::npos ? "zz" : "21")
                   : "21";
    EXPECT_EQ(run(std::string(r.source) + " PrintLn(r, \" \", x);"), std::string(r.out) + "\r\n")
        << r.source;
    EXPECT_EQ(host.sent({kMsgInput, kMsgInputShort}), r.sent) << r.source;
  }
}

// Looks at what the buffer holds before the host touches it, and at which form of money the host
// is given to edit.
TEST_F(InputTest, DoubleLStartsFromItsValueAndMoneyIsEditedInPlaceWhenTheHostSaysSo) {
  // With nothing stored but the marker still set, the built-in assigns what it had put in the
  // buffer itself. Getting 2.5 and 1.5 back shows that the buffer started from the variable's
  // value.
  fill = false;
  EXPECT_EQ(run("VAR x : DOUBLEL = 2.5; VAR r = GetDouble(x); PrintLn(r, \" \", x);"),
            "True 2.5000\r\n");
  EXPECT_EQ(run("VAR x = 1.5; VAR r = GetDouble(x); PrintLn(r, \" \", x);"), "True 1.5000\r\n");
  fill = true;
  value = "3.50";
  struct Row {
    int32_t editInPlace;
    uint8_t moneyMode;
    const char* request;
  };
  // The length shows the form chosen: 8 is a money value in raw bytes, 0 a cell edited in place.
  // In mode 1 the answers 0 and -1 keep the raw form and 1 gives the cell; in mode 2 the answer 0
  // also keeps the raw form, while the nonzero one asks for type 28, the type GetNumeric uses.
  const Row rows[] = {
      {0, 1, "2 len=8"},
      {-1, 1, "2 len=8"},
      {1, 1, "2 len=0"},
      // In money mode 2 the variable becomes NUMERIC.
      {0x241B5563, 2, "28 len=0"},
      {0, 2, "2 len=8"},
  };
  for (const Row& r : rows) {
    editInPlace = r.editInPlace;
    st->moneyMode = r.moneyMode;
    // The output is the same in every row: the form of editing must not alter the value the script
    // sees.
    EXPECT_EQ(run("VAR x = 7; VAR r = GetMoney(x); PrintLn(r, \" \", x);"), "True 3.50\r\n")
        << r.request;
    // Cutting at " prompt" leaves just the type and the length.
    EXPECT_EQ(request.substr(0, request.find(" prompt")), r.request);
    EXPECT_EQ(optionsSeen, "0 1 0 0");
    // The options have to be asked before the input is sent, since the answer decides its type and
    // length.
    EXPECT_EQ(host.sent({kMsgValueOptions, kMsgInput}), (std::vector<int>{124, 155}));
  }
  // The last rows leave mode 2 in the state, so mode 1 is put back.
  st->moneyMode = 1;
}

// A host that writes each service record as a line and answers as a
// plain host with a few answers filled in.
class ServiceTest : public ktltest::SystemRunTest {
 protected:
  // One line per record, in the order sent. Questions that serve() answers without put(), such as
  // 'user number' or 'command arguments', leave no line, which is why their row expects an empty
  // log.
  std::vector<std::string> log;

  void SetUp() override {
    SystemRunTest::SetUp();
    hook = [this](int code, void* data) { return serve(code, data); };
  }

  // A code without fields is logged bare, with no trailing space, so the expected lines can be
  // written as "31" or "1001".
  void put(int code, const std::string& fields = "") {
    log.push_back(std::to_string(code) + (fields.empty() ? "" : " " + fields));
  }

  int serve(int code, void* data) {
    switch (code) {
      // The pointers are logged as words, since addresses would differ from run to run.
      case kMsgMenu: {
        auto* r = static_cast<KtlMenuReq*>(data);
        put(code, "items=" + std::string(r->items ? "cells" : "-") +
                      " count=" + std::to_string(r->count) + " array=" + (r->array ? "yes" : "-") +
                      " widest=" + std::to_string(r->widest) + " rows=" + std::to_string(r->rows) +
                      " " + quoted(r->title) + " " + quoted(r->text) +
                      " x=" + std::to_string(r->x) + " y=" + std::to_string(r->y) + " initial=" +
                      std::to_string(r->initial) + " answer=" + std::to_string(r->answer));
        // Written after the line is logged, so the log shows the -2 the built-in had set and the
        // script prints 1. The menu's result is therefore taken from the record and not from the 0
        // returned below.
        r->answer = 1;
        return 0;
      }
      case kMsgErrBox: {
        auto* r = static_cast<KtlErrBoxReq*>(data);
        put(code, std::to_string(ktlArraySize(r->array)) + " " + quoted(r->title) + " " +
                      std::to_string(r->buttons) + " " + std::to_string(r->ansiTexts));
        // Here the return value is the result: both boxes that are sent print 2, while ErrBox("x")
        // sends nothing and prints 0.
        return 2;
      }
      case kMsgProgressInit: {
        auto* r = static_cast<KtlProgressReq*>(data);
        put(code, std::to_string(r->total) + " " + quoted(r->title) + " " + quoted(r->text));
        return 0;
      }
      // These three point at a single 32-bit number, so they share one branch.
      case kMsgProgressUse:
      case kMsgActionEnd:
      case kMsgAddEvent:
        put(code, std::to_string(*static_cast<int32_t*>(data)));
        return 0;
      // Any data pointer would add the word "data" to the line; the bare codes expected in the
      // table show that it is null.
      case kMsgProgressRemove:
      case kMsgOpenConsole:
      case kMsgCloseConsole:
        put(code, data ? "data" : "");
        return 0;
      case kMsgActionBegin: {
        auto* r = static_cast<KtlActionReq*>(data);
        put(code, std::to_string(r->delayMs) + " " + quoted(r->text) + " " +
                      std::to_string(r->noWait) + " " + quoted(r->text2));
        return 0;
      }
      case kMsgActionChange: {
        auto* r = static_cast<KtlActionText*>(data);
        put(code, std::to_string(r->unused) + " " + quoted(r->text));
        return 0;
      }
      // Both words are logged before word 0 is overwritten with 13, the number TestEvent then
      // returns. Word 6 carries the script's argument, or 0 without one.
      case kMsgTestEvent: {
        auto* r = static_cast<KtlEventReq*>(data);
        put(code, std::to_string(r->words[0]) + " " + std::to_string(r->words[6]));
        r->words[0] = 13;
        return 0;
      }
      case kMsgNotify: {
        auto* r = static_cast<KtlNotifyReq*>(data);
        put(code, std::to_string(r->receiverId) + " " + quoted(r->receiver) + " " +
                      quoted(r->text) + " " + std::to_string(r->value) + " " +
                      std::to_string(r->value2) + " " + std::to_string(r->value3));
        return 5;
      }
      case kMsgSystem: {
        auto* r = static_cast<KtlSystemReq*>(data);
        put(code,
            std::to_string(r->command) + " " + std::to_string(r->mode) + " " + quoted(r->text));
        return 0;
      }
      // The text is filled in even when the answer is 0, so a test can check that the built-in
      // goes by the answer and ignores the text.
      case kMsgCmdArgs:
        static_cast<KtlCmdArgsReq*>(data)->text = "-x file";
        return cmdArgsAnswer;
      case kMsgUserNumber:
        return 12;
      // One value answers both questions with opposite effect: 0 makes IsStandAlone True and IsGUI
      // False, 1 the reverse.
      case kMsgStandAlone:
      case kMsgGui:
        return remote;
      case kMsgUiMode:
        return 3;
      case kMsgKtcomEnvironment:
        // Both words, as every sender of 121 (the error printer too) must
        // leave room for.
        static_cast<KtlKtcomEnvReq*>(data)->rcwHost = rcwHost;
        return 1;
      // The null settings text checks that a missing text reaches the script as an empty one.
      case kMsgPrnInfoGet: {
        auto* r = static_cast<KtlPrnInfo*>(data);
        *r = KtlPrnInfo{"LPT1", nullptr, "dev", 1};
        return 0;
      }
      case kMsgPrnInfoSet: {
        auto* r = static_cast<KtlPrnInfo*>(data);
        put(code, quoted(r->printer) + " " + quoted(r->settings) + " " + quoted(r->device) + " " +
                      std::to_string(r->toFile));
        return 0;
      }
      default:
        return 0;
    }
  }

  int cmdArgsAnswer = 1, remote = 0;
  // Only null or not null counts for UnderRCWHost; a test can point it at any object.
  void* rcwHost = nullptr;
};

// Runs each script on a cleared log and compares both the records sent and the text printed. Calls
// with missing or mistyped arguments sit beside full ones, so the rows fix the defaults too.
TEST_F(ServiceTest, EachBuiltInSendsItsRecord) {
  struct Row {
    const char* source;
    // Nested calls in one PrintLn run from the last to the first. ErrBox(NewArray()) is therefore
    // logged before the box titled T that stands to its left, though the results print in written
    // order.
    std::vector<std::string> log;
    const char* out;
  };
  // In the first row the items are "one", "three" and 4, so count is 3 and widest is 5, the length
  // of "three". The 5 is no text and leaves the text null, 2 becomes x, "y" is no number and
  // leaves y at -1, and 1 is the initial item. Further down, BegAction turns false into noWait 1,
  // and System sends "Q" as its character code 81.
  const Row rows[] = {
      {"PrintLn(Menu(NewArray(\"one\", \"three\", 4), \"T\", 5, 2, \"y\", 1));",
       {"28 items=- count=3 array=yes widest=5 rows=3 'T' - x=2 y=-1 initial=1 answer=-2"},
       "1"},
      {"VAR b : BIGINT = 7; PrintLn(Menu(NewArray(\"a\"), 1, \"t\", b, b, b));",
       {"28 items=- count=1 array=yes widest=1 rows=1 - 't' x=7 y=7 initial=7 answer=-2"},
       "1"},
      // No list, an empty one or one of empty texts: -2 without asking.
      {"PrintLn(Menu(NewArray()), Menu(NewArray(\"\", 5)), Menu(5), Menu());", {}, "-2-2-2-2"},
      {"PrintLn(ErrBox(NewArray(\"a\", \"b\"), \"T\", 3), ErrBox(NewArray()), ErrBox(\"x\"));",
       {"135 0 - 0 0", "135 2 'T' 3 0"},
       "220"},
      {"InitProgress(); InitProgress(9, \"T\", \"x\"); UseProgress(\"s\"); UseProgress(4);\n"
       "VAR b : BIGINT = 5; UseProgress(b); UseProgress(); RemProgress();",
       {"29 1 '' ''", "29 9 'T' 'x'", "30 4", "30 5", "31"},
       ""},
      {"BegAction(); BegAction(10, \"t\", false, \"u\"); BegAction(\"x\", 5, true);\n"
       "ChangeAction(); ChangeAction(\"c\"); EndAction(); EndAction(7);",
       {"152 2000 - 0 -", "152 10 't' 1 'u'", "152 2000 - 0 -", "168 0 ''", "168 0 'c'", "143 250",
        "143 7"},
       ""},
      {"PrintLn(TestEvent(7), TestEvent()); AddEvent(\"a\"); AddEvent(65);",
       {"46 0 0", "46 0 7", "128 65"},
       "1313"},
      // A receiver name is required; an id takes it from argument 1.
      {"PrintLn(SendNotify(3), SendNotify(\"\"), SendNotify(3, \"\"), SendNotify());",
       {},
       "-2-2-2-2"},
      {"PrintLn(SendNotify(3, \"rcv\", \"txt\", 4), SendNotify(\"rcv\", \"\", 1, 2, 3));",
       {"186 0 'rcv' - 1 2 3", "186 3 'rcv' 'txt' 4 99 99"},
       "55"},
      {"System(\"x\"); System(1, \"Q\", \"t\"); System(2, 5); System(3);",
       {"42 1 81 't'", "42 2 5 -", "42 3 0 -"},
       ""},
      {"KtlOpenConsole(); KtlCloseConsole();", {"1001", "1002"}, ""},
      {"SetPRNinfo(\"p\", 5, \"d\", true); SetPRNinfo();", {"108 'p' - 'd' 1", "108 - - - 0"}, ""},
      {"PrintLn(CmdArgs(), \"|\", UserNumber(), \"|\", IsStandAlone(), IsGUI(), \"|\", "
       "GetUIMode(), \"|\", UnderRCWHost());",
       {},
       "-x file|12|TrueFalse|3|False"},
  };
  for (const Row& r : rows) {
    // The log grows across runs, so it is emptied before each script.
    log.clear();
    // A script that prints nothing must give an empty text, without even a line end.
    EXPECT_EQ(run(r.source), *r.out ? std::string(r.out) + "\r\n" : "") << r.source;
    EXPECT_EQ(log, r.log) << r.source;
  }
}

TEST_F(ServiceTest, HostAnswersTurnIntoResults) {
  // Answer 0 must make CmdArgs empty although serve() still fills in "-x file".
  cmdArgsAnswer = 0;
  remote = 1;
  int marker = 0;
  rcwHost = &marker;
  EXPECT_EQ(run("PrintLn(CmdArgs(), \"|\", IsStandAlone(), IsGUI(), UnderRCWHost());"),
            "|FalseTrueTrue\r\n");
  // The print settings: arguments 0 to 2 receive the texts and the flag.
  EXPECT_EQ(run("VAR a = 1, b = 2, c; VAR r = GetPRNinfo(a, b, c); PrintLn(r, \"|\", a, \"|\", b, "
                "\"|\", c);"),
            "LPT1||dev|True\r\n");
  // A menu of more than 15 items shows 15 rows.
  std::string items = "\"a\"";
  // One item to begin with and 19 more from the loop make the 20 that the log line shows.
  for (int i = 1; i < 20; ++i) items += ", \"a\"";
  log.clear();
  run("Menu(NewArray(" + items + "));");
  // Stops the test here if nothing was logged, since the next check reads log[0].
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("count=20 array=yes widest=1 rows=15"), std::string::npos) << log[0];
  // The code-page option goes with ErrBox.
  st->ansiSource = 1;
  log.clear();
  run("ErrBox(NewArray(\"a\"));");
  EXPECT_EQ(log, std::vector<std::string>{"135 1 - 0 1"});
  st->ansiSource = 0;
  // KtlWait sends nothing.
  run("KtlWait(1); KtlWait(-5); KtlWait(\"x\");");
  EXPECT_EQ(host.sent({kMsgSystem, kMsgTestEvent}), std::vector<int>{});
}

// Array variables reach Menu as references once the data bindings are
// installed; until they handle menus Menu refuses them.
TEST_F(ServiceTest, MenuRefusesArrayVariables) {
  // Only the third entry does anything: it answers an array variable with a reference to its
  // symbol and no selector. The table is static, so its address stays valid while it is installed.
  static const KtlBindingTable arrays{
      [](ScriptSymbol*, ScriptValue*) {}, [](ScriptSymbol*, ScriptValue*) {},
      [](ScriptSymbol* s, ScriptValue*, ScriptSelector*, ScriptValue* out) {
        ktlValClear(out);
        const KtlRefPair ref{s, nullptr};
        ktlValSet(out, kValArrayRef, &ref);
      },
      [](ScriptSymbol*, ScriptValue*, ScriptSelector*, ScriptValue*) {}};
  ktlSetBindings(&arrays);
  log.clear();
  const std::string out = run("ARRAY a;\nPrintLn(Menu(a));\nPrintLn(\"after\");\n");
  // The bindings are not tied to the fixture, so they are taken out right after the run and later
  // tests start without them.
  ktlSetBindings(nullptr);
  // Neither line is printed: the error ends the script before "after" is reached.
  EXPECT_EQ(out, "");
  EXPECT_EQ(errorText, "Array variable not supported");
  // The refusal comes before any menu record is sent.
  EXPECT_EQ(log, std::vector<std::string>{});
}

}  // namespace
